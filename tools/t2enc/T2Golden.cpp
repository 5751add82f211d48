/*
 * Decodes one frame into a picture with plain table lookups, so that results can be compared
 * against it. decode() finds the byte order, brings the bytes into reading order and either notes
 * a blank picture or passes a fresh State to decodePicture(). That walks the macroblocks in raster
 * order and builds the new picture in State while it reads predictions from ref_, which it
 * replaces at the end. P pictures therefore depend on the frames decoded before them, and a blank
 * frame leaves ref_ as it was.
 */
#include "tools/t2enc/T2Golden.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <string>

#include "player/codec2/Vdec2Tables.h"

namespace t2enc {
namespace {

using vdec2::kAlternateHorizontal;
using vdec2::kAlternateVertical;
using vdec2::kZigzag;

// The largest levels and runs as listed for the format (not derived from the
// code words, so that a wrong code word shows).
const int kIntraLmax0[15] = {27, 10, 5, 4, 3, 3, 3, 3, 2, 2, 1, 1, 1, 1, 1};
const int kIntraLmax1[7] = {8, 3, 2, 2, 2, 2, 2};                // then 1 up to run 20
const int kInterLmax0[11] = {12, 6, 4, 3, 3, 3, 3, 2, 2, 2, 2};  // then 1 up to run 26
const int kInterLmax1[2] = {3, 2};                               // then 1 up to run 40
// Indexed by level - 1, since level 0 has no code.
const int kIntraRmax0[10] = {14, 9, 7, 3, 2, 1, 1, 1, 1, 1};
const int kIntraRmax1[3] = {20, 6, 1};
const int kInterRmax0[6] = {26, 10, 6, 2, 1, 1};
const int kInterRmax1[2] = {40, 1};

// Gives the largest level that has a code for this run, or 0 when the run has none. The first
// escape adds it to the level it reads.
int lmax(bool intra, int last, int run)
{
    if (intra) {
        if (last == 0) {
            return run < 15 ? kIntraLmax0[run] : 0;
        }
        return run < 7 ? kIntraLmax1[run] : run <= 20 ? 1 : 0;
    }
    if (last == 0) {
        return run < 11 ? kInterLmax0[run] : run <= 26 ? 1 : 0;
    }
    return run < 2 ? kInterLmax1[run] : run <= 40 ? 1 : 0;
}

int rmax(bool intra, int last, int level)
{
    // Covers the empty Coef that code() returns when no code matches, and keeps level - 1 from
    // indexing below the arrays.
    if (level < 1) {
        return 0;
    }
    if (intra) {
        return last == 0 ? (level <= 10 ? kIntraRmax0[level - 1] : 0)
                         : (level <= 3 ? kIntraRmax1[level - 1] : 0);
    }
    return last == 0 ? (level <= 6 ? kInterRmax0[level - 1] : 0) : (level <= 2 ? kInterRmax1[level - 1] : 0);
}

// One table entry. With escape set the other fields mean nothing, and readEvents() goes on to read
// which form follows.
struct Coef {
    int last, run, level;
    bool escape;
};

// Codes keyed by their bits as text, so that code() can look up a growing string of bits.
struct Maps {
    std::map<std::string, Coef> intra, inter;
    std::map<std::string, int> motion, cbpy, dcSize, kindI, kindP;
};

const Maps& maps()
{
    static const Maps m = [] {
        Maps r;
        for (const auto& c : vdec2::kIntraCoefCodes) {
            r.intra[c.bits] = Coef{c.last, c.run, c.level, false};
        }
        for (const auto& c : vdec2::kInterCoefCodes) {
            r.inter[c.bits] = Coef{c.last, c.run, c.level, false};
        }
        r.intra[vdec2::kEscapeCode] = Coef{0, 0, 0, true};
        r.inter[vdec2::kEscapeCode] = Coef{0, 0, 0, true};
        for (int i = 0; i <= 32; ++i) {
            // Motion codes carry no value of their own; the index in the table is the value.
            r.motion[vdec2::kMotionCodes[i]] = i;
        }
        for (const auto& c : vdec2::kCbpyCodes) {
            r.cbpy[c.bits] = c.value;
        }
        for (const auto& c : vdec2::kDcSizeCodes) {
            r.dcSize[c.bits] = c.value;
        }
        for (const auto& c : vdec2::kIPictureKindCodes) {
            r.kindI[c.bits] = c.value;
        }
        for (const auto& c : vdec2::kPPictureKindCodes) {
            r.kindP[c.bits] = c.value;
        }
        return r;
    }();
    return m;
}

// Counterpart of the encoder's Record, except that row and col hold dequantised coefficients here
// and not levels.
struct BlockRecord {
    int dcDeq = 1024;
    int dcQ = 0;
    int row[8] = {};
    int col[8] = {};
};

// Wraps to 16 bits instead of clamping: 40000 becomes -25536.
int16_t as16(int v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

// One pass of the inverse transform over eight values, in place. The even inputs form e and the
// odd ones o; their sums give outputs 0 to 3 and their differences the mirrored 7 to 4. The
// rounding term sits in a0 and a1, one of which is in each entry of e, so it reaches every output
// once.
void idct1(int* x, int round, int shift)
{
    int a0 = 2048 * x[0] + 2048 * x[4] + round, a1 = 2048 * x[0] - 2048 * x[4] + round;
    int b0 = 2676 * x[2] + 1108 * x[6], b1 = 1108 * x[2] - 2676 * x[6];
    int e[4] = {a0 + b0, a1 + b1, a1 - b1, a0 - b0};
    int o[4] = {2841 * x[1] + 2408 * x[3] + 1609 * x[5] + 565 * x[7],
                2408 * x[1] - 565 * x[3] - 2841 * x[5] - 1609 * x[7],
                1609 * x[1] - 2841 * x[3] + 565 * x[5] + 2408 * x[7],
                565 * x[1] - 1609 * x[3] + 2408 * x[5] - 2841 * x[7]};
    for (int i = 0; i < 4; ++i) {
        int hi = e[i] + o[i], lo = e[i] - o[i];
        x[i] = as16(hi >> shift);
        x[7 - i] = as16(lo >> shift);
    }
}

// Rows first, then columns, with total shifts of 9 and 16 that take out the scaling of both
// passes. The order matters, because the rounding between the passes affects the result. A lone DC
// of 1024 becomes 4096 along the first row and then 128 in all 64 places.
void idct(int* c)
{
    for (int r = 0; r < 8; ++r) {
        idct1(c + 8 * r, 256, 9);
    }
    for (int k = 0; k < 8; ++k) {
        int col[8];
        for (int r = 0; r < 8; ++r) {
            col[r] = c[8 * r + k];
        }
        idct1(col, 32768, 16);
        for (int r = 0; r < 8; ++r) {
            c[8 * r + k] = col[r];
        }
    }
}

int signOf(int v)
{
    return (v > 0) - (v < 0);
}

}  // namespace

// Working state of one frame, thrown away after decode(). The picture is built in cur, so ref_
// stays readable until the end.
struct GoldenDecoder::State {
    std::vector<uint8_t> bytes;  // reading order
    size_t pos = 37;
    bool predicted = false;
    int q = 0, twoQ = 0, addend = 0, scaler[2] = {};
    int cols = 0, rows = 0;
    Picture cur;
    std::vector<int> kind;  // 0 intra, 1 skipped, 2 inter
    std::vector<int> mvx, mvy;
    std::vector<BlockRecord> luma, chromaU, chromaV;

