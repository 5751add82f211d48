// Deblocking post filter: across every inner 8x8 block edge, the default mode
// corrects the two pixels beside the edge, the DC offset mode smooths eight.
#include <algorithm>
#include <cstdlib>

#include "player/codec2/Vdec2Filter.h"
#include "player/codec2/Vdec2Internal.h"

namespace vdec2 {
namespace {

using Rules = FilterRules;

// Ten samples s0..s9 of one line across an edge (s4 | s5).
struct Line {
    // Points at s0, five samples before the edge.
    uint8_t* p;
    // 1 when the line runs along a row, the pitch when it runs down a column.
    ptrdiff_t step;
    int at(int i) const { return p[i * step]; }
    void set(int i, int v) { p[i * step] = static_cast<uint8_t>(v); }
};

int flatCount(const Line& l)
{
    int n = 0;
    for (int i = 1; i < 8; ++i) {
        // Compares the seven neighbouring pairs among s1 to s8, so a line scores at most 7.
        n += std::abs(l.at(i + 1) - l.at(i)) <= 1;
    }
    return n;
}

void defaultMode(Line& l, int qp)
{
    int d45 = l.at(4) - l.at(5);
    // Integer division makes this true for steps of -1, 0 and 1, which are too small to correct.
    if (d45 / 2 == 0) {
        return;
    }
    int a0 = 2 * (l.at(3) - l.at(6)) - 5 * (l.at(4) - l.at(5));
    int a1 = 2 * (l.at(1) - l.at(4)) - 5 * (l.at(2) - l.at(3));
    int a2 = 2 * (l.at(5) - l.at(8)) - 5 * (l.at(6) - l.at(7));
    // Only a step whose a0 has the opposite sign to d45 and stays below the strength limit is
    // corrected; larger ones are kept as picture detail.
    if ((a0 > 0) == (d45 > 0) || a0 == 0 || std::abs(a0) >= 8 * qp) {
        return;
    }
    int x = std::abs(a0) - std::min(std::abs(a1), std::abs(a2));
    if (x <= 0) {
        return;
    }
    // With five samples of 100, five of 104 and qp 5, a0 is 12, a1 and a2 are 0 and d is 1, giving
    // 101 and 103. The cap of half the step keeps the two pixels from crossing.
    int d = std::min((5 * x + 32) >> 6, std::abs(d45) / 2);
    int s = d45 > 0 ? 1 : -1;
    l.set(4, l.at(4) - s * d);
    l.set(5, l.at(5) + s * d);
}

void dcOffsetMode(Line& l, int qp, bool padAtMost)
{
    // All samples are read first, because each output needs its neighbours' unfiltered values.
    int s[10];
    for (int i = 0; i < 10; ++i) {
        s[i] = l.at(i);
    }
    auto near = [&](int a, int b) { return padAtMost ? std::abs(a - b) <= qp : std::abs(a - b) < qp; };
    // The outer sample pads the window only if it is close to its neighbour; otherwise the
    // neighbour is repeated so that a nearby edge does not bleed in.
    int left = near(s[0], s[1]) ? s[0] : s[1];
    int right = near(s[8], s[9]) ? s[9] : s[8];
    static const int kTaps[9] = {1, 1, 2, 2, 4, 2, 2, 1, 1};
    for (int k = 1; k <= 8; ++k) {
        // The taps add up to 16, so 8 rounds the shift by 4. For 100 | 104, s4 becomes (8 + 1000 +
        // 624) >> 4 = 102.
        int sum = 8;
        for (int t = -4; t <= 4; ++t) {
            int i = k + t;
            int v = i < 1 ? left : i > 8 ? right : s[i];
            sum += kTaps[t + 4] * v;
        }
        l.set(k, sum >> 4);
    }
}

// One decision for a group of lines across one edge.
void filterGroup(Line* lines, int n, bool secondPass, const Rules& r)
{
    int flat = 0, spread = 0;
    bool eachNear = true;
    for (int i = 0; i < n; ++i) {
        flat += flatCount(lines[i]);
        int d = std::abs(lines[i].at(1) - lines[i].at(8));
        spread += d;
        eachNear = eachNear && d <= 2 * r.qp;
    }
    // The group's score can reach 28 with four lines and 56 with eight, so smoothing needs a
    // little over half the pairs to be flat.
    int smoothFrom = !secondPass ? 16 : r.mmx ? 33 : 32;
    if (flat < smoothFrom) {
        for (int i = 0; i < n; ++i) {
            defaultMode(lines[i], r.qp);
        }
        return;
    }
    bool smooth;
    if (!secondPass) {
        // The summed limit averages 2 * qp a line over four lines; the Mmx rule looks at the first
        // line only.
        smooth = r.mmx ? std::abs(lines[0].at(1) - lines[0].at(8)) < 2 * r.qp : spread <= 8 * r.qp;
    } else {
        smooth = r.mmx ? eachNear : spread <= 16 * r.qp;
    }
    // Flat sides with a large step between them are taken as a real edge, and neither mode touches
    // it.
    if (!smooth) {
        return;
    }
    for (int i = 0; i < n; ++i) {
        dcOffsetMode(lines[i], r.qp, r.mmx && secondPass);
    }
}

}  // namespace

void filterEdgesScalar(uint8_t* out, int width, int height, int pitch, const FilterRules& r)
{
    // Vertical edges, in groups of 4 rows, left to right.
    for (int y = 0; y + 4 <= height; y += 4) {
        // A line spans x - 5 to x + 4, so these limits keep it inside the plane. Its s0 is the s8
        // that the previous edge may have changed, so going left to right affects the result.
        for (int x = 8; x <= width - 8; x += 8) {
            Line lines[4];
            for (int i = 0; i < 4; ++i) {
                lines[i] = Line{out + static_cast<ptrdiff_t>(y + i) * pitch + x - 5, 1};
            }
            filterGroup(lines, 4, false, r);
        }
    }
    // Horizontal edges, top to bottom, in groups of 8 columns.
    for (int y = 8; y <= height - 8; y += 8) {
        for (int x = 0; x + 8 <= width; x += 8) {
            Line lines[8];
            for (int i = 0; i < 8; ++i) {
                lines[i] = Line{out + static_cast<ptrdiff_t>(y - 5) * pitch + x + i, pitch};
            }
            filterGroup(lines, 8, true, r);
        }
    }
}

namespace {

void filterPlane(const uint8_t* in, uint8_t* out, int width, int height, int pitch, const Rules& r, bool simd)
{
    for (int y = 0; y < height; ++y) {
        // Only width bytes a row are copied, because the other chroma plane lies in the same rows.
        // Filtering then works in place on out and leaves in untouched.
        std::memcpy(out + static_cast<ptrdiff_t>(y) * pitch, in + static_cast<ptrdiff_t>(y) * pitch, width);
    }
    if (simd) {
        filterEdgesSse2(out, width, height, pitch, r);
        return;
    }
    filterEdgesScalar(out, width, height, pitch, r);
}

}  // namespace

void postFilter(const PlanePicture& in, uint8_t* outY, uint8_t* outU, uint8_t* outV, int q,
                Vdec2KernelSet set, bool simd)
{
    bool mmx = set == Vdec2KernelSet::Mmx;
    // The Sse rules lower an even q to the odd value below it, so 6 filters as 5 while 7 stays 7.
    // Mmx takes q as it is.
    Rules r{mmx ? q : ((q & 1) ? q : q - 1), mmx};
    filterPlane(in.y, outY, in.width, in.height, in.lumaPitch, r, simd);
    filterPlane(in.u, outU, in.width / 2, in.height / 2, in.chromaPitch, r, simd);
    filterPlane(in.v, outV, in.width / 2, in.height / 2, in.chromaPitch, r, simd);
}

}  // namespace vdec2
