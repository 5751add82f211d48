#pragma once

// The byte layouts of the COMM_HEAD device protocol, written and read the way
// a device does it: little-endian words, the 28-byte packet head, the 32-byte
// media head, the 112-byte channel open request with its scrambled texts and
// the 268-byte device information record. They are the device's own, apart
// from the library's encoders, so that a field both sides got wrong cannot
// pass a test.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace commwire {

constexpr uint32_t kMagic = 0x4567;
constexpr size_t kHeadSize = 28;
constexpr size_t kMediaHeadSize = 32;
constexpr size_t kOpenRequestSize = 112;
constexpr size_t kDeviceInfoSize = 268;
constexpr size_t kStreamFormatSize = 28;
constexpr size_t kTalkRecordSize = 152;
constexpr size_t kTalkBlockSize = 120;

// The open commands (word +4 of the open request). A talk (selector 0) and
// a broadcast (selector 1) open with the same command.
constexpr uint32_t kOpenLogin = 0;
constexpr uint32_t kOpenStream = 1;
constexpr uint32_t kOpenTalk = 2;
constexpr uint32_t kOpenRecord = 3;
constexpr uint32_t kOpenPicture = 5;
constexpr uint32_t kSelectorTalk = 0;
constexpr uint32_t kSelectorBroadcast = 1;
// A decoder opens a stream with this selector, which is also the size of the
// information block it sends right behind the request.
constexpr uint32_t kSelectorDecoder = 56;
// The largest payload behind one media head a decoder connection carries.
constexpr uint32_t kDecoderPieceMax = 1024;

// Commands of picture and record connections.
constexpr uint32_t kCapture = 103;
constexpr uint32_t kFindRecNvs = 31;
constexpr uint32_t kFindRecFile = 32;
constexpr uint32_t kFindRecFileEx = 50;
constexpr uint32_t kOpenFileStream = 51;

// Commands of a record file connection (after a record open) and the sizes
// of the open file request's body and of its answer.
constexpr uint32_t kOpenFile = 23;
constexpr uint32_t kCloseFile = 24;
constexpr uint32_t kReadFile = 25;
constexpr uint32_t kSeekFile = 27;
constexpr uint32_t kTellFile = 28;
constexpr uint32_t kEofFile = 29;
constexpr size_t kFileRecordSize = 512;
constexpr size_t kFileAnswerSize = 20;
// The record a record file question answers with, the found file's name at
// its start.
constexpr size_t kFoundRecordSize = 432;

// Commands of an open talk or broadcast connection.
constexpr uint32_t kTalkData = 3;
constexpr uint32_t kBroadcastStop = 4;

// The default keys of the two credential scramblers (44 printable characters
// each); a device of another key pair is scripted with its own.
constexpr size_t kKeyLength = 44;
inline constexpr char kDefaultKeyA[] = "Devlink scrambler A: obfuscation, no secrecy";
inline constexpr char kDefaultKeyB[] = "2nd_key_[B]_for_the_device_protocol_44_long.";

inline void putLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t getLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The seven words of a packet head, in wire order.
struct Head {
    uint32_t magic = kMagic;
    uint32_t command = 0;
    uint32_t sequence = 0;
    uint32_t version = 0;
    uint32_t param = 0;
    uint32_t result = 0;
    uint32_t length = 0;
};

// Writes kHeadSize bytes.
inline void packHead(const Head& head, uint8_t* out)
{
    const uint32_t words[7] = {head.magic, head.command, head.sequence, head.version,
                               head.param, head.result,  head.length};
    for (size_t i = 0; i < 7; ++i)
        putLe32(out + 4 * i, words[i]);
}

// Reads kHeadSize bytes.
inline Head unpackHead(const uint8_t* in)
{
    Head head;
    head.magic = getLe32(in);
    head.command = getLe32(in + 4);
    head.sequence = getLe32(in + 8);
    head.version = getLe32(in + 12);
    head.param = getLe32(in + 16);
    head.result = getLe32(in + 20);
    head.length = getLe32(in + 24);
    return head;
}

// Head and body as one packet; the head's length word becomes the body's.
inline std::vector<uint8_t> makePacket(Head head, const void* body, size_t length)
{
    std::vector<uint8_t> bytes(kHeadSize + length);
    head.length = static_cast<uint32_t>(length);
    packHead(head, bytes.data());
    if (length > 0)
        std::memcpy(bytes.data() + kHeadSize, body, length);
    return bytes;
}

inline std::vector<uint8_t> makePacket(const Head& head, const std::vector<uint8_t>& body = {})
{
    return makePacket(head, body.data(), body.size());
}

// The 32-byte head of live-stream and picture packets: eight words.
struct MediaHead {
    uint32_t magic = kMagic;
    uint32_t number = 0;  // frame or picture number
    uint32_t piece = 0;   // piece index
    uint32_t pieces = 0;  // piece count
    uint32_t type = 0;
    uint32_t word20 = 0;
    uint32_t word24 = 0;
    uint32_t length = 0;  // payload bytes behind the head
};

