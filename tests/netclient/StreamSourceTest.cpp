// The stream source rule at literal times: which datagrams of the device's
// address go on, wait in probation or are dropped, and when another port
// takes the stream; and the order in which the gate hands them on.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "netclient/StreamSource.h"
#include "tests/netclient/MediaBytes.h"

using devlink::SourceDecision;
using devlink::SourceGate;
using devlink::SourcePacket;
using devlink::SourceStep;
using devlink::StreamSource;

namespace {

// Three ports of one address: the cases give kDevice as the stream's port with Expect, kOther
// tries to take the stream over, and kThird shows what happens to a port that comes while another
// one is being tried.
constexpr uint16_t kDevice = 5000, kOther = 6000, kThird = 7000;
// The largest 32-bit value serves as the mark, so no case can give its port at that very time;
// rows may still use it as their own time, as the wrap case does.
constexpr uint32_t kFar = 0xFFFFFFFFu;  // no port given

// The step's word lets a failed EXPECT_STREQ print "kept" against "moved" instead of two bare
// values. A value outside the four cases falls through to "?".
const char* Name(SourceStep step)
{
    switch (step) {
    case SourceStep::stream: return "stream";
    case SourceStep::kept: return "kept";
    case SourceStep::moved: return "moved";
    case SourceStep::dropped: return "dropped";
    }
    return "?";
}

// One datagram and the decision expected for it. The drop is how many datagrams kept earlier this
// step throws away; it leaves out the row's own datagram even when the step is dropped.
struct Row {
    uint16_t port;
    SourcePacket::Kind kind;
    uint32_t number, index, count, now;
    SourceStep step;
    uint32_t drop;
};

// The three short builders fill Row by position, so they must follow the order of its members. For
// video the piece's index and count matter: they decide whether a piece follows the one before it.
Row V(uint16_t port, uint32_t number, uint32_t index, uint32_t count, uint32_t now, SourceStep step,
      uint32_t drop = 0)
{
    return {port, SourcePacket::video, number, index, count, now, step, drop};
}

// Sound is given as piece 0 of 1, which is also what ReadSourcePacket is expected to read from a
// sound payload below.
Row S(uint16_t port, uint32_t number, uint32_t now, SourceStep step, uint32_t drop = 0)
{
    return {port, SourcePacket::sound, number, 0, 1, now, step, drop};
}

// A datagram that is no media packet has no numbering, so its number, index and count are 0, as
// ReadSourcePacket leaves them.
Row O(uint16_t port, uint32_t now, SourceStep step, uint32_t drop = 0)
{
    return {port, SourcePacket::other, 0, 0, 0, now, step, drop};
}

// The rows of a case run in order through one StreamSource, so each expected step depends on all
// rows before it. A case has to end with a port known, since the test asserts that for every one.
struct Case {
    std::string name;
    uint32_t expectedAt;  // when the device's port was given (kFar: none given)
    std::vector<Row> rows;
    uint16_t port;     // the stream's port after the rows
    uint64_t dropped;  // of other ports, after the rows
};

// Short names keep a row of the table on one line.
constexpr SourceStep kStream = SourceStep::stream, kKept = SourceStep::kept, kMoved = SourceStep::moved,
                     kDropped = SourceStep::dropped;

// Sound payloads 1 to 66 from another port within the quiet time: the 65th
// and 66th drop the oldest kept; then one after the quiet time moves.
Case KeptBound()
{
    // The port was given at 1000 and the 66 payloads come at 1001 to 1066, all before the quiet
    // time ends at 1300. Only the bound of 64 can therefore cause a drop: one each for the 65th
    // and the 66th, which makes the total of 2.
    Case c{"at most 64 kept: the oldest dropped beyond", 1000, {}, kOther, 2};
    for (uint32_t n = 1; n <= 66; ++n)
        c.rows.push_back(S(kOther, n, 1000 + n, kKept, n > 64 ? 1 : 0));
    // 1300 is exactly 300 after 1000, the first moment at which the run may take the stream. What
    // is still kept then is not dropped, so this row's drop is 0.
    c.rows.push_back(S(kOther, 67, 1300, kMoved));
    return c;
}

// In these rows a run takes the stream with its third datagram at the earliest, and only once a
// number has gone on: three pieces of frame 70 are not enough, the first piece of 71 is. A number
// may step by 10 but not by 33, go back or repeat. A datagram that breaks the run drops all that
// was kept and, if it is media, starts the next run itself. After a move the old port is just
// another port, and its datagrams are kept in probation.
std::vector<Case> Cases()
{
    // The quiet time is 300 in both clock cases. Given at 1000, the port still holds the stream at
    // 1299 and loses it at 1300. Given at 0xFFFFFF00, it holds until 0x2B, which is 299 later
    // across the wrap, and loses it at 0x2C. A comparison of plain times instead of their unsigned
    // difference would fail the second case.
    return {
        {"the given port goes on, whatever it sends",
         1000,
         {V(kDevice, 1, 0, 1, 1000, kStream), S(kDevice, 7, 1001, kStream), O(kDevice, 1002, kStream),
          V(kDevice, 1, 0, 1, 1003, kStream)},
         kDevice,
         0},
        {"another port's lone stray is kept until the stream's port speaks",
         1000,
         {V(kOther, 100, 0, 1, 5000, kKept), V(kDevice, 2, 0, 1, 5001, kStream, 1)},
         kDevice,
         1},
        {"a copy follows nothing: it starts the run again",
         1000,
         {V(kOther, 50, 0, 1, 5000, kKept), V(kOther, 50, 0, 1, 5001, kKept, 1),
          V(kOther, 51, 0, 1, 5002, kKept), V(kOther, 51, 0, 1, 5003, kKept, 2), S(kOther, 9, 5004, kKept),
          S(kOther, 9, 5005, kKept, 2), V(kDevice, 2, 0, 1, 5006, kStream, 1)},
         kDevice,
         6},
        {"a burst of one frame's pieces moves nothing; the next frame's first piece does",
         1000,
         {V(kOther, 70, 0, 3, 5000, kKept), V(kOther, 70, 1, 3, 5001, kKept),
          V(kOther, 70, 2, 3, 5002, kKept), V(kOther, 71, 0, 3, 5003, kMoved),
          V(kOther, 71, 1, 3, 5004, kStream), V(kDevice, 9, 0, 1, 5005, kKept)},
         kOther,
         0},
        {"a piece of another count, or a piece but the first after a frame's last, breaks the run",
         1000,
         {V(kOther, 70, 0, 3, 5000, kKept), V(kOther, 70, 1, 2, 5001, kKept, 1),
          V(kOther, 71, 1, 2, 5002, kKept, 1), V(kOther, 71, 0, 2, 5003, kKept, 1),
          V(kDevice, 2, 0, 1, 5004, kStream, 1)},
         kDevice,
         4},
        {"the stream's port breaks a run",
         1000,
         {V(kOther, 10, 0, 1, 5000, kKept), V(kOther, 11, 0, 1, 5001, kKept),
          V(kDevice, 3, 0, 1, 5002, kStream, 2), V(kOther, 12, 0, 1, 5003, kKept),
          V(kOther, 13, 0, 1, 5004, kKept), V(kDevice, 4, 0, 1, 5005, kStream, 2)},
         kDevice,
         4},
        {"a datagram that does not follow breaks the run and starts the next; no media packet starts none",
         1000,
         {V(kOther, 10, 0, 1, 5000, kKept), V(kOther, 11, 0, 1, 5001, kKept),
          V(kOther, 44, 0, 1, 5002, kKept, 2), V(kOther, 43, 0, 1, 5003, kKept, 1),
          V(kOther, 44, 1, 2, 5004, kKept, 1), O(kOther, 5005, kDropped, 1), S(kOther, 1, 5006, kKept),
          S(kOther, 34, 5007, kKept, 1), S(kOther, 35, 5008, kKept), S(kOther, 36, 5009, kMoved)},
         kOther,
         7},
        {"a third port's datagrams are dropped and the run goes on",
         1000,
         {V(kOther, 10, 0, 1, 5000, kKept), V(kThird, 500, 0, 1, 5001, kDropped),
          V(kOther, 11, 0, 1, 5002, kKept), S(kThird, 7, 5003, kDropped), O(kThird, 5004, kDropped),
          V(kOther, 12, 0, 1, 5005, kMoved), V(kThird, 501, 0, 1, 5006, kKept)},
         kOther,
         3},
        {"the quiet time not yet reached, then reached",
         1000,
         {V(kOther, 10, 0, 1, 1100, kKept), V(kOther, 11, 0, 1, 1150, kKept),
          V(kOther, 12, 0, 1, 1200, kKept), V(kOther, 13, 0, 1, 1299, kKept),
          V(kOther, 14, 0, 1, 1300, kMoved), V(kDevice, 5, 0, 1, 1301, kKept)},
         kOther,
         0},
        KeptBound(),
        {"no port given: the first run that passes names it",
         kFar,
         {V(kOther, 1, 0, 1, 10, kKept), V(kOther, 2, 0, 1, 11, kKept), V(kOther, 3, 0, 1, 12, kMoved),
          V(kOther, 4, 0, 1, 13, kStream), V(kDevice, 4, 0, 1, 14, kKept)},
         kOther,
         0},
        {"no port given: a lone stray holds the probation until its port was silent for the quiet time",
         kFar,
         {V(kThird, 900, 0, 1, 10, kKept), V(kOther, 1, 0, 1, 20, kDropped),
          V(kOther, 2, 0, 1, 309, kDropped), V(kOther, 3, 0, 1, 310, kKept, 1),
          V(kOther, 4, 0, 1, 311, kKept), V(kOther, 5, 0, 1, 312, kMoved)},
         kOther,
         3},
        {"sound alone passes",
         1000,
         {S(kOther, 7, 5000, kKept), S(kOther, 8, 5001, kKept), S(kOther, 9, 5002, kMoved)},
         kOther,
         0},
        {"video and sound in one run, each following its own kind",
         1000,
         {V(kOther, 10, 0, 2, 5000, kKept), S(kOther, 500, 5001, kKept), V(kOther, 10, 1, 2, 5002, kKept),
          S(kOther, 502, 5003, kMoved)},
         kOther,
         0},
        {"key frames numbered 10 apart pass; 33 on is no step",
         1000,
         {V(kOther, 100, 0, 1, 5000, kKept), V(kOther, 110, 0, 1, 5001, kKept),
          V(kOther, 143, 0, 1, 5002, kKept, 2), V(kOther, 153, 0, 1, 5003, kKept),
          V(kOther, 163, 0, 1, 5004, kMoved)},
         kOther,
         2},
        {"numbers wrap past 2^32-1",
         1000,
         {V(kOther, 0xFFFFFFFEu, 0, 1, 5000, kKept), V(kOther, 0xFFFFFFFFu, 0, 1, 5001, kKept),
          V(kOther, 0, 0, 1, 5002, kMoved)},
         kOther,
         0},
        {"sound numbers wrap past 2^32-1",
         1000,
         {S(kOther, 0xFFFFFFFFu, 5000, kKept), S(kOther, 0, 5001, kKept), S(kOther, 1, 5002, kMoved)},
         kOther,
         0},
        {"time wraps past 2^32-1",
         0xFFFFFF00u,
         {V(kOther, 1, 0, 1, 0xFFFFFF10u, kKept), V(kOther, 2, 0, 1, 0xFFFFFFFFu, kKept),
          V(kOther, 3, 0, 1, 0x00000020u, kKept), V(kOther, 4, 0, 1, 0x0000002Bu, kKept),
          V(kOther, 5, 0, 1, 0x0000002Cu, kMoved)},
         kOther,
         0},
    };
}

}  // namespace

