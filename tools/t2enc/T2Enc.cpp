/*
 * Turns a 4:2:0 picture into one compressed frame, macroblock by macroblock in raster order.
 * encode() and encodeDcs() build an Impl for the one frame, reserve the header word, write the
 * quantiser and then code the macroblocks; the kinds, vectors and block records kept in Impl are
 * what later macroblocks predict from. finish() completes the header and runs the frame through
 * the golden decoder, whose picture becomes the reference for the next P picture. Frames must
 * therefore be decoded in the order in which they were encoded.
 */
#include "tools/t2enc/T2Enc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include "player/codec2/Vdec2Tables.h"

namespace t2enc {
namespace {

// Equals 0x3FFFC, the largest value the length bits of the header word can hold. As a multiple of
// four it is still respected after finishFrame() pads.
constexpr size_t kLargestFrame = 262140;

class BitWriter {
public:
    // Writes the low n bits of value, highest first: put(5, 3) gives 101.
    void put(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            bit((value >> i) & 1);
        }
    }
    // Writes a code given as text of '0' and '1'. The text is read directly, so a null from a
    // failed lookup must not get here.
    void put(const char* bits)
    {
        for (; *bits; ++bits) {
            bit(*bits == '1');
        }
    }
    void bit(uint32_t b)
    {
        // A fresh zero byte starts at each multiple of eight bits, so bits left unwritten at the
        // end read as zero.
        if (count_ % 8 == 0) {
            bytes_.push_back(0);
        }
        if (b) {
            bytes_.back() |= static_cast<uint8_t>(0x80 >> (count_ % 8));
        }
        ++count_;
    }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t count_ = 0;
};

// Frame words from bytes in reading order: pad to whole words, fill in the
// header, and turn each word little-endian for word order.
std::vector<uint8_t> finishFrame(std::vector<uint8_t> bytes, bool predicted, bool wordOrder)
{
    // The length shares its word with two flag bits, so it must be a multiple of four: 10 bytes
    // become 12, and a predicted frame then has the header 12 + 2 + 1 = 15.
    while (bytes.size() % 4) {
        bytes.push_back(0);
    }
    uint32_t h = 1u | (predicted ? 2u : 0u) | static_cast<uint32_t>(bytes.size());
    // Overwrites the first four bytes, which the caller must have reserved. This comes before the
    // swap so that the header is reordered like the other words.
    bytes[0] = static_cast<uint8_t>(h >> 24);
    bytes[1] = static_cast<uint8_t>(h >> 16);
    bytes[2] = static_cast<uint8_t>(h >> 8);
    bytes[3] = static_cast<uint8_t>(h);
    if (wordOrder) {
        for (size_t i = 0; i < bytes.size(); i += 4) {
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
    }
    return bytes;
}

// Finds codes by last, run and unsigned level, and keeps the largest level per run and the largest
// run per level, which the first two escapes subtract. A run or level without a code leaves 0
// there. Listed runs and levels index the arrays, so they must stay below 64.
struct CoefTable {
    std::map<std::tuple<int, int, int>, const char*> codes;  // last, run, level
    int lmax[2][64] = {};
    int rmax[2][64] = {};
    explicit CoefTable(const vdec2::CoefCode (&list)[vdec2::kCoefCodes])
    {
        for (const auto& c : list) {
            codes[{c.last, c.run, c.level}] = c.bits;
            lmax[c.last][c.run] = std::max<int>(lmax[c.last][c.run], c.level);
            rmax[c.last][c.level] = std::max<int>(rmax[c.last][c.level], c.run);
        }
    }
    const char* find(int last, int run, int level) const
    {
        auto it = codes.find({last, run, level});
        return it == codes.end() ? nullptr : it->second;
    }
};

const CoefTable& intraTable()
{
    static const CoefTable t(vdec2::kIntraCoefCodes);
    return t;
}
const CoefTable& interTable()
{
    static const CoefTable t(vdec2::kInterCoefCodes);
    return t;
}

// Searches by value, because an entry's place in the table need not equal its value. Null when no
// entry matches.
const char* valueCode(const vdec2::ValueCode* codes, int n, int value)
{
    for (int i = 0; i < n; ++i) {
        if (codes[i].value == value) {
            return codes[i].bits;
        }
    }
    return nullptr;
}

double cosTable[8][8];
// The initialiser is what matters here: it fills cosTable during start-up, so forwardDct() needs
// no check.
bool cosReady = [] {
    for (int u = 0; u < 8; ++u) {
        for (int x = 0; x < 8; ++x) {
            double c = u == 0 ? std::sqrt(0.5) : 1.0;
            cosTable[u][x] = 0.5 * c * std::cos((2 * x + 1) * u * M_PI / 16);
        }
    }
    return true;
}();

// Transforms the rows into tmp and then the columns of tmp, which equals the two-dimensional sum
// at less cost. With this scaling a flat block of value v gives a DC of 8 * v, so 128 gives 1024
// and 255 gives 2040.
void forwardDct(const int* in, double* out)
{
    double tmp[64];
    for (int y = 0; y < 8; ++y) {
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int x = 0; x < 8; ++x) {
                s += cosTable[u][x] * in[8 * y + x];
            }
            tmp[8 * y + u] = s;
        }
    }
    for (int u = 0; u < 8; ++u) {
        for (int v = 0; v < 8; ++v) {
            double s = 0;
            for (int y = 0; y < 8; ++y) {
                s += cosTable[v][y] * tmp[8 * y + u];
            }
            out[8 * v + u] = s;
        }
    }
}