inline MediaHead unpackMediaHead(const uint8_t* in)
{
    MediaHead head;
    uint32_t* words[8] = {&head.magic, &head.number, &head.piece,  &head.pieces,
                          &head.type,  &head.word20, &head.word24, &head.length};
    for (size_t i = 0; i < 8; ++i)
        *words[i] = getLe32(in + 4 * i);
    return head;
}

inline void packMediaHead(const MediaHead& head, uint8_t* out)
{
    const uint32_t words[8] = {head.magic, head.number, head.piece,  head.pieces,
                               head.type,  head.word20, head.word24, head.length};
    for (size_t i = 0; i < 8; ++i)
        putLe32(out + 4 * i, words[i]);
}

// The player's stream packet a device puts each frame and each block of
// audio in before it cuts it into media pieces: 00 00 01, the type (0x0E key
// frame, 0x0B frame, 0x0D audio), the payload length and the time stamp
// (little-endian words), then the payload.
constexpr uint8_t kStreamKey = 0x0E, kStreamFrame = 0x0B, kStreamAudio = 0x0D;
constexpr size_t kStreamHeadSize = 12;
inline std::vector<uint8_t> streamPacket(uint8_t type, uint32_t timeStamp,
                                         const std::vector<uint8_t>& payload)
{
    // Sized once for head and payload: no growth of a 12-byte vector.
    std::vector<uint8_t> packet(kStreamHeadSize + payload.size());
    packet[2] = 1;
    packet[3] = type;
    putLe32(packet.data() + 4, static_cast<uint32_t>(payload.size()));
    putLe32(packet.data() + 8, timeStamp);
    std::copy(payload.begin(), payload.end(), packet.begin() + kStreamHeadSize);
    return packet;
}

// The 32-byte header in front of coded video or audio inside a stream
// packet: magic 0x06070809, kind, its own length, the codec (video) or audio
// type, two words of the format (width and height, or channels and bits), a
// sample rate and bit rate (audio), the time in ms, magic 0x0A0B0C0D.
struct CodedHeader {
    uint16_t kind = 1;
    uint16_t codec = 0;
    uint16_t first = 0;
    uint16_t second = 0;
    uint32_t rate = 0;
    uint32_t bitRate = 0;
    uint32_t timeMs = 0;
};
constexpr size_t kCodedHeaderSize = 32;
inline void appendCodedHeader(std::vector<uint8_t>& out, const CodedHeader& header)
{
    uint8_t bytes[kCodedHeaderSize] = {};
    putLe32(bytes, 0x06070809);
    const uint16_t halves[5] = {header.kind, uint16_t(kCodedHeaderSize), header.codec, header.first,
                                header.second};
    for (size_t i = 0; i < 5; ++i) {
        bytes[4 + 2 * i] = static_cast<uint8_t>(halves[i]);
        bytes[5 + 2 * i] = static_cast<uint8_t>(halves[i] >> 8);
    }
    putLe32(bytes + 16, header.rate);
    putLe32(bytes + 20, header.bitRate);
    putLe32(bytes + 24, header.timeMs);
    putLe32(bytes + 28, 0x0A0B0C0D);
    out.insert(out.end(), bytes, bytes + sizeof bytes);
}

// One 16-bit sample as G.711 A-law.
inline uint8_t alaw(int16_t sample)
{
    static const int kSegmentEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int value = sample >> 3;
    uint8_t mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        value = -value - 1;
    }
    int segment = 0;
    while (segment < 8 && value > kSegmentEnd[segment])
        ++segment;
    if (segment >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    const int bits = segment < 2 ? (value >> 1) & 0xF : (value >> segment) & 0xF;
    return static_cast<uint8_t>(((segment << 4) | bits) ^ mask);
}

// Scrambles (and, applied again, unscrambles) the text of a field in place:
// bytes up to the first zero within width, each XORed with the key's
// character at its position unless equal to it, the key taken from its start
// again after its last character.
inline void scramble(uint8_t* field, size_t width, const std::string& key)
{
    if (key.empty())
        return;
    for (size_t i = 0; i < width && field[i] != 0; ++i) {
        const uint8_t k = static_cast<uint8_t>(key[i % key.size()]);
        if (field[i] != k)
            field[i] = static_cast<uint8_t>(field[i] ^ k);
    }
}

// Where the texts of an open request lie and how wide their fields are.
constexpr size_t kUserAt = 12, kUserWidth = 17;
constexpr size_t kPasswordAt = 29, kPasswordWidth = 17;
constexpr size_t kIdAt = 46, kIdWidth = 66;

// What a device reads from an open request.
struct OpenTexts {
    uint32_t command = 0;
    uint32_t selector = 0;
    std::string user, password, idText;
};

