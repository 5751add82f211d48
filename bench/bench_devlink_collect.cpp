// Packet collection of Devlink's channels as a login session meets it:
// ChannelBase::OnReceive over a recorded mix of COMM_HEAD packets (a quarter
// keep-alives, the rest replies of 1 byte to 16 KiB that land in the armed
// reply buffer of a waiting request), cut into random blocks of 1 to 8 KiB.
// The baseline is the collection a user would write by hand for the same
// stream: copy each block into one packet buffer until the head is whole,
// read the body length, copy the body, and hand a reply's head and body to
// the same waiting buffers. Both sides are timed on the thread's CPU clock
// in alternating blocks of the same loop; "speed_ratio" is the channel's
// bytes per second over the hand-written collector's (1.0: as fast).

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstring>
#include <random>
#include <vector>

#include "netclient/ChannelBase.h"

namespace {

constexpr uint32_t kPackets = 4000;
constexpr uint32_t kMaxBody = 16384;
constexpr uint32_t kReplyCommand = kCmdReply + 7;  // any reply without a route of its own

struct Recording {
    std::vector<unsigned char> bytes;
    std::vector<uint32_t> blocks;
};

const Recording& TheRecording()
{
    static const Recording recording = [] {
        Recording r;
        std::mt19937 random(42);
        for (uint32_t i = 0; i < kPackets; ++i) {
            const bool keepAlive = i % 4 == 0;
            const uint32_t length = keepAlive ? 0 : 1 + random() % kMaxBody;
            COMM_HEAD head{kCommMagic, keepAlive ? uint32_t(kCmdKeepAlive) : kReplyCommand, i, 0, 0, 0,
                           length};
            const size_t at = r.bytes.size();
            r.bytes.resize(at + kCommHeadSize + length, uint8_t(i));
            EncodeCommHead(head, &r.bytes[at]);
        }
        for (size_t used = 0; used < r.bytes.size();) {
            uint32_t size = 1 + random() % 8192;
            if (used + size > r.bytes.size())
                size = uint32_t(r.bytes.size() - used);
            r.blocks.push_back(size);
            used += size;
        }
        return r;
    }();
    return recording;
}

// Where a waiting request wants its reply.
struct ReplySlot {
    unsigned char head[kCommHeadSize];
    unsigned char body[kMaxBody];
    int arrived = 0;
    uint32_t received = 0;
};

uint32_t WordAt(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The hand-written collector: one packet buffer, the head's length field
// checked against it before any body byte is stored.
class PlainCollector {
public:
    explicit PlainCollector(ReplySlot& slot) : slot_(slot), packet_(kCommHeadSize + kMaxBody) {}
    bool Feed(const unsigned char* data, uint32_t length)
    {
        while (length > 0) {
            const uint32_t take = need_ - have_ < length ? need_ - have_ : length;
            std::memcpy(packet_.data() + have_, data, take);
            have_ += take;
            data += take;
            length -= take;
            if (have_ < need_)
                return true;
            if (need_ == kCommHeadSize) {
                const uint32_t body = WordAt(&packet_[24]);
                if (body > kMaxBody)
                    return false;
                need_ += body;
                if (body > 0)
                    continue;
            }
            Deliver();
            have_ = 0;
            need_ = kCommHeadSize;
        }
        return true;
    }

private:
    void Deliver()
    {
        if (WordAt(&packet_[4]) < kCmdReply)
            return;  // a keep-alive
        std::memcpy(slot_.head, packet_.data(), kCommHeadSize);
        std::memcpy(slot_.body, packet_.data() + kCommHeadSize, need_ - kCommHeadSize);
        slot_.received = need_ - kCommHeadSize;
        slot_.arrived = 1;
    }

    ReplySlot& slot_;
    std::vector<unsigned char> packet_;
    uint32_t have_ = 0;
    uint32_t need_ = kCommHeadSize;
};

int64_t ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

template <class Feed>
bool FeedRecording(const Recording& r, Feed feed)
{
    const unsigned char* at = r.bytes.data();
    for (uint32_t block : r.blocks) {
        if (!feed(at, block))
            return false;
        at += block;
    }
    return true;
}

void BM_ChannelCollectVsPlain(benchmark::State& state)
{
    const Recording& r = TheRecording();
    ReplySlot channelSlot, plainSlot;
    ChannelBase channel;
    channel.SetType(ChannelBase::kLoginSession);
    channel.ArmReply(&channelSlot.arrived, channelSlot.head, channelSlot.body, kMaxBody);
    PlainCollector plain(plainSlot);
    auto channelPass = [&] {
        return FeedRecording(
            r, [&](const unsigned char* p, uint32_t n) { return channel.OnReceive(p, n) == 0; });
    };
    auto plainPass = [&] {
        return FeedRecording(r, [&](const unsigned char* p, uint32_t n) { return plain.Feed(p, n); });
    };
    // Both must end on the same last reply, or they did not do the same work.
    if (!channelPass() || !plainPass() || std::memcmp(channelSlot.head, plainSlot.head, kCommHeadSize) != 0 ||
        std::memcmp(channelSlot.body, plainSlot.body, plainSlot.received) != 0) {
        state.SkipWithError("the two collectors disagree");
        return;
    }
    int64_t channelNs = 0, plainNs = 0;
    bool channelFirst = true;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool channelNow = (side == 0) == channelFirst;
            const int64_t start = ThreadCpuNs();
            const bool ok = channelNow ? channelPass() : plainPass();
            (channelNow ? channelNs : plainNs) += ThreadCpuNs() - start;
            if (!ok) {
                state.SkipWithError("collection broke");
                return;
            }
        }
        channelFirst = !channelFirst;
        benchmark::DoNotOptimize(plainSlot.body[0]);
    }
    const double bytes = double(state.iterations()) * double(r.bytes.size());
    state.counters["channel_GB_per_s"] = bytes / double(channelNs);
    state.counters["plain_GB_per_s"] = bytes / double(plainNs);
    state.counters["speed_ratio"] = double(plainNs) / double(channelNs);
}

}  // namespace

BENCHMARK(BM_ChannelCollectVsPlain)->Iterations(200)->Repetitions(9);

BENCHMARK_MAIN();