int sgn(int v)
{
    return (v > 0) - (v < 0);
}

// What a coded intra block leaves for the blocks to its right and below. The default DC of 1024 is
// that of a flat block of 128, and neighbour() sets dcQ to match. Entry 0 of row and col stays
// unused, as the DC has its own fields.
struct Record {
    int dcDeq = 1024;
    int dcQ = 0;
    int row[8] = {};  // final levels of the first row
    int col[8] = {};  // and of the first column
};

}  // namespace

// State of one frame. It refers to the caller's options and reference picture, so both must
// outlive it, and the reference must not change until the last macroblock is written.
struct Encoder::Impl {
    const Options& o;
    Stats st;
    BitWriter w;
    Picture src;  // padded to W16 x H16
    const Picture& ref;
    int cols, rows, w16, h16;
    int twoQ, addend, scaler[2];
    std::vector<int> kind, mvx, mvy;  // 0 intra, 1 skipped, 2 inter
    std::vector<Record> luma, chromaU, chromaV;
    const int* dcs = nullptr;  // given DCs, six per macroblock, in place of the source's

    Impl(const Options& options, const Picture& source, const Picture& reference, int width16, int height16)
        : o(options), ref(reference), cols(width16 / 16), rows(height16 / 16), w16(width16), h16(height16)
    {
        // Pads by repeating the last column and row, which avoids an artificial edge that would
        // cost coefficients.
        src = Picture(w16, h16);
        for (int y = 0; y < h16; ++y) {
            for (int x = 0; x < w16; ++x) {
                src.Y(x, y) = source.Y(std::min(x, source.width - 1), std::min(y, source.height - 1));
            }
        }
        for (int y = 0; y < h16 / 2; ++y) {
            for (int x = 0; x < w16 / 2; ++x) {
                int sx = std::min(x, source.width / 2 - 1), sy = std::min(y, source.height / 2 - 1);
                src.U(x, y) = source.U(sx, sy);
                src.V(x, y) = source.V(sx, sy);
            }
        }
        int q = o.q;
        twoQ = 2 * q;
        // Picks the odd one of q and q - 1: 3 for q 4, 5 for q 5. This and the DC steps must equal
        // the decoder's, or the two pictures drift apart.
        addend = q % 2 ? q : q - 1;
        // DC steps for luma and then chroma; q 10 gives 18 and 11.
        scaler[0] = q < 5 ? 8 : q < 9 ? 2 * q : q < 25 ? q + 8 : 2 * q - 16;
        scaler[1] = q < 5 ? 8 : q < 25 ? (q + 13) / 2 : q - 6;
        size_t n = static_cast<size_t>(cols) * rows;
        // Kind 1 until coded, so a macroblock not reached yet counts as neither intra nor inter
        // for its neighbours.
        kind.assign(n, 1);
        mvx.assign(n, 0);
        mvy.assign(n, 0);
        luma.assign(n * 4, Record{});
        chromaU.assign(n, Record{});
        chromaV.assign(n, Record{});
    }

