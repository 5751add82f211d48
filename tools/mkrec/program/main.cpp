// mkrec: writes a record file the player plays.
//   mkrec [--video h264|type2|mjpeg] hhdv <path> [frames] [embedded|side|none] [gapFrom gapTo]
//   mkrec [--video h264|type2|mjpeg] kwrb <path> [frames] [header|noheader|mismatch]
// Video frames of 352 x 288, 25 per second (frame n is shown at n x 40 ms),
// with a key frame every 25, each followed by a G.711 audio packet. H.264
// (the default) comes from libx264, type 2 from the type-2 test encoder,
// MJPEG from libjpeg-turbo; every frame carries its media header.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/mkrec/MkRec.h"
#include "tools/mkrec/program/Encoders.h"

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr uint32_t kKeyEvery = 25;
constexpr uint32_t kFrameMs = 40;
constexpr uint16_t kG711ALaw = 3;  // audio type: 40 ms are 320 samples

// The frames numbered 0 to count - 1 without those of [gapFrom, gapTo);
// false when the encoder fails.
bool frames(mkrec::Video video, uint32_t count, uint32_t gapFrom, uint32_t gapTo,
            std::vector<mkrec::Frame>& out)
{
    std::unique_ptr<mkrec::PictureEncoder> encoder = mkrec::makeEncoder(video, kWidth, kHeight);
    if (!encoder) {
        std::fprintf(stderr, "mkrec: the %s encoder cannot start\n", mkrec::videoName(video));
        return false;
    }
    for (uint32_t n = 0; n < count; ++n) {
        if (n >= gapFrom && n < gapTo)
            continue;
        // After a gap the stream goes on from the picture before it: the
        // coded pictures stay one unbroken stream.
        mkrec::CodedPicture coded = encoder->encode(t2enc::testPicture(kWidth, kHeight, static_cast<int>(n)),
                                                    out.empty() || n % kKeyEvery == 0);
        if (coded.bytes.empty()) {
            std::fprintf(stderr, "mkrec: the %s encoder failed at frame %u\n", mkrec::videoName(video), n);
            return false;
        }
        mkrec::Frame v;
        v.type = coded.key ? 0x0E : 0x0B;
        v.number = n;
        v.payload = mkrec::videoPayload(mkrec::codecType(video), kWidth, kHeight, n * kFrameMs, coded.bytes);
        out.push_back(std::move(v));
        mkrec::Frame a;
        a.type = 0x0D;
        a.payload = mkrec::audioPayload(kG711ALaw, mkrec::g711Bytes(320));
        out.push_back(std::move(a));
    }
    return true;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: mkrec [--video h264|type2|mjpeg] hhdv <path> [frames] [embedded|side|none] "
                 "[gapFrom gapTo]\n"
                 "       mkrec [--video h264|type2|mjpeg] kwrb <path> [frames] [header|noheader|mismatch]\n"
                 "Writes frames of 352 x 288 at 25 per second (100 unless told), H.264 unless told.\n");
    return 2;
}

bool writeHhdv(const std::string& path, const std::vector<mkrec::Frame>& all, const std::string& mode)
{
    mkrec::HhdvOptions options;
    options.index = mode == "side"   ? mkrec::IndexKind::Side
                    : mode == "none" ? mkrec::IndexKind::None
                                     : mkrec::IndexKind::Embedded;
    std::string error;
    if (mkrec::writeHhdvFiles(path, mkrec::buildHhdv(all, options), options.index, error))
        return true;
    std::fprintf(stderr, "mkrec: %s\n", error.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    mkrec::Video video = mkrec::Video::H264;
    int at = 1;
    if (argc > 2 && std::strcmp(argv[1], "--video") == 0) {
        if (!mkrec::videoByName(argv[2], video))
            return usage();
        at = 3;
    }
    if (argc - at < 2)
        return usage();
    const std::string kind = argv[at];
    const std::string path = argv[at + 1];
    auto arg = [&](int i) { return at + i < argc ? std::string(argv[at + i]) : std::string(); };
    uint32_t count = arg(2).empty() ? 100 : static_cast<uint32_t>(std::strtoul(argv[at + 2], nullptr, 10));
    if (count > 1000000 || (kind != "hhdv" && kind != "kwrb"))
        return usage();
    const std::string mode = arg(3);
    uint32_t gapFrom = 0, gapTo = 0;
    if (kind == "hhdv" && !arg(5).empty()) {
        gapFrom = static_cast<uint32_t>(std::strtoul(argv[at + 4], nullptr, 10));
        gapTo = static_cast<uint32_t>(std::strtoul(argv[at + 5], nullptr, 10));
    }
    // Refused before the frames are coded, and before anything is written.
    if (kind == "hhdv" && mode == "side" && mkrec::sideIndexPathOf(path) == path) {
        std::fprintf(stderr, "mkrec: a side index needs \"mp6\" in the path: %s\n", path.c_str());
        return 2;
    }
    std::vector<mkrec::Frame> all;
    if (!frames(video, count, gapFrom, gapTo, all))
        return 1;
    if (kind == "hhdv") {
        if (!writeHhdv(path, all, mode))
            return 1;
    } else {
        mkrec::KwrbOptions options;
        options.header = mode != "noheader";
        if (mode == "mismatch")
            options.videoCodeCopy = 3;
        if (!mkrec::writeFile(path, mkrec::buildKwrb(all, options))) {
            std::fprintf(stderr, "mkrec: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("mkrec: wrote %s: %zu %s frames of %d x %d, %u ms\n", path.c_str(), all.size() / 2,
                mkrec::videoName(video), kWidth, kHeight, count * kFrameMs);
    return 0;
}