// Each case gets a fresh source, but its rows share it, so after one wrong step the later rows may
// fail as well; the first row reported is the one to look at.
TEST(StreamSourceTest, StepsAtLiteralTimes)
{
    for (const Case& c : Cases()) {
        StreamSource source;
        // Without Expect the source knows no port at the start, and even the first datagram has to
        // go through probation.
        if (c.expectedAt != kFar)
            source.Expect(kDevice, c.expectedAt);
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const Row& r = c.rows[i];
            // The packet is filled in by hand, so this test depends on the rule alone and not on
            // how a datagram's head is read.
            SourcePacket packet;
            packet.kind = r.kind;
            packet.number = r.number;
            packet.index = r.index;
            packet.count = r.count;
            const SourceDecision decision = source.Step(r.port, packet, r.now);
            EXPECT_STREQ(Name(decision.step), Name(r.step)) << c.name << ", row " << i;
            // Checked apart from the step, because a row can be kept and still throw away an
            // earlier run.
            EXPECT_EQ(decision.drop, r.drop) << c.name << ", row " << i;
        }
        // Holds for the cases without a given port too, as their rows end after a run has passed.
        EXPECT_TRUE(source.Known()) << c.name;
        EXPECT_EQ(source.Port(), c.port) << c.name;
        // The total is the sum of the rows' drops plus one for each row that is itself dropped. In
        // the case of the broken runs that is 2 + 1 + 1 + 1 + 1 from the drops and 1 for the
        // datagram that is no media packet: 7.
        EXPECT_EQ(source.OtherPortDropped(), c.dropped) << c.name;
    }
}