    // Clamps the position, so a vector pointing outside the picture reads the nearest edge pixel.
    static int plane(const Picture& p, int pl, int x, int y)
    {
        int w = pl == 0 ? p.width : p.width / 2, h = pl == 0 ? p.height : p.height / 2;
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return pl == 0 ? p.Y(x, y) : pl == 1 ? p.U(x, y) : p.V(x, y);
    }

    // Prediction of one pixel from the reference at half-pixel vector (vx, vy).
    int predict(int pl, int x, int y, int vx, int vy) const
    {
        // The shift rounds down and the low bit is the half step: -3 gives pixel -2 plus a half,
        // which is -1.5.
        int x0 = x + (vx >> 1), y0 = y + (vy >> 1);
        int a = plane(ref, pl, x0, y0), b = plane(ref, pl, x0 + 1, y0);
        int c = plane(ref, pl, x0, y0 + 1), d = plane(ref, pl, x0 + 1, y0 + 1);
        auto avg = [](int p, int q) { return (p + q + 1) >> 1; };
        // Averaging the averages can round up twice: 0, 1, 0, 0 gives 1, where rounding the sum of
        // four once would give 0. The decoder must do exactly the same.
        if ((vx & 1) && (vy & 1)) {
            return avg(avg(a, b), avg(c, d));
        }
        return (vx & 1) ? avg(a, b) : (vy & 1) ? avg(a, c) : a;
    }

    // Turns nonzero levels in scan order into events, where run counts the zeros before a level.
    // Levels 5, 0, 0, -1 give run 0 with level 5, then run 2 with level -1 marked last. The caller
    // must know that a nonzero level exists from start on, since otherwise nothing is written and
    // the decoder would read the following bits as events.
    void writeEvents(const int* levels, const uint8_t* scan, int start, bool intra)
    {
        const CoefTable& t = intra ? intraTable() : interTable();
        int lastPos = -1;
        for (int i = start; i < 64; ++i) {
            if (levels[scan[i]] != 0) {
                lastPos = i;
            }
        }
        int run = 0;
        for (int i = start; i <= lastPos; ++i) {
            int level = levels[scan[i]];
            if (level == 0) {
                ++run;
                continue;
            }
            writeEvent(t, i == lastPos ? 1 : 0, run, level);
            run = 0;
        }
    }

    // Tries four forms in turn: a code of its own, the escape with a reduced level, the escape
    // with a reduced run, and a fixed-length form for the rest. The decoder tells the escapes
    // apart by the bits after the escape code: 0, 10 or 11.
    void writeEvent(const CoefTable& t, int last, int run, int level)
    {
        int mag = std::abs(level);
        uint32_t sign = level < 0;
        if (const char* c = t.find(last, run, mag)) {
            w.put(c);
            w.bit(sign);
            return;
        }
        int l2 = mag - t.lmax[last][run];
        if (run < 64 && l2 > 0) {
            if (const char* c = t.find(last, run, l2)) {
                w.put(vdec2::kEscapeCode);
                w.put("0");
                w.put(c);
                w.bit(sign);
                ++st.escapes[0];
                return;
            }
        }
        // rmax + 1 is the first run past the table, so that is what the decoder adds back and what
        // is taken off here.
        int r2 = mag < 64 ? run - t.rmax[last][mag] - 1 : -1;
        if (r2 >= 0) {
            if (const char* c = t.find(last, r2, mag)) {
                w.put(vdec2::kEscapeCode);
                w.put("10");
                w.put(c);
                w.bit(sign);
                ++st.escapes[1];
                return;
            }
        }
        w.put(vdec2::kEscapeCode);
        w.put("11");
        w.bit(static_cast<uint32_t>(last));
        w.put(static_cast<uint32_t>(run), 6);
        w.bit(1);
        // Twelve bits of two's complement: -5 goes out as 4091. The decoder reads and drops the
        // single 1 bits on both sides.
        w.put(static_cast<uint32_t>(level) & 0xFFF, 12);
        w.bit(1);
        ++st.escapes[2];
    }

