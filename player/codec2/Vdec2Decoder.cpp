// The decoder object: creation in one block, the frame wrapper (byte order,
// length checks, blank pictures) and the output of each decoded picture.
#include <cstdlib>
#include <new>

#include "player/codec2/Vdec2Internal.h"
#include "player/codec2/Vdec2Picture.h"

using vdec2::BlockRecord;
using vdec2::MacroblockRecords;

namespace {

constexpr size_t kWorkTail = 16;  // zero bytes after a copied frame
constexpr uint32_t kSentinelPattern = 0x7F2F91C1;

size_t alignUp(size_t n, size_t a)
{
    return (n + a - 1) / a * a;
}

// Byte sizes of the parts of the single block. VDEC2_CreateWith lays them out as object, two luma
// and chroma pairs, info, two record rows and work, so total must count the same parts.
struct Layout {
    size_t object, lumaRegion, chromaRegion, info, records, work, total;
};

Layout layoutFor(int width16, int height16, int columns, int rows)
{
    // The 32 extra bytes a row and 32 extra luma rows form a 16-pixel border around the picture.
    // For 176 x 144 the pitch is 208 and a luma region takes 208 * 176 = 36608 bytes.
    size_t pitch = static_cast<size_t>(width16) + 32;
    Layout l{};
    l.object = alignUp(sizeof(Vdec2), 64);
    l.lumaRegion = alignUp(pitch * (static_cast<size_t>(height16) + 32), 64);
    l.chromaRegion = alignUp(pitch * (static_cast<size_t>(height16) / 2 + 16), 64);
    // One guard column on each side and one guard row on top, the same shape initInfo fills.
    l.info = alignUp(sizeof(int16_t) * static_cast<size_t>(columns + 2) * static_cast<size_t>(rows + 1), 64);
    l.records = alignUp(sizeof(MacroblockRecords) * static_cast<size_t>(columns + 1), 64);
    l.work = alignUp(kVdec2MaxFrameLength + kWorkTail, 64);
    l.total = l.object + 2 * (l.lumaRegion + l.chromaRegion) + l.info + 2 * l.records + l.work;
    return l;
}

void initInfo(Vdec2* d)
{
    int stride = d->columns + 2;
    // The guard row above the picture gets the two halves of the pattern in turn, the low half at
    // even indices.
    for (int i = 0; i < stride; ++i) {
        uint32_t half = (i & 1) ? (kSentinelPattern >> 16) : (kSentinelPattern & 0xFFFF);
        d->info[i] = static_cast<int16_t>(static_cast<uint16_t>(half));
    }
    for (int row = 1; row <= d->rows; ++row) {
        int16_t* r = d->info + row * stride;
        r[0] = vdec2::kInfoSkipped;
        r[stride - 1] = vdec2::kInfoSkipped;
        for (int c = 1; c < stride - 1; ++c) {
            r[c] = vdec2::kInfoSkipped;
        }
    }
}

bool readHeader(const Vdec2* d, const uint8_t* frame, size_t length, bool* wordOrder, uint32_t* header)
{
    if (frame == nullptr || length < 8) {
        return false;
    }
    uint32_t little = static_cast<uint32_t>(frame[0]) | static_cast<uint32_t>(frame[1]) << 8 |
                      static_cast<uint32_t>(frame[2]) << 16 | static_cast<uint32_t>(frame[3]) << 24;
    uint32_t big = __builtin_bswap32(little);
    // Bit 0 of the header word is the byte-order marker. Bytes 00 00 01 01 are even when read
    // little-endian but give 0x101 when read big-endian, so that frame is in byte order with
    // length 256. The Mmx rules accept byte order even without the marker.
    if (little & 1) {
        *wordOrder = true;
    } else if ((big & 1) || d->set == Vdec2KernelSet::Mmx) {
        *wordOrder = false;
    } else {
        return false;
    }
    *header = *wordOrder ? little : big;
    // Bit 24 here is bit 0 of the swapped word, so this catches a header with the marker set in
    // both readings.
    if (*wordOrder && (*header & (1u << 24)) && d->set == Vdec2KernelSet::Sse) {
        return false;
    }
    // The mask drops the two low flag bits, so a length is a multiple of 4 and at most 262140.
    // copyFrame needs both: it swaps whole words and the work area is sized for that maximum.
    uint32_t frameLength = *header & 0x3FFFC;
    // The header's length is trusted only within the bytes handed over.
    return frameLength >= 8 && frameLength <= length;
}

// Copies the frame into the work buffer in reading order (each word most
// significant byte first) and zeroes the tail the bit reader may touch.
void copyFrame(Vdec2* d, const uint8_t* frame, uint32_t length, bool wordOrder)
{
    if (!wordOrder) {
        std::memcpy(d->work, frame, length);
    } else {
        for (uint32_t i = 0; i < length; i += 4) {
            uint32_t w;
            // Copying through memcpy allows a frame pointer that is not aligned to four bytes.
            std::memcpy(&w, frame + i, 4);
            w = __builtin_bswap32(w);
            std::memcpy(d->work + i, &w, 4);
        }
    }
    // Clears what a longer earlier frame may have left behind. The work area has kWorkTail bytes
    // beyond the largest frame, so this fits at any accepted length.
    std::memset(d->work + length, 0, kWorkTail);
}

vdec2::PlanePicture pictureOf(const Vdec2* d, const uint8_t* luma, const uint8_t* chroma)
{
    // U and V share each chroma row, V starting half a pitch in, so both planes step by the full
    // pitch.
    return vdec2::PlanePicture{luma,       chroma,     chroma + d->pitch / 2, d->pitch, d->pitch,
                               d->width16, d->height16};
}

void copyInternal(const Vdec2* d, const uint8_t* luma, const uint8_t* chroma, uint8_t* output)
{
    size_t lumaBytes = static_cast<size_t>(d->pitch) * d->height16;
    // Rows are copied at the full pitch, so border bytes go along with the pixels. The read starts
    // 16 bytes into a row and ends in the lower border, still inside the region.
    std::memcpy(output, luma, lumaBytes);
    std::memcpy(output + lumaBytes, chroma, lumaBytes / 2);
}

void fillInternal(const Vdec2* d, int grey, uint8_t* output)
{
    size_t lumaBytes = static_cast<size_t>(d->pitch) * d->height16;
    std::memset(output, grey, lumaBytes);
    // A chroma value of 128 means no colour, which leaves pure grey.
    std::memset(output + lumaBytes, 128, lumaBytes / 2);
}

// Filters the picture into the spare frame (never the reference) and converts it.
void filterAndConvert(Vdec2* d, const vdec2::PlanePicture& picture, int spare, uint8_t* output)
{
    // The spare frame is the one the next decode writes, so its pixels may be overwritten.
    // Filtered pixels in the other frame would leak into later predicted pictures.
    uint8_t* y = d->luma[spare];
    uint8_t* u = d->chroma[spare];
    vdec2::postFilter(picture, y, u, u + d->pitch / 2, d->quant.q, d->set, d->simd);
    vdec2::convertPicture(pictureOf(d, y, u), output, d->output, d->set, d->simd);
}

}  // namespace

