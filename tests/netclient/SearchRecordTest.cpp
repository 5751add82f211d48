/*
 * Checks how search replies become records and how the records are collected. A reply body and the
 * datagram's source address go through BuildFoundRecord into a fixed-layout FoundRecord, and
 * CFoundList keeps one record per source and MAC until TakeFirst removes it. Addresses are
 * little-endian in the reply but in network order in the record, so the helpers PutAddress and
 * RecordAddress differ on purpose. The smaller tests cover address texts, matching by MAC and the
 * group prefix.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <thread>
#include <vector>

#include "netclient/SearchRecord.h"

namespace {

using devlink::CFoundList;
using devlink::FoundRecord;

TEST(SearchRecord, DottedAddressTexts)
{
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"192.168.0.1", true, 0xC0A80001},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"300.1.1.1", false, 0},
        {"1.1.1.256", false, 0},
        {"1.1.1", false, 0},
        {"1.1.1.1.", false, 0},
        {"1.1.1.1 ", false, 0},
        {"1..1.1", false, 0},
        {"0001.1.1.1", false, 0},
        {"-1.1.1.1", false, 0},
        {"", false, 0},
        {"a.b.c.d", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // 7 is a marker: a refused text must leave the output as it was.
        uint32_t value = 7;
        EXPECT_EQ(devlink::ParseDottedAddress(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 7u);
    }
    uint32_t value = 7;
    EXPECT_FALSE(devlink::ParseDottedAddress(nullptr, value));
}

void PutAddress(std::vector<uint8_t>& body, size_t offset, uint32_t hostOrder)
{
    std::memcpy(body.data() + offset, &hostOrder, 4);  // stored little-endian
}

// Reads network order: 0x0A000001 lies in the record as 0A 00 00 01, but in the reply body as 01
// 00 00 0A.
uint32_t RecordAddress(const FoundRecord& record, size_t offset)
{
    uint32_t network;
    std::memcpy(&network, record.data() + offset, 4);
    return ntohl(network);
}

// Needs a length of at least 136, as the address at 132 is written without a check. Above 552
// bytes it also fills the alternative set and marks the first and last byte of the extension,
// which starts at 552.
std::vector<uint8_t> ReplyBody(size_t length)
{
    std::vector<uint8_t> body(length, 0);
    for (size_t i = 0; i < 40; ++i)
        body[i] = uint8_t(i + 1);
    PutAddress(body, 104, 0x0A000063);  // what the device believes its address is
    const uint8_t mac[6] = {0, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::memcpy(body.data() + 108, mac, 6);
    PutAddress(body, 120, 0x0A000001);
    PutAddress(body, 124, 0xFFFFFF00);
    PutAddress(body, 128, 0x08080808);
    PutAddress(body, 132, 0x0A0000FE);
    if (length > 552) {
        // The same address the test passes as the datagram's source, so a reply by the group takes
        // the three values after it in place of those at 120, 124 and 132.
        PutAddress(body, 432, 0x0A000002);  // the alternative set
        PutAddress(body, 436, 0xC0A80101);
        PutAddress(body, 440, 0xFFFF0000);
        PutAddress(body, 444, 0xC0A801FE);
        body[552] = 0xE1;
        body[length - 1] = 0xE2;
    }
    return body;
}

TEST(SearchRecord, FoundRecordFromAReply)
{
    const uint32_t source = htonl(0x0A000002);
    struct Case {
        const char* name;
        size_t length;
        bool viaGroup;
        bool ok;
        uint32_t second, third, fifth;
    } cases[] = {
        {"143 bytes", 143, false, false, 0, 0, 0},
        {"the device block alone", 144, false, true, 0x0A000001, 0xFFFFFF00, 0x0A0000FE},
        {"an extension, unicast", 808, false, true, 0x0A000001, 0xFFFFFF00, 0x0A0000FE},
        {"an extension by the group from the alternative address", 808, true, true, 0xC0A80101, 0xFFFF0000,
         0xC0A801FE},
        {"a short extension", 600, true, true, 0xC0A80101, 0xFFFF0000, 0xC0A801FE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = ReplyBody(c.length);
        FoundRecord record{};
        ASSERT_EQ(devlink::BuildFoundRecord(body.data(), body.size(), source, c.viaGroup, record), c.ok);
        // A refused body leaves no record to compare; 143 bytes is one short of the device block.
        if (!c.ok)
            continue;
        EXPECT_EQ(RecordAddress(record, 104), 0x0A000002u);  // the datagram's source
        EXPECT_EQ(RecordAddress(record, 120), c.second);
        EXPECT_EQ(RecordAddress(record, 124), c.third);
        EXPECT_EQ(RecordAddress(record, 128), 0x08080808u);
        EXPECT_EQ(RecordAddress(record, 132), c.fifth);
        EXPECT_EQ(std::memcmp(record.data() + 108, body.data() + 108, 6), 0);
        if (c.length > 552) {
            EXPECT_EQ(record[144], 0xE1);
            // The extension moves from 552 in the body to 144 in the record. For 808 bytes the
            // last one, at 807, lands at 144 + 255 = 399.
            EXPECT_EQ(record[144 + c.length - 553], 0xE2);
        } else {
            EXPECT_EQ(std::memcmp(record.data() + 148, record.data() + 17, 4), 0);
        }
    }
}

TEST(SearchRecord, ConfigurationReplyMatchesByMac)
{
    const uint8_t mac[6] = {0, 0x11, 0x22, 0x33, 0x44, 0x55};
    const uint8_t other[6] = {0, 0x11, 0x22, 0x33, 0x44, 0x56};
    auto body = ReplyBody(144);
    // The MAC takes bytes 108 to 113, so 114 bytes are just enough and 113 cut off its last byte.
    EXPECT_TRUE(devlink::ConfigReplyMatches(body.data(), 114, mac));
    EXPECT_FALSE(devlink::ConfigReplyMatches(body.data(), 113, mac));
    EXPECT_FALSE(devlink::ConfigReplyMatches(body.data(), body.size(), other));
}

TEST(SearchRecord, GroupPrefixMustNameAnInterface)
{
    std::vector<uint8_t> datagram(48, 0);
    // The address at offset 4 and the interface list are both in network order, so they compare
    // without a swap.
    uint32_t ours = htonl(0x0A000005);
    std::memcpy(datagram.data() + 4, &ours, 4);
    const std::vector<uint32_t> interfaces = {htonl(0x7F000001), ours};
    EXPECT_TRUE(devlink::GroupPrefixNamesUs(datagram.data(), 48, interfaces));
    EXPECT_FALSE(devlink::GroupPrefixNamesUs(datagram.data(), 47, interfaces));
    EXPECT_FALSE(devlink::GroupPrefixNamesUs(datagram.data(), 48, {htonl(0x0A000006)}));
}

FoundRecord Found(uint32_t source, uint8_t macLast)
{
    auto body = ReplyBody(144);
    body[113] = macLast;
    FoundRecord record{};
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_TRUE(devlink::BuildFoundRecord(body.data(), body.size(), htonl(source), false, record));
    return record;
}

TEST(SearchRecord, OneRecordPerSourceAndMac)
{
    CFoundList list(3);
    EXPECT_TRUE(list.Add(Found(0x0A000002, 1)));
    EXPECT_FALSE(list.Add(Found(0x0A000002, 1)));  // answered by broadcast and by the group
    EXPECT_TRUE(list.Add(Found(0x0A000003, 1)));   // the same MAC at another address
    EXPECT_TRUE(list.Add(Found(0x0A000002, 2)));
    // Source and MAC are a new pair, so only the limit of 3 can refuse it.
    EXPECT_FALSE(list.Add(Found(0x0A000004, 1)));  // full
    FoundRecord first;
    ASSERT_TRUE(list.TakeFirst(first));
    EXPECT_EQ(RecordAddress(first, 104), 0x0A000002u);
    EXPECT_EQ(list.Size(), 2u);
}

// Four threads add 100 records each. The thread number goes into the MAC and i into the source, so
// all 400 pairs differ and none may be refused as a duplicate.
TEST(SearchRecord, ReplyThreadsAddWhileTheCollectorDrains)
{
    CFoundList list;
    std::vector<std::thread> replies;
    for (uint32_t t = 0; t < 4; ++t)
        replies.emplace_back([&list, t] {
            for (uint32_t i = 0; i < 100; ++i)
                list.Add(Found(0x0A000000 + i, uint8_t(t)));
        });
    size_t taken = 0;
    FoundRecord record;
    // These tries don't wait for records and may all run before the first Add, so the default list
    // has to have room for all 400.
    for (int i = 0; i < 1000; ++i)
        taken += list.TakeFirst(record) ? 1 : 0;
    for (auto& t : replies)
        t.join();
    // After the joins nothing more is added, so this takes what is left. The bound ends the loop
    // even if the list never ran empty.
    while (list.TakeFirst(record) && taken < 1000)
        ++taken;
    EXPECT_EQ(taken, 400u);
}

}  // namespace
