/*
 * Checks the DDNS look-up from the inside out: first the functions that build a request and read
 * an answer, then the exchange with a simulated server on loopback, and last the function the
 * library exports. Expected() spells out the request that both the building and the exchange tests
 * compare with. The peer is given its answer before a look-up starts and records the request it
 * receives. Outputs are often filled with marker values first, so that a failure which wrote to
 * them would show. One test runs the look-up on a second thread under a fake clock, to reach the
 * deadline without real waiting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "netclient/Ddns.h"
#include "netclient/DevlinkApi.h"
#include "netclient/Scramble.h"
#include "netclient/base/NetClock.h"
#include "tests/netclient/DevlinkLibrary.h"
#include "tools/ddnspeer/DdnsPeer.h"

namespace {

using devlink::DdnsStatus;

// The host stands in both the Referer and the Host header, without a port. Content-Length counts
// the body alone: for "name=cam%201" it is 12, although a line break of two more bytes follows the
// body.
std::string Expected(const char* form, const std::string& host, const std::string& body)
{
    return "POST /goform/" + std::string(form) +
           " HTTP/1.1\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\nReferer: "
           "http://" +
           host +
           "/forms.asp\r\nContent-Type: application/x-www-form-urlencoded\r\nAccept-Encoding: gzip, "
           "deflate\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)\r\nHost: " +
           host + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: Keep-Alive\r\n\r\n" + body + "\r\n";
}

TEST(Ddns, RequestsCarryEveryFieldUrlEncoded)
{
    std::string out;
    // Unencoded, the "&x=y" in this name would read as a second form field. The space becomes %20,
    // "&" becomes %26 and "=" becomes %3D, so the whole name stays one value.
    ASSERT_EQ(devlink::BuildDdnsQuery("ddns.example", "cam 1&x=y", out), DdnsStatus::Ok);
    EXPECT_EQ(out, Expected("formQuery", "ddns.example", "name=cam%201%26x%3Dy"));
    // The same string is passed again, so comparing the whole text also shows that a build
    // replaces what it held instead of adding to it.
    ASSERT_EQ(devlink::BuildDdnsRegister("10.0.0.5", "cam", "10.0.0.9", 5000, 5001, out), DdnsStatus::Ok);
    EXPECT_EQ(out, Expected("formAdd", "10.0.0.5",
                            "name=cam&address=10.0.0.9&port=5000&dport=5001&comment=nvsddns"));
}

TEST(Ddns, RequestsRefuseLongFieldsAndUnsafeHosts)
{
    // 99 characters is the longest host taken. Pairing it with the 1024-character name shows that
    // both limits can be reached in one request.
    const std::string longestHost(99, 'h');
    // The limit of 1024 counts the name before encoding, and a second limit applies to the
    // finished request. 600 spaces pass the first but become 1800 characters of %20, which with
    // "name=" and the headers exceed 2047. The host goes into header lines unencoded, so a line
    // break in it would start a header of its own.
    struct Case {
        const char* name;
        std::string server, field;
        DdnsStatus expected;
    } cases[] = {
        {"1024-character name", longestHost, std::string(1024, 'n'), DdnsStatus::Ok},
        {"1025-character name", "h", std::string(1025, 'n'), DdnsStatus::BadArgument},
        {"name whose encoding passes the request's 2047", "h", std::string(600, ' '),
         DdnsStatus::BadArgument},
        {"100-character host", std::string(100, 'h'), "n", DdnsStatus::BadArgument},
        {"empty name", "h", "", DdnsStatus::BadArgument},
        {"line break in the host", "h\r\nX: y", "n", DdnsStatus::BadArgument},
        {"space in the host", "h x", "n", DdnsStatus::BadArgument},
        {"empty host", "", "n", DdnsStatus::BadArgument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "untouched";
        EXPECT_EQ(devlink::BuildDdnsQuery(c.server, c.field, out), c.expected);
        // A refusal must not leave a half-built request in the caller's string.
        if (c.expected != DdnsStatus::Ok) {
            EXPECT_EQ(out, "untouched");
        }
    }
    // The registration's five texts ("cam", the address, "1", "2" and
    // "nvsddns") together at most 1024 characters.
    std::string out;
    // 3 + 1012 + 1 + 1 + 7 characters make exactly 1024; one more digit in the address, as in the
    // next call, makes 1025 and is refused.
    EXPECT_EQ(devlink::BuildDdnsRegister("10.0.0.5", "cam", std::string(1012, '1'), 1, 2, out),
              DdnsStatus::Ok);
    EXPECT_EQ(devlink::BuildDdnsRegister("10.0.0.5", "cam", std::string(1013, '1'), 1, 2, out),
              DdnsStatus::BadArgument);
}

TEST(Ddns, LengthIsADecimalNumberOf1To2048)
{
    // The four characters as the usual decimal conversion reads them.
    struct Case {
        // Each text supplies four characters, counting the zero bytes written out after the 7. The
        // conversion skips leading white space, takes a sign and stops at the first character that
        // is no digit, so "12a4" gives 12. A result of -1 means refused: "abcd" holds no number,
        // "-001" lies below the range and "2049" above it.
        const char* text;
        int expected;
    } cases[] = {{"0000", -1},  {"0001", 1},    {"2048", 2048}, {"2049", -1}, {"12a4", 12},
                 {" 123", 123}, {"  35", 35},   {"+012", 12},   {"-001", -1}, {"abcd", -1},
                 {"\t\n 9", 9}, {"7\0\0\0", 7}, {"9999", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(devlink::ParseDdnsLength(c.text), c.expected);
    }
}

// The address goes on as the server wrote it; only what cannot be handed
// on safely is refused.
TEST(Ddns, AddressIsHandedOnAsTheServerWroteIt)
{
    // The length limit lies between the last row of 'a's that is taken, 99, and the one that is
    // refused, 100. Within it, control characters, the delete character, "<" and ">" are refused,
    // while spaces, bytes above 0x7F and even the empty text go through.
    struct Case {
        std::string text;
        bool handedOn;
    } cases[] = {
        {"10.1.2.3", true},
        {"cam-1.example.com", true},
        {"192.168.001.010", true},
        {"cam.example.", true},
        {"cam_1.local", true},
        {"10.1", true},
        {"cam 1", true},
        {"caf\xc3\xa9", true},
        {"", true},
        {std::string(99, 'a'), true},
        {std::string(100, 'a'), false},
        {"a\x01b", false},
        {"10.1.2.3\r\n", false},
        {"a\tb", false},
        {"cam\x7f", false},
        {"10.<1", false},
        {"10.1>2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(devlink::IsDdnsAddressText(c.text), c.handedOn);
    }
}

std::string Scrambled(std::string clear)
{
    // ScrambleA gets only a pointer and works in place, so it is given the by-value copy, whose
    // characters are followed by a zero byte.
    ScrambleA(&clear[0]);
    return clear;
}

// A host name of `length` characters: "a.a.a...".
std::string HostName(size_t length)
{
    std::string name;
    // The loop leaves at least one character for the last label, so the name never ends in a dot.
    // For 99 it adds 49 pairs and one 'b' follows; for 100 it adds 49 pairs and two follow.
    while (name.size() + 3 <= length)
        name += "a.";
    name += std::string(length - name.size(), 'b');
    return name;
}

// An answer counts only if it begins with "ook". Its fields stand between "<" and ">": the second
// is the address, the third and fourth are the ports, and the first and fifth are not handed on. A
// field that is absent leaves its output empty or 0.
TEST(Ddns, AnswerFieldsAreParsedAsUntrustedText)
{
    struct Case {
        const char* name;
        // The text as it arrives, already scrambled. In the "zero byte inside" row the zero is
        // added after Scrambled() has run, so the parser meets it raw and must report BadField
        // instead of ending early there.
        std::string scrambled;
        DdnsStatus expected;
        std::string address;
        // "80/tcp" gives 80 and "tcp80" gives 0, but a value outside 0 to 65535 is refused instead
        // of being cut to 16 bits, where 65536 would turn into 0. Rows with a status other than Ok
        // never have these columns compared.
        uint16_t port, port2;
    } cases[] = {
        {"five fields", Scrambled("ook<x><10.1.2.3><8000><8001><y>"), DdnsStatus::Ok, "10.1.2.3", 8000, 8001},
        {"three fields leave the second port 0", Scrambled("ook<a><b><7>"), DdnsStatus::Ok, "b", 7, 0},
        {"no fields give an empty address", Scrambled("ook"), DdnsStatus::Ok, "", 0, 0},
        {"empty field stays empty", Scrambled("ook<a><><9>"), DdnsStatus::Ok, "", 9, 0},
        {"err", Scrambled("err<a><b><7>"), DdnsStatus::NotOk, "", 0, 0},
        {"anything else", Scrambled("xyz<a><b><7>"), DdnsStatus::NotOk, "", 0, 0},
        {"99-character field", Scrambled("ook<a><" + HostName(99) + ">"), DdnsStatus::Ok, HostName(99), 0, 0},
        {"100-character field", Scrambled("ook<a><" + HostName(100) + ">"), DdnsStatus::BadField, "", 0, 0},
        {"100-character unread field", Scrambled("ook<" + std::string(100, 'a') + "><b><1>"),
         DdnsStatus::BadField, "", 0, 0},
        {"unread last field left open, of any length", Scrambled("ook<x><b><1><2><" + std::string(2000, 'y')),
         DdnsStatus::Ok, "b", 1, 2},
        {"three fields of text: address b, ports 0", Scrambled("ook<a><b><c>"), DdnsStatus::Ok, "b", 0, 0},
        {"leading space", Scrambled("ook<a><b>< 80><\t 81>"), DdnsStatus::Ok, "b", 80, 81},
        {"digits then text", Scrambled("ook<a><b><80/tcp><8001x>"), DdnsStatus::Ok, "b", 80, 8001},
        {"sign", Scrambled("ook<a><b><+7><-0>"), DdnsStatus::Ok, "b", 7, 0},
        {"text before the digits", Scrambled("ook<a><b><tcp80>"), DdnsStatus::Ok, "b", 0, 0},
        {"highest port", Scrambled("ook<a><b><65535>"), DdnsStatus::Ok, "b", 65535, 0},
        {"control character in an unread field", Scrambled("ook<\x01><b><1><2><\x02>"), DdnsStatus::Ok, "b",
         1, 2},
        {"port above 65535", Scrambled("ook<a><b><65536>"), DdnsStatus::BadField, "", 0, 0},
        {"port of many digits", Scrambled("ook<a><b><99999999999999999999>"), DdnsStatus::BadField, "", 0, 0},
        {"negative port", Scrambled("ook<a><b><1><-1>"), DdnsStatus::BadField, "", 0, 0},
        {"control character in the address", Scrambled("ook<a><b\x01><1>"), DdnsStatus::BadField, "", 0, 0},
        {"zero byte inside", Scrambled("ook<a>") + std::string(1, '\0') + "<b>", DdnsStatus::BadField, "", 0,
         0},
        {"host name", Scrambled("ook<x><cam-1.example.com><80><81><y>"), DdnsStatus::Ok, "cam-1.example.com",
         80, 81},
        {"field opened inside the address", Scrambled("ook<x><10.<1>.2.3><80><81>"), DdnsStatus::BadField, "",
         0, 0},
        {"field opened inside a port", Scrambled("ook<x><10.1.2.3><8<0>><81>"), DdnsStatus::BadField, "", 0,
         0},
        {"last port not closed", Scrambled("ook<x><10.1.2.3><80"), DdnsStatus::BadField, "", 0, 0},
        {"address not closed", Scrambled("ook<x><10.1.2.3"), DdnsStatus::BadField, "", 0, 0},
        {"fifth field not closed: never read", Scrambled("ook<x><10.1.2.3><80><81><y"), DdnsStatus::Ok,
         "10.1.2.3", 80, 81},
        {"first field not closed before the next opens", Scrambled("ook<x<10.1.2.3><80><81>"), DdnsStatus::Ok,
         "10.1.2.3", 80, 81},
        {"text after the fifth field", Scrambled("ook<x><10.1.2.3><80><81><y><z"), DdnsStatus::Ok, "10.1.2.3",
         80, 81},
        {"address as the server wrote it: leading zeros", Scrambled("ook<x><192.168.001.010><80>"),
         DdnsStatus::Ok, "192.168.001.010", 80, 0},
        {"address as the server wrote it: final dot", Scrambled("ook<x><cam.example.><80>"), DdnsStatus::Ok,
         "cam.example.", 80, 0},
        {"address as the server wrote it: underscore", Scrambled("ook<x><cam_1.local><80>"), DdnsStatus::Ok,
         "cam_1.local", 80, 0},
        {"address of an incomplete dotted form", Scrambled("ook<x><10.1><80>"), DdnsStatus::Ok, "10.1", 80,
         0},
        {"address part out of range", Scrambled("ook<x><10.1.2.300><80>"), DdnsStatus::Ok, "10.1.2.300", 80,
         0},
        {"address with a space", Scrambled("ook<x><10.1.2.3 x><80>"), DdnsStatus::Ok, "10.1.2.3 x", 80, 0},
        {"address with a line break", Scrambled("ook<x><10.1.2.3\r\nX><80>"), DdnsStatus::BadField, "", 0, 0},
        {"address with a delete character", Scrambled("ook<x><cam\x7f><80>"), DdnsStatus::BadField, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        devlink::DdnsAnswer answer;
        // The marker shows that the address is handed over only once the whole answer has passed.
        // In the "negative port" row the refused field comes two after a good address, and the
        // marker must still stand.
        answer.address = "untouched";
        ASSERT_EQ(devlink::ParseDdnsAnswer(c.scrambled, answer), c.expected);
        if (c.expected != DdnsStatus::Ok) {
            EXPECT_EQ(answer.address, "untouched");
            continue;
        }
        EXPECT_EQ(answer.address, c.address);
        EXPECT_EQ(answer.port, c.port);
        EXPECT_EQ(answer.port2, c.port2);
    }
}

// The look-up against the DDNS server peer on loopback.
struct LookUp {
    DdnsStatus status;
    // Filled only when the status is Ok; otherwise it stays empty.
    std::string address;
    uint16_t port = 0, port2 = 0;
};

LookUp Ask(CDdnsPeer& peer, const char* name, size_t bufferSize = 132)
{
    // The fill leaves no zero byte in the buffer, so the address reads back correctly only if the
    // look-up ends it with one itself.
    std::vector<char> buffer(bufferSize, 'z');
    LookUp result;
    // 0xAAAA is none of the ports the answers carry, so a port written on failure would show.
    result.port = result.port2 = 0xAAAA;
    devlink::DdnsTimeouts timeouts;
    timeouts.ioMs = 300;  // the silent server's case waits this long once
    result.status = devlink::ParseByDDNS("127.0.0.1", peer.Port(), name, buffer.data(), buffer.size(),
                                         &result.port, &result.port2, timeouts);
    // After a failure the buffer may still be all 'z' with no end, and reading it as text would
    // run past it.
    if (result.status == DdnsStatus::Ok)
        result.address = buffer.data();
    return result;
}

TEST(Ddns, LookUpAgainstAServer)
{
    // The frame is a four-character length and then the scrambled text, here 31 characters.
    // Putting a space in place of the first character turns "0031" into " 031", which still reads
    // as 31.
    const std::string good = CDdnsPeer::FrameAnswer("ook<x><10.1.2.3><8000><8001><y>", kDefaultScrambleKeyA);
    struct Case {
        const char* name;
        std::string answer;
        bool silent;
        size_t buffer;
        DdnsStatus expected;
    } cases[] = {
        {"good answer", good, false, 132, DdnsStatus::Ok},
        {"length with a leading space", " " + good.substr(1), false, 132, DdnsStatus::Ok},
        {"length 0000", "0000", false, 132, DdnsStatus::BadLength},
        {"length 2049", "2049" + std::string(2049, 'a'), false, 132, DdnsStatus::BadLength},
        {"fewer bytes than the length", good.substr(0, good.size() - 1), false, 132, DdnsStatus::ShortAnswer},
        {"only two length characters", "00", false, 132, DdnsStatus::ShortAnswer},
        {"answer beginning with err", CDdnsPeer::FrameAnswer("err", kDefaultScrambleKeyA), false, 132,
         DdnsStatus::NotOk},
        {"address longer than the buffer", good, false, 8, DdnsStatus::AddressTooLong},
        {"address just fitting the buffer", good, false, 9, DdnsStatus::Ok},
        {"server that never answers", good, true, 132, DdnsStatus::ShortAnswer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer for each row, so that its list of requests holds this look-up's alone.
        CDdnsPeer peer;
        ASSERT_NE(peer.Port(), 0);
        peer.SetAnswer(c.answer);
        peer.SetSilent(c.silent);
        LookUp got = Ask(peer, "cam 1", c.buffer);
        EXPECT_EQ(got.status, c.expected) << devlink::DdnsStatusText(got.status);
        // Even the failing rows get as far as sending the request, since their failures come from
        // the answer or the buffer. The assertion also guards the index on the next line.
        ASSERT_EQ(peer.Requests().size(), 1u);
        EXPECT_EQ(peer.Requests()[0], Expected("formQuery", "127.0.0.1", "name=cam%201"));
        if (c.expected != DdnsStatus::Ok) {
            EXPECT_EQ(got.port, 0xAAAA);  // nothing written on failure
            continue;
        }
        EXPECT_EQ(got.address, "10.1.2.3");
        EXPECT_EQ(got.port, 8000);
        EXPECT_EQ(got.port2, 8001);
    }
}

// A server that moves one byte of its answer every 1.9 s of the library's
// clock lets no read wait its 2 s, yet the look-up ends at its deadline.
TEST(Ddns, ADrippingServerIsLeftAtTheLookUpsDeadline)
{
    CFakeNetClock clock(1000);
    CScopedNetClock installed(&clock);
    CDdnsPeer peer;
    ASSERT_NE(peer.Port(), 0);
    const std::string answer =
        CDdnsPeer::FrameAnswer("ook<x><10.1.2.3><8000><8001><y>", kDefaultScrambleKeyA);
    // The loop below is bounded by 34 steps because the frame has 35 bytes: 4 of length and 31 of
    // text.
    ASSERT_EQ(answer.size(), 35u);
    peer.SetAnswer(answer);
    peer.SetDrip(true);
    // The thread uses the clock and the peer. The future is declared after both, so its
    // destructor, which waits for the thread, runs before either is destroyed.
    auto lookUp = std::async(std::launch::async, [&] {
        char address[132];
        uint16_t port = 0, port2 = 0;
        return devlink::ParseByDDNS("127.0.0.1", peer.Port(), "cam", address, sizeof address, &port, &port2);
    });
    // A wait of zero seconds only asks for the state. The async launch policy matters here: a
    // deferred task would never report ready.
    const auto ended = [&] { return lookUp.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    // Each step: the look-up waits for a byte, 1.9 s pass, the byte comes,
    // and the look-up goes on to wait for the next one (or ends). Never the
    // whole answer: 34 of its 35 bytes at most.
    ASSERT_TRUE(clock.WaitForWaitsBegun(0))
        << "the look-up does not wait for its answer on the library's clock";
    int steps = 0;
    while (steps < 34 && !ended()) {
        // Read before the clock moves. Taken later, the count might already include the wait for
        // the next byte, and the loop below would look for one more that never begins.
        const uint64_t begun = clock.WaitsBegun();
        // Each advance stays under the 2 s of a single read. After ten steps the clock stands at
        // 20000, still short of the deadline at 21000.
        clock.Advance(1900);
        ++steps;
        peer.Drip(1);
        bool wentOn = false;
        // A look-up that has ended begins no further wait, so the waiting is done in short slices
        // with a check for the end between them.
        for (int slice = 0; slice < 300 && !wentOn; ++slice)
            wentOn = clock.WaitForWaitsBegun(begun, 100) || ended();
        ASSERT_TRUE(wentOn) << "the look-up neither took the byte nor ended";
    }
    ASSERT_EQ(lookUp.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(lookUp.get(), DdnsStatus::ShortAnswer);
    // 20 s after the connect at 1000: the eleventh step, at 21900, passes it.
    EXPECT_EQ(steps, 11);
}

TEST(Ddns, RefusedArgumentsNeverReachTheServer)
{
    CDdnsPeer peer;
    ASSERT_NE(peer.Port(), 0);
    // One character over the limit for a name; the null name on the next line must be refused in
    // the same way.
    EXPECT_EQ(Ask(peer, std::string(1025, 'n').c_str()).status, DdnsStatus::BadArgument);
    EXPECT_EQ(Ask(peer, nullptr).status, DdnsStatus::BadArgument);
    // Both calls used this peer, so one check covers them.
    EXPECT_TRUE(peer.Requests().empty());
}

TEST(Ddns, ClosedPortFailsToConnect)
{
    uint16_t closedPort = 0;
    {
        CDdnsPeer gone;
        // The peer is destroyed at the end of this block, which leaves a port number that was in
        // use a moment ago and has no listener now.
        closedPort = gone.Port();
    }
    char address[132];
    uint16_t port = 0, port2 = 0;
    EXPECT_EQ(devlink::ParseByDDNS("127.0.0.1", closedPort, "cam", address, sizeof address, &port, &port2),
              DdnsStatus::ConnectFailed);
}

TEST(Ddns, ExportGives0AndTheFieldsOr1)
{
    DevlinkLibrary lib;
    ASSERT_TRUE(lib.Loaded());
    // The function is fetched from the loaded library by its exported name, so this test takes the
    // way a program does.
    auto parse = DEVLINK_FN(lib, NET_ParseByDDNS);
    ASSERT_NE(parse, nullptr);
    const std::string longest(1024, 'n');
    // The export folds every failure into 1: a refused name, an "err" answer and a bad field look
    // the same to the caller.
    struct Case {
        const char* name;
        std::string clear;
        std::string device;
        int expected;
        const char* address;
        uint16_t port, port2;
    } cases[] = {
        {"ook", "ook<x><10.1.2.3><8000><8001><y>", "cam", 0, "10.1.2.3", 8000, 8001},
        {"ports as the decimal conversion reads them", "ook<x><10.1.2.3>< 80><80/tcp><y>", "cam", 0,
         "10.1.2.3", 80, 80},
        {"three fields", "ook<a><b><c>", "cam", 0, "b", 0, 0},
        {"name of 1024 characters", "ook<x><10.1.2.3><8000><8001><y>", longest, 0, "10.1.2.3", 8000, 8001},
        {"err", "err<x><10.1.2.3><8000><8001><y>", "cam", 1, "untouched", 1, 1},
        {"address of 100 characters", "ook<x><" + std::string(100, '1') + "><8000><8001><y>", "cam", 1,
         "untouched", 1, 1},
        {"address with leading zeros", "ook<x><192.168.001.010><80><81><y>", "cam", 0, "192.168.001.010", 80,
         81},
        {"address with a final dot", "ook<x><cam.example.><80><81><y>", "cam", 0, "cam.example.", 80, 81},
        {"address with an underscore", "ook<x><cam_1.local><80><81><y>", "cam", 0, "cam_1.local", 80, 81},
        {"fifth field not closed", "ook<x><10.1.2.3><80><81><y", "cam", 0, "10.1.2.3", 80, 81},
        {"address with a control character", "ook<x><10.1.2.3\x1b[2J><80><81><y>", "cam", 1, "untouched", 1,
         1},
        {"address with a \"<\"", "ook<x><10.<1>.2.3><80><81>", "cam", 1, "untouched", 1, 1},
        {"port field not closed", "ook<x><10.1.2.3><80", "cam", 1, "untouched", 1, 1},
        {"name of 1025 characters", "ook<x><10.1.2.3><8000><8001><y>", longest + "n", 1, "untouched", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDdnsPeer peer;
        ASSERT_NE(peer.Port(), 0);
        peer.SetAnswer(CDdnsPeer::FrameAnswer(c.clear, kDefaultScrambleKeyA));
        // The rows that expect 1 also expect these starting values back, so a failed call must
        // leave all three outputs alone.
        char address[NET_DDNS_ADDRESS_SIZE] = "untouched";
        uint16_t port = 1, port2 = 1;
        EXPECT_EQ(parse("127.0.0.1", peer.Port(), c.device.c_str(), address, &port, &port2), c.expected);
        EXPECT_EQ(std::string(address), c.address);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(port2, c.port2);
        // The name of 1025 characters is refused before anything is sent, so there is no request
        // to look at. The other names hold only letters, so the body needs no encoding.
        if (c.device.size() <= 1024) {
            ASSERT_EQ(peer.Requests().size(), 1u);
            EXPECT_EQ(peer.Requests()[0], Expected("formQuery", "127.0.0.1", "name=" + c.device));
        }
    }
}

}  // namespace