// A datagram that fails a check must come back as other with number, index and count all 0, even
// where its bytes hold a readable number such as 7.
TEST(StreamSourceTest, ReadsTheMediaHeadOrNothing)
{
    using mediabytes::Packet;
    // The last three members are the values expected in the packet that was read, which for a
    // refused datagram are zeros.
    struct ReadCase {
        const char* name;
        std::vector<unsigned char> bytes;
        SourcePacket::Kind kind;
        uint32_t number, index, count;
    };
    // The head announces 40 payload bytes and only 39 are left after the cut, so the announced
    // size runs past the end of the datagram.
    std::vector<unsigned char> cut = Packet(mediabytes::kP, 5, 0, 1, 40, 0);
    cut.pop_back();
    // A packet without payload is the bare 32-byte head, and that still reads as video in the
    // second case. One byte less must be refused.
    std::vector<unsigned char> short31 = Packet(mediabytes::kP, 7, 0, 1, 0, 0);
    short31.pop_back();
    std::vector<unsigned char> otherType = Packet(mediabytes::kKey, 5, 0, 1, 8, 0);
    // Only the type is overwritten; magic, size and piece stay valid, so nothing else can be the
    // reason for the refusal.
    otherType[19] = 12;
    // The first number has four different bytes, so a wrong byte order would show. Pieces count
    // from 0: of 3 pieces, index 2 is the last one accepted and index 3 is refused, while a count
    // of 0 leaves no valid index at all.
    const ReadCase cases[] = {
        {"a key frame's piece", Packet(mediabytes::kKey, 0xA0B0C0D0u, 2, 3, 8, 0), SourcePacket::video,
         0xA0B0C0D0u, 2, 3},
        {"another frame's piece", Packet(mediabytes::kP, 7, 0, 1, 0, 0), SourcePacket::video, 7, 0, 1},
        {"a sound payload", Packet(mediabytes::kAudio, 9, 0, 1, 320, 0), SourcePacket::sound, 9, 0, 1},
        {"31 bytes", short31, SourcePacket::other, 0, 0, 0},
        {"another magic", Packet(mediabytes::kP, 7, 0, 1, 8, 0, 0x4568), SourcePacket::other, 0, 0, 0},
        {"a type neither video nor sound", otherType, SourcePacket::other, 0, 0, 0},
        {"a payload size beyond the datagram", cut, SourcePacket::other, 0, 0, 0},
        {"a piece at its frame's count", Packet(mediabytes::kP, 7, 3, 3, 8, 0), SourcePacket::other, 0, 0, 0},
        {"a frame of no pieces", Packet(mediabytes::kP, 7, 0, 0, 8, 0), SourcePacket::other, 0, 0, 0},
    };
    for (const ReadCase& c : cases) {
        const SourcePacket packet = devlink::ReadSourcePacket(c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_EQ(packet.kind, c.kind) << c.name;
        EXPECT_EQ(packet.number, c.number) << c.name;
        EXPECT_EQ(packet.index, c.index) << c.name;
        EXPECT_EQ(packet.count, c.count) << c.name;
    }
}

namespace {

// Records the fill byte of each datagram handed on; stops the stream at
// the stopAt-th (0: never).
class Recorder : public devlink::ISourceSink {
public:
    // With a stopAt of 2 the first datagram answers true and the second false. The one that stops
    // the stream is still recorded.
    explicit Recorder(size_t stopAt) : stopAt_(stopAt) {}
    bool OnSourceDatagram(const unsigned char* data, uint32_t length) override
    {
        // Byte 32 is the first one behind the head, where the packet's fill begins; a datagram
        // without payload is recorded as 0.
        got.push_back(length > 32 ? data[32] : 0);
        return stopAt_ == 0 || got.size() < stopAt_;
    }
    std::vector<unsigned char> got;

private:
    size_t stopAt_;
};

// Owns its bytes, so the pointer handed to the gate stays good for the whole call.
struct Offer {
    uint16_t port;
    std::vector<unsigned char> bytes;
    uint32_t now;
};

// The id fills the 16 payload bytes and is what Recorder reads back, so the expected lists name
// datagrams by their ids.
Offer Sound(uint16_t port, uint32_t number, uint8_t id, uint32_t now)
{
    return {port, mediabytes::Packet(mediabytes::kAudio, number, 0, 1, 16, id), now};
}

}  // namespace

TEST(StreamSourceTest, TheGateHandsOnKeptDatagramsFirstThenTheOneThatMoved)
{
    // The offers go in one after another; got lists the fill bytes in the order in which the sink
    // must see them.
    struct GateCase {
        std::string name;
        std::vector<Offer> offers;
        size_t stopAt;
        std::vector<unsigned char> got;
        bool last;  // what the last offer answered
        bool moved;
    };
    // The same times as in KeptBound: 66 payloads within the quiet time, then one at 1300 that
    // moves the stream.
    std::vector<Offer> many;
    for (uint32_t n = 1; n <= 66; ++n)
        many.push_back(Sound(kOther, n, uint8_t(n), 1000 + n));
    many.push_back(Sound(kOther, 67, 67, 1300));
    // Payloads 1 and 2 were pushed out by the 65th and 66th. The 64 from 3 to 66 are replayed and
    // 67 follows as the one that moved, so the sink gets 65 in all.
    std::vector<unsigned char> newest;
    for (unsigned n = 3; n <= 67; ++n)
        newest.push_back(uint8_t(n));
    // In the last case the payload of kKeptBytes - 31 and the 32-byte head make a datagram one
    // byte longer than a slot. Had it been kept, the run would have passed at 12 and begun with
    // 10; as it is not, three more datagrams are needed and the run passes at 13.
    const GateCase cases[] = {
        {"the stream's port at once",
         {Sound(kDevice, 1, 1, 1000), Sound(kDevice, 2, 2, 1001)},
         0,
         {1, 2},
         true,
         false},
        {"a run that passes: kept first, then the one that moved, then the stream",
         {Sound(kDevice, 1, 1, 1000), Sound(kOther, 10, 10, 2000), Sound(kOther, 11, 11, 2001),
          Sound(kOther, 12, 12, 2002)},
         0,
         {1, 10, 11, 12},
         true,
         true},
        {"a broken run's datagrams never go on",
         {Sound(kOther, 10, 10, 2000), Sound(kOther, 11, 11, 2001), Sound(kDevice, 2, 2, 2002),
          Sound(kOther, 50, 50, 3000), Sound(kOther, 51, 51, 3001), Sound(kOther, 52, 52, 3002)},
         0,
         {2, 50, 51, 52},
         true,
         true},
        {"the sink stops the stream in the replay: the rest is dropped",
         {Sound(kOther, 10, 10, 2000), Sound(kOther, 11, 11, 2001), Sound(kOther, 12, 12, 2002)},
         2,
         {10, 11},
         false,
         true},
        {"the sink stops the stream at the one that moved",
         {Sound(kOther, 10, 10, 2000), Sound(kOther, 11, 11, 2001), Sound(kOther, 12, 12, 2002)},
         3,
         {10, 11, 12},
         false,
         true},
        {"66 kept: the newest 64 go on", many, 0, newest, true, true},
        {"a datagram longer than a slot starts no run",
         {{kOther, mediabytes::Packet(mediabytes::kAudio, 10, 0, 1, SourceGate::kKeptBytes - 31, 10), 2000},
          Sound(kOther, 11, 11, 2001),
          Sound(kOther, 12, 12, 2002),
          Sound(kOther, 13, 13, 2003)},
         0,
         {11, 12, 13},
         true,
         true},
    };
    for (const GateCase& c : cases) {
        SourceGate gate;
        // The offers at 2000 and later are well past 1300, so a run from kOther can pass there
        // without waiting.
        gate.Expect(kDevice, 1000);
        Recorder sink(c.stopAt);
        // Where a case moves the stream it does so with its last offer, so the flag read after the
        // loop belongs to that offer.
        bool last = true, moved = false;
        for (const Offer& offer : c.offers) {
            last = gate.Offer(offer.port, offer.bytes.data(), uint32_t(offer.bytes.size()), offer.now, sink,
                              &moved);
            // False means the sink has stopped the stream, and nothing more is offered after that.
            if (!last)
                break;
        }
        EXPECT_EQ(sink.got, c.got) << c.name;
        EXPECT_EQ(last, c.last) << c.name;
        // The move counts even when the sink stops the stream in the middle of the replay.
        EXPECT_EQ(moved, c.moved) << c.name;
    }
}

// A run kept, then the port given again (a new open's answer): what was
// kept never goes on.
TEST(StreamSourceTest, ExpectDropsWhatWasKept)
{
    // No port is given at first, so 10 and 11 are kept as a run that one more datagram would let
    // pass.
    SourceGate gate;
    Recorder sink(0);
    for (const Offer& offer : {Sound(kOther, 10, 10, 2000), Sound(kOther, 11, 11, 2001)})
        gate.Offer(offer.port, offer.bytes.data(), uint32_t(offer.bytes.size()), offer.now, sink);
    // The port now given is the very one in probation, so 12 goes on at once as the stream's own.
    // If Expect left the kept ones in place, 10 and 11 could come out ahead of it.
    gate.Expect(kOther, 2002);
    const Offer next = Sound(kOther, 12, 12, 2003);
    gate.Offer(next.port, next.bytes.data(), uint32_t(next.bytes.size()), next.now, sink);
    EXPECT_EQ(sink.got, std::vector<unsigned char>{12});
}
