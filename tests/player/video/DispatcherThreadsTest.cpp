// The dispatcher is called from the decode thread and, for Close and the
// H.264 selection, from the caller's threads at the same time (ThreadSanitizer
// races this program through its "threads" label).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "player/video/DecodeDispatcher.h"
#include "tests/player/video/H264Streams.h"

namespace {

using namespace vidplay::video;
using Kind = DecodeDispatcher::Kind;

TEST(DecodeDispatcherThreads, CloseAndSelectionWhileAnotherThreadDecodes)
{
    const auto units = h264test::encode(352, 288, 10, 5);
    ASSERT_EQ(units.size(), 10u) << "libx264 through libavcodec is needed";
    const auto reference = h264test::referenceRgb32(units);
    std::vector<std::vector<uint8_t>> packets;
    for (const auto& unit : units)
        packets.push_back(h264test::packet(unit.key ? 0x0E : 0x0B, unit.bytes));
    const uint32_t code = 18;  // CIF
    DecodeDispatcher dispatcher(704);
    dispatcher.SetOutputFormat(352 * 4, kOutRgb32);

    std::atomic<bool> decoding{true};
    std::atomic<int> written{0};
    std::atomic<int> unexpected{0};
    std::thread decoder([&] {
        std::vector<uint8_t> out(352 * 4 * 288 + 100);
        for (int round = 0; round < 6; ++round)
            for (const auto& p : packets) {
                const int result =
                    dispatcher.Decode(p.data(), p.size(), out.data(), out.size(), nullptr, &code);
                if (result == 0)
                    ++written;
                else if (result != -1)
                    ++unexpected;
            }
        decoding = false;
    });
    // The caller's side: selections, closes and reads of the state, until
    // the decoding ends (bounded in case it never does).
    int calls = 0;
    for (; calls < 100000 && decoding; ++calls) {
        dispatcher.SelectH264(calls % 2);
        if (calls % 7 == 0)
            dispatcher.Close();
        const Kind kind = dispatcher.CurrentKind();
        if (kind != Kind::kNone && kind != Kind::kVkH264 && kind != Kind::kVkH264W)
            ++unexpected;
        std::this_thread::yield();
    }
    decoder.join();
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_GT(written.load(), 0);
    EXPECT_GT(calls, 0);

    // Once the threads are done, the next key frame decodes as it would
    // have on a fresh dispatcher.
    dispatcher.SelectH264(0);
    dispatcher.Close();
    std::vector<uint8_t> out(352 * 4 * 288 + 100);
    ASSERT_EQ(dispatcher.Decode(packets[5].data(), packets[5].size(), out.data(), out.size(), nullptr, &code),
              0);
    EXPECT_EQ(dispatcher.CurrentKind(), Kind::kVkH264);
    EXPECT_GE(h264test::psnrRgb32(out.data(), reference[5].data(), 352 * 288), 99.0);
}

}  // namespace
