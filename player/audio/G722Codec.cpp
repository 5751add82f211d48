/*
 * Compresses pairs of PCM samples into 6-bit codes and expands them again. encodePair splits a
 * pair into a low and a high band with a filter over the last 24 samples, codes how far each band
 * lies from its prediction, and feeds the quantised difference back through adaptLow and
 * adaptHigh; decodeCode runs the same adaptation and joins the bands. The two sides stay in step
 * because each derives its next step size and prediction from the code alone. G722Reset must come
 * before the first code of a stream, and the G722Codec methods wrap this in byte buffers and
 * capacity limits.
 */
#include "player/audio/G722Codec.h"

#include <cstring>

namespace vidplay {
namespace {

// The coefficients add up to 4096, which is what the shifts by 14 in encodePair and by 12 in
// decodeCode are matched to.
constexpr int kQmf[12] = {3, -11, 12, 32, -210, 951, 3876, -805, 362, -156, 53, -11};
constexpr int kQ6[32] = {0,    35,   72,   110,  150,  190,  233,  276,  323,  370,  422,
                         473,  530,  587,  650,  714,  786,  858,  940,  1023, 1121, 1219,
                         1339, 1458, 1612, 1765, 1980, 2195, 2557, 2919, 0,    0};
constexpr int kIln[32] = {0,  63, 62, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19,
                          18, 17, 16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  0};
constexpr int kIlp[32] = {0,  61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47,
                          46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 0};
constexpr int kWl[8] = {-60, -30, 58, 172, 334, 538, 1198, 3042};
// Picks the kWl entry by the size of a difference, not its sign: codes 1 and 8, the largest steps
// down and up in kQm4, both select entry 7 and so widen the step most.
constexpr int kRl42[16] = {0, 7, 6, 5, 4, 3, 2, 1, 7, 6, 5, 4, 3, 2, 1, 0};
constexpr int kIlb[32] = {2048, 2093, 2139, 2186, 2233, 2282, 2332, 2383, 2435, 2489, 2543,
                          2599, 2656, 2714, 2774, 2834, 2896, 2960, 3025, 3091, 3158, 3228,
                          3298, 3371, 3444, 3520, 3597, 3676, 3756, 3838, 3922, 4008};
constexpr int kQm4[16] = {0,     -20456, -12896, -8968, -6288, -4240, -2584, -1200,
                          20456, 12896,  8968,   6288,  4240,  2584,  1200,  0};
constexpr int kIhn[3] = {0, 1, 0};
constexpr int kIhp[3] = {0, 3, 2};
constexpr int kWh[3] = {0, -214, 798};
constexpr int kRh2[4] = {2, 1, 2, 1};
constexpr int kQm2[4] = {-7408, -1616, 7408, 1616};

int sat(int v)
{
    if (v > 32767)
        return 32767;
    if (v < -32768)
        return -32768;
    return v;
}

int clampTo(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Turns the logarithmic scale nb into a linear step: bits 6-10 select the mantissa in kIlb, the
// bits from 11 up the exponent. With nb 0 and base 8 this is (2048 >> 8) << 2 = 32, the start
// value of G722Reset; base 10 gives 8 for the upper band.
int scale(int nb, int shiftBase)
{
    int wd1 = (nb >> 6) & 31;
    int wd2 = shiftBase - (nb >> 11);
    int wd3 = wd2 < 0 ? kIlb[wd1] << -wd2 : kIlb[wd1] >> wd2;
    return wd3 << 2;
}

// Adaptive predictor update of one band after the quantised difference d.
void predict(G722Band* s, int d)
{
    s->d[0] = d;
    s->r[0] = sat(s->s + d);
    s->p[0] = sat(s->sz + d);

    // An arithmetic shift by 15 leaves 0 or -1 for a 16-bit value, so comparing two results
    // compares signs.
    int sg0 = s->p[0] >> 15, sg1 = s->p[1] >> 15, sg2 = s->p[2] >> 15;
    int wd1 = sat(s->a[1] * 4);
    int wd2 = sg0 == sg1 ? -wd1 : wd1;
    // Negating -32768 gives 32768, one more than 16 bits hold.
    if (wd2 > 32767)
        wd2 = 32767;
    int wd3 = (sg0 == sg2 ? 128 : -128) + (wd2 >> 7) + ((s->a[2] * 32512) >> 15);
    s->ap[2] = clampTo(wd3, -12288, 12288);

    wd1 = sg0 == sg1 ? 192 : -192;
    wd2 = (s->a[1] * 32640) >> 15;
    s->ap[1] = sat(wd1 + wd2);
    wd3 = sat(15360 - s->ap[2]);
    // The limit for the first pole coefficient depends on the second, so ap[2] has to be final by
    // now. Together the two limits keep the recursive part of the predictor stable.
    s->ap[1] = clampTo(s->ap[1], -wd3, wd3);

    // A zero difference moves no zero coefficient by sign; each then just decays by 255/256.
    wd1 = d == 0 ? 0 : 128;
    int sgd = d >> 15;
    for (int i = 1; i < 7; ++i) {
        wd2 = (s->d[i] >> 15) == sgd ? wd1 : -wd1;
        wd3 = (s->b[i] * 32640) >> 15;
        s->bp[i] = sat(wd2 + wd3);
    }
    // Runs downwards so that each slot takes its neighbour's old value. The new coefficients come
    // into force here, after the sign tests above have used the old history.
    for (int i = 6; i > 0; --i) {
        s->d[i] = s->d[i - 1];
        s->b[i] = s->bp[i];
    }
    for (int i = 2; i > 0; --i) {
        s->r[i] = s->r[i - 1];
        s->p[i] = s->p[i - 1];
        s->a[i] = s->ap[i];
    }

    wd1 = (s->a[1] * sat(s->r[1] + s->r[1])) >> 15;
    wd2 = (s->a[2] * sat(s->r[2] + s->r[2])) >> 15;
    s->sp = sat(wd1 + wd2);
    s->sz = 0;
    for (int i = 6; i > 0; --i)
        s->sz += (s->b[i] * sat(s->d[i] + s->d[i])) >> 15;
    s->sz = sat(s->sz);
    s->s = sat(s->sp + s->sz);
}

// Lower band: adapts to the 4-bit code; answers the quantised difference.
int adaptLow(G722Band* s, int code4)
{
    // Uses the step from before this code; det must not be renewed until the difference is taken.
    int dlow = (s->det * kQm4[code4]) >> 15;
    s->nb = clampTo(((s->nb * 127) >> 7) + kWl[kRl42[code4]], 0, 18432);
    s->det = scale(s->nb, 8);
    predict(s, dlow);
    return dlow;
}

int adaptHigh(G722Band* s, int code2)
{
    int dhigh = (s->det * kQm2[code2]) >> 15;
    s->nb = clampTo(((s->nb * 127) >> 7) + kWh[kRh2[code2]], 0, 22528);
    s->det = scale(s->nb, 10);
    predict(s, dhigh);
    return dhigh;
}

int encodePair(G722State* st, int x0, int x1)
{
    // Drops the oldest pair; the regions overlap, hence memmove.
    std::memmove(st->x, st->x + 2, 22 * sizeof(int));
    st->x[22] = x0;
    st->x[23] = x1;
    int sumOdd = 0, sumEven = 0;
    for (int i = 0; i < 12; ++i) {
        sumOdd += st->x[2 * i] * kQmf[i];
        sumEven += st->x[2 * i + 1] * kQmf[11 - i];
    }
    // Sum and difference of the two half filters give the bands. A steady input of 1000 makes both
    // sums 4096000, so xlow is 500 and xhigh 0.
    int xlow = (sumEven + sumOdd) >> 14;
    int xhigh = (sumEven - sumOdd) >> 14;

    G722Band* lo = &st->band[0];
    int el = sat(xlow - lo->s);
    // For negative values this is the one's complement, so -32768 becomes 32767 and stays in
    // range.
    int wd = el >= 0 ? el : -(el + 1);
    int i = 1;
    // Finds the first threshold, scaled by the current step, above the magnitude. After a reset,
    // el = 100 passes the last one (2919 * 32 >> 12 = 22), so i ends at 30, ilow is 32 and code4
    // is 8. adaptLow then takes 19 as the difference and raises det from 32 to 88.
    for (; i < 30; ++i) {
        if (wd < ((kQ6[i] * lo->det) >> 12))
            break;
    }
    int ilow = el < 0 ? kIln[i] : kIlp[i];
    // The two low bits are given up before adapting, so the encoder's predictor sees just what the
    // decoder will get.
    int code4 = ilow >> 2;
    adaptLow(lo, code4);

    G722Band* hi = &st->band[1];
    int eh = sat(xhigh - hi->s);
    wd = eh >= 0 ? eh : -(eh + 1);
    int mih = wd >= ((564 * hi->det) >> 12) ? 2 : 1;
    int ihigh = eh < 0 ? kIhn[mih] : kIhp[mih];
    adaptHigh(hi, ihigh);
    return code4 << 2 | ihigh;
}

void decodeCode(G722State* st, int code, int16_t* out)
{
    int code4 = (code >> 2) & 0x0F;
    int code2 = code & 0x03;
    G722Band* lo = &st->band[0];
    // The output value needs the old prediction and step, so it is taken before adaptLow replaces
    // them. The same holds for the upper band.
    int rlow = clampTo(lo->s + ((lo->det * kQm4[code4]) >> 15), -16384, 16383);
    adaptLow(lo, code4);
    G722Band* hi = &st->band[1];
    int rhigh = clampTo(hi->s + ((hi->det * kQm2[code2]) >> 15), -16384, 16383);
    adaptHigh(hi, code2);

    std::memmove(st->x, st->x + 2, 22 * sizeof(int));
    st->x[22] = rlow + rhigh;
    st->x[23] = rlow - rhigh;
    int xout1 = 0, xout2 = 0;
    for (int i = 0; i < 12; ++i) {
        xout2 += st->x[2 * i] * kQmf[i];
        xout1 += st->x[2 * i + 1] * kQmf[11 - i];
    }
    // The filter gives 15-bit samples: shifted up by one into the 16-bit range.
    out[0] = static_cast<int16_t>(sat((xout1 >> 12) * 2));
    out[1] = static_cast<int16_t>(sat((xout2 >> 12) * 2));
}

int16_t readSample(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

void writeSample(uint8_t* p, int16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

}  // namespace

void G722Reset(G722State* state)
{
    std::memset(state, 0, sizeof(*state));
    state->band[0].det = 32;
    state->band[1].det = 8;
}

// Four codes fill 24 bits: codes 1, 2, 3, 4 become the bytes 0x81, 0x30, 0x10.
int G722Encode(G722State* state, const int16_t* pcm, int samples, uint8_t* out)
{
    int codes[4];
    int n = 0;
    int written = 0;
    for (int i = 0; i + 1 < samples; i += 2) {
        codes[n++] = encodePair(state, pcm[i], pcm[i + 1]);
        if (n < 4)
            continue;
        out[written++] = static_cast<uint8_t>(codes[0] | codes[1] << 6);
        out[written++] = static_cast<uint8_t>(codes[1] >> 2 | codes[2] << 4);
        out[written++] = static_cast<uint8_t>(codes[2] >> 4 | codes[3] << 2);
        n = 0;
    }
    return written;
}

int G722Decode(G722State* state, const uint8_t* in, int len, int16_t* pcm)
{
    int written = 0;
    for (int i = 0; i + 3 <= len; i += 3) {
        int codes[4] = {in[i] & 0x3F, (in[i] >> 6 | in[i + 1] << 2) & 0x3F,
                        (in[i + 1] >> 4 | in[i + 2] << 4) & 0x3F, in[i + 2] >> 2};
        for (int c : codes) {
            decodeCode(state, c, pcm + written);
            written += 2;
        }
    }
    return written;
}

// The default state has a det of 0 in both bands, so the start steps are set here. Decode and
// Encode advance the same state_: using both on one instance would mix two histories.
int G722Codec::OpenFace()
{
    G722Reset(&state_);
    return 0;
}

int G722Codec::Decode(const uint8_t* in, int len, uint8_t* out, int* outLen, int cap)
{
    *outLen = 0;
    if (in == nullptr || len < 3)
        return 0;
    int groups = len / 3;
    // Groups beyond the capacity are not decoded at all, so the predictor does not advance over
    // them. One or two bytes after the last whole group are ignored.
    if (groups > cap / 16)
        groups = cap / 16;
    int16_t pcm[8];
    for (int g = 0; g < groups; ++g) {
        G722Decode(&state_, in + 3 * g, 3, pcm);
        for (int k = 0; k < 8; ++k)
            writeSample(out + 16 * g + 2 * k, pcm[k]);
    }
    *outLen = 16 * groups;
    return 0;
}

int G722Codec::Encode(const uint8_t* in, int len, uint8_t* out, int* outLen, int cap)
{
    *outLen = 0;
    if (in == nullptr || len <= 0)
        return 0;
    // 640 bytes are 320 samples, or 40 groups and 120 bytes out; with a capacity of 100 just 33
    // groups, 264 samples, are taken.
    int samples = len / 2;
    // Codes of an incomplete group are lost, and whole groups must fit the output.
    int groupsRoom = cap / 3;
    if (samples / 8 > groupsRoom)
        samples = groupsRoom * 8;
    int16_t pcm[256];
    int written = 0;
    for (int done = 0; done < samples;) {
        int n = samples - done < 256 ? samples - done : 256;
        for (int k = 0; k < n; ++k)
            pcm[k] = readSample(in + 2 * (done + k));
        done += n;
        // A chunk of 256 is a whole number of groups; only the last may be short.
        written += G722Encode(&state_, pcm, n, out + written);
    }
    *outLen = written;
    return 0;
}

}  // namespace vidplay