    // Fetches a block's record by its place in the block grid, which has two by two luma blocks
    // per macroblock. Blocks outside the picture, not coded yet or in a macroblock that is not
    // intra count as mid-grey without AC.
    Record neighbour(int b, int bx, int by, size_t mb) const
    {
        int gw = b < 4 ? 2 * cols : cols, gh = b < 4 ? 2 * rows : rows;
        Record def;
        int s = scaler[b < 4 ? 0 : 1];
        // 1024 divided by the DC step and rounded: 128 for a step of 8, 57 for 18.
        def.dcQ = (1024 + s / 2) / s;
        if (bx < 0 || by < 0 || bx >= gw || by >= gh) {
            return def;
        }
        size_t m = b < 4 ? static_cast<size_t>(by / 2) * cols + bx / 2 : static_cast<size_t>(by) * cols + bx;
        if (m > mb || kind[m] != 0) {
            return def;
        }
        const std::vector<Record>& g = b < 4 ? luma : b == 4 ? chromaU : chromaV;
        return g[static_cast<size_t>(by) * gw + bx];
    }

    // Blocks 0 to 3 are the luma quarters in reading order; 4 and 5 are the U and V blocks.
    void blockPixels(int b, int mbx, int mby, int* out) const
    {
        int pl = b < 4 ? 0 : b - 3;
        int x0 = b < 4 ? mbx * 16 + (b & 1) * 8 : mbx * 8, y0 = b < 4 ? mby * 16 + (b >> 1) * 8 : mby * 8;
        for (int j = 0; j < 8; ++j) {
            for (int i = 0; i < 8; ++i) {
                out[8 * j + i] = plane(src, pl, x0 + i, y0 + j);
            }
        }
    }

    // Quantised levels of an intra block of the source picture; the DC stays
    // within the products an 8-bit block gives.
    void sourceLevels(int b, int mbx, int mby, int s, int* levels) const
    {
        int px[64];
        double f[64];
        blockPixels(b, mbx, mby, px);
        forwardDct(px, f);
        // 2040 is the DC of a flat block of 255, so the level reaches 255 at a step of 8 but 113
        // at 18.
        levels[0] = std::clamp(static_cast<int>(std::lround(f[0] / s)), 1, 2040 / s);
        for (int i = 1; i < 64; ++i) {
            // Truncation drops magnitudes below twoQ. At q 4, -20 becomes level -2, which the
            // decoder turns back into -19.
            levels[i] = sgn(static_cast<int>(f[i])) * static_cast<int>(std::fabs(f[i]) / twoQ);
            // Keeps the decoded value within 2047: at q 4 the limit is level 255, which decodes to
            // 2043.
            levels[i] = std::clamp(levels[i], -(2047 - addend) / twoQ, (2047 - addend) / twoQ);
        }
    }

