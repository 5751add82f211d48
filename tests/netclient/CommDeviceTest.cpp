// The simulated device on its own: its byte layouts against golden bytes,
// and its answers to a plain socket client that speaks those bytes.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/netclient/CommClient.h"
#include "tests/netclient/CommGolden.h"
#include "tools/commdev/CommDevice.h"
#include "tools/common/SocketIo.h"

namespace {

using commwire::Head;
using Bytes = std::vector<uint8_t>;

// Puts file bytes behind a golden data packet's leading bytes, so that the whole packet goes out
// in one write.
Bytes Concat(const Bytes& a, const Bytes& b)
{
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

using golden::Hex;
using golden::kUpgradeData1;
using golden::kUpgradeData2;
using golden::kUpgradeEnd;
using golden::kUpgradeStart;

// A byte depends on its absolute position in the file, so FileBytes(1024, 1024) is the second half
// of FileBytes(0, 2048). The pattern repeats every 256 bytes, which makes pieces cut at multiples
// of 1024 look alike; their order shows in the recorded sequences and offsets, not in the data.
Bytes FileBytes(size_t from, size_t count)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((from + i) * 7 + 1);
    return bytes;
}

TEST(CommWire, HeadsAreWrittenAsTheGoldenBytes)
{
    // The head values are magic, command, sequence, version, param, result and length. The length
    // stays 0 in the rows because makePacket fills it in from the body.
    const struct {
        const char* what;
        Head head;
        Bytes body;
        const char* expected;
    } cases[] = {
        {"configuration read of type 7, param 5, version 3",
         {commwire::kMagic, 1007, 0, 3, 5, 0, 0},
         {},
         golden::kConfigRead7},
        {"picture capture request", {commwire::kMagic, 103, 0, 0, 0, 0, 0}, {}, golden::kCapture},
        {"upgrade start",
         {commwire::kMagic, 2, 0, 3, 2048, 0, 0},
         {'f', 'w', '.', 'b', 'i', 'n', 0},
         kUpgradeStart},
        {"upgrade end", {commwire::kMagic, 2, 0xFFFF, 3, 32, 0, 0}, {2, 0, 0, 0}, kUpgradeEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes packet = commwire::makePacket(c.head, c.body);
        EXPECT_EQ(packet, Hex(c.expected));
        const Head back = commwire::unpackHead(packet.data());
        EXPECT_EQ(back.command, c.head.command);
        EXPECT_EQ(back.sequence, c.head.sequence);
        EXPECT_EQ(back.version, c.head.version);
        EXPECT_EQ(back.param, c.head.param);
        // Compared with the body's size, since the row's own length is 0: the upgrade start must
        // come back with 7.
        EXPECT_EQ(back.length, c.body.size());
    }
}

TEST(CommWire, OpenRequestTextsComeBackWithTheirKeyOnly)
{
    uint8_t request[commwire::kOpenRequestSize];
    commwire::OpenTexts texts;
    texts.command = commwire::kOpenPicture;
    texts.selector = 2;
    texts.user = "admin";
    texts.password = "12345";
    // The text comes back as 65 characters, one less than its field of 66.
    texts.idText = std::string(70, 'i');  // cut to its field of 66
    commwire::writeOpenRequest(texts, commwire::kDefaultKeyB, request);
    EXPECT_EQ(commwire::getLe32(request), commwire::kMagic);
    EXPECT_NE(std::string(reinterpret_cast<char*>(request + commwire::kUserAt)), "admin");  // scrambled
    const commwire::OpenTexts back = commwire::readOpenRequest(request, commwire::kDefaultKeyB);
    EXPECT_EQ(back.command, commwire::kOpenPicture);
    EXPECT_EQ(back.selector, 2u);
    EXPECT_EQ(back.user, "admin");
    EXPECT_EQ(back.password, "12345");
    EXPECT_EQ(back.idText, std::string(65, 'i'));
    // A different key is not reported as an error. The texts simply come back as something else,
    // so a caller has to compare them.
    EXPECT_NE(commwire::readOpenRequest(request, commwire::kDefaultKeyA).user, "admin");
}

using Client = commtest::CommClient;

// The command is 1000 plus the type, so type 7 gives 1007. The body decides the direction: the
// device takes an empty one as a read and a filled one as a write.
Bytes ConfigRequest(uint32_t type, const Bytes& body = {})
{
    Head head;
    head.command = 1000 + type;
    head.version = 3;
    return commwire::makePacket(head, body);
}

TEST(CommDeviceOpen, EachOpenCommandFollowsItsOwnRow)
{
    CommDevice::Script script;
    // The scripted results are used up one open at a time: the first stream open gets 7 and the
    // next one 0, so the order of the rows below matters.
    script.opens[commwire::kOpenStream].results = {7};
    script.opens[commwire::kOpenPicture].closeAfterRefusal = false;
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    const struct {
        uint32_t command;
        const char* password;
        // Wider than the 32-bit result, so that Open's -1 for a missing answer cannot be mistaken
        // for one.
        int64_t result;
    } cases[] = {
        {commwire::kOpenLogin, "12345", 0},    {commwire::kOpenStream, "12345", 7},
        {commwire::kOpenStream, "12345", 0},   {commwire::kOpenLogin, "wrong", 10},
        {commwire::kOpenPicture, "wrong", 10},
    };
    for (const auto& c : cases) {
        // The client lives for one row, and its destructor closes the connection before the next
        // row starts.
        Client client(device.Port());
        EXPECT_EQ(client.Open(c.command, c.password), c.result) << c.command;
    }
    // Refused opens are recorded too, in the order they came, so index 1 is the stream open that
    // got 7.
    ASSERT_EQ(device.Requests().size(), 5u);
    EXPECT_EQ(device.Requests()[1].texts.command, commwire::kOpenStream);
    // The picture refusal kept its connection open: the client's close is seen.
    EXPECT_TRUE(device.WaitForPeerCloses(3));  // two opened, one kept after its refusal
}

TEST(CommDeviceConfig, AnswersReadsAndWritesByType)
{
    CommDevice::Script script;
    script.config[7].block = {'a', 'b', 'c'};
    script.config[7].param = 9;
    script.config[8].result = 5;
    script.config[9].answer = CommDevice::ConfigRow::Answer::otherCommand;
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    Client client(device.Port());
    ASSERT_EQ(client.Open(commwire::kOpenLogin), 0);

    // The rows run in order on one connection and build on each other: the write in the second row
    // is what the third row reads. The scripted param 9 comes back on the write's answer as well.
    const struct {
        const char* what;
        Bytes request;
        uint32_t command, param, result;
        Bytes body;
    } cases[] = {
        {"read of a kept block", ConfigRequest(7), 1007, 9, 0, {'a', 'b', 'c'}},
        {"write replaces it", ConfigRequest(7, {'x', 'y'}), 1007, 9, 0, {}},
        {"read gives the written block", ConfigRequest(7), 1007, 9, 0, {'x', 'y'}},
        {"a refusing type answers its result alone", ConfigRequest(8), 1008, 0, 5, {}},
        {"a type of no request of the session", ConfigRequest(9), 1999, 0, 0, {}},
        {"an unknown type answers empty", ConfigRequest(11), 1011, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(client.Send(c.request));
        Head head;
        Bytes body;
        ASSERT_TRUE(client.Read(head, body));
        EXPECT_EQ(head.command, c.command);
        EXPECT_EQ(head.param, c.param);
        EXPECT_EQ(head.result, c.result);
        EXPECT_EQ(body, c.body);
    }
}

TEST(CommDeviceConfig, Type42ReadComesInPiecesByOffsetAndType4WriteRenames)
{
    CommDevice::Script script;
    script.config[42].block = FileBytes(0, 2500);
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    Client client(device.Port());
    ASSERT_EQ(client.Open(commwire::kOpenLogin), 0);
    ASSERT_TRUE(client.Send(ConfigRequest(42)));
    Bytes whole;
    // Each piece carries its offset in sequence and the whole length in version. The 2500 bytes
    // arrive as 1024 + 1024 + 452, and only the offsets tell the receiver where a piece belongs.
    for (uint32_t offset : {0u, 1024u, 2048u}) {
        Head head;
        Bytes body;
        ASSERT_TRUE(client.Read(head, body));
        EXPECT_EQ(head.command, 1042u);
        EXPECT_EQ(head.sequence, offset);
        EXPECT_EQ(head.version, 2500u);
        EXPECT_EQ(body.size(), offset < 2048 ? 1024u : 452u);
        whole.insert(whole.end(), body.begin(), body.end());
    }
    EXPECT_EQ(whole, FileBytes(0, 2500));

    // Longer than the name the device keeps: of the 40 characters 32 remain.
    Bytes name(40, 'n');
    ASSERT_TRUE(client.Send(ConfigRequest(4, name)));
    Head head;
    Bytes body;
    ASSERT_TRUE(client.Read(head, body));
    EXPECT_EQ(head.command, 1004u);
    // Looked up after the answer was read, when the device has already received the write.
    EXPECT_EQ(device.Name(), std::string(32, 'n'));
}

TEST(CommDeviceUpgrade, RecordsThePacketsAndAnswersTheScriptedState)
{
    // The state travels in the unsigned param field, so -1 goes out as 0xFFFFFFFF and is cast back
    // to a signed value for the comparison.
    for (int32_t state : {100, -1}) {
        SCOPED_TRACE(state);
        CommDevice::Script script;
        script.upgradeState = state;
        CommDevice device(script);
        ASSERT_TRUE(device.Start());
        Client client(device.Port());
        ASSERT_EQ(client.Open(commwire::kOpenLogin), 0);
        ASSERT_TRUE(client.Send(Hex(kUpgradeStart)));
        ASSERT_TRUE(client.Send(Concat(Hex(kUpgradeData1), FileBytes(0, 1024))));
        ASSERT_TRUE(client.Send(Concat(Hex(kUpgradeData2), FileBytes(1024, 1024))));
        ASSERT_TRUE(client.Send(Hex(kUpgradeEnd)));
        Head head;
        Bytes body;
        // The first answer read after the open carries the upgrade state. Reading it also makes
        // sure the device has seen the end packet before the record is inspected.
        ASSERT_TRUE(client.Read(head, body));
        EXPECT_EQ(head.command, 2u);
        EXPECT_EQ(int32_t(head.param), state);
        const CommDevice::Upgrade upgrade = device.LastUpgrade();
        EXPECT_TRUE(upgrade.ended);
        EXPECT_FALSE(upgrade.broken);
        EXPECT_EQ(upgrade.path, "fw.bin");
        // The file length is the param of the start packet, as the golden table above spells out.
        EXPECT_EQ(upgrade.fileLength, 2048u);
        EXPECT_EQ(upgrade.data, FileBytes(0, 2048));
        // Data packets are numbered from 1 while their offsets start at 0.
        EXPECT_EQ(upgrade.sequences, (std::vector<uint32_t>{1, 2}));
        EXPECT_EQ(upgrade.offsets, (std::vector<uint32_t>{0, 1024}));
        // Both values come from the end packet: the type is its param, 32, and the count is its
        // body {2, 0, 0, 0}, which matches the two data packets sent.
        EXPECT_EQ(upgrade.type, 32u);
        EXPECT_EQ(upgrade.endCount, 2u);
    }
}

TEST(CommDeviceUpgrade, DataOutOfOrderOrBeyondTheFileIsMarkedBroken)
{
    const struct {
        const char* what;
        const char* data;
        // Where the offending packet's file bytes start. The value 0 also selects the row that
        // first sends the same packet correctly.
        size_t from;
    } cases[] = {
        {"second packet first", kUpgradeData2, 1024},
        {"start announced 2048, offset 0 repeated", kUpgradeData1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CommDevice device{CommDevice::Script()};
        ASSERT_TRUE(device.Start());
        Client client(device.Port());
        ASSERT_EQ(client.Open(commwire::kOpenLogin), 0);
        ASSERT_TRUE(client.Send(Hex(kUpgradeStart)));
        if (c.from == 0) {
            ASSERT_TRUE(client.Send(Concat(Hex(kUpgradeData1), FileBytes(0, 1024))));
        }
        ASSERT_TRUE(client.Send(Concat(Hex(c.data), FileBytes(c.from, 1024))));
        // There is no answer to wait for here, so the test waits until the device has taken the
        // packets: the start plus one data packet makes 2, and the repeated row has one more.
        // Checking earlier could look at the upgrade before the bad packet arrived.
        ASSERT_TRUE(device.WaitForPackets(c.from == 0 ? 3 : 2));
        EXPECT_TRUE(device.LastUpgrade().broken);
    }
}

TEST(CommDeviceSession, BadMagicOrOversizeBodyClosesTheConnection)
{
    const struct {
        const char* what;
        Bytes head;
    } cases[] = {
        {"magic 1", commwire::makePacket(Head{1, 1, 0, 0, 0, 0, 0})},
        {"body above the limit", Hex("67450000 01000000 00000000 00000000 00000000 00000000 e5471300")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CommDevice device{CommDevice::Script()};
        ASSERT_TRUE(device.Start());
        Client client(device.Port());
        ASSERT_EQ(client.Open(commwire::kOpenLogin), 0);
        // The oversize row sends a head without a body, so the device has to refuse on the length
        // field alone.
        ASSERT_TRUE(client.Send(c.head));
        // Blocks until the device closes. A reset counts as a close, while the client's receive
        // time-out makes this false.
        EXPECT_TRUE(client.Closed());
        // The client still holds its socket open, so the close must not be booked as one by the
        // peer.
        EXPECT_EQ(device.PeerCloses(), 0);
    }
}

TEST(CommDeviceRecord, AnswersQuestionsWithTheirRepliesAndTheEndAndFileRequestsByCommand)
{
    CommDevice::Script script;
    // Comes back in the sequence field of the open answer.
    script.replyWord8 = 0x5150;
    script.opens[commwire::kOpenRecord].answerCommand = 58;
    CommDevice::SearchReply first;
    first.answers = {Bytes(432, 'a'), Bytes(20, 'b')};
    CommDevice::SearchReply second;
    second.endResult = 55;
    // Questions take these replies in order. The first sends two bodies and then an empty end
    // packet; the second has no bodies, so its end packet with result 55 comes at once.
    script.searches = {first, second};
    // Keyed by the request's command: 28 is answered with command 29, result 9 and four bytes of
    // body.
    script.fileReplies[28] = {CommDevice::Reply{29, 9, {7, 0, 0, 0}}};
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    Client client(device.Port());
    Head head;
    Bytes body;
    ASSERT_TRUE(client.OpenAnswer(commwire::kOpenRecord, 0, {}, "12345", head, body));
    // A record open is answered without a body, here with the marking command.
    EXPECT_EQ(head.command, 58u);
    EXPECT_EQ(head.sequence, 0x5150u);
    EXPECT_EQ(head.result, 0u);
    EXPECT_TRUE(body.empty());

    const struct {
        const char* what;
        uint32_t command;
        std::vector<Head> answers;  // command, result and length of each
    } cases[] = {
        {"the first question: its replies, then the end",
         32,
         {{commwire::kMagic, 32, 0, 0, 0, 0, 432},
          {commwire::kMagic, 32, 0, 0, 0, 0, 20},
          {commwire::kMagic, 32, 0, 0, 0, 0, 0}}},
        {"the second question: the end with the scripted result",
         31,
         {{commwire::kMagic, 31, 0, 0, 0, 55, 0}}},
        {"after the script the last reply again", 50, {{commwire::kMagic, 50, 0, 0, 0, 55, 0}}},
        {"a file request of a scripted command", 28, {{commwire::kMagic, 29, 0, 0, 0, 9, 4}}},
        {"a file request without a row: its own command, 0, no body",
         24,
         {{commwire::kMagic, 24, 0, 0, 0, 0, 0}}},
    };
    // The rows share one connection and move through the script, so they cannot be reordered. The
    // third question finds both replies used and gets the second one again, under its own command
    // 50.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Head question;
        question.command = c.command;
        ASSERT_TRUE(client.Send(commwire::makePacket(question)));
        // Reads as many answers as the row lists. A surplus one would stay in the stream and be
        // taken for the next row's first answer.
        for (const Head& expected : c.answers) {
            ASSERT_TRUE(client.Read(head, body));
            EXPECT_EQ(head.command, expected.command);
            EXPECT_EQ(head.result, expected.result);
            EXPECT_EQ(head.length, expected.length);
        }
    }
}

TEST(CommDeviceDecoder, ReadsTheOpenInformationAndWellFormedPiecesOnly)
{
    // The bytes are first filled with the piece's number and the head is then packed over the
    // front, so the payload identifies its piece: number 1 gives a payload of ones.
    const auto piece = [](uint32_t magic, uint32_t number, uint32_t length) {
        commwire::MediaHead head;
        head.magic = magic;
        head.number = number;
        head.pieces = 1;
        head.length = length;
        Bytes bytes(commwire::kMediaHeadSize + length, uint8_t(number));
        commwire::packMediaHead(head, bytes.data());
        return bytes;
    };
    const struct {
        const char* what;
        Bytes last;
    } cases[] = {
        {"a piece above 1024 bytes", piece(commwire::kMagic, 3, 1025)},
        {"a piece of another magic", piece(0x4568, 3, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CommDevice device{CommDevice::Script()};
        ASSERT_TRUE(device.Start());
        Client client(device.Port());
        // The selector's value is also the number of information bytes that follow the open
        // request, hence its use as a size.
        Bytes info(commwire::kSelectorDecoder);
        for (size_t i = 0; i < info.size(); ++i)
            info[i] = uint8_t(i);
        Head head;
        Bytes body;
        ASSERT_TRUE(
            client.OpenAnswer(commwire::kOpenStream, commwire::kSelectorDecoder, info, "12345", head, body));
        EXPECT_EQ(head.result, 0u);
        EXPECT_EQ(body.size(), commwire::kDeviceInfoSize);
        ASSERT_EQ(device.Requests().size(), 1u);
        EXPECT_EQ(device.Requests()[0].openInfo, info);
        // One write carries the largest accepted piece, an empty one and the malformed one, so the
        // device has to split the stream by the lengths in the heads.
        ASSERT_TRUE(client.Send(
            Concat(Concat(piece(commwire::kMagic, 1, 1024), piece(commwire::kMagic, 2, 0)), c.last)));
        // Waiting for the close first means the device has gone through all three pieces before
        // its records are read.
        EXPECT_TRUE(client.Closed());
        const std::vector<CommDevice::DecoderPacket> packets = device.DecoderPackets();
        // The two good pieces stay recorded, the empty one included, and the malformed piece
        // leaves no entry.
        ASSERT_EQ(packets.size(), 2u);
        EXPECT_EQ(packets[0].head.number, 1u);
        EXPECT_EQ(packets[0].payload, Bytes(1024, 1));
        EXPECT_TRUE(packets[1].payload.empty());
        EXPECT_EQ(device.PeerCloses(), 0);
    }
}

}  // namespace
