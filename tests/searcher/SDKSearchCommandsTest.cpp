/*
 * Checks the bytes that the SDK search commands produce and the codes their parsers return, with
 * the sdkdevice helpers playing the device. Commands built by the code under test are taken apart
 * again with unframe, while answers are built with frame and reach the parsers through bufferOf.
 * The parser tests run good, foreign and broken answers and also look at the output arguments
 * after a refusal. Everything happens in memory, so no socket or clock is needed.
 */
#include "searcher/SDKSearchCommands.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ByteBuffer.h"
#include "base/Scramble.h"
#include "tools/sdkdevice/SdkDevice.h"

namespace {

ByteBuffer bufferOf(const std::string& bytes)
{
    ByteBuffer b;
    // The extra byte keeps the requested capacity above zero for an empty string, which the
    // truncation test passes as its first prefix.
    b.reserve(int(bytes.size() + 1));
    b.assign(bytes.data(), unsigned(bytes.size()));
    return b;
}

std::string textOf(const ByteBuffer& b)
{
    // The length comes from the buffer because a command head contains zero bytes, at which a
    // plain C string would end.
    return std::string(reinterpret_cast<const char*>(b.getReadPosition()), b.getLength());
}

TEST(SearchRequest, IsAHeadAndAnEmptyParametersRoot)
{
    ByteBuffer out;
    ASSERT_TRUE(createSearchRequest(sdk_search::kUnicastSearchRequest, 0x1234, out));
    const std::string bytes = textOf(out);
    const std::string head(bytes, 0, 24);
    // The explicit length 16 is needed: without it the string would end at the first zero byte,
    // after AF AF. The sequence 0x1234 stands high byte first, and 0x774D is 30541, the command
    // number checked again below.
    const std::string expected("\xAF\xAF\x00\x01\x12\x34\x00\x00\x00\x00\x77\x4D\x00\x00\x00\x00", 16);
    EXPECT_EQ(head.substr(0, 16), expected);
    uint32_t command = 0, requestId = 0;
    uint16_t sequence = 0, version = 0;
    std::string body;
    ASSERT_TRUE(sdkdevice::unframe(bytes, command, sequence, requestId, version, body));
    EXPECT_EQ(command, 30541u);
    EXPECT_EQ(sequence, 0x1234);
    EXPECT_EQ(requestId, 0u);
    EXPECT_EQ(version, 1);
    // The closing bracket is left out here so that a self-closing root matches as well. The next
    // check includes it and would match only a root opened to hold children.
    EXPECT_NE(body.find("<Parameters Version=\"1\""), std::string::npos);
    EXPECT_EQ(body.find("<Parameters Version=\"1\">"), std::string::npos) << "the root has no children";
}

sdkdevice::Summary deviceSummary()
{
    sdkdevice::Summary s;
    s.deviceId = "CAM-77";
    s.deviceType = 3;
    s.productModel = "IPC-9";
    s.softWareInfo = "V2.0";
    s.hardWareInfo = "H1";
    return s;
}

TEST(UnicastSearchAnswer, GivesTheSummaryOfA30542Answer)
{
    // Sequence 9 and request id 77 are arbitrary: the parser is given no expected values to
    // compare them with, so it has to accept them.
    const std::string bytes = sdkdevice::frame(30542, 9, 77, sdkdevice::summaryBody(deviceSummary()));
    DeviceSummaryInfo summary;
    ASSERT_EQ(parseUnicastSearchAnswer(bufferOf(bytes), summary), 0);
    EXPECT_EQ(summary.getDeviceId(), "CAM-77");
    EXPECT_EQ(summary.getDeviceType(), 3);
    EXPECT_EQ(summary.getProductModel(), "IPC-9");
    EXPECT_EQ(summary.getSoftWareInfo(), "V2.0");
}

TEST(UnicastSearchAnswer, RefusesOtherCommandsBodiesAndBytes)
{
    const std::string withSummary = sdkdevice::summaryBody(deviceSummary());
    // The summary sits one level deeper here, inside BroadcastResp. A parser that searched the
    // whole tree for it would accept this answer instead of returning -501.
    const std::string nested =
        "<?xml version=\"1.0\"?><Parameters Version=\"1\"><BroadcastResp><DeviceSummaryInfo DeviceId=\"X\"/>"
        "</BroadcastResp></Parameters>";
    // -501 stands for a readable command that is not the wanted answer, -233 for bytes or XML that
    // cannot be read at all.
    struct Case {
        std::string bytes;
        int code;
    } cases[] = {
        {sdkdevice::frame(30540, 0, 0, withSummary), -501},
        {sdkdevice::frame(30542, 0, 0, "<?xml version=\"1.0\"?><Parameters Version=\"1\"/>"), -501},
        {sdkdevice::frame(30542, 0, 0, nested), -501},
        {"not a device command at all, just text", -233},
        {sdkdevice::frame(30542, 0, 0, "<Parameters><Unclosed"), -233},
    };
    for (const Case& c : cases) {
        DeviceSummaryInfo summary;
        // The marker shows that a refused answer leaves the caller's summary as it was.
        summary.setDeviceId("untouched");
        EXPECT_EQ(parseUnicastSearchAnswer(bufferOf(c.bytes), summary), c.code);
        EXPECT_EQ(summary.getDeviceId(), "untouched");
    }
}

TEST(UnicastSearchAnswer, EveryTruncatedPrefixFailsCleanly)
{
    const std::string bytes = sdkdevice::frame(30542, 1, 0, sdkdevice::summaryBody(deviceSummary()));
    // The loop stops one byte short of the full answer, so cuts fall in the head as well as in the
    // body, and n = 0 gives an empty buffer.
    for (size_t n = 0; n < bytes.size(); ++n) {
        DeviceSummaryInfo summary;
        EXPECT_EQ(parseUnicastSearchAnswer(bufferOf(bytes.substr(0, n)), summary), -233) << n;
    }
}

struct ConfigureFixture : ::testing::Test {
    ConfigureFixture()
    {
        network.setNetId(1);
        network.setLocalIp("10.231.0.50");
        network.setLocalSubnetMask("255.255.255.0");
        network.setGateway("10.231.0.254");
        network.setIPProtoVer(1);
        user.setUserName("admin");
        user.setPassword("secret-pass");
        // Set only so that the command test can see that this value is not sent.
        user.setSourceId("ignored");
        device.setId("CAM-77");
    }
    HostNetwork network;
    User user;
    DeviceId device;
};

TEST_F(ConfigureFixture, CommandCarriesFiveBodiesWithScrambledCredentials)
{
    ByteBuffer out;
    ASSERT_EQ(createHostNetworkCommand(42, 0, network, user, device, out), 0);
    const std::string bytes = textOf(out);
    // Searches the whole framed command, head included, for the plain password.
    EXPECT_EQ(bytes.find("secret-pass"), std::string::npos);
    uint32_t command = 0, requestId = 0;
    uint16_t sequence = 0, version = 0;
    std::string body;
    ASSERT_TRUE(sdkdevice::unframe(bytes, command, sequence, requestId, version, body));
    EXPECT_EQ(command, 32506u);
    EXPECT_EQ(sequence, 42);
    EXPECT_EQ(requestId, 0u);
    const size_t userAt = body.find("<User ");
    const size_t idAt = body.find("<DeviceId Id=\"CAM-77\"");
    const size_t adapterAt = body.find("<AdapterType Type=\"0\"");
    const size_t versionAt = body.find("<IPProtoVer IPProtoVer=\"1\"");
    const size_t networkAt = body.find("<HostNetwork ");
    ASSERT_NE(userAt, std::string::npos);
    EXPECT_LT(userAt, idAt);
    EXPECT_LT(idAt, adapterAt);
    EXPECT_LT(adapterAt, versionAt);
    EXPECT_LT(versionAt, networkAt);
    // A missing element gives npos, the largest size_t, which fails the comparison in which it
    // stands on the left. The last element never stands there, so it needs this check of its own.
    EXPECT_NE(networkAt, std::string::npos);
    EXPECT_NE(body.find("LocalIp=\"10.231.0.50\""), std::string::npos);
    std::string scrambled;
    // The expected text is computed, not written out, so this ties the command to scrambleText
    // without fixing what the scrambling yields.
    ASSERT_TRUE(scrambleText("secret-pass", scrambled));
    EXPECT_NE(body.find("Password=\"" + scrambled + "\""), std::string::npos);
    EXPECT_NE(body.find("SourceId=\"\""), std::string::npos)
        << "only the name and password of the user travel";
}

TEST_F(ConfigureFixture, EmptyPasswordTravelsAsAnEmptyAttribute)
{
    user.setPassword("");
    ByteBuffer out;
    ASSERT_EQ(createHostNetworkCommand(1, 0, network, user, device, out), 0);
    EXPECT_NE(textOf(out).find("Password=\"\""), std::string::npos);
}

TEST(HostNetworkAnswer, MatchesByCommandRequestIdAndSequenceAndReadsTheResult)
{
    auto result = [](int code) {
        return "<?xml version=\"1.0\"?><Parameters Version=\"1\"><Result Code=\"" + std::to_string(code) +
               "\"/></Parameters>";
    };
    const std::string noResult = "<?xml version=\"1.0\"?><Parameters Version=\"1\"/>";
    // Codes 0 and -508 pass through, an unexpected 3 becomes -501, and a missing Result gives
    // -404. The three foreign rows each change one of command, request id and sequence; they give
    // -501 although their body reports 0, so only the matched flag tells them from a matching
    // answer with a bad code.
    struct Case {
        std::string bytes;
        bool matched;
        int code;
    } cases[] = {
        {sdkdevice::frame(32505, 7, 0, result(0)), true, 0},
        {sdkdevice::frame(32505, 7, 0, result(-508)), true, -508},
        {sdkdevice::frame(32505, 7, 0, result(3)), true, -501},
        {sdkdevice::frame(32505, 7, 0, noResult), true, -404},
        {sdkdevice::frame(10000, 7, 0, result(0)), false, -501},
        {sdkdevice::frame(32505, 7, 1, result(0)), false, -501},
        {sdkdevice::frame(32505, 6, 0, result(0)), false, -501},
        {"GARBAGE", false, -233},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the check passes only if the function
        // writes the flag in every case, unreadable bytes included.
        bool matched = !c.matched;
        EXPECT_EQ(checkHostNetworkAnswer(bufferOf(c.bytes), 7, 0, matched), c.code);
        EXPECT_EQ(matched, c.matched);
    }
}

}  // namespace