    // Takes the highest bit of a byte first. Past the end it gives 0 and still advances, so a
    // short frame decodes to something without reading outside the buffer.
    int bit()
    {
        size_t i = pos >> 3;
        int b = i < bytes.size() ? (bytes[i] >> (7 - (pos & 7))) & 1 : 0;
        ++pos;
        return b;
    }
    int bits(int n)
    {
        int v = 0;
        for (int i = 0; i < n; ++i) {
            v = v << 1 | bit();
        }
        return v;
    }
    // Adds one bit at a time until the text is a known code. This works because no code may be the
    // start of a longer one; at most 16 bits are taken.
    template <typename T>
    T code(const std::map<std::string, T>& m)
    {
        std::string s;
        for (int i = 0; i < 16; ++i) {
            s += static_cast<char>('0' + bit());
            auto it = m.find(s);
            if (it != m.end()) {
                return it->second;
            }
        }
        return T{};  // no code: the encoder never writes one
    }
    // Moves the value away from zero by the addend: at q 4, level 2 gives 19 and level -1 gives
    // -11. Level 0 must stay 0, hence the separate case.
    int dequant(int level) const
    {
        if (level == 0) {
            return 0;
        }
        return as16(level > 0 ? level * twoQ + addend : level * twoQ - addend);
    }
};

GoldenDecoder::GoldenDecoder(int width, int height)
    : width16_((width + 15) & ~15), height16_((height + 15) & ~15), ref_(width16_, height16_)
{
    // 128 is neutral chroma, so a P picture that comes first predicts from a reference without
    // colour.
    std::fill(ref_.u.begin(), ref_.u.end(), 128);
    std::fill(ref_.v.begin(), ref_.v.end(), 128);
}

bool GoldenDecoder::decode(const std::vector<uint8_t>& frame)
{
    if (frame.size() < 8) {
        return false;
    }
    uint32_t le = frame[0] | frame[1] << 8 | frame[2] << 16 | static_cast<uint32_t>(frame[3]) << 24;
    uint32_t be = static_cast<uint32_t>(frame[0]) << 24 | frame[1] << 16 | frame[2] << 8 | frame[3];
    // Bit 0 of the header is set, so the order that shows it there is the right one. In reading
    // order the first byte holds header bits 24 to 31, which are 0 for a valid length.
    bool words = (le & 1) != 0;
    if (!words && !(be & 1)) {
        return false;
    }
    uint32_t h = words ? le : be;
    // Bits 2 to 17 hold the length in bytes, header included, which allows up to 262140.
    size_t length = h & 0x3FFFC;
    // Bit 24 in word order is bit 0 of the fourth byte, so when it is set both orders would fit
    // and the frame is refused. A length beyond the buffer is refused too, while extra bytes after
    // the frame are ignored.
    if ((words && (h & (1u << 24))) || length < 8 || length > frame.size()) {
        return false;
    }
    State s;
    s.bytes.assign(frame.begin(), frame.begin() + static_cast<ptrdiff_t>(length));
    if (words) {
        for (size_t i = 0; i < length; i += 4) {
            std::swap(s.bytes[i], s.bytes[i + 3]);
            std::swap(s.bytes[i + 1], s.bytes[i + 2]);
        }
    }
    // Skips the header word; the quantiser comes first in the data.
    s.pos = 32;
    s.q = s.bits(5);
    // Quantiser 0 marks a blank picture: three unused bits, then the grey level. ref_ is not
    // touched, so a later P picture predicts from the last coded picture.
    if (s.q == 0) {
        s.bits(3);
        grey_ = s.bits(8);
        blank_ = true;
        return true;
    }
    blank_ = false;
    s.predicted = (h & 2) != 0;
    decodePicture(s);
    return true;
}

// Decodes the macroblocks in order, since each may need the kinds, vectors and records of those to
// its left and above. The rules for steps, neighbours and vectors repeat the encoder's, and a
// change to one side must be made on the other.
void GoldenDecoder::decodePicture(State& s)
{
    const Maps& m = maps();
    int q = s.q;
    s.twoQ = 2 * q;
    s.addend = q % 2 ? q : q - 1;
    s.scaler[0] = q < 5 ? 8 : q < 9 ? 2 * q : q < 25 ? q + 8 : 2 * q - 16;
    s.scaler[1] = q < 5 ? 8 : q < 25 ? (q + 13) / 2 : q - 6;
    s.cols = width16_ / 16;
    s.rows = height16_ / 16;
    s.cur = Picture(width16_, height16_);
    // Starts as skipped, so macroblocks not reached yet offer no prediction.
    s.kind.assign(static_cast<size_t>(s.cols) * s.rows, 1);
    s.mvx.assign(s.kind.size(), 0);
    s.mvy.assign(s.kind.size(), 0);
    s.luma.assign(s.kind.size() * 4, BlockRecord{});
    s.chromaU.assign(s.kind.size(), BlockRecord{});
    s.chromaV.assign(s.kind.size(), BlockRecord{});
    const Picture& ref = ref_;
    auto refAt = [&](int plane, int x, int y) -> int {
        int w = plane == 0 ? width16_ : width16_ / 2, h = plane == 0 ? height16_ : height16_ / 2;
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return plane == 0 ? ref.Y(x, y) : plane == 1 ? ref.U(x, y) : ref.V(x, y);
    };
    // Limits the value to 0..255, since transformed values can leave that range.
    auto curSet = [&](int plane, int x, int y, int v) {
        uint8_t p = static_cast<uint8_t>(std::clamp(v, 0, 255));
        if (plane == 0) {
            s.cur.Y(x, y) = p;
        } else if (plane == 1) {
            s.cur.U(x, y) = p;
        } else {
            s.cur.V(x, y) = p;
        }
    };
    // Reads events until one is marked last or the block is full. Each event skips run positions
    // in the scan and fills the next, so position moves on by run + 1. Intra blocks start at 1
    // because their DC was read separately.
    auto readEvents = [&](int* coef, const uint8_t* scan, int start, bool intra) {
        const auto& table = intra ? m.intra : m.inter;
        int position = start;
        for (int guard = 0; guard < 64 && position < 64; ++guard) {
            Coef c = s.code(table);
            int level, run = c.run, last = c.last;
            if (!c.escape) {
                level = s.bit() ? -c.level : c.level;
            } else if (s.bit() == 0) {
                Coef d = s.code(table);
                last = d.last;
                run = d.run;
                // The code read gives a shortened level: in an intra block, level 3 at run 0 and
                // not last becomes 3 + 27 = 30.
                int magnitude = d.level + lmax(intra, d.last, d.run);
                level = s.bit() ? -magnitude : magnitude;
            } else if (s.bit() == 0) {
                Coef d = s.code(table);
                last = d.last;
                // The code read gives a shortened run: in an intra block, run 2 at level 1 and not
                // last becomes 2 + 14 + 1 = 17.
                run = d.run + rmax(intra, d.last, d.level) + 1;
                level = s.bit() ? -d.level : d.level;
            } else {
                last = s.bit();
                run = s.bits(6);
                s.bit();
                level = s.bits(12);
                // Restores the sign of the 12-bit value: 4091 becomes -5.
                if (level >= 2048) {
                    level -= 4096;
                }
                s.bit();
            }
            // The mask keeps the index inside the block when a damaged frame gives too long a run.
            coef[scan[(position + run) & 63]] = s.dequant(level);
            position += run + 1;
            if (last) {
                break;
            }
        }
    };

    for (int r = 0; r < s.rows; ++r) {
        for (int c = 0; c < s.cols; ++c) {
            size_t mb = static_cast<size_t>(r) * s.cols + c;
            if (s.predicted && s.bit()) {
                for (int p = 0; p < 3; ++p) {
                    int n = p == 0 ? 16 : 8;
                    for (int j = 0; j < n; ++j) {
                        for (int i = 0; i < n; ++i) {
                            curSet(p, c * n + i, r * n + j, refAt(p, c * n + i, r * n + j));
                        }
                    }
                }
                s.kind[mb] = 1;
                continue;
            }
            // Bit 4 of the value means intra; the low two bits are the chroma pattern.
            int k = s.code(s.predicted ? m.kindP : m.kindI);
            int y = s.code(m.cbpy);
            bool intra = (k & 4) != 0;
            // Inter macroblocks carry the luma pattern inverted. Afterwards block 0 is bit 32 and
            // block 5 is bit 1.
            int cbp = (intra ? y : 15 - y) << 2 | (k & 3);
            if (intra) {
                // Set before the blocks, so that later blocks can predict from earlier ones of the
                // same macroblock.
                s.kind[mb] = 0;
                for (int b = 0; b < 6; ++b) {
                    int bx = b < 4 ? 2 * c + (b & 1) : c, by = b < 4 ? 2 * r + (b >> 1) : r;
                    int gw = b < 4 ? 2 * s.cols : s.cols, gh = b < 4 ? 2 * s.rows : s.rows;
                    std::vector<BlockRecord>& grid = b < 4 ? s.luma : b == 4 ? s.chromaU : s.chromaV;
                    int scaler = s.scaler[b < 4 ? 0 : 1];
                    BlockRecord def;
                    def.dcQ = (1024 + scaler / 2) / scaler;
                    // Gives mid-grey without AC for a block outside the picture, not decoded yet
                    // or not intra.
                    auto at = [&](int x, int yy) -> BlockRecord {
                        if (x < 0 || yy < 0 || x >= gw || yy >= gh) {
                            return def;
                        }
                        int mx = b < 4 ? x / 2 : x, my = b < 4 ? yy / 2 : yy;
                        if (s.kind[static_cast<size_t>(my) * s.cols + mx] != 0 ||
                            static_cast<size_t>(my) * s.cols + mx > mb) {
                            return def;
                        }
                        return grid[static_cast<size_t>(yy) * gw + x];
                    };
                    BlockRecord A = at(bx - 1, by), B = at(bx - 1, by - 1), C = at(bx, by - 1);
                    // Compares dequantised DCs, as the encoder does, so both sides reach the same
                    // direction without sending it.
                    bool fromAbove = std::abs(B.dcDeq - A.dcDeq) < std::abs(B.dcDeq - C.dcDeq);
                    const BlockRecord& P = fromAbove ? C : A;
                    int size = s.code(m.dcSize);
                    int ac = s.bit();
                    int diff = 0;
                    if (size > 0) {
                        int v = s.bits(size);
                        // A top bit of 0 means a negative difference: size 2 with bits 01 gives 1
                        // + 1 - 4 = -2.
                        diff = (v >> (size - 1)) ? v : v + 1 - (1 << size);
                    }
                    int coef[64] = {};
                    int qdc = as16(P.dcQ + diff);
                    coef[0] = as16(qdc * scaler);
                    if (cbp & (32 >> b)) {
                        readEvents(coef,
                                   !ac         ? kZigzag
                                   : fromAbove ? kAlternateHorizontal
                                               : kAlternateVertical,
                                   1, true);
                    }
                    if (ac) {
                        for (int i = 1; i < 8; ++i) {
                            int pos = fromAbove ? i : 8 * i;
                            int cv = coef[pos], pv = fromAbove ? P.row[i] : P.col[i];
                            // Strips the addends so that both terms are multiples of twoQ, adds
                            // them and puts one addend back. At q 4, 11 and -19 give 8 - 16 = -8
                            // and then -11, the same as level 1 - 2 = -1.
                            int n = (cv - signOf(cv) * s.addend) + (pv - signOf(pv) * s.addend);
                            coef[pos] = as16(n + signOf(n) * s.addend);
                        }
                    }
                    // Recorded before idct(), which overwrites coef with pixel values.
                    BlockRecord& rec = grid[static_cast<size_t>(by) * gw + bx];
                    rec.dcDeq = coef[0];
                    rec.dcQ = qdc;
                    for (int i = 1; i < 8; ++i) {
                        rec.row[i] = coef[i];
                        rec.col[i] = coef[8 * i];
                    }
                    idct(coef);
                    int plane = b < 4 ? 0 : b - 3;
                    for (int j = 0; j < 8; ++j) {
                        for (int i = 0; i < 8; ++i) {
                            curSet(plane, bx * 8 + i, by * 8 + j, coef[8 * j + i]);
                        }
                    }
                }
                continue;
            }
            // Inter: vector difference, median prediction, compensation.
            int d[2];
            // Both differences come before any prediction, horizontal first.
            for (int& dv : d) {
                int mc = s.code(m.motion);
                if (mc == 0) {
                    dv = 0;
                    continue;
                }
                // The sign bit is read first so that it is consumed even for index 32, which is
                // negative whatever the bit says.
                bool neg = s.bit() || mc == 32;
                int residual = s.bit();
                // Index 3 with extra bit 0 gives 2 * 2 + 0 + 1 = 5.
                dv = ((mc - 1) * 2 + residual + 1) * (neg ? -1 : 1);
            }
            auto vec = [&](int rr, int cc, bool x) -> int {
                if (cc < 0 || cc >= s.cols) {
                    return 0;
                }
                size_t i = static_cast<size_t>(rr) * s.cols + cc;
                return s.kind[i] == 2 ? (x ? s.mvx[i] : s.mvy[i]) : 0;
            };
            int mv[2];
            for (int axis = 0; axis < 2; ++axis) {
                bool x = axis == 0;
                int left = vec(r, c - 1, x);
                int pred = left;
                // The first row has nothing above it and uses the left vector alone; vec() does
                // not check the row.
                if (r > 0) {
                    int top = vec(r - 1, c, x), tr = vec(r - 1, c + 1, x);
                    pred = std::max(std::min(left, top), std::min(std::max(left, top), tr));
                }
                // The same limit of 15.5 pixels as in the encoder's search, in half pixels.
                mv[axis] = std::clamp(pred + d[axis], -31, 31);
            }
            s.kind[mb] = 2;
            s.mvx[mb] = mv[0];
            s.mvy[mb] = mv[1];
            // Writes the whole prediction into cur first; the coded blocks below then add their
            // differences to it.
            for (int p = 0; p < 3; ++p) {
                int n = p == 0 ? 16 : 8;
                int vx = p == 0 ? mv[0] : (mv[0] >> 1) | (mv[0] & 1);
                int vy = p == 0 ? mv[1] : (mv[1] >> 1) | (mv[1] & 1);
                for (int j = 0; j < n; ++j) {
                    for (int i = 0; i < n; ++i) {
                        // Shifting rounds down, so the half step counts to the right and downwards
                        // for negative vectors too.
                        int x0 = c * n + i + (vx >> 1), y0 = r * n + j + (vy >> 1);
                        int a = refAt(p, x0, y0), bb = refAt(p, x0 + 1, y0);
                        int cc = refAt(p, x0, y0 + 1), dd = refAt(p, x0 + 1, y0 + 1);
                        auto avg = [](int u, int v) { return (u + v + 1) >> 1; };
                        int v = (vx & 1) && (vy & 1) ? avg(avg(a, bb), avg(cc, dd))
                                : (vx & 1)           ? avg(a, bb)
                                : (vy & 1)           ? avg(a, cc)
                                                     : a;
                        curSet(p, c * n + i, r * n + j, v);
                    }
                }
            }
            for (int b = 0; b < 6; ++b) {
                if (!(cbp & (32 >> b))) {
                    continue;
                }
                int coef[64] = {};
                readEvents(coef, kZigzag, 0, false);
                idct(coef);
                int plane = b < 4 ? 0 : b - 3;
                int x0 = b < 4 ? c * 16 + (b & 1) * 8 : c * 8, y0 = b < 4 ? r * 16 + (b >> 1) * 8 : r * 8;
                for (int j = 0; j < 8; ++j) {
                    for (int i = 0; i < 8; ++i) {
                        // Reads back the prediction just written, already limited to 0..255;
                        // curSet() limits the sum again.
                        const Picture& cp = s.cur;
                        int pred = plane == 0   ? cp.Y(x0 + i, y0 + j)
                                   : plane == 1 ? cp.U(x0 + i, y0 + j)
                                                : cp.V(x0 + i, y0 + j);
                        curSet(plane, x0 + i, y0 + j, pred + coef[8 * j + i]);
                    }
                }
            }
        }
    }
    // Comes after the last macroblock, because refAt() reads ref_ until then.
    ref_ = std::move(s.cur);
}

}  // namespace t2enc
