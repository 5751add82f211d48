// Packets and commands of the older discovery protocol: golden bytes, round
// trips and the datagrams that must be refused.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "searcher/older/AnnouncementReader.h"
#include "searcher/older/OldCommand.h"
#include "searcher/older/OldConfigureCommand.h"
#include "searcher/older/OldPacket.h"

using namespace oldproto;

namespace {

typedef std::vector<uint8_t> Bytes;

// One piece of an expected frame: where it starts and what stands there. A leading single quote
// marks plain text and has no closing partner; the text is written without a terminator, which the
// zero fill around it supplies.
struct Span {
    size_t offset;
    const char* hex;
};

// A frame of total zero bytes with the given spans of hex bytes (or text in
// quotes) written over it.
Bytes sparse(size_t total, std::initializer_list<Span> spans)
{
    Bytes out(total, 0);
    for (const Span& span : spans) {
        std::string hex = span.hex;
        if (!hex.empty() && hex[0] == '\'') {
            std::memcpy(out.data() + span.offset, hex.data() + 1, hex.size() - 1);
            continue;
        }
        size_t at = span.offset;
        // Digits are taken in pairs. At a space the index goes back one, so the loop's step of two
        // moves on by just one: in "FF01 00" the space at 4 leads to 5. Spaces may therefore stand
        // only between whole bytes, not inside one.
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            if (hex[i] == ' ') {
                --i;
                continue;
            }
            // at() throws if a hex span runs past the end of the frame, so a wrong offset in a
            // test shows at once.
            out.at(at++) = static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
    }
    return out;
}

// Copies what is left from the read position on, so bytes already consumed are not included.
Bytes unread(const ByteBuffer& buffer)
{
    return Bytes(buffer.getReadPosition(), buffer.getReadPosition() + buffer.getLength());
}

// An empty input still reserves one byte, which gives the decoders a buffer that has storage but
// no content.
ByteBuffer bufferOf(const Bytes& bytes)
{
    ByteBuffer buffer;
    buffer.reserve(bytes.empty() ? 1 : static_cast<int>(bytes.size()));
    if (!bytes.empty())
        buffer.assign(bytes.data(), static_cast<unsigned>(bytes.size()));
    return buffer;
}

// Command, then packet, as a sender does it.
Bytes datagramOf(Command& command)
{
    // The same buffer first takes the command and then the finished packet, so at the end it holds
    // the packet head, the command head and the body in order. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    ByteBuffer buffer;
    EXPECT_EQ(command.encode(buffer), 0);
    Packet packet;
    EXPECT_TRUE(packet.setPayload(buffer));
    EXPECT_EQ(packet.encode(buffer), 0);
    return unread(buffer);
}

// The first 20 bytes of the 24-byte packet head, the same in all frames here. The payload length
// follows at offset 20 and differs from frame to frame, so each test writes it itself.
const char kPacketHead[] = "FF01 00000001 00000001 00 00000000 0000 000000";

}  // namespace

// The lengths nest: 503 bytes in all, less the 24-byte packet head, give 479 (0x1DF), and less the
// 76-byte command head give a body of 403 (0x193). The command code at offset 24 is 401 (0x191).
// The body starts at 100, with operator type 1 at 208, configure type 12 (0x000C) at 209 and the
// host network record from 211 to the end.
TEST(OldFrameTest, HostNetworkConfigureDatagramMatchesGoldenBytes)
{
    ConfigureHostNetworkCommand command;
    command.network.setDeviceId("A1");
    command.network.setIPProtoVer(1);
    command.network.setAdapterType(1);
    std::strcpy(command.record.DeviceId, "A1");
    command.record.IPProtoVer = 1;
    Bytes golden = sparse(503, {{0, kPacketHead},
                                {20, "000001DF"},
                                {24, "00000191 01"},
                                {96, "00000193"},
                                {100, "'A1"},
                                {152, "00000001"},
                                {208, "01 000C"},
                                {211, "'A1"},
                                {495, "00000001 00000001"}});
    EXPECT_EQ(datagramOf(command), golden);
}

