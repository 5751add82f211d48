#include "player/mjpeg/JpegDecoder.h"

#include <cpuid.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "player/mjpeg/JpegHuffman.h"
#include "player/mjpeg/JpegIdct.h"
#include "player/mjpeg/JpegState.h"
#include "player/mjpeg/JpegTables.h"

namespace vidplay::mjpeg {

namespace {

constexpr int kDefaultSize = 2048;

int sizeOrDefault(int32_t value)
{
    return value >= 16 && value <= 4096 ? value : kDefaultSize;
}

// Parse states of one frame.
enum State { kStart = 0, kAfterSoi = 1, kAfterSof = 2, kInScan = 3 };

// Markers.
constexpr uint8_t kSof0 = 0xC0;
constexpr uint8_t kDht = 0xC4;
constexpr uint8_t kSoi = 0xD8;
constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kDqt = 0xDB;
constexpr uint8_t kDnl = 0xDC;
constexpr uint8_t kDri = 0xDD;

inline uint16_t be16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// A marker segment: its body and where the data goes on after it. `stated`
// is the length field (including its own two bytes); `body` holds what of
// it lies within the data.
struct Segment {
    const uint8_t* body = nullptr;
    size_t available = 0;  // bytes of the body present in the data
    size_t stated = 0;     // body length the header states
    size_t next = 0;       // data offset after the segment
    bool hasLength = false;
};

Segment readSegment(const uint8_t* data, size_t length, size_t pos)
{
    Segment s;
    if (length - pos < 2) {
        s.next = length;
        return s;
    }
    s.hasLength = true;
    size_t stated = be16(data + pos);
    s.stated = stated >= 2 ? stated - 2 : 0;
    s.body = data + pos + 2;
    s.available = std::min(s.stated, length - pos - 2);
    s.next = pos + 2 + s.available;
    return s;
}

int processorLevel()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0)
        return 0;
    if ((d & bit_MMX) == 0)
        return 0;
    if ((d & bit_CMOV) == 0)
        return 1;
    // SSE counts only where the system saves its registers (FXSAVE).
    if ((d & bit_SSE) == 0 || (d & bit_FXSAVE) == 0)
        return 2;
    if ((d & bit_SSE2) == 0)
        return 3;
    if ((c & bit_SSE3) == 0)
        return 4;
    return 5;
}

}  // namespace

int JpegProcessorLevel()
{
    return processorLevel();
}