Vdec2* VDEC2_CreateWith(int width, int height, Vdec2KernelSet set, bool scalar)
{
    if (width < 1 || height < 1 || width > kVdec2MaxSide || height > kVdec2MaxSide) {
        return nullptr;
    }
    int width16 = (width + 15) & ~15;
    int height16 = (height + 15) & ~15;
    int columns = width16 / 16, rows = height16 / 16;
    Layout l = layoutFor(width16, height16, columns, rows);
    void* block = std::aligned_alloc(64, alignUp(l.total, 64));
    if (block == nullptr) {
        return nullptr;
    }
    // The object sits at the start of its own block, so it must never be freed with delete;
    // VDEC2_Destroy undoes this by hand.
    auto* d = new (block) Vdec2;
    d->allocation = block;
    d->set = set;
    d->simd = !scalar;
    d->kernels = scalar ? &vdec2::scalarKernels() : &vdec2::bestKernels();
    d->width16 = width16;
    d->height16 = height16;
    d->columns = columns;
    d->rows = rows;
    d->pitch = width16 + 32;
    auto* p = static_cast<uint8_t*>(block) + l.object;
    for (int f = 0; f < 2; ++f) {
        std::memset(p, 0, l.lumaRegion);
        // Points at the first visible pixel, past 16 border rows and 16 border bytes, so small
        // negative offsets stay inside the region.
        d->luma[f] = p + 16 * d->pitch + 16;
        p += l.lumaRegion;
        std::memset(p, 128, l.chromaRegion);
        // Chroma has half the size and so half the border. At width 176 each half row of 104 bytes
        // is 8 border, 88 pixels and 8 border.
        d->chroma[f] = p + 8 * d->pitch + 8;
        p += l.chromaRegion;
    }
    d->info = reinterpret_cast<int16_t*>(p);
    p += l.info;
    for (auto& r : d->records) {
        r = reinterpret_cast<MacroblockRecords*>(p);
        std::memset(p, 0, l.records);
        p += l.records;
    }
    // Left uncleared, as copyFrame fills the frame and its tail before each decode.
    d->work = p;
    // Needs info, columns and rows to be set already.
    initInfo(d);
    return d;
}