// 310 bytes are 24 for the packet head, 76 for the command head and a body of 210 (0xD2), under
// command code 16. The test sets no ports, yet 30001 (0x7531), 0 and 80 (0x50) are expected at
// 256, so the command supplies them itself. The address text takes the last 48 bytes.
TEST(OldFrameTest, BroadcastDatagramMatchesGoldenBytes)
{
    BroadcastCommand command;
    command.summary.setDeviceId("DEV1");
    command.summary.setManufacturerId("M1");
    command.summary.setDeviceType(3);
    command.summary.setManufacturerName("Maker");
    command.summary.setHardWareInfo("H1");
    command.summary.setSoftWareInfo("V1.0");
    command.network.setLocalIp("10.0.0.7");
    Bytes golden = sparse(310, {{0, kPacketHead},
                                {20, "0000011E"},
                                {24, "00000010 01"},
                                {96, "000000D2"},
                                {100, "'DEV1"},
                                {132, "'M1"},
                                {164, "00000003"},
                                {168, "'Maker"},
                                {200, "00000001 00000001 00000001"},
                                {212, "'H1"},
                                {228, "'V1.0"},
                                {244, "00000001 00000001 00000001"},
                                {256, "7531 0000 0050"},
                                {262, "'10.0.0.7"}});
    EXPECT_EQ(datagramOf(command), golden);
}

// The body is three 32-bit values, most significant byte first: request 401 (0x191), flag 0 and
// error -210, which is FFFFFF2E in two's complement. With the 76-byte command head that makes a
// payload of 88 (0x58).
TEST(OldFrameTest, ResponseDatagramMatchesGoldenBytes)
{
    ResponseCommand command;
    command.response.setRequestId(401);
    command.response.setSucceedFlag(0);
    command.response.setErrorNo(-210);
    Bytes golden = sparse(112, {{0, kPacketHead},
                                {20, "00000058"},
                                {24, "00000005 01"},
                                {96, "0000000C"},
                                {100, "00000191 00000000 FFFFFF2E"}});
    EXPECT_EQ(datagramOf(command), golden);
}

// The packet length must match exactly, so one byte too many is refused just like one too few. The
// shortest case has 23 bytes, one less than the head needs. All four give the same code, while a
// null pointer has its own.
TEST(OldFrameTest, PacketDecodeRefusesBadHeads)
{
    BroadcastCommand command;
    Bytes good = datagramOf(command);
    Bytes shortOne(good.begin(), good.begin() + 23);
    Bytes wrongMarker = good;
    wrongMarker[0] = 0xFE;
    Bytes trailing = good;
    trailing.push_back(0);
    Bytes missing(good.begin(), good.end() - 1);
    for (const Bytes& bytes : {shortOne, wrongMarker, trailing, missing}) {
        ByteBuffer buffer = bufferOf(bytes);
        Packet packet;
        EXPECT_EQ(packet.decode(buffer), -231);
    }
    Packet packet;
    EXPECT_EQ(packet.head.decode(nullptr, 0), -4);
}

// Tries each cut from 0 bytes to one short of the full datagram. A failed read must also leave no
// partly filled summary behind, hence the comparison with a new one.
TEST(OldFrameTest, EveryTruncatedPrefixOfAnAnnouncementFailsCleanly)
{
    BroadcastCommand command;
    command.summary.setDeviceId("X");
    Bytes good = datagramOf(command);
    for (size_t n = 0; n < good.size(); ++n) {
        Bytes prefix(good.begin(), good.begin() + n);
        ByteBuffer buffer = bufferOf(prefix);
        DeviceSummaryInfo summary;
        EXPECT_NE(AnnouncementReader::readDatagram(buffer, summary), 0) << n;
        EXPECT_EQ(summary, DeviceSummaryInfo()) << n;
    }
}

