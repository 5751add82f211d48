#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes record files byte by byte with its own helpers: "HHDV" files (the
// 80-byte header, packets, and an embedded index, a side index or none) and
// plain packet streams with or without a 512-byte "KWRB" header.
namespace mkrec {

struct Frame {
    uint8_t type = 0x0E;  // 0x0E key frame, 0x0B video frame, 0x0D audio
    uint32_t number = 0;  // frame number (time stamp field); 0 for audio
    std::vector<uint8_t> payload;
};

// Payloads with a 32-byte media header.
std::vector<uint8_t> videoPayload(uint16_t codecType, uint16_t width, uint16_t height, uint32_t timeMs,
                                  const std::vector<uint8_t>& coded, uint16_t kind = 0);
std::vector<uint8_t> audioPayload(uint16_t audioType, const std::vector<uint8_t>& samples);
// A small H.264-like payload (start code, NAL type 5 or 1, filler) of `size` bytes.
std::vector<uint8_t> h264Bytes(bool key, size_t size, uint8_t seed);
// G.711 A-law samples of a tone.
std::vector<uint8_t> g711Bytes(size_t count);

// The packet bytes of one frame.
std::vector<uint8_t> packet(const Frame& frame);

enum class IndexKind { Embedded, Side, None };

struct HhdvOptions {
    uint8_t videoCode = 0;
    uint16_t audioCode = 0;
    uint32_t version = 0x2001;
    uint32_t standard = 0;  // 1: 33.33 ms per frame
    IndexKind index = IndexKind::Embedded;
};

struct HhdvFile {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> sideIndex;  // filled for IndexKind::Side
    // The index as written: one (offset, information) pair per frame slot.
    std::vector<std::pair<uint32_t, uint32_t>> entries;
};

// Lays out the frames after the header; the index has one entry per video
// frame and repeat entries for missing frame numbers (as a recorder writes
// it). Without an index the header's index fields are zero.
HhdvFile buildHhdv(const std::vector<Frame>& frames, const HhdvOptions& options);

struct KwrbOptions {
    bool header = true;
    uint8_t videoCode = 2;
    uint8_t videoCodeCopy = 2;  // byte 5; differing from byte 4 spoils the header
    uint16_t audioCode = 0;
};
std::vector<uint8_t> buildKwrb(const std::vector<Frame>& frames, const KwrbOptions& options);

// Writes `bytes` to `path`; false on failure.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// The side index path of a recording: every "mp6" of `path`, folders
// included, replaced by "idx0"; `path` itself when it has none.
std::string sideIndexPathOf(const std::string& path);

// Writes the recording `file` to `path` and, for IndexKind::Side, its side
// index to the side index path. A side index needs "mp6" in the path: such
// a request is refused before anything is written. When a file cannot be
// written, `error` says which, and the recording is not left behind as if
// written. True when every file was written.
bool writeHhdvFiles(const std::string& path, const HhdvFile& file, IndexKind index, std::string& error);

}  // namespace mkrec