Vdec2* VDEC2_Create(int width, int height, void* memory)
{
    if (memory != nullptr) {
        return nullptr;
    }
    return VDEC2_CreateWith(width, height, Vdec2KernelSet::Sse, false);
}

void VDEC2_Destroy(Vdec2* decoder)
{
    if (decoder == nullptr) {
        return;
    }
    // Read before the destructor runs, since the members are gone afterwards.
    void* block = decoder->allocation;
    decoder->~Vdec2();
    std::free(block);
}

void VDEC2_SetOutput(Vdec2* decoder, int pitch, int format)
{
    if (decoder == nullptr) {
        return;
    }
    int index = (format >> 8) & 7;
    bool usable = index >= 1 && index <= 6 && pitch >= -32768 && pitch <= 32767;
    // Index 0 stands for no converter, and the decode and filter paths test it before they use the
    // pitch. That is why an unusable pitch can still be stored.
    decoder->output.index = usable ? index : 0;
    decoder->output.pitch = pitch;
}

uint32_t VDEC2_DecodeFrame(Vdec2* d, const uint8_t* frame, size_t length, uint8_t* output, unsigned flags)
{
    bool wordOrder = false;
    uint32_t header = 0;
    if (d == nullptr || !readHeader(d, frame, length, &wordOrder, &header)) {
        return 0;
    }
    uint32_t frameLength = header & 0x3FFFC;
    copyFrame(d, frame, frameLength, wordOrder);
    // Read from the work copy, which is in big-endian order whichever way the frame came.
    uint32_t second = static_cast<uint32_t>(d->work[4]) << 24 | static_cast<uint32_t>(d->work[5]) << 16 |
                      static_cast<uint32_t>(d->work[6]) << 8 | d->work[7];
    // The top five bits, so q is 0 to 31. A second word of 0x00800000 has q 0 and grey level 128.
    int q = static_cast<int>(second >> 27);
    if (q == 0) {  // blank picture: the output only, the reference stays
        int grey = static_cast<int>((second >> 16) & 0xFF);
        if (output != nullptr && (flags & kVdec2InternalLayout)) {
            fillInternal(d, grey, output);
        } else if (output != nullptr && d->output.index != 0) {
            vdec2::fillPicture(grey, output, d->output, d->width16, d->height16, d->set);
        }
        // Leaves before quant is replaced, so VDEC2_FilterOutput keeps using the strength of the
        // last real picture.
        return frameLength;
    }
    d->quant = vdec2::quantiserFor(q);
    bool predicted = (header & 2) != 0;
    vdec2::decodePicture(d, frameLength, predicted);
    // Remember the index before the flip: afterwards current names the spare frame, which the
    // filter uses as scratch and the next decode overwrites.
    int decoded = d->current;
    d->current ^= 1;
    if (output == nullptr) {
        return frameLength;
    }
    const uint8_t* luma = d->luma[decoded];
    const uint8_t* chroma = d->chroma[decoded];
    // The internal layout takes precedence over the filter flag and needs no converter; the copy
    // is unfiltered.
    if (flags & kVdec2InternalLayout) {
        copyInternal(d, luma, chroma, output);
    } else if (d->output.index == 0) {
        // no converter selected: decoded only
    } else if (flags & kVdec2SkipFilter) {
        vdec2::convertPicture(pictureOf(d, luma, chroma), output, d->output, d->set, d->simd);
    } else {
        filterAndConvert(d, pictureOf(d, luma, chroma), d->current, output);
    }
    return frameLength;
}

void VDEC2_FilterOutput(Vdec2* d, const uint8_t* frame, uint8_t* output, unsigned)
{
    // A q of 0 must not reach postFilter, where the Sse rule would turn it into a strength of -1.
    if (d == nullptr || frame == nullptr || output == nullptr || d->output.index == 0 || d->quant.q == 0) {
        return;
    }
    // Chroma follows the full-pitch luma rows, matching what copyInternal writes.
    const uint8_t* chroma = frame + static_cast<size_t>(d->pitch) * d->height16;
    filterAndConvert(d, pictureOf(d, frame, chroma), d->current, output);
}

Vdec2Geometry VDEC2_GetGeometry(const Vdec2* d)
{
    if (d == nullptr) {
        return {};
    }
    return Vdec2Geometry{d->width16, d->height16, d->pitch};
}

size_t VDEC2_InternalLayoutBytes(const Vdec2* d)
{
    if (d == nullptr) {
        return 0;
    }
    return static_cast<size_t>(d->pitch) * d->height16 * 3 / 2;
}