namespace {

// A code-16 datagram with the given body length field and body bytes.
Bytes broadcastWithBody(uint32_t bodyLength, size_t bodyBytes, const char* deviceId)
{
    Bytes datagram = sparse(24 + 76 + bodyBytes, {{0, kPacketHead}, {24, "00000010 01"}});
    // The payload length always tells the truth, while the body length is whatever the caller
    // passes. The packet layer therefore accepts the datagram, and only the body rule decides.
    uint32_t payload = static_cast<uint32_t>(76 + bodyBytes);
    for (int i = 0; i < 4; ++i) {
        // Both lengths are written most significant byte first: a payload of 286 (0x11E) becomes
        // 00 00 01 1E.
        datagram[20 + i] = static_cast<uint8_t>(payload >> (24 - 8 * i));
        datagram[96 + i] = static_cast<uint8_t>(bodyLength >> (24 - 8 * i));
    }
    // The ID field is 32 bytes wide. A longer ID is cut there and then has no terminator inside
    // the field.
    std::memcpy(datagram.data() + 100, deviceId, std::min<size_t>(std::strlen(deviceId), 32));
    return datagram;
}

int readBroadcastDatagram(const Bytes& datagram, DeviceSummaryInfo& summary)
{
    ByteBuffer buffer = bufferOf(datagram);
    return AnnouncementReader::readDatagram(buffer, summary);
}

}  // namespace

// The body must be at least 210 bytes long and its length field must match the bytes present. 209
// is too short, 210 announced with 211 present does not match, and 211 with 211 is accepted with
// its extra byte. An ID that fills all 32 bytes is read whole.
TEST(OldFrameTest, BroadcastBodyLengthRules)
{
    DeviceSummaryInfo summary;
    EXPECT_EQ(readBroadcastDatagram(broadcastWithBody(209, 209, "A"), summary), -404);
    EXPECT_EQ(readBroadcastDatagram(broadcastWithBody(210, 211, "A"), summary), -404);
    EXPECT_EQ(readBroadcastDatagram(broadcastWithBody(211, 211, "ABCDE"), summary), 0);
    EXPECT_EQ(summary.getDeviceId(), "ABCDE");
    std::string full(32, 'Z');
    EXPECT_EQ(readBroadcastDatagram(broadcastWithBody(210, 210, (full + "tail").c_str()), summary), 0);
    EXPECT_EQ(summary.getDeviceId(), full);
}

TEST(OldFrameTest, UnknownCodeLeavesTheSummaryUnchanged)
{
    Bytes datagram = broadcastWithBody(210, 210, "A");
    // Offset 27 is the low byte of the command code, so 16 becomes 17 and nothing else changes.
    datagram[27] = 17;
    DeviceSummaryInfo summary;
    summary.setDeviceId("kept");
    EXPECT_EQ(readBroadcastDatagram(datagram, summary), -401);
    EXPECT_EQ(summary.getDeviceId(), "kept");
}

TEST(OldFrameTest, BroadcastRoundTripFillsSummaryAndNetwork)
{
    BroadcastCommand command;
    command.summary.setDeviceId("DEV1");
    command.summary.setManufacturerId("M1");
    command.summary.setDeviceType(3);
    command.summary.setManufacturerName("Maker");
    command.summary.setHardWareInfo("H1");
    command.summary.setSoftWareInfo("V1.0");
    command.network.setLocalIp("10.0.0.7");
    ByteBuffer buffer = bufferOf(datagramOf(command));
    // The packet has to be decoded first: it takes its head off the buffer and leaves the command
    // at the read position.
    Packet packet;
    ASSERT_EQ(packet.decode(buffer), 0);
    BroadcastCommand decoded;
    ASSERT_EQ(decoded.decode(buffer), 0);
    // The sender set no device address in the summary. Decoding fills it from the network part's
    // local IP, as the datagram carries the address there.
    EXPECT_EQ(decoded.summary.getDeviceIP(), "10.0.0.7");
    EXPECT_EQ(decoded.summary.getDevicePort(), 30001);
    EXPECT_EQ(decoded.summary.getSoftWareInfo(), "V1.0");
    EXPECT_EQ(decoded.summary.getManufacturerName(), "Maker");
    EXPECT_EQ(decoded.summary.getDeviceType(), 3);
    EXPECT_EQ(decoded.network.getHttpPort(), 80);
    EXPECT_STREQ(decoded.network.getLocalIp(), "10.0.0.7");
}