    // Levels and coded pattern of an intra macroblock, then its bits.
    void intraMacroblock(int mbx, int mby, bool predictedPicture)
    {
        size_t mb = static_cast<size_t>(mby) * cols + mbx;
        // Set before the loop, because neighbour() must accept the earlier blocks of this same
        // macroblock.
        kind[mb] = 0;
        int transmitted[6][64];
        int dcDiff[6], acFlag[6], cbp = 0;
        const uint8_t* scans[6];
        for (int b = 0; b < 6; ++b) {
            int s = scaler[b < 4 ? 0 : 1];
            int levels[64] = {};
            if (dcs != nullptr) {
                levels[0] = dcs[mb * 6 + static_cast<size_t>(b)];
            } else {
                sourceLevels(b, mbx, mby, s, levels);
            }
            int bx = b < 4 ? 2 * mbx + (b & 1) : mbx, by = b < 4 ? 2 * mby + (b >> 1) : mby;
            Record A = neighbour(b, bx - 1, by, mb), B = neighbour(b, bx - 1, by - 1, mb);
            Record C = neighbour(b, bx, by - 1, mb);
            // A is the block to the left, B above left, C above. Little change from B down to A
            // suggests that the block above is the better guess: 1000, 1000 and 800 choose C. A
            // tie goes to A.
            bool fromAbove = std::abs(B.dcDeq - A.dcDeq) < std::abs(B.dcDeq - C.dcDeq);
            const Record& P = fromAbove ? C : A;
            dcDiff[b] = levels[0] - P.dcQ;
            int plain = 0, predicted = 0;
            int delta[8] = {};
            for (int i = 1; i < 8; ++i) {
                int pos = fromAbove ? i : 8 * i;
                // Levels can be subtracted directly because the whole picture has one quantiser. A
                // difference can be twice as large as a level: at q 1 up to 2046, which the 12-bit
                // escape still holds.
                delta[i] = levels[pos] - (fromAbove ? P.row[i] : P.col[i]);
                plain += std::abs(levels[pos]);
                predicted += std::abs(delta[i]);
            }
            // The sum of magnitudes stands in for the bit cost; on a tie the plain levels win.
            bool usePrediction = o.ac == AcChoice::Always || (o.ac == AcChoice::Cheaper && predicted < plain);
            acFlag[b] = usePrediction;
            usePrediction ? ++st.acPredicted : ++st.acPlain;
            std::memcpy(transmitted[b], levels, sizeof levels);
            if (usePrediction) {
                for (int i = 1; i < 8; ++i) {
                    transmitted[b][fromAbove ? i : 8 * i] = delta[i];
                }
            }
            scans[b] = !usePrediction ? vdec2::kZigzag
                       : fromAbove    ? vdec2::kAlternateHorizontal
                                      : vdec2::kAlternateVertical;
            bool coded = false;
            // Looks at the transmitted values and not the levels, since prediction can cancel a
            // whole block.
            for (int i = 1; i < 64; ++i) {
                coded = coded || transmitted[b][i] != 0;
            }
            cbp |= coded ? 32 >> b : 0;
            std::vector<Record>& g = b < 4 ? luma : b == 4 ? chromaU : chromaV;
            Record& rec = g[static_cast<size_t>(by) * (b < 4 ? 2 * cols : cols) + bx];
            // Keeps the real levels, not the differences, because those are what the decoder has
            // after undoing the prediction.
            rec.dcQ = levels[0];
            rec.dcDeq = levels[0] * s;
            for (int i = 1; i < 8; ++i) {
                rec.row[i] = levels[i];
                rec.col[i] = levels[8 * i];
            }
        }
        // Block 0 is bit 32 and block 5 is bit 1, so the low two bits are chroma and the upper
        // four luma.
        int cbpc = cbp & 3, lumaPattern = cbp >> 2;
        if (predictedPicture) {
            // The 0 says that the macroblock is not skipped; the 4 in the next value marks it as
            // intra.
            w.bit(0);
            w.put(valueCode(vdec2::kPPictureKindCodes, 8, 4 | cbpc));
        } else {
            w.put(valueCode(vdec2::kIPictureKindCodes, 4, 4 | cbpc));
        }
        w.put(valueCode(vdec2::kCbpyCodes, 16, lumaPattern));
        for (int b = 0; b < 6; ++b) {
            int d = dcDiff[b];
            int size = 0;
            // Size is the bit length of the magnitude. Levels of 1 to 255 differ by at most 254,
            // so 8 bits are enough.
            while (size < 8 && (1 << size) <= std::abs(d)) {
                ++size;
            }
            w.put(vdec2::kDcSizeCodes[size].bits);
            w.bit(static_cast<uint32_t>(acFlag[b]));
            if (size > 0) {
                // A negative difference is shifted so that its top bit is 0: -5 has size 3 and
                // goes out as 010, while 5 is 101.
                w.put(static_cast<uint32_t>(d > 0 ? d : d + (1 << size) - 1), size);
            }
            if (cbp & (32 >> b)) {
                writeEvents(transmitted[b], scans[b], 1, true);
            }
        }
        ++st.intra;
    }

    int sad(int mbx, int mby, int vx, int vy) const
    {
        int s = 0;
        for (int j = 0; j < 16; ++j) {
            for (int i = 0; i < 16; ++i) {
                int x = mbx * 16 + i, y = mby * 16 + j;
                s += std::abs(src.Y(x, y) - predict(0, x, y, vx, vy));
            }
        }
        return s;
    }

    // Predicts one vector component as the median of left, top and top right: 4, -2 and 10 give 4.
    // The first row uses the left one alone. Macroblocks beside the picture or not inter count as
    // 0. The decoder repeats this rule, so both must change together.
    int vectorPrediction(int mbx, int mby, bool x) const
    {
        auto vec = [&](int r, int c) -> int {
            if (c < 0 || c >= cols) {
                return 0;
            }
            size_t i = static_cast<size_t>(r) * cols + c;
            return kind[i] == 2 ? (x ? mvx[i] : mvy[i]) : 0;
        };
        int left = vec(mby, mbx - 1);
        if (mby == 0) {
            return left;
        }
        int top = vec(mby - 1, mbx), tr = vec(mby - 1, mbx + 1);
        return std::max(std::min(left, top), std::min(std::max(left, top), tr));
    }

