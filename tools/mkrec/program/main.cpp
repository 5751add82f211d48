// mkrec: writes a test record file.
//   mkrec hhdv <path> [frames] [embedded|side|none] [gapFrom gapTo]
//   mkrec kwrb <path> [frames] [header|noheader|mismatch]
// Frames are H.264-like packets of 25 per second with a key frame every 25,
// and a G.711 audio packet (with its media header) after every video frame.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/mkrec/MkRec.h"

namespace {

std::vector<mkrec::Frame> frames(uint32_t count, uint32_t gapFrom, uint32_t gapTo)
{
    std::vector<mkrec::Frame> out;
    for (uint32_t n = 0; n < count; ++n) {
        if (n >= gapFrom && n < gapTo)
            continue;
        bool key = n % 25 == 0;
        mkrec::Frame v;
        v.type = key ? 0x0E : 0x0B;
        v.number = n;
        v.payload = mkrec::videoPayload(1, 352, 288, n * 40,
                                        mkrec::h264Bytes(key, key ? 2000 : 400, static_cast<uint8_t>(n)));
        out.push_back(v);
        mkrec::Frame a;
        a.type = 0x0D;
        a.payload = mkrec::audioPayload(1, mkrec::g711Bytes(320));
        out.push_back(a);
    }
    return out;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: mkrec hhdv <path> [frames] [embedded|side|none] [gapFrom gapTo]\n"
                 "       mkrec kwrb <path> [frames] [header|noheader|mismatch]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    std::string kind = argv[1];
    std::string path = argv[2];
    uint32_t count = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 100;
    if (count > 1000000)
        return usage();
    std::string mode = argc > 4 ? argv[4] : "";
    if (kind == "hhdv") {
        uint32_t gapFrom = argc > 6 ? static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)) : 0;
        uint32_t gapTo = argc > 6 ? static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 10)) : 0;
        mkrec::HhdvOptions options;
        options.index = mode == "side"   ? mkrec::IndexKind::Side
                        : mode == "none" ? mkrec::IndexKind::None
                                         : mkrec::IndexKind::Embedded;
        mkrec::HhdvFile file = mkrec::buildHhdv(frames(count, gapFrom, gapTo), options);
        bool ok = mkrec::writeFile(path, file.bytes);
        if (ok && options.index == mkrec::IndexKind::Side) {
            std::string side;
            for (size_t i = 0; i < path.size();)
                if (path.compare(i, 3, "mp6") == 0)
                    side += "idx0", i += 3;
                else
                    side += path[i++];
            ok = mkrec::writeFile(side, file.sideIndex);
        }
        if (!ok)
            std::fprintf(stderr, "mkrec: cannot write %s\n", path.c_str());
        return ok ? 0 : 1;
    }
    if (kind == "kwrb") {
        mkrec::KwrbOptions options;
        options.header = mode != "noheader";
        if (mode == "mismatch")
            options.videoCodeCopy = 3;
        bool ok = mkrec::writeFile(path, mkrec::buildKwrb(frames(count, 0, 0), options));
        if (!ok)
            std::fprintf(stderr, "mkrec: cannot write %s\n", path.c_str());
        return ok ? 0 : 1;
    }
    return usage();
}