// A response body may have 12 to 436 bytes. With the 76-byte command head the upper limit is a
// payload of 512, so 437 goes one over, and 11 cannot hold the three values. Bytes after the first
// 12 are ignored.
TEST(OldFrameTest, ResponsePayloadLimits)
{
    struct Case {
        size_t bodyBytes;
        int expected;
    };
    const Case cases[] = {{12, 0}, {436, 0}, {437, -404}, {11, -404}};
    for (const Case& c : cases) {
        Bytes datagram = sparse(24 + 76 + 12,
                                {{0, kPacketHead}, {24, "00000005 01"}, {100, "00000191 FFFFFFFF 0000000A"}});
        // Grows the body with zeros or, for 11, cuts the last value short. The two length fields
        // are then rewritten to match, so that only the size itself is judged.
        datagram.resize(24 + 76 + c.bodyBytes);
        uint32_t payload = static_cast<uint32_t>(76 + c.bodyBytes);
        for (int i = 0; i < 4; ++i) {
            datagram[20 + i] = static_cast<uint8_t>(payload >> (24 - 8 * i));
            datagram[96 + i] = static_cast<uint8_t>(c.bodyBytes >> (24 - 8 * i));
        }
        ByteBuffer buffer = bufferOf(datagram);
        Packet packet;
        ASSERT_EQ(packet.decode(buffer), 0);
        ResponseCommand response;
        EXPECT_EQ(response.decode(buffer), c.expected) << c.bodyBytes;
        if (c.expected == 0) {
            EXPECT_EQ(response.response.getRequestId(), 401);
            EXPECT_EQ(response.response.getSucceedFlag(), -1);
            EXPECT_EQ(response.response.getErrorNo(), 10);
        }
    }
}

TEST(OldFrameTest, TheCommandCodeIsCheckedBeforeThePayloadLimit)
{
    // 600 payload bytes whose head names another command: a wrong command,
    // as the code is read first (the head has its fixed size either way).
    const size_t bodyBytes = 600 - 76;
    // 600 is over the 512 bytes a response may have, which alone would give -404. The frame
    // carries code 16 and not 5, so -401 shows which check came first.
    Bytes datagram = sparse(24 + 600, {{0, kPacketHead}, {24, "00000010 01"}});
    for (int i = 0; i < 4; ++i) {
        datagram[20 + i] = static_cast<uint8_t>(600u >> (24 - 8 * i));
        datagram[96 + i] = static_cast<uint8_t>(bodyBytes >> (24 - 8 * i));
    }
    ByteBuffer buffer = bufferOf(datagram);
    Packet packet;
    ASSERT_EQ(packet.decode(buffer), 0);
    ResponseCommand response;
    EXPECT_EQ(response.decode(buffer), -401);
}

TEST(OldFrameTest, ConfigureBodyLengthMustMatchTheBytesAfterTheHead)
{
    for (bool binary : {true, false}) {
        ConfigureHostNetworkCommand command;
        command.binaryForm = binary;
        Bytes datagram = datagramOf(command);
        // The packet length stays right, so the packet decodes and the error comes from the
        // command. For the binary form the body length drops from 403 to 402.
        datagram[99] = static_cast<uint8_t>(datagram[99] - 1);  // low byte of the body length
        ByteBuffer buffer = bufferOf(datagram);
        Packet packet;
        ASSERT_EQ(packet.decode(buffer), 0);
        ConfigureHostNetworkCommand decoded;
        // The receiver is told which form to expect before it decodes.
        decoded.binaryForm = binary;
        EXPECT_EQ(decoded.decode(buffer), -404) << binary;
    }
}