    // Splits the magnitude into a table index and one extra bit: 5 gives index 3 and bit 0, 6
    // gives index 3 and bit 1. Vectors within 31 differ by at most 62, so the index ends at 31.
    void writeMotion(int d)
    {
        if (d == 0) {
            w.put("1");
            return;
        }
        int mag = std::abs(d);
        int m = (mag - 1) / 2 + 1;
        w.put(vdec2::kMotionCodes[m]);
        w.bit(d < 0);
        w.bit(static_cast<uint32_t>((mag - 1) & 1));
    }

    // Picks a vector by luma differences, then decides between intra, skipped and inter. No bit is
    // written before that, because intraMacroblock() writes the macroblock from its first bit.
    void interMacroblock(int mbx, int mby)
    {
        size_t mb = static_cast<size_t>(mby) * cols + mbx;
        // 15 full pixels are 30 half pixels and the refinement adds one, so vectors end at 31,
        // where the decoder clamps.
        int range = std::min(o.searchRange, 15);
        int best = sad(mbx, mby, 0, 0), bx = 0, by = 0;
        for (int dy = -range; dy <= range; ++dy) {
            for (int dx = -range; dx <= range; ++dx) {
                int s = sad(mbx, mby, 2 * dx, 2 * dy);
                // Strictly less, so a tie keeps the earlier vector, which helps the zero vector
                // that skipping needs.
                if (s < best) {
                    best = s, bx = 2 * dx, by = 2 * dy;
                }
            }
        }
        // The centre is copied because bx and by may move while the positions around it are tried.
        int cx = bx, cy = by;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                int vx = cx + dx, vy = cy + dy;
                if (std::abs(vx) > 31 || std::abs(vy) > 31) {
                    continue;
                }
                int s = sad(mbx, mby, vx, vy);
                if (s < best) {
                    best = s, bx = vx, by = vy;
                }
            }
        }
        int mean = 0;
        for (int j = 0; j < 16; ++j) {
            for (int i = 0; i < 16; ++i) {
                mean += src.Y(mbx * 16 + i, mby * 16 + j);
            }
        }
        mean /= 256;
        int intraCost = 0;
        for (int j = 0; j < 16; ++j) {
            for (int i = 0; i < 16; ++i) {
                intraCost += std::abs(src.Y(mbx * 16 + i, mby * 16 + j) - mean);
            }
        }
        // With intraEvery 3, macroblocks 2, 5, 8 and so on become intra.
        bool forced = o.intraEvery > 0 && static_cast<int>(mb) % o.intraEvery == o.intraEvery - 1;
        // The deviation from the mean estimates the intra cost; 512 is a lead of two per luma
        // pixel for inter.
        if (forced || best > intraCost + 512) {
            intraMacroblock(mbx, mby, true);
            return;
        }
        int levels[6][64];
        int cbp = 0;
        for (int b = 0; b < 6; ++b) {
            int pl = b < 4 ? 0 : b - 3;
            // Chroma has half the resolution, and quarter positions become half ones: 4 gives 2, 5
            // gives 3 and -3 gives -1.
            int vx = pl == 0 ? bx : (bx >> 1) | (bx & 1), vy = pl == 0 ? by : (by >> 1) | (by & 1);
            int x0 = b < 4 ? mbx * 16 + (b & 1) * 8 : mbx * 8, y0 = b < 4 ? mby * 16 + (b >> 1) * 8 : mby * 8;
            int px[64];
            double f[64];
            blockPixels(b, mbx, mby, px);
            for (int j = 0; j < 8; ++j) {
                for (int i = 0; i < 8; ++i) {
                    px[8 * j + i] -= predict(pl, x0 + i, y0 + j, vx, vy);
                }
            }
            forwardDct(px, f);
            bool any = false;
            for (int i = 0; i < 64; ++i) {
                // Taking off half of q first widens the range that becomes 0: at q 4, 9 gives 0
                // and 10 gives 1.
                int mag = static_cast<int>((std::fabs(f[i]) - o.q / 2.0) / twoQ);
                mag = std::clamp(mag, 0, (2047 - addend) / twoQ);
                levels[b][i] = f[i] < 0 ? -mag : mag;
                any = any || mag != 0;
            }
            cbp |= any ? 32 >> b : 0;
        }
        // The decoder copies the reference in place for a skipped macroblock, so this needs a zero
        // vector and no coefficients.
        if (o.allowSkip && bx == 0 && by == 0 && cbp == 0) {
            w.bit(1);
            kind[mb] = 1;
            ++st.skipped;
            return;
        }
        int dx = bx - vectorPrediction(mbx, mby, true);
        int dy = by - vectorPrediction(mbx, mby, false);
        kind[mb] = 2;
        mvx[mb] = bx;
        mvy[mb] = by;
        st.largestVector = std::max({st.largestVector, std::abs(bx), std::abs(by)});
        w.bit(0);
        w.put(valueCode(vdec2::kPPictureKindCodes, 8, cbp & 3));
        // Inter macroblocks send the luma pattern inverted, and the decoder inverts it back.
        w.put(valueCode(vdec2::kCbpyCodes, 16, 15 - (cbp >> 2)));
        writeMotion(dx);
        writeMotion(dy);
        for (int b = 0; b < 6; ++b) {
            if (cbp & (32 >> b)) {
                writeEvents(levels[b], vdec2::kZigzag, 0, false);
            }
        }
        ++st.inter;
    }
};

