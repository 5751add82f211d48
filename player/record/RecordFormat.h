#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The bytes of record files: the 12-byte packet head, the 80-byte "HHDV"
// header with its index entries, and the 512-byte "KWRB" header. Pure
// functions over bytes the caller holds; each checks the length it is given.
namespace vidplay::record {

constexpr size_t kHeadSize = 12;
constexpr size_t kHhdvHeaderSize = 80;
constexpr uint32_t kHhdvMagic = 0xA0B0C0D0;
constexpr uint32_t kHhdvMinVersion = 0x2001;
constexpr size_t kIndexEntrySize = 8;
constexpr uint32_t kEntrySizeMask = 0x1FFFFF;  // bits 0..20: packet size
constexpr uint32_t kEntryKeyBit = 0x80000000u;
constexpr int kEntryRepeatShift = 21;  // bits 21..30: repeat number
constexpr uint32_t kEntryRepeatMask = 0x3FFu;
constexpr size_t kKwrbHeaderSize = 512;

inline uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint64_t le64(const uint8_t* p)
{
    return static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}
inline void putLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putLe64(uint8_t* p, uint64_t v)
{
    putLe32(p, static_cast<uint32_t>(v));
    putLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

// A packet head: 00 00 01, type, payload length, time stamp (frames in
// record files).
struct PacketHead {
    uint8_t type = 0;
    uint32_t payload = 0;
    uint32_t stamp = 0;
    // Whole packet size, head included, in 64 bits.
    uint64_t total() const { return uint64_t{payload} + kHeadSize; }
};
// Reads the head at `p` (12 bytes); false unless it starts 00 00 01.
inline bool readPacketHead(const uint8_t* p, PacketHead* head)
{
    if (p[0] != 0 || p[1] != 0 || p[2] != 1)
        return false;
    head->type = p[3];
    head->payload = le32(p + 4);
    head->stamp = le32(p + 8);
    return true;
}
inline bool isPacketStart(const uint8_t* p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 1 && (p[3] == 0x0B || p[3] == 0x0D || p[3] == 0x0E);
}

// The 80-byte header, as kept by the indexed reader (the bytes themselves
// are kept too: the unread ones are written back unchanged).
struct HhdvHeader {
    uint8_t bytes[kHhdvHeaderSize] = {};

    bool hasSignature() const
    {
        return bytes[0] == 'H' && bytes[1] == 'H' && bytes[2] == 'D' && bytes[3] == 'V';
    }
    uint8_t videoCode() const { return bytes[4]; }
    uint16_t audioCode() const { return le16(bytes + 6); }
    uint32_t magic() const { return le32(bytes + 16); }
    uint32_t version() const { return le32(bytes + 20); }
    uint32_t standard() const { return le32(bytes + 28); }
    uint32_t videoFrames() const { return le32(bytes + 32); }
    uint32_t keyFrames() const { return le32(bytes + 36); }
    uint32_t largestPacket() const { return le32(bytes + 40); }
    uint32_t entries() const { return le32(bytes + 44); }
    uint32_t lengthMs() const { return le32(bytes + 48); }
    uint32_t indexSize() const { return le32(bytes + 52); }
    uint64_t indexOffset() const { return le64(bytes + 56); }
    uint64_t totalSize() const { return le64(bytes + 64); }

    void setVideoFrames(uint32_t v) { putLe32(bytes + 32, v); }
    void setKeyFrames(uint32_t v) { putLe32(bytes + 36, v); }
    void setLargestPacket(uint32_t v) { putLe32(bytes + 40, v); }
    void setEntries(uint32_t v) { putLe32(bytes + 44, v); }
    void setLengthMs(uint32_t v) { putLe32(bytes + 48, v); }
    void setIndexSize(uint32_t v) { putLe32(bytes + 52, v); }
    void setIndexOffset(uint64_t v) { putLe64(bytes + 56, v); }
    void setTotalSize(uint64_t v) { putLe64(bytes + 64, v); }
};

struct IndexEntry {
    uint32_t offset = 0;
    uint32_t info = 0;
    uint32_t size() const { return info & kEntrySizeMask; }
    uint32_t repeat() const { return (info >> kEntryRepeatShift) & kEntryRepeatMask; }
    bool key() const { return (info & kEntryKeyBit) != 0; }
    // A real key frame: the key bit and no repeat number.
    bool realKey() const { return key() && repeat() == 0; }
};

// The side index file of a record file: every "mp6" of the path, folders
// included, replaced by "idx0".
std::string sideIndexPath(const std::string& path);

}  // namespace vidplay::record
