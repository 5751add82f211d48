/*
 * Builds recordings in memory as byte vectors and then puts them on disk. The payload builders set
 * a media header before coded video or sound, packet() wraps one frame in its 12-byte head, and
 * the two build functions string packets together, behind a file header where there is one.
 * Numbers go in low byte first, except the audio code of the KWRB header.
 */
#include "tools/mkrec/MkRec.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace mkrec {

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes that must already exist; the vector does not grow, so a header has to be
// sized before its fields are set.
void set32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void set64(std::vector<uint8_t>& out, size_t at, uint64_t v)
{
    set32(out, at, static_cast<uint32_t>(v));
    set32(out, at + 4, static_cast<uint32_t>(v >> 32));
}

// The fields come to 32 bytes, 4 + 6 x 2 + 4 x 4, which is also the number stored third: a new
// field changes both.
std::vector<uint8_t> mediaHeader(uint16_t kind, uint16_t codec, uint16_t a, uint16_t b, uint32_t rate,
                                 uint32_t param, uint32_t time)
{
    std::vector<uint8_t> h;
    put32(h, 0x06070809);
    put16(h, kind);
    put16(h, 32);
    put16(h, codec);
    put16(h, a);
    put16(h, b);
    put16(h, 0);
    put32(h, rate);
    put32(h, param);
    put32(h, time);
    put32(h, 0x0A0B0C0D);
    return h;
}

}  // namespace

std::vector<uint8_t> videoPayload(uint16_t codecType, uint16_t width, uint16_t height, uint32_t timeMs,
                                  const std::vector<uint8_t>& coded, uint16_t kind)
{
    std::vector<uint8_t> p = mediaHeader(kind, codecType, width, height, 0, 0, timeMs);
    p.insert(p.end(), coded.begin(), coded.end());
    return p;
}

std::vector<uint8_t> audioPayload(uint16_t audioType, const std::vector<uint8_t>& samples)
{
    std::vector<uint8_t> p = mediaHeader(0, audioType, 1, 16, 8000, 64000, 0);
    p.insert(p.end(), samples.begin(), samples.end());
    return p;
}

std::vector<uint8_t> h264Bytes(bool key, size_t size, uint8_t seed)
{
    std::vector<uint8_t> b = {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x65 : 0x41)};
    // Bit 7 is set in each filler byte, so none is zero and no second start code can arise. With
    // seed 0, byte 5 is 0x80 | 35 = 0xA3.
    for (size_t i = b.size(); i < size; ++i)
        b.push_back(static_cast<uint8_t>(0x80 | ((i * 7 + seed) & 0x7F)));
    b.resize(size);
    return b;
}

std::vector<uint8_t> g711Bytes(size_t count)
{
    std::vector<uint8_t> b;
    for (size_t i = 0; i < count; ++i) {
        double s = std::sin(static_cast<double>(i) * 0.3);
        // The magnitude, at most 60, stays in the low six bits, so the XOR leaves the sign in bit
        // 7 alone: sample 0 gives 0xD5, sample 5 gives 0xD5 ^ 59 = 0xEE.
        b.push_back(static_cast<uint8_t>((s >= 0 ? 0xD5 : 0x55) ^ static_cast<int>(std::fabs(s) * 60)));
    }
    return b;
}

std::vector<uint8_t> packet(const Frame& frame)
{
    std::vector<uint8_t> p = {0, 0, 1, frame.type};
    // The length counts the payload alone, without these 12 head bytes.
    put32(p, static_cast<uint32_t>(frame.payload.size()));
    put32(p, frame.number);
    p.insert(p.end(), frame.payload.begin(), frame.payload.end());
    return p;
}