// Sizes round up to whole macroblocks: 180 becomes 192.
Encoder::Encoder(int width, int height)
    : width16_((width + 15) & ~15), height16_((height + 15) & ~15), golden_(width, height)
{
}

std::vector<uint8_t> Encoder::encode(const Picture& source, const Options& options, Stats* stats)
{
    Impl impl(options, source, golden_.picture(), width16_, height16_);
    // Holds the place of the header word until finishFrame() knows the length.
    impl.w.put(0, 32);
    // The field has five bits and 0 announces a blank picture, so q must be 1 to 31.
    impl.w.put(static_cast<uint32_t>(options.q), 5);
    for (int r = 0; r < impl.rows; ++r) {
        for (int c = 0; c < impl.cols; ++c) {
            if (options.predicted) {
                impl.interMacroblock(c, r);
            } else {
                impl.intraMacroblock(c, r, false);
            }
        }
    }
    return finish(impl, options, stats);
}

std::vector<uint8_t> Encoder::encodeDcs(const std::vector<int>& dcs, const Options& options)
{
    size_t blocks = static_cast<size_t>(width16_ / 16) * (height16_ / 16) * 6;
    if (dcs.size() != blocks ||
        std::any_of(dcs.begin(), dcs.end(), [](int dc) { return dc < 1 || dc > 255; })) {
        return {};
    }
    // A named copy, because Impl refers to it and finish() takes the header's predicted flag from
    // it.
    Options intra = options;
    intra.predicted = false;
    Impl impl(intra, golden_.picture(), golden_.picture(), width16_, height16_);
    impl.dcs = dcs.data();
    impl.w.put(0, 32);
    impl.w.put(static_cast<uint32_t>(intra.q), 5);
    for (int r = 0; r < impl.rows; ++r) {
        for (int c = 0; c < impl.cols; ++c) {
            impl.intraMacroblock(c, r, false);
        }
    }
    return finish(impl, intra, nullptr);
}

std::vector<uint8_t> Encoder::finish(Impl& impl, const Options& options, Stats* stats)
{
    // Returning before decode() leaves the reference at the last frame delivered, so the next P
    // picture still fits a decoder that did not get this one.
    if (impl.w.bytes().size() > kLargestFrame) {
        return {};
    }
    std::vector<uint8_t> frame = finishFrame(std::move(impl.w.bytes()), options.predicted, options.wordOrder);
    // May replace the picture that impl.ref refers to, so it must follow the last macroblock.
    golden_.decode(frame);
    impl.st.bytes = static_cast<int>(frame.size());
    if (stats != nullptr) {
        *stats = impl.st;
    }
    return frame;
}

std::vector<uint8_t> blankFrame(int grey, bool wordOrder)
{
    // Four header bytes, five quantiser bits of 0 with three unused bits, the grey level and two
    // bytes of padding.
    std::vector<uint8_t> bytes(8, 0);
    bytes[5] = static_cast<uint8_t>(grey);
    return finishFrame(std::move(bytes), false, wordOrder);
}

}  // namespace t2enc
