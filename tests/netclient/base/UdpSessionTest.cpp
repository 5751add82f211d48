/*
 * Checks reliable messaging over UDP without a socket: datagrams are built as raw bytes, times are
 * plain numbers passed in, and whatever the session sends is caught in memory. An incoming
 * datagram is copied into a factory record, its head is unpacked, and the record goes to Receive,
 * which either keeps it or leaves it for the caller to free. Completed fragments are then popped
 * and joined into text, while outgoing datagrams are read back and compared by message id,
 * fragment index and type. Tests that need their own numbering or limit build a separate session
 * beside the fixture's one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SessionBytes.h"
#include "netclient/base/UdpSession.h"

namespace {

using sessionbytes::Bytes;

// The first message sent by the fixture's session carries this id and the next one 101.
constexpr uint32_t kOurFirstId = 100;
// The message id a session expects until a start datagram (type 0x12) sets the numbering. The
// tests start at small ids such as 9 or 40, so they pass only if the start really overrides this
// value.
constexpr uint32_t kRandomExpected = 0x5EED;

// Where the session's datagrams go: kept as bytes; a send can be made to fail.
class Outbox : public IDatagramOut {
public:
    int SendDatagram(const CNetEndpoint&, const unsigned char* bytes, uint32_t length) override
    {
        // The failure is taken before the copy, so a refused datagram never shows up in sent. The
        // counter drops by one per refused send, and later sends work again by themselves.
        if (failNext > 0) {
            --failNext;
            return -209;
        }
        // The bytes are copied because the pointer is only borrowed for the call.
        sent.emplace_back(bytes, bytes + length);
        return 0;
    }
    // Decodes and then forgets what was sent, so each call shows only the datagrams since the one
    // before. Tests also call it just to discard traffic they don't want to count.
    std::vector<sessionbytes::Seen> Take()
    {
        std::vector<sessionbytes::Seen> out;
        for (const Bytes& b : sent)
            out.push_back(sessionbytes::Read(b));
        sent.clear();
        return out;
    }
    std::vector<Bytes> sent;
    int failNext = 0;
};

// A factory whose n-th new record fails (0: none), counting live records.
class CountingFactory : public CUdpPacketFactory {
public:
    int failAt = 0;
    int made = 0;

protected:
    CUdpPacket* NewRecord() override
    {
        // The count goes up before the comparison and is not reset, so the first record is number
        // 1, failAt 0 matches none, and a failure happens once: with failAt 2 the calls give a
        // record, null, then a record.
        if (++made == failAt)
            return nullptr;
        return CUdpPacketFactory::NewRecord();
    }
};

class UdpSessionFixture : public ::testing::Test {
protected:
    // Hands a datagram of the peer to the session as the socket would.
    int Deliver(const Bytes& bytes, uint32_t now = 1000)
    {
        // The session works on factory records, so the datagram has to live in one before it can
        // be received.
        CUdpPacket* record = factory.AllocEmpty();
        std::memcpy(record->bytes, bytes.data(), bytes.size());
        // The head is unpacked here, not by Receive. The datagram must have a valid head, since a
        // result of -1 would turn into a huge unsigned payload length below.
        const int payload = udpsession::UnpackHead(record->bytes, bytes.size(), record->head);
        EXPECT_GE(payload, 0);
        record->payloadLength = uint32_t(payload);
        // Receive clears this flag when it keeps the record. Freeing a kept record would leave the
        // session holding memory that the factory may hand out again.
        bool freeRecord = true;
        int rc = session.Receive(out, record, freeRecord, now);
        if (freeRecord)
            factory.Free(record);
        return rc;
    }
    // Joins the payloads of completed messages and puts a bar after each last fragment, so "ab|c|"
    // means two messages and a lone "|" means one empty message. Fragments of an unfinished
    // message are not popped and add nothing.
    std::string TakeMessages()
    {
        std::string text;
        while (CUdpPacket* r = session.PopCompleted()) {
            text.append(reinterpret_cast<const char*>(r->Payload()), r->payloadLength);
            if (r->head.lastFragment)
                text += '|';
            // A popped record belongs to the caller, and its payload must be read before it goes
            // back to the factory.
            factory.Free(r);
        }
        return text;
    }

    // Declared before session, which is given its address: members are destroyed in reverse order,
    // so the factory outlives the session.
    CountingFactory factory;
    Outbox out;
    CUdpConnectionConfig options;
    CUdpSession session{CNetEndpoint(0x7F000001, 9000), &factory, 1000, kOurFirstId, kRandomExpected, 64};
};

TEST(UdpSessionHead, UnpackChecksLengthAndMagic)
{
    // The head takes 28 bytes and the expected result is the payload length after it, or -1 for a
    // refusal: 27 bytes are one too few, 28 give 0, and 33 give 5. A foreign version number is not
    // a reason to refuse.
    struct Case {
        const char* name;
        Bytes bytes;
        int payload;
    } cases[] = {
        {"empty", {}, -1},
        {"27 bytes",
         [] {
             Bytes b = sessionbytes::Make({});
             b.pop_back();
             return b;
         }(),
         -1},
        {"bare head", sessionbytes::Make({}), 0},
        {"payload of 5", sessionbytes::Fragment(2, 1, 0, true, 0, "abcde"), 5},
        {"other magic",
         [] {
             sessionbytes::Fields f;
             f.magic = 0x4845;
             return sessionbytes::Make(f);
         }(),
         -1},
        {"other version kept",
         [] {
             sessionbytes::Fields f;
             f.version = 9;
             return sessionbytes::Make(f);
         }(),
         0},
        {"longer than head and 65536", Bytes(28 + 65537, 0x44), -1},
    };
    for (const Case& c : cases) {
        udpsession::Head head;
        EXPECT_EQ(udpsession::UnpackHead(c.bytes.data(), c.bytes.size(), head), c.payload) << c.name;
    }
}

TEST(UdpSessionHead, FieldsSitAtTheirOffsets)
{
    // Every field gets its own value, with differing bytes in the wide ones, so that a swapped
    // field or byte order shows up.
    sessionbytes::Fields f;
    f.type = 0x12;
    f.msgId = 0x01020304;
    f.ackMsgId = 0x0A0B0C0D;
    f.fragIndex = 0x1122;
    f.ackFragIndex = 0x3344;
    f.timestamp = 0xCAFEBABE;
    f.last = 1;
    Bytes bytes = sessionbytes::Make(f);
    bytes[22] = 0x55;  // attrByte1
    bytes[23] = 0x66;  // attrByte0
    sessionbytes::Put16(bytes, 24, 0x7788);
    sessionbytes::Put16(bytes, 26, 0x99AA);
    udpsession::Head head;
    ASSERT_EQ(udpsession::UnpackHead(bytes.data(), bytes.size(), head), 0);
    EXPECT_EQ(head.msgId, 0x01020304u);
    EXPECT_EQ(head.ackMsgId, 0x0A0B0C0Du);
    EXPECT_EQ(head.fragIndex, 0x1122);
    EXPECT_EQ(head.ackFragIndex, 0x3344);
    EXPECT_EQ(head.timestamp, 0xCAFEBABEu);
    EXPECT_EQ(head.type, 0x12);
    EXPECT_EQ(head.lastFragment, 1);
    EXPECT_EQ(head.attributes.byte1, 0x55);
    EXPECT_EQ(head.attributes.byte0, 0x66);
    EXPECT_EQ(head.attributes.word0, 0x7788);
    EXPECT_EQ(head.attributes.word1, 0x99AA);
    // Packing the unpacked head must give back all 28 bytes, which also covers those that have no
    // check of their own above.
    unsigned char packed[28];
    udpsession::PackHead(head, packed);
    EXPECT_EQ(Bytes(packed, packed + 28), bytes);
}

TEST_F(UdpSessionFixture, MessagesAreCutIntoFragments)
{
    // 1300 bytes at 512 give 512 + 512 + 276. An empty message still takes one empty fragment, a
    // fragment size of 0 works as 1, and 65535 is cut down to 65459, which leaves 4541 of the
    // 70000 bytes.
    struct Case {
        uint32_t length;
        uint16_t fragmentSize;
        std::vector<size_t> sizes;
    } cases[] = {
        {1300, 512, {512, 512, 276}}, {0, 512, {0}},     {512, 512, {512}},
        {513, 512, {512, 1}},         {3, 0, {1, 1, 1}}, {70000, 65535, {65459, 4541}},
    };
    for (const Case& c : cases) {
        // A new session for each case, so that the message is always its first: id 7, with the
        // start type 0x12 on fragment 0.
        CUdpSession fresh(CNetEndpoint(1, 2), &factory, 0, 7, 0, 64);
        options.fragmentSize = c.fragmentSize;
        std::vector<char> data(c.length, 'd');
        ASSERT_EQ(fresh.SendMessage(options, out, data.data(), c.length, 0), 0) << c.length;
        auto seen = out.Take();
        ASSERT_EQ(seen.size(), c.sizes.size()) << c.length;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].payloadBytes, c.sizes[i]) << c.length << " #" << i;
            EXPECT_EQ(seen[i].fragIndex, i);
            EXPECT_EQ(seen[i].msgId, 7u);
            EXPECT_EQ(seen[i].type, i == 0 ? 0x12 : 0x02);
            EXPECT_EQ(seen[i].last, i + 1 == seen.size() ? 1 : 0);
        }
        // The id advances once per message, however many fragments it took.
        EXPECT_EQ(fresh.NextMsgId(), 8u);
    }
}

TEST_F(UdpSessionFixture, SecondMessageWaitsForTheFirstOnesLastAcknowledgement)
{
    options.fragmentSize = 4;
    ASSERT_EQ(session.SendMessage(options, out, "abcdefgh", 8, 1000), 0);  // 100: fragments 0, 1
    EXPECT_EQ(out.Take().size(), 2u);
    ASSERT_EQ(session.SendMessage(options, out, "ijklm", 5, 1000), 0);  // 101: fragments 0, 1
    EXPECT_TRUE(out.Take().empty());
    // Acknowledges only fragment 0 of message 100. The second message must stay queued until
    // fragment 1 is acknowledged as well.
    EXPECT_EQ(Deliver(sessionbytes::Control(4, 5, kOurFirstId, 0)), 0);
    EXPECT_TRUE(out.Take().empty()) << "fragment 1 of the first message is still out";
    EXPECT_EQ(Deliver(sessionbytes::Control(4, 5, kOurFirstId, 1)), 0);
    auto seen = out.Take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].msgId, kOurFirstId + 1);
    // Only the first message of a session opens with 0x12; later ones use the plain type from
    // fragment 0 on.
    EXPECT_EQ(seen[0].type, 0x02);
    EXPECT_EQ(seen[1].fragIndex, 1);
    EXPECT_EQ(seen[1].last, 1);
    // Both fragments of message 101 have gone out but stay queued for a possible re-send until
    // they are acknowledged. Those of message 100 are gone.
    EXPECT_EQ(session.QueuedToSend(), 2u);
}

TEST_F(UdpSessionFixture, AcknowledgementsOfAGappedMessageByteForByte)
{
    // Fragments 0 and 2 of message 40, then 1: acknowledgements (40, 0) and (40, 2).
    EXPECT_EQ(Deliver(sessionbytes::Fragment(0x12, 40, 0, false, 77, "ab"), 5000), 0);
    // Fragment 2 is held but not acknowledged, because fragment 1 is missing. Once that arrives, a
    // single acknowledgement of index 2 covers both.
    EXPECT_EQ(Deliver(sessionbytes::Fragment(0x02, 40, 2, true, 78, "ef"), 5001), 0);
    EXPECT_EQ(Deliver(sessionbytes::Fragment(0x02, 40, 1, false, 79, "cd"), 5002), 0);
    ASSERT_EQ(out.sent.size(), 2u);
    // Little-endian throughout: the acknowledged id 40 is at offset 8, the fragment index at 14
    // and the time at 16. 0x1388 is 5000 and 0x138A is 5002, the session's own receive times, not
    // the sender's 77 and 79.
    const Bytes firstAck = {0x44, 0x48, 2,    0,    0, 0, 0, 0, 40, 0, 0, 0, 0, 0,
                            0,    0,    0x88, 0x13, 0, 0, 4, 1, 0,  0, 0, 0, 0, 0};
    const Bytes secondAck = {0x44, 0x48, 2,    0,    0, 0, 0, 0, 40, 0, 0, 0, 0, 0,
                             2,    0,    0x8A, 0x13, 0, 0, 4, 1, 0,  0, 0, 0, 0, 0};
    EXPECT_EQ(out.sent[0], firstAck);
    EXPECT_EQ(out.sent[1], secondAck);
    EXPECT_EQ(TakeMessages(), "abcdef|");
    EXPECT_EQ(session.ExpectedMsgId(), 41u);
}

TEST_F(UdpSessionFixture, ReceivingSequences)
{
    using sessionbytes::Fragment;
    // The acks are pairs of message id and fragment index. While a message is being built, the
    // index is the end of its unbroken run: after fragments 0 and 1, a repeated 0 is answered with
    // 1. The number before each payload is the sender's timestamp, which decides whether a start
    // is newer: 6 after 5 resets the numbering, 6 after 8 does not.
    struct Case {
        const char* name;
        std::vector<Bytes> datagrams;
        std::vector<std::pair<uint32_t, uint16_t>> acks;
        std::string messages;
    } cases[] = {
        {"duplicate inside the prefix is acknowledged again",
         {Fragment(0x12, 9, 0, false, 5, "a"), Fragment(2, 9, 1, false, 5, "b"),
          Fragment(2, 9, 0, false, 5, "a")},
         {{9, 0}, {9, 1}, {9, 1}},
         ""},
        {"duplicate beyond a gap gets no acknowledgement",
         {Fragment(0x12, 9, 0, false, 5, "a"), Fragment(2, 9, 2, true, 5, "c"),
          Fragment(2, 9, 2, true, 5, "c")},
         {{9, 0}},
         ""},
        {"a datagram of another message before the start is ignored",
         {Fragment(2, 9, 0, true, 5, "x")},
         {},
         ""},
        {"a newer start resets the numbering and drops half-built messages",
         {Fragment(0x12, 9, 0, false, 5, "old"), Fragment(0x12, 50, 0, true, 6, "new")},
         {{9, 0}, {50, 0}},
         "new|"},
        {"an older start is an ordinary fragment of another message",
         {Fragment(0x12, 9, 0, true, 8, "one"), Fragment(0x12, 70, 0, true, 6, "stale")},
         {{9, 0}},
         "one|"},
        {"two messages in order",
         {Fragment(0x12, 9, 0, true, 5, "one"), Fragment(2, 10, 0, false, 5, "tw"),
          Fragment(2, 10, 1, true, 5, "o")},
         {{9, 0}, {10, 0}, {10, 1}},
         "one|two|"},
        {"an empty message", {Fragment(0x12, 9, 0, true, 5, "")}, {{9, 0}}, "|"},
        {"a keep-alive is never data, even when not newer",
         {Fragment(0x12, 0xFFFFFFFF, 0, true, 5, "a"), sessionbytes::Control(0x22, 3)},
         {{0xFFFFFFFF, 0}},
         "a|"},
    };
    for (const Case& c : cases) {
        // Starts out expecting an id that no case uses, so a plain fragment of message 9 means
        // nothing to it until a start has come.
        CUdpSession fresh(CNetEndpoint(1, 2), &factory, 0, 1, kRandomExpected, 64);
        for (const Bytes& d : c.datagrams) {
            CUdpPacket* record = factory.AllocEmpty();
            std::memcpy(record->bytes, d.data(), d.size());
            record->payloadLength = uint32_t(udpsession::UnpackHead(record->bytes, d.size(), record->head));
            bool freeRecord = true;
            EXPECT_EQ(fresh.Receive(out, record, freeRecord, 10), 0) << c.name;
            if (freeRecord)
                factory.Free(record);
        }
        std::vector<std::pair<uint32_t, uint16_t>> acks;
        for (const auto& seen : out.Take()) {
            EXPECT_EQ(seen.type, 4) << c.name;
            EXPECT_EQ(seen.last, 1) << c.name;
            acks.emplace_back(seen.ackMsgId, seen.ackFragIndex);
        }
        EXPECT_EQ(acks, c.acks) << c.name;
        std::string text;
        while (CUdpPacket* r = fresh.PopCompleted()) {
            text.append(reinterpret_cast<const char*>(r->Payload()), r->payloadLength);
            if (r->head.lastFragment)
                text += '|';
            factory.Free(r);
        }
        EXPECT_EQ(text, c.messages) << c.name;
    }
}

TEST_F(UdpSessionFixture, CompletedMessageIsAcknowledgedAgainWhenItsAcknowledgementWasLost)
{
    using sessionbytes::Fragment;
    // Message 9 is complete after two fragments and message 10 after one. They are not popped yet,
    // so the text at the end would show a second delivery.
    EXPECT_EQ(Deliver(Fragment(0x12, 9, 0, false, 5, "a")), 0);
    EXPECT_EQ(Deliver(Fragment(2, 9, 1, true, 5, "b")), 0);
    EXPECT_EQ(Deliver(Fragment(2, 10, 0, true, 5, "c")), 0);
    out.Take();
    // The sender re-sends fragment 0 of message 9 and of 10: their final
    // acknowledgements come again, nothing is delivered twice.
    EXPECT_EQ(Deliver(Fragment(0x12, 9, 0, false, 5, "a")), 0);
    EXPECT_EQ(Deliver(Fragment(2, 10, 0, true, 5, "c")), 0);
    auto seen = out.Take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].ackMsgId, 9u);
    // The index is 0, that of the repeated fragment, although message 9 ended with fragment 1.
    EXPECT_EQ(seen[0].ackFragIndex, 0);
    EXPECT_EQ(seen[1].ackMsgId, 10u);
    EXPECT_EQ(seen[1].ackFragIndex, 0);
    EXPECT_EQ(TakeMessages(), "ab|c|");
}

TEST_F(UdpSessionFixture, ResendsCountUpToTheLimit)
{
    options.fragmentSize = 512;
    ASSERT_EQ(session.SendMessage(options, out, "x", 1, 1000), 0);
    out.Take();
    // With a limit of 5, the re-sends at 1500, 2500, 3000, 3500 and 4000 use it up, and the try at
    // 4500 gives -302. The failed send at 2000 returns its own error and does not count.
    struct Step {
        uint32_t now;
        bool failSend;
        int result;
    } steps[] = {{1500, false, 0}, {2000, true, -209}, {2500, false, 0},   {3000, false, 0},
                 {3500, false, 0}, {4000, false, 0},   {4500, false, -302}};
    for (const Step& s : steps) {
        out.failNext = s.failSend ? 1 : 0;
        EXPECT_EQ(session.ResendFirst(out, 5, s.now), s.result) << s.now;
        // The keep-alive time moves even when the send fails, as at 2000, but stays at 4000 once
        // the limit refuses the re-send.
        EXPECT_EQ(session.LastKeepAliveMs(), s.result == -302 ? 4000u : s.now)
            << "a start re-send counts as one";
    }
    EXPECT_EQ(out.Take().size(), 5u);
}

TEST_F(UdpSessionFixture, HeldFragmentsAreCapped)
{
    using sessionbytes::Fragment;
    // The last argument caps the held fragments at 2. Fragments 0 and 1 fill it, so both the
    // reliable fragment 2 and the unreliable datagram (type 1) are dropped.
    CUdpSession capped(CNetEndpoint(1, 2), &factory, 0, 1, 0, 2);
    std::vector<Bytes> datagrams = {Fragment(0x12, 9, 0, false, 5, "a"), Fragment(2, 9, 1, false, 5, "b"),
                                    Fragment(2, 9, 2, true, 5, "c"), Fragment(1, 3, 0, true, 5, "u")};
    for (const Bytes& d : datagrams) {
        CUdpPacket* record = factory.AllocEmpty();
        std::memcpy(record->bytes, d.data(), d.size());
        record->payloadLength = uint32_t(udpsession::UnpackHead(record->bytes, d.size(), record->head));
        bool freeRecord = true;
        capped.Receive(out, record, freeRecord, 10);
        if (freeRecord)
            factory.Free(record);
    }
    EXPECT_EQ(capped.HeldFragments(), 2u);
    EXPECT_EQ(out.Take().size(), 2u) << "the dropped fragment is not acknowledged";
    EXPECT_FALSE(capped.HasUnreliable());
}

TEST(UdpSessionAlloc, AFailedRecordLeavesNothingHalfSent)
{
    CUdpConnectionConfig options;
    options.fragmentSize = 2;
    // Six bytes at fragment size 2 need three records, so the loop fails each of them in turn.
    for (int n = 1; n <= 3; ++n) {
        CountingFactory factory;
        factory.failAt = n;
        Outbox out;
        CUdpSession session(CNetEndpoint(1, 2), &factory, 0, 7, 0, 64);
        // All records must be had before anything is sent or queued. Otherwise the peer could see
        // the start of a message that never ends.
        EXPECT_EQ(session.SendMessage(options, out, "abcdef", 6, 0), -3) << n;
        EXPECT_TRUE(out.sent.empty()) << n;
        EXPECT_EQ(session.QueuedToSend(), 0u) << n;
        EXPECT_EQ(session.NextMsgId(), 7u) << n;
        // The factory is past its failing record by now, so the same message goes out whole and
        // still gets id 7.
        EXPECT_EQ(session.SendMessage(options, out, "abcdef", 6, 0), 0) << n;
        EXPECT_EQ(out.sent.size(), 3u) << n;
    }
}

TEST(UdpSessionIds, StartValuesAreSpread)
{
    // A bit that is 1 in some id ends up set in orBits, and a bit that is 0 in some id ends up
    // clear in andBits. All ones and all zeros together mean that each of the 32 bits took both
    // values within 64 ids.
    uint32_t orBits = 0, andBits = ~0u;
    for (int i = 0; i < 64; ++i) {
        const uint32_t id = NextSessionId();
        orBits |= id;
        andBits &= id;
    }
    EXPECT_EQ(orBits, ~0u);
    EXPECT_EQ(andBits, 0u);
}

}  // namespace