HhdvFile buildHhdv(const std::vector<Frame>& frames, const HhdvOptions& options)
{
    HhdvFile file;
    std::vector<uint8_t>& out = file.bytes;
    out.assign(80, 0);
    out[0] = 'H', out[1] = 'H', out[2] = 'D', out[3] = 'V';
    out[4] = options.videoCode;
    out[6] = static_cast<uint8_t>(options.audioCode);
    out[7] = static_cast<uint8_t>(options.audioCode >> 8);
    set32(out, 16, 0xA0B0C0D0);
    set32(out, 20, options.version);
    set32(out, 24, 80);
    set32(out, 28, options.standard);

    uint32_t videoFrames = 0, keyFrames = 0, largest = 0;
    uint32_t previous = 0;
    for (const Frame& f : frames) {
        std::vector<uint8_t> p = packet(f);
        uint32_t offset = static_cast<uint32_t>(out.size());
        uint32_t size = static_cast<uint32_t>(p.size());
        largest = size > largest ? size : largest;
        out.insert(out.end(), p.begin(), p.end());
        // Sound is stored and counts towards the largest packet, but gets no index entry and
        // leaves the frame numbering alone.
        if (f.type == 0x0D)
            continue;
        if (!file.entries.empty() && f.number > previous + 1) {
            // A copy, since push_back may move the entries. Frame 4 followed by 7 adds two repeats
            // that point at frame 4, numbered 1 and 2 from bit 21 up; the mask keeps the low 21
            // bits of the size and drops the key flag.
            auto last = file.entries.back();
            for (uint32_t i = 0; i < f.number - previous - 1; ++i)
                file.entries.push_back({last.first, ((i + 1) << 21) | (last.second & 0x1FFFFF)});
        }
        // The size includes the 12-byte head; bit 31 marks a key frame, so a key packet of 1012
        // bytes gives 0x800003F4.
        uint32_t info = size | (f.type == 0x0E ? 0x80000000u : 0);
        keyFrames += f.type == 0x0E ? 1 : 0;
        file.entries.push_back({offset, info});
        previous = f.number;
        ++videoFrames;
    }
    std::vector<uint8_t> index;
    for (const auto& e : file.entries) {
        put32(index, e.first);
        put32(index, e.second);
    }
    set32(out, 32, videoFrames);
    set32(out, 36, keyFrames);
    set32(out, 40, largest);
    if (options.index == IndexKind::Embedded) {
        // This count includes the repeats, unlike the frame count at 32, so gaps lengthen the
        // duration: 10 entries give 400 ms, or 333 with standard 1.
        uint32_t count = static_cast<uint32_t>(file.entries.size());
        set32(out, 44, count);
        set32(out, 48, static_cast<uint32_t>(count * (options.standard == 1 ? 33.33 : 40.0)));
        set32(out, 52, count * 8);
        set64(out, 56, out.size());
        set64(out, 64, out.size() + index.size());
        out.insert(out.end(), index.begin(), index.end());
    } else if (options.index == IndexKind::Side) {
        file.sideIndex = index;
    }
    return file;
}

std::vector<uint8_t> buildKwrb(const std::vector<Frame>& frames, const KwrbOptions& options)
{
    std::vector<uint8_t> out;
    if (options.header) {
        out.assign(512, 0);
        out[0] = 'K', out[1] = 'W', out[2] = 'R', out[3] = 'B';
        out[4] = options.videoCode;
        out[5] = options.videoCodeCopy;
        // The audio code below is stored high byte first, the reverse of the HHDV header: 0x0102
        // becomes 01 02 here and 02 01 there.
        out[6] = static_cast<uint8_t>(options.audioCode >> 8);
        out[7] = static_cast<uint8_t>(options.audioCode);
    }
    for (const Frame& f : frames) {
        std::vector<uint8_t> p = packet(f);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close stands first so that it runs even after a short write; its result counts because
    // buffered bytes may fail only then.
    return std::fclose(f) == 0 && ok;
}

std::string sideIndexPathOf(const std::string& path)
{
    std::string side;
    for (size_t i = 0; i < path.size();)
        if (path.compare(i, 3, "mp6") == 0)
            side += "idx0", i += 3;
        else
            side += path[i++];
    return side;
}

bool writeHhdvFiles(const std::string& path, const HhdvFile& file, IndexKind index, std::string& error)
{
    const std::string side = sideIndexPathOf(path);
    if (index == IndexKind::Side && side == path) {
        error = "a side index needs \"mp6\" in the path: " + path;
        return false;
    }
    if (!writeFile(path, file.bytes)) {
        error = "cannot write " + path;
        return false;
    }
    if (index != IndexKind::Side || writeFile(side, file.sideIndex))
        return true;
    // A recording without the index it was made with would play from a
    // scan and look whole: it is not left behind.
    ::unlink(path.c_str());
    error = "cannot write the side index " + side + " (the recording " + path + " is removed)";
    return false;
}

}  // namespace mkrec