// The two forms differ in one point here: RequestDeviceId survives only in the one that is not
// binary, and the binary form gives it back empty. Operator type 1 and configure type 12 are not
// set by the test, so they come from the command's defaults.
TEST(OldFrameTest, HostNetworkCommandRoundTripsInBothForms)
{
    for (bool binary : {true, false}) {
        ConfigureHostNetworkCommand command;
        command.binaryForm = binary;
        std::strcpy(command.record.DeviceId, "A1");
        std::strcpy(command.record.RequestDeviceId, "REQ");
        command.record.IPProtoVer = 1;
        command.record.ReserveValue2 = -7;
        // The reserve bytes are counted and not terminated, so the length must be set along with
        // them and the check uses memcmp.
        std::memcpy(command.record.ReserveBuf1, "abc", 3);
        command.record.ReserveBuf1Len = 3;
        command.network.setDeviceId("A1");
        command.network.setLocalIp("10.1.2.3");
        command.network.setLocalSubnetMask("255.255.0.0");
        command.network.setGateway("10.1.0.1");
        command.network.setAutoGetDNSFlag(true);
        command.network.setPrimaryDNSIp("1.1.1.1");
        command.network.setControlPort(30001);
        command.network.setAdapterType(4);
        ByteBuffer buffer = bufferOf(datagramOf(command));
        Packet packet;
        ASSERT_EQ(packet.decode(buffer), 0);
        ConfigureHostNetworkCommand decoded;
        decoded.binaryForm = binary;
        ASSERT_EQ(decoded.decode(buffer), 0) << binary;
        EXPECT_TRUE(decoded.network == command.network);
        EXPECT_STREQ(decoded.record.DeviceId, "A1");
        EXPECT_STREQ(decoded.record.RequestDeviceId, binary ? "" : "REQ");
        EXPECT_EQ(decoded.record.ReserveValue2, -7);
        EXPECT_EQ(decoded.record.ReserveBuf1Len, 3);
        EXPECT_EQ(std::memcmp(decoded.record.ReserveBuf1, "abc", 3), 0);
        EXPECT_EQ(decoded.operatorType, 1);
        EXPECT_EQ(decoded.configType, 12);
    }
}

// Each case breaks a valid binary datagram in one place and expects a particular code. The packet
// layer must still accept all of them, so the two cut ones get a corrected packet length.
TEST(OldFrameTest, ConfigureDecodeRefusals)
{
    ConfigureHostNetworkCommand command;
    Bytes datagram = datagramOf(command);
    // Negative reserve length (ReserveBuf2Len at body offset 72).
    Bytes negative = datagram;
    // Four bytes of 0xFF make the length -1.
    std::memset(negative.data() + 100 + 72, 0xFF, 4);
    // Another configure type.
    Bytes otherType = datagram;
    // Body offset 110 is the low byte of the configure type at 109 and 110, so 12 becomes 13.
    otherType[100 + 110] = 13;
    // Cut inside the binary configure part.
    Bytes cut(datagram.begin(), datagram.begin() + 24 + 150);
    // The full payload length is 479, or 0x01DF, so the upper byte has to be cleared as well to
    // make it say 150.
    cut[23] = 150;
    cut[22] = 0;
    // Cut inside the host network record.
    Bytes cutRecord(datagram.begin(), datagram.begin() + 24 + 300);
    // 300 is 0x012C, so the bytes become 0x01 and 0x2C. Without the 76-byte command head 224 body
    // bytes remain, which reach into the record that starts at body offset 111.
    cutRecord[22] = 300 >> 8;
    cutRecord[23] = 300 & 0xFF;
    struct Case {
        Bytes bytes;
        int expected;
    };
    const Case cases[] = {{negative, -404}, {otherType, -401}, {cut, -402}, {cutRecord, -404}};
    for (const Case& c : cases) {
        ByteBuffer buffer = bufferOf(c.bytes);
        Packet packet;
        ASSERT_EQ(packet.decode(buffer), 0);
        ConfigureHostNetworkCommand decoded;
        EXPECT_EQ(decoded.decode(buffer), c.expected);
    }
}