// The text of a field unscrambled with key; a field without its zero is cut
// at its last byte, as a device must not read past it.
inline std::string readText(const uint8_t* request, size_t at, size_t width, const std::string& key)
{
    uint8_t copy[kIdWidth] = {};
    std::memcpy(copy, request + at, width);
    copy[width - 1] = 0;
    scramble(copy, width, key);
    return std::string(reinterpret_cast<const char*>(copy));
}

// Reads kOpenRequestSize bytes.
inline OpenTexts readOpenRequest(const uint8_t* request, const std::string& key)
{
    OpenTexts texts;
    texts.command = getLe32(request + 4);
    texts.selector = getLe32(request + 8);
    texts.user = readText(request, kUserAt, kUserWidth, key);
    texts.password = readText(request, kPasswordAt, kPasswordWidth, key);
    texts.idText = readText(request, kIdAt, kIdWidth, key);
    return texts;
}

// Writes kOpenRequestSize bytes as a client would (texts cut to their
// fields); the device's tests talk to it with these.
inline void writeOpenRequest(const OpenTexts& texts, const std::string& key, uint8_t* out)
{
    std::memset(out, 0, kOpenRequestSize);
    putLe32(out, kMagic);
    putLe32(out + 4, texts.command);
    putLe32(out + 8, texts.selector);
    const struct {
        const std::string& text;
        size_t at, width;
    } fields[] = {{texts.user, kUserAt, kUserWidth},
                  {texts.password, kPasswordAt, kPasswordWidth},
                  {texts.idText, kIdAt, kIdWidth}};
    for (const auto& field : fields) {
        std::memcpy(out + field.at, field.text.data(), std::min(field.text.size(), field.width - 1));
        scramble(out + field.at, field.width, key);
    }
}

// One channel's stream format (seven words).
struct StreamFormat {
    uint32_t videoType = 1;
    uint32_t height = 576;
    uint32_t width = 704;
    uint32_t audioType = 1;
    uint32_t audioChannels = 1;
    uint32_t audioBits = 16;
    uint32_t audioRate = 8000;
};

// The device information record an open reply carries.
struct DeviceRecord {
    uint32_t word0 = 0;
    std::string name;  // +4, at most 32 characters
    uint32_t deviceId = 0;
    uint32_t word136 = 0;
    uint32_t deviceType = 0;
    uint32_t word144 = 0;
    uint32_t multicastGroup = 0;  // network order
    uint32_t multicastPort = 0;
    StreamFormat streams[4];
};

// Writes kDeviceInfoSize bytes.
inline void packDeviceInfo(const DeviceRecord& record, uint8_t* out)
{
    std::memset(out, 0, kDeviceInfoSize);
    putLe32(out, record.word0);
    std::memcpy(out + 4, record.name.data(), std::min<size_t>(record.name.size(), 32));
    putLe32(out + 132, record.deviceId);
    putLe32(out + 136, record.word136);
    putLe32(out + 140, record.deviceType);
    putLe32(out + 144, record.word144);
    putLe32(out + 148, record.multicastGroup);
    putLe32(out + 152, record.multicastPort);
    for (size_t i = 0; i < 4; ++i) {
        const StreamFormat& s = record.streams[i];
        const uint32_t words[7] = {s.videoType,     s.height,    s.width,    s.audioType,
                                   s.audioChannels, s.audioBits, s.audioRate};
        for (size_t w = 0; w < 7; ++w)
            putLe32(out + 156 + i * kStreamFormatSize + 4 * w, words[w]);
    }
}

// The record a talk or broadcast open answer carries: the device's name at
// +4, its type at +132 (which decides how it frames talk audio) and its
// audio selector at +136. Writes kTalkRecordSize bytes.
inline void packTalkRecord(const std::string& name, uint32_t deviceType, uint32_t audioSelector, uint8_t* out)
{
    std::memset(out, 0, kTalkRecordSize);
    std::memcpy(out + 4, name.data(), std::min<size_t>(name.size(), 32));
    putLe32(out + 132, deviceType);
    putLe32(out + 136, audioSelector);
}

// Whether a device of this type sends its talk audio as bare 120-byte
// blocks (types 17 to 79 wrap each block in a command-3 packet).
inline bool bareTalkBlocks(uint32_t deviceType)
{
    return deviceType < 17 || deviceType > 79;
}

// One block of talk audio as a device of the type sends it: a command-3
// packet, or a bare block cut or filled to 120 bytes.
inline std::vector<uint8_t> frameTalk(uint32_t deviceType, const std::vector<uint8_t>& block)
{
    if (!bareTalkBlocks(deviceType)) {
        Head head;
        head.command = kTalkData;
        return makePacket(head, block);
    }
    std::vector<uint8_t> bare(block.begin(), block.begin() + std::min(block.size(), kTalkBlockSize));
    bare.resize(kTalkBlockSize, 0);
    return bare;
}

}  // namespace commwire