JpegDecHandle JpegDecCreate(const JpegDecCreateRecord* record)
{
    if (record == nullptr)
        return nullptr;
    int level = processorLevel();
    if (level < 2)
        return nullptr;
    std::unique_ptr<JpegDecoder> decoder(new (std::nothrow) JpegDecoder);
    if (!decoder)
        return nullptr;
    JpegDecoder& d = *decoder;
    d.maxWidth = sizeOrDefault(record->maxWidth);
    d.maxHeight = sizeOrDefault(record->maxHeight);
    // Planes hold whole MCUs: an MCU side is 8, 16 or 32 samples.
    size_t planeSize =
        static_cast<size_t>((d.maxWidth + 31) & ~31) * static_cast<size_t>((d.maxHeight + 31) & ~31);
    size_t entropySize = static_cast<size_t>(d.maxWidth) * d.maxHeight + 65536;
    try {
        d.entropy.assign(entropySize, 0);
        for (auto& set : d.planes)
            for (auto& plane : set)
                plane.assign(planeSize, 128);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::memcpy(d.quant[0], kLumaQuant, 64);
    std::memcpy(d.quant[1], kChromaQuant, 64);
    buildHuffTable(kLumaDcSpec.counts, kLumaDcSpec.symbols, &d.dcTables[0]);
    buildHuffTable(kChromaDcSpec.counts, kChromaDcSpec.symbols, &d.dcTables[1]);
    buildHuffTable(kLumaAcSpec.counts, kLumaAcSpec.symbols, &d.acTables[0]);
    buildHuffTable(kChromaAcSpec.counts, kChromaAcSpec.symbols, &d.acTables[1]);
    d.simd = level >= 4 && idctSse2Available();
    return decoder.release();
}

void JpegDecRelease(JpegDecHandle decoder)
{
    delete decoder;
}

void JpegDecUseScalarTransform(JpegDecHandle decoder, bool scalar)
{
    if (decoder == nullptr)
        return;
    decoder->simd = !scalar && processorLevel() >= 4 && idctSse2Available();
}

namespace {

// The chroma format of a three-component frame from its sampling factors,
// or kChromaNone for one the decoder does not take. Cb and Cr are sampled
// alike, every factor is 1, 2 or 4 (so that an MCU is 8, 16 or 32 samples a
// side), luma's factors are whole multiples of chroma's, luma to chroma is
// 2x2, 2x1, 1x1, 1x2 or 4x1, and an MCU holds at most 10 blocks. Equal
// ratios give equal planes: luma 2x2 over chroma 1x2 is 4:2:2 as luma 2x1
// over chroma 1x1 is.
int chromaFormatOf(const FrameComponent (&c)[3])
{
    auto factor = [](int f) { return f == 1 || f == 2 || f == 4; };
    for (const FrameComponent& component : c)
        if (!factor(component.h) || !factor(component.v))
            return kChromaNone;
    if (c[1].h != c[2].h || c[1].v != c[2].v || c[0].h % c[1].h != 0 || c[0].v % c[1].v != 0)
        return kChromaNone;
    if (c[0].h * c[0].v + 2 * c[1].h * c[1].v > kMaxBlocksPerMcu)
        return kChromaNone;
    const int across = c[0].h / c[1].h, down = c[0].v / c[1].v;
    if (across == 2 && down == 2)
        return kChroma420;
    if (across == 2 && down == 1)
        return kChroma422;
    if (across == 1 && down == 1)
        return kChroma444;
    if (across == 1 && down == 2)
        return kChroma440;
    if (across == 4 && down == 1)
        return kChroma411;
    return kChromaNone;
}

bool parseSof0(JpegDecoder& d, const Segment& s, bool driSet)
{
    if (s.available != s.stated || s.stated < 6)
        return false;
    const uint8_t* p = s.body;
    int count = p[5];
    if (s.stated != static_cast<size_t>(6 + 3 * count))
        return false;
    if (p[0] != 8)
        return false;
    int height = be16(p + 1);
    int width = be16(p + 3);
    if (width == 0 || height == 0 || width > d.maxWidth || height > d.maxHeight)
        return false;
    if (count != 1 && count != 3)
        return false;
    FrameComponent comps[3];
    for (int i = 0; i < count; ++i) {
        const uint8_t* c = p + 6 + 3 * i;
        comps[i].id = c[0];
        comps[i].h = c[1] >> 4;
        comps[i].v = c[1] & 15;
        comps[i].quant = c[2];
        if (comps[i].quant > 3)
            return false;
    }
    int format;
    if (count == 1) {
        if (comps[0].h != 1 || comps[0].v != 1)
            return false;
        format = kChromaGrey;
    } else {
        format = chromaFormatOf(comps);
        if (format == kChromaNone) {
            d.chromaFormat = kChromaNone;
            return false;
        }
    }
    d.components = count;
    std::copy(comps, comps + count, d.frameComponents);
    d.width = width;
    d.height = height;
    d.chromaFormat = format;
    setMcuLayout(d);
    if (!driSet)
        d.restartInterval = d.mcuCount;
    return true;
}

// Walks the tables one DHT or DQT segment carries: tableAt(table, left)
// parses the table that starts at `table`, with `left` bytes of the segment
// from there, and answers its length, 0 when it is cut short or malformed.
// An empty segment is accepted; a cut one is not.
template <class TableAt>
bool forEachTable(const Segment& s, TableAt tableAt)
{
    if (s.stated == 0)
        return true;
    if (s.available != s.stated)
        return false;
    size_t pos = 0;
    while (pos < s.stated) {
        const size_t used = tableAt(s.body + pos, s.stated - pos);
        if (used == 0)
            return false;
        pos += used;
    }
    return true;
}

bool parseDht(JpegDecoder& d, const Segment& s)
{
    return forEachTable(s, [&d](const uint8_t* table, size_t left) -> size_t {
        if (left < 17)
            return 0;
        uint8_t classAndSlot = table[0];
        if (classAndSlot != 0x00 && classAndSlot != 0x01 && classAndSlot != 0x10 && classAndSlot != 0x11)
            return 0;
        const uint8_t* counts = table + 1;
        size_t total = 0;
        for (int i = 0; i < 16; ++i)
            total += counts[i];
        if (left - 17 < total)
            return 0;
        HuffTable* target =
            (classAndSlot >> 4) == 0 ? &d.dcTables[classAndSlot & 1] : &d.acTables[classAndSlot & 1];
        if (!buildHuffTable(counts, table + 17, target))
            return 0;
        return 17 + total;
    });
}

bool parseDqt(JpegDecoder& d, const Segment& s)
{
    return forEachTable(s, [&d](const uint8_t* table, size_t left) -> size_t {
        if (left < 65)
            return 0;
        uint8_t precisionAndSlot = table[0];
        if ((precisionAndSlot >> 4) != 0 || (precisionAndSlot & 15) > 3)
            return 0;
        std::memcpy(d.quant[precisionAndSlot & 15], table + 1, 64);
        return 65;
    });
}

bool parseSos(JpegDecoder& d, const Segment& s)
{
    if (s.available != s.stated || s.stated < 1)
        return false;
    int count = s.body[0];
    if (s.stated != static_cast<size_t>(4 + 2 * count) || count != d.components)
        return false;
    for (int i = 0; i < count; ++i) {
        const uint8_t* c = s.body + 1 + 2 * i;
        if (c[0] != d.frameComponents[i].id)
            return false;
        int dc = c[1] >> 4, ac = c[1] & 15;
        if (dc > 1 || ac > 1)
            return false;
        d.frameComponents[i].dcTable = static_cast<uint8_t>(dc);
        d.frameComponents[i].acTable = static_cast<uint8_t>(ac);
    }
    return true;
}

}  // namespace

int JpegDecFrame(JpegDecHandle decoder, const uint8_t* data, size_t length, int32_t callerValue1,
                 int32_t callerValue2, JpegFrameOutput* out)
{
    if (decoder == nullptr || data == nullptr || out == nullptr)
        return -2;
    JpegDecoder& d = *decoder;
    int state = kStart;
    bool failed = false;
    bool driSet = false;
    d.errorFlag = 0;
    d.restartInterval = 0;

    size_t pos = 0;
    while (!failed) {
        while (pos < length && data[pos] != 0xFF)
            ++pos;
        while (pos < length && data[pos] == 0xFF)
            ++pos;
        if (pos >= length)
            break;
        uint8_t marker = data[pos++];
        if (marker == kSoi) {
            state = kAfterSoi;
            continue;
        }
        if (marker == kEoi)
            break;
        if (marker >= 0xD0 && marker <= 0xD7) {
            if (state == kInScan)
                pos = decodeInterval(d, data, length, pos);
            continue;
        }
        if (marker == kSos && state == kInScan) {
            // A second scan header within the picture counts as a restart,
            // but its header bytes are skipped by their length first: read
            // as coded data they would decode into garbage blocks. The
            // header is not checked, and the tables stay those of the first.
            pos = decodeInterval(d, data, length, readSegment(data, length, pos).next);
            continue;
        }
        bool fails = marker == kDnl || (marker >= 0xC1 && marker <= 0xCF && marker != kDht);
        if (fails) {
            failed = true;
            break;
        }
        bool segment = marker == kSof0 || marker == kDht || marker == kDqt || marker == kDri ||
                       marker == kSos || marker >= 0xE0 || marker == 0xFE;
        if (!segment)
            continue;
        Segment s = readSegment(data, length, pos);
        pos = s.next;
        if (marker == kSof0) {
            if (state != kAfterSoi)
                continue;
            if (!parseSof0(d, s, driSet)) {
                failed = true;
                break;
            }
            state = kAfterSof;
        } else if (marker == kDht) {
            if (!parseDht(d, s))
                break;
        } else if (marker == kDqt) {
            if (!parseDqt(d, s))
                break;
        } else if (marker == kDri) {
            if (s.stated != 2 || s.available != 2) {
                failed = true;
                break;
            }
            d.restartInterval = be16(s.body);
            if (d.restartInterval == 0 && state >= kAfterSof)
                d.restartInterval = d.mcuCount;
            driSet = true;
        } else if (marker == kSos) {
            if (state != kAfterSof)
                continue;
            if (!parseSos(d, s))
                break;
            startScan(d);
            state = kInScan;
            pos = decodeInterval(d, data, length, pos);
        }
        // APPn, COM and the other segments are skipped by their length.
    }

    if (failed || state != kInScan) {
        *out = JpegFrameOutput();
        out->chromaFormat = kChromaNone;
        return -1;
    }
    int set = d.setIndex;
    out->y = d.planes[set][0].data();
    out->u = d.planes[set][1].data();
    out->v = d.planes[set][2].data();
    out->width = d.width;
    out->height = d.height;
    out->lumaStride = d.lumaStride;
    out->chromaStride = d.chromaStride;
    out->chromaFormat = d.chromaFormat;
    out->errorFlag = d.errorFlag;
    out->callerValue1 = callerValue1;
    out->callerValue2 = callerValue2;
    out->zero1 = 0;
    out->zero2 = 0;
    d.setIndex = 1 - set;
    return 0;
}

}  // namespace vidplay::mjpeg