TEST(OldFrameTest, LongReserveLengthIsTakenAsEight)
{
    ConfigureHostNetworkCommand command;
    command.record.ReserveBuf3Len = 8;
    std::memcpy(command.record.ReserveBuf3, "12345678", 8);
    Bytes datagram = datagramOf(command);
    // The length of ReserveBuf3 stands at body offset 84 and +3 is its low byte, so 8 becomes 200.
    // Unlike a negative length it is not refused but brought down to the 8 bytes of the field.
    datagram[100 + 84 + 3] = 200;
    ByteBuffer buffer = bufferOf(datagram);
    Packet packet;
    ASSERT_EQ(packet.decode(buffer), 0);
    ConfigureHostNetworkCommand decoded;
    ASSERT_EQ(decoded.decode(buffer), 0);
    EXPECT_EQ(decoded.record.ReserveBuf3Len, 8);
    EXPECT_EQ(std::memcmp(decoded.record.ReserveBuf3, "12345678", 8), 0);
}

// Payload and head together come to exactly kMaxPacketLength, so the limit itself is already too
// long. Setting the payload still succeeds; the refusal comes from encode.
TEST(OldFrameTest, PacketOfTenMebibytesIsRefused)
{
    ByteBuffer big;
    ASSERT_TRUE(big.reserve(kMaxPacketLength - kPacketHeadLength));
    big.setLength(kMaxPacketLength - kPacketHeadLength);
    Packet packet;
    ASSERT_TRUE(packet.setPayload(big));
    ByteBuffer out;
    EXPECT_EQ(packet.encode(out), -2);
}

TEST(OldFrameTest, MutatedDatagramsNeverReadOutsideTheirBytes)
{
    // Valid datagrams of every command, then random bytes changed, cut or
    // added; every decoder must answer without touching memory it does not
    // own (the sanitizers watch) and the reader keeps the summary unchanged
    // on failure.
    std::vector<Bytes> seeds;
    {
        BroadcastCommand c16;
        c16.summary.setDeviceId("S16");
        seeds.push_back(datagramOf(c16));
        DeviceBaseInfoCommand c20;
        c20.baseInfo.setDeviceID("S20");
        seeds.push_back(datagramOf(c20));
        MulticastCommand c23;
        std::strcpy(c23.DeviceID, "S23");
        seeds.push_back(datagramOf(c23));
        ResponseCommand c5;
        seeds.push_back(datagramOf(c5));
        ConfigureHostNetworkCommand binary;
        seeds.push_back(datagramOf(binary));
        ConfigureHostNetworkCommand xml;
        xml.binaryForm = false;
        seeds.push_back(datagramOf(xml));
    }
    // A fixed seed makes each run produce the same mutations, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        // The rounds take the six seeds in turn, 500 rounds for each.
        Bytes bytes = seeds[round % seeds.size()];
        int edits = 1 + static_cast<int>(random() % 4);
        // A cut can leave no bytes at all. The loop has to stop then, because the remainder by a
        // size of zero is undefined.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            size_t at = random() % bytes.size();
            // An edit overwrites a byte, cuts everything from the chosen place on, inserts a byte
            // or flips a top bit.
            switch (random() % 4) {
            case 0: bytes[at] = static_cast<uint8_t>(random()); break;
            case 1: bytes.resize(at); break;
            case 2: bytes.insert(bytes.begin() + at, static_cast<uint8_t>(random())); break;
            default: bytes[at] ^= 0x80; break;
            }
        }
        // Below 24 bytes there is no complete head to correct, and the subtraction would wrap
        // round.
        if (bytes.size() >= 24) {
            // Keep the packet length right now and then, to reach the commands.
            uint32_t payload = static_cast<uint32_t>(bytes.size() - 24);
            if (random() % 2 == 0) {
                for (int i = 0; i < 4; ++i)
                    bytes[20 + i] = static_cast<uint8_t>(payload >> (24 - 8 * i));
            }
        }
        DeviceSummaryInfo summary;
        summary.setDeviceId("before");
        ByteBuffer buffer = bufferOf(bytes);
        // Some mutations still give a readable datagram, which may rightly change the summary, so
        // it is compared only after a failure.
        if (AnnouncementReader::readDatagram(buffer, summary) != 0) {
            EXPECT_EQ(summary.getDeviceId(), "before");
        }
        // Decoding uses up the buffer, so each form starts from a new one.
        for (bool binaryForm : {true, false}) {
            ByteBuffer again = bufferOf(bytes);
            Packet packet;
            if (packet.decode(again) != 0)
                continue;
            ConfigureHostNetworkCommand configure;
            configure.binaryForm = binaryForm;
            // The return codes are not looked at, since either outcome is acceptable for random
            // bytes. The response decoder runs on the buffer as the configure decoder left it.
            configure.decode(again);
            ResponseCommand response;
            response.decode(again);
        }
    }
}

