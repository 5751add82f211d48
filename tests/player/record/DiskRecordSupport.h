#pragma once

// What the tests of record files on disk share: a file's bytes, a
// recorder's frames, and one open and play as the library does it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/record/RecordSource.h"
#include "tests/player/record/RecordTestSupport.h"

namespace recordtest {

// The bytes of the file at `path`; empty when there is none.
inline std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The frames of a recorder: H.264-like video with its media header, 25 per
// second, a key frame every 25, and an audio frame after each.
inline std::vector<mkrec::Frame> recorderFrames(uint32_t count)
{
    std::vector<mkrec::Frame> out;
    for (uint32_t n = 0; n < count; ++n) {
        bool key = n % 25 == 0;
        mkrec::Frame v;
        v.type = key ? 0x0E : 0x0B;
        v.number = n;
        v.payload = mkrec::videoPayload(1, 352, 288, n * 40,
                                        mkrec::h264Bytes(key, key ? 2000 : 400, static_cast<uint8_t>(n)));
        out.push_back(v);
        out.push_back(recordtest::audioFrame(1));
    }
    return out;
}

// One open of `path` as the library opens a recording, and a play to the
// end: the length it answered and the video frames read.
struct Played {
    int result = -1;
    int seconds = -1;
    int lengthMs = -1;
    std::vector<uint32_t> frames;
    int end = 0;
};
inline Played openAndPlay(const std::string& path)
{
    Played p;
    vidplay::record::RecordSource source;
    p.result = source.Open(&path, 1, &p.seconds);
    if (p.result != vidplay::record::kRecordOk)
        return p;
    uint32_t size = 0;
    source.GetFileInfo(&p.lengthMs, &size);
    for (int i = 0; i < 1000; ++i) {
        vidplay::record::FrameRecord frame;
        p.end = source.ReadFrame(&frame);
        if (p.end != vidplay::record::kRecordOk)
            break;
        if (frame.type != vidplay::record::kPacketAudioFrame)
            p.frames.push_back(recordtest::stampOf(frame.packet));
    }
    source.Close();
    return p;
}

// The whole 100-frame recording, as each open must find it.
inline void expectWhole(const Played& p)
{
    ASSERT_EQ(vidplay::record::kRecordOk, p.result);
    EXPECT_EQ(4, p.seconds);
    EXPECT_EQ(4000, p.lengthMs);
    EXPECT_EQ(recordtest::range(0, 100), p.frames);
    EXPECT_EQ(vidplay::record::kRecordEnd, p.end);
}

}  // namespace recordtest
