// Macroblock syntax and reconstruction of the type-2 bitstream.
#include <algorithm>
#include <cstdlib>

#include <emmintrin.h>

#include "player/codec2/Vdec2Internal.h"
#include "player/codec2/Vdec2Picture.h"
#include "player/codec2/Vdec2Syntax.h"
#include "player/codec2/Vdec2Tables.h"

namespace vdec2 {
namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// The aligned stores fault on an address that is not a multiple of 16, so callers declare their
// block alignas(16). Eight stores of eight coefficients cover the 64.
void clearBlock(int16_t* block)
{
    for (int i = 0; i < 64; i += 8) {
        _mm_store_si128(reinterpret_cast<__m128i*>(block + i), _mm_setzero_si128());
    }
}

// The transform of a block, with the two passes of a lone DC done directly:
// every row but the first gives 0, every column the same value.
void transform(const Kernels& k, int16_t* block, bool ac)
{
    // The shortcut below reads nothing but block[0], so ac must be true whenever another
    // coefficient is set, or that coefficient is lost.
    if (ac) {
        k.idct(block);
        return;
    }
    // Same rounding, shifts and 16-bit saturation as the two passes of the full transform. A DC of
    // 1024 gives (2097152 + 256) >> 9 = 4096 here, then (8388608 + 32768) >> 16 = 128 for the 64
    // outputs.
    int row = std::clamp((2048 * block[0] + 256) >> 9, -32768, 32767);
    auto v = static_cast<int16_t>(std::clamp((2048 * row + 32768) >> 16, -32768, 32767));
    for (int i = 0; i < 64; ++i) {
        block[i] = v;
    }
}

// Clamps c between the smaller and the larger of a and b: for 3, -5, 1 it takes max(-5, min(3, 1))
// = 1.
int median(int a, int b, int c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Decodes one picture in a single run: the bit reader moves forward through the frame, so an
// object cannot be reused. It holds references into the Vdec2 state, whose quantiser and kernels
// must be set before construction and outlive it.
class PictureDecoder {
public:
    PictureDecoder(Vdec2* d, uint32_t frameLength, bool predicted)
        : d_(d),
          br_(d->work, frameLength, 37),
          predicted_(predicted),
          k_(*d->kernels),
          q_(d->quant),
          stride_(d->columns + 2),
          pitch_(d->pitch)
    {
        // Two picture buffers alternate. The one being written is `current`, and XOR with 1 names
        // the other, which serves as the reference.
        curLuma_ = d->luma[d->current];
        curChroma_ = d->chroma[d->current];
        refLuma_ = d->luma[d->current ^ 1];
        refChroma_ = d->chroma[d->current ^ 1];
    }

    // Walks the macroblocks in raster order, which the prediction relies on: the left, above and
    // above-right entries are written before they are read. Records are kept for two rows, swapped
    // by the row's parity, while info has a guard row on top and a guard column on either side.
    // The guards must not hold kInfoIntra, or intraMacroblock would take records from outside the
    // picture.
    void run()
    {
        setDefaults();
        for (int row = 0; row < d_->rows; ++row) {
            MacroblockRecords* records = d_->records[row & 1];
            MacroblockRecords* above = d_->records[(row & 1) ^ 1];
            int16_t* info = d_->info + (row + 1) * stride_ + 1;
            for (int col = 0; col < d_->columns; ++col) {
                macroblock(row, col, info, records, above);
            }
        }
    }

private:
    // Must run before the first macroblock, since the quantised default depends on this picture's
    // scaler. It is 1024 / scaler rounded to nearest: scaler 8 gives 128, scaler 10 gives 1029 /
    // 10 = 102. The zeroed row and column make AC prediction from a default record add nothing.
    void setDefaults()
    {
        for (int c = 0; c < 2; ++c) {
            BlockRecord& r = d_->defaults[c];
            std::memset(&r, 0, sizeof r);
            r.dcDequantised = 1024;
            int scaler = q_.scaler[c];
            r.dcQuantised = static_cast<int16_t>((1024 + scaler / 2) / scaler);
        }
    }

    void macroblock(int row, int col, int16_t* info, MacroblockRecords* records, MacroblockRecords* above)
    {
        MacroblockHeader h = readMacroblockHeader(br_, predicted_);
        bool intra = h.intra;
        int cbp = h.cbp;
        // A skipped macroblock has no further syntax to read. Its info entry still has to be
        // written, because later neighbours use it for vector prediction and for the intra test.
        if (h.skipped) {
            skipped(row, col);
            info[col] = kInfoSkipped;
            return;
        }
        if (intra) {
            intraMacroblock(row, col, cbp, info, records, above);
            info[col] = kInfoIntra;
            return;
        }
        interMacroblock(row, col, cbp, info);
    }

    // Copies the macroblock from the same place in the reference, with predictor 0 for a zero
    // vector. The two chroma planes share their rows, the second starting half a pitch in.
    void skipped(int row, int col)
    {
        size_t lumaOffset = static_cast<size_t>(row) * 16 * pitch_ + col * 16;
        size_t chromaOffset = static_cast<size_t>(row) * 8 * pitch_ + col * 8;
        k_.predict16[0](refLuma_ + lumaOffset, curLuma_ + lumaOffset, pitch_);
        k_.predict8[0](refChroma_ + chromaOffset, curChroma_ + chromaOffset, pitch_);
        k_.predict8[0](refChroma_ + chromaOffset + pitch_ / 2, curChroma_ + chromaOffset + pitch_ / 2,
                       pitch_);
    }

    // Vectors count half samples, so 31 is 15.5 pixels, and the furthest read, including the extra
    // column or row for interpolation, stays in the 16-pixel border made by extendEdges. Out of
    // range, the Mmx set drops the component to 0 and the others clamp it: 33 becomes 0 or 31. The
    // choice affects later predictions too, as the limited vector is stored.
    int limitVector(int v) const
    {
        if (v >= -31 && v <= 31) {
            return v;
        }
        if (d_->set == Vdec2KernelSet::Mmx) {
            return 0;
        }
        return v < 0 ? -31 : 31;
    }

    void interMacroblock(int row, int col, int cbp, int16_t* info)
    {
        int dx = readMotionDifference(br_);
        int dy = readMotionDifference(br_);
        const int16_t* aboveInfo = info - stride_;
        int left = info[col - 1], top = aboveInfo[col], topRight = aboveInfo[col + 1];
        // The horizontal component is the signed low byte of an entry, so it has to be extracted
        // before the median is taken.
        int px = median(static_cast<int8_t>(left & 0xFF), static_cast<int8_t>(top & 0xFF),
                        static_cast<int8_t>(topRight & 0xFF));
        // Whole entries can be compared here: the low nine bits add 256 to 511, less than one
        // vertical step of 512, so they cannot change the vertical order, and the shift drops
        // them.
        int py = median(left, top, topRight) >> 9;
        int mvx = limitVector(px + dx);
        int mvy = limitVector(py + dy);
        // Packs both components into one entry. For mvx = -3 and mvy = 5 it is 2560 + 256 + 253 =
        // 3069; the low byte reads back as -3 and 3069 >> 9 as 5.
        info[col] = static_cast<int16_t>(mvy * 512 + 256 + (mvx & 255));

        uint8_t* dstLuma = curLuma_ + static_cast<ptrdiff_t>(row) * 16 * pitch_ + col * 16;
        const uint8_t* srcLuma =
            refLuma_ + (static_cast<ptrdiff_t>(row) * 16 + (mvy >> 1)) * pitch_ + col * 16 + (mvx >> 1);
        // Bit 0 of the index selects the horizontal half sample, bit 1 the vertical one. The
        // arithmetic shift rounds down, so -3 is -2 whole samples plus a half.
        k_.predict16[(mvx & 1) | (mvy & 1) << 1](srcLuma, dstLuma, pitch_);
        // Halves the vector for chroma and moves quarter positions to the half sample: 5 becomes 2
        // | 1 = 3, or 1.5 chroma samples, and 4 becomes 2, exactly one sample.
        int cx = (mvx >> 1) | (mvx & 1);
        int cy = (mvy >> 1) | (mvy & 1);
        uint8_t* dstChroma = curChroma_ + static_cast<ptrdiff_t>(row) * 8 * pitch_ + col * 8;
        const uint8_t* srcChroma =
            refChroma_ + (static_cast<ptrdiff_t>(row) * 8 + (cy >> 1)) * pitch_ + col * 8 + (cx >> 1);
        int chromaKind = (cx & 1) | (cy & 1) << 1;
        k_.predict8[chromaKind](srcChroma, dstChroma, pitch_);
        k_.predict8[chromaKind](srcChroma + pitch_ / 2, dstChroma + pitch_ / 2, pitch_);

        // The residual is added onto pixels already predicted above, so prediction must come
        // first. Block 0 is bit 5 of cbp and block 5 is bit 0; a block with a clear bit keeps the
        // bare prediction.
        for (int b = 0; b < 6; ++b) {
            if (!(cbp & (32 >> b))) {
                continue;
            }
            alignas(16) int16_t block[64];
            clearBlock(block);
            bool ac = readEvents(br_, block, kZigzag, 0, false, q_);
            transform(k_, block, ac);
            k_.add(block, blockPixels(dstLuma, dstChroma, b), pitch_);
        }
    }

    uint8_t* blockPixels(uint8_t* luma, uint8_t* chroma, int b) const
    {
        switch (b) {
        case 0: return luma;
        case 1: return luma + 8;
        case 2: return luma + 8 * pitch_;
        case 3: return luma + 8 * pitch_ + 8;
        case 4: return chroma;
        default: return chroma + pitch_ / 2;
        }
    }

    // Left (A), above-left (B) and above (C) records of block b; a block of a
    // macroblock that is not intra in this picture reads the default record.
    struct Neighbours {
        const BlockRecord* a;
        const BlockRecord* b;
        const BlockRecord* c;
    };

    // A null macroblock stands for one that is not intra and yields the default record. Blocks 1
    // to 3 also refer to earlier blocks of the current macroblock, so the blocks must be decoded
    // in ascending order; otherwise leftovers from an older row would be used.
    Neighbours neighbours(int b, const MacroblockRecords* cur, const MacroblockRecords* left,
                          const MacroblockRecords* above, const MacroblockRecords* aboveLeft) const
    {
        const BlockRecord* def = &d_->defaults[b < 4 ? 0 : 1];
        auto from = [def](const MacroblockRecords* m, int i) { return m ? &m->block[i] : def; };
        switch (b) {
        case 0: return {from(left, 1), from(aboveLeft, 3), from(above, 2)};
        case 1: return {&cur->block[0], from(above, 2), from(above, 3)};
        case 2: return {from(left, 3), from(left, 1), &cur->block[0]};
        case 3: return {&cur->block[2], &cur->block[0], &cur->block[1]};
        default: return {from(left, b), from(aboveLeft, b), from(above, b)};
        }
    }

    void intraMacroblock(int row, int col, int cbp, const int16_t* info, MacroblockRecords* records,
                         MacroblockRecords* aboveRecords)
    {
        const int16_t* aboveInfo = info - stride_;
        MacroblockRecords* cur = &records[col];
        // The info entry decides whether a record may be used, because inter and skipped
        // macroblocks leave their records slot untouched, with older contents.
        const MacroblockRecords* left = info[col - 1] == kInfoIntra ? &records[col - 1] : nullptr;
        const MacroblockRecords* above = aboveInfo[col] == kInfoIntra ? &aboveRecords[col] : nullptr;
        const MacroblockRecords* aboveLeft =
            aboveInfo[col - 1] == kInfoIntra ? &aboveRecords[col - 1] : nullptr;
        uint8_t* dstLuma = curLuma_ + static_cast<ptrdiff_t>(row) * 16 * pitch_ + col * 16;
        uint8_t* dstChroma = curChroma_ + static_cast<ptrdiff_t>(row) * 8 * pitch_ + col * 8;
        for (int b = 0; b < 6; ++b) {
            Neighbours n = neighbours(b, cur, left, above, aboveLeft);
            alignas(16) int16_t block[64];
            clearBlock(block);
            // A clear cbp bit only means no AC events: the DC is read for each of the six blocks,
            // so each is transformed and put.
            bool ac = intraBlock(b, (cbp & (32 >> b)) != 0, n, block, &cur->block[b]);
            transform(k_, block, ac);
            k_.put(block, blockPixels(dstLuma, dstChroma, b), pitch_);
        }
    }

    // Returns whether the block has a coefficient other than 0 beside its DC.
    bool intraBlock(int b, bool coded, const Neighbours& n, int16_t* block, BlockRecord* record)
    {
        int fa = n.a->dcDequantised, fb = n.b->dcDequantised, fc = n.c->dcDequantised;
        // Predicts across the smaller gradient: with left 1000, above-left 1010 and above 1200, 10
        // < 190 picks the block above. A tie goes to the left.
        bool fromAbove = std::abs(fb - fa) < std::abs(fb - fc);
        const BlockRecord* p = fromAbove ? n.c : n.a;

        IntraDc dc = readIntraDc(br_);
        bool acPrediction = dc.acPrediction;
        int difference = dc.difference;
        int scaler = q_.scaler[b < 4 ? 0 : 1];
        auto quantised = static_cast<int16_t>(static_cast<uint16_t>(p->dcQuantised + difference));
        // The record keeps the whole product: the next blocks choose their
        // direction from it, and a bright block's product passes 2047. Only
        // the transform gets the saturated value.
        auto dequantised = static_cast<int16_t>(static_cast<uint16_t>(quantised * scaler));
        block[0] = saturate12(quantised * scaler);
        bool ac = false;
        if (coded) {
            // The scan follows the prediction direction, so the DC syntax with its AC prediction
            // flag has to be read before the events.
            const uint8_t* scan = !acPrediction ? kZigzag
                                  : fromAbove   ? kAlternateHorizontal
                                                : kAlternateVertical;
            ac = readEvents(br_, block, scan, 1, true, q_);
        }
        if (acPrediction) {
            for (int i = 0; i < 7; ++i) {
                int position = fromAbove ? i + 1 : 8 * (i + 1);
                int c = block[position];
                int pv = fromAbove ? p->row[i] : p->column[i];
                // The addend is taken off both values before summing and put back once, otherwise
                // it would count twice. With addend 5, 25 and 15 give 20 + 10 + 5 = 35, not 40; 15
                // and -15 cancel to 0, which gets no addend.
                int sum = (c - sign(c) * q_.addend) + (pv - sign(pv) * q_.addend);
                block[position] = saturate12(sum + sign(sum) * q_.addend);
                // Prediction can fill a block that had no coded events, and such a block needs the
                // full transform.
                ac |= block[position] != 0;
            }
        }
        record->dcDequantised = dequantised;
        record->dcQuantised = quantised;
        // Saved after prediction, so predictions chain from block to block, and before the
        // caller's transform overwrites the coefficients in place. Both edges are kept because the
        // following blocks choose their own direction.
        for (int i = 0; i < 7; ++i) {
            record->row[i] = block[i + 1];
            record->column[i] = block[8 * (i + 1)];
        }
        return ac;
    }

    Vdec2* d_;
    BitReader br_;
    bool predicted_;
    const Kernels& k_;
    const Quantiser& q_;
    // Counted in info entries, not bytes: the columns plus the two guards.
    int stride_;
    int pitch_;
    uint8_t* curLuma_;
    uint8_t* curChroma_;
    const uint8_t* refLuma_;
    const uint8_t* refChroma_;
};

}  // namespace

// The addend is q made odd downwards: 5 for both 5 and 6. The DC scalers are piecewise linear: q =
// 6 gives 12 for luma and 19 / 2 = 9 for chroma, q = 30 gives 44 and 24.
Quantiser quantiserFor(int q)
{
    Quantiser r;
    r.q = q;
    r.twiceQ = 2 * q;
    r.addend = (q & 1) ? q : q - 1;
    r.scaler[0] = q <= 4 ? 8 : q <= 8 ? 2 * q : q <= 24 ? q + 8 : 2 * q - 16;
    r.scaler[1] = q <= 4 ? 8 : q <= 24 ? (q + 13) / 2 : q - 6;
    return r;
}

// Repeats the outermost pixels 16 deep around luma and 8 deep around each chroma plane, so that
// motion vectors may point outside the picture. The buffers must have room for these borders, and
// the pitch must be at least width16 + 32.
void extendEdges(const Vdec2* d, uint8_t* luma, uint8_t* chroma)
{
    const int pitch = d->pitch;
    for (int y = 0; y < d->height16; ++y) {
        uint8_t* r = luma + static_cast<ptrdiff_t>(y) * pitch;
        std::memset(r - 16, r[0], 16);
        std::memset(r + d->width16, r[d->width16 - 1], 16);
    }
    uint8_t* first = luma - 16;
    uint8_t* last = luma + static_cast<ptrdiff_t>(d->height16 - 1) * pitch - 16;
    // Done after the sides: copying whole rows, borders included, also fills the corners.
    for (int i = 1; i <= 16; ++i) {
        std::memcpy(first - i * pitch, first, pitch);
        std::memcpy(last + i * pitch, last, pitch);
    }
    const int half = d->width16 / 2;
    for (int y = 0; y < d->height16 / 2; ++y) {
        for (uint8_t* r : {chroma + static_cast<ptrdiff_t>(y) * pitch,
                           chroma + static_cast<ptrdiff_t>(y) * pitch + pitch / 2}) {
            std::memset(r - 8, r[0], 8);
            std::memset(r + half, r[half - 1], 8);
        }
    }
    uint8_t* chromaFirst = chroma - 8;
    uint8_t* chromaLast = chroma + static_cast<ptrdiff_t>(d->height16 / 2 - 1) * pitch - 8;
    // One copy of a full pitch carries both chroma planes with their side borders.
    for (int i = 1; i <= 8; ++i) {
        std::memcpy(chromaFirst - i * pitch, chromaFirst, pitch);
        std::memcpy(chromaLast + i * pitch, chromaLast, pitch);
    }
}

// The reference gets its borders just before a predicted picture needs them. The caller must have
// set `current` and the quantiser by then.
void decodePicture(Vdec2* d, uint32_t frameLength, bool predicted)
{
    if (predicted) {
        extendEdges(d, d->luma[d->current ^ 1], d->chroma[d->current ^ 1]);
    }
    PictureDecoder(d, frameLength, predicted).run();
}

}  // namespace vdec2