// Both XML announcements must end up in the same kind of summary. The manufacturer name is set on
// the sending side but expected empty, because neither body carries it.
TEST(OldFrameTest, XmlAnnouncementsRoundTripIntoTheSummary)
{
    DeviceBaseInfoCommand c20;
    c20.baseInfo.setDeviceID("B20");
    c20.baseInfo.setDeviceType(4);
    c20.baseInfo.setDeviceIP("10.0.0.20");
    c20.baseInfo.setDevicePort(30002);
    c20.baseInfo.setProductModel("NVR-8");
    c20.baseInfo.setManufacturerId("MID");
    c20.baseInfo.setManufacturerName("not carried");
    // The hardware and software versions travel in a Version object of the base info and come out
    // as two separate texts of the summary.
    Version version;
    version.setHardwareVer("H20");
    version.setSoftwareVer("V2.0");
    c20.baseInfo.setVersion(version);
    ByteBuffer buffer = bufferOf(datagramOf(c20));
    DeviceSummaryInfo from20;
    ASSERT_EQ(AnnouncementReader::readDatagram(buffer, from20), 0);
    EXPECT_EQ(from20.getDeviceId(), "B20");
    EXPECT_EQ(from20.getDeviceType(), 4);
    EXPECT_EQ(from20.getDeviceIP(), "10.0.0.20");
    EXPECT_EQ(from20.getDevicePort(), 30002);
    EXPECT_EQ(from20.getProductModel(), "NVR-8");
    EXPECT_EQ(from20.getManufacturerId(), "MID");
    EXPECT_EQ(from20.getManufacturerName(), "");
    EXPECT_EQ(from20.getHardWareInfo(), "H20");
    EXPECT_EQ(from20.getSoftWareInfo(), "V2.0");

    MulticastCommand c23;
    std::strcpy(c23.DeviceID, "M23");
    c23.DeviceType = 6;
    std::strcpy(c23.DeviceIP, "10.0.0.23");
    std::strcpy(c23.ProductModel, "IPC-23");
    std::strcpy(c23.HardwareVer, "H23");
    std::strcpy(c23.SoftwareVer, "T1.5");
    std::strcpy(c23.ManufacturerName, "not carried");
    c23.ControlPort = 30023;
    // The buffer is replaced as a whole, so nothing of the first datagram is left for the second
    // read.
    buffer = bufferOf(datagramOf(c23));
    DeviceSummaryInfo from23;
    ASSERT_EQ(AnnouncementReader::readDatagram(buffer, from23), 0);
    EXPECT_EQ(from23.getDeviceId(), "M23");
    EXPECT_EQ(from23.getDeviceType(), 6);
    EXPECT_EQ(from23.getDeviceIP(), "10.0.0.23");
    EXPECT_EQ(from23.getDevicePort(), 30023);
    EXPECT_EQ(from23.getProductModel(), "IPC-23");
    EXPECT_EQ(from23.getSoftWareInfo(), "T1.5");
    EXPECT_EQ(from23.getManufacturerName(), "");
}

// The changed byte is the first letter of the root element, as the body starts at offset 100. Both
// length fields stay right, so only the XML itself can cause the refusal.
TEST(OldFrameTest, UnreadableXmlBodyIsRefused)
{
    MulticastCommand c23;
    std::strcpy(c23.DeviceID, "M23");
    Bytes datagram = datagramOf(c23);
    datagram[101] = 'X';  // "<DeviceInfo" becomes "<XeviceInfo"
    ByteBuffer buffer = bufferOf(datagram);
    DeviceSummaryInfo summary;
    EXPECT_EQ(AnnouncementReader::readDatagram(buffer, summary), -404);
}
