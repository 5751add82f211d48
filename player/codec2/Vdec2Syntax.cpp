// Reading the syntax elements of a macroblock.
#include <algorithm>
#include <cstdlib>

#include "player/codec2/Vdec2Syntax.h"
#include "player/codec2/Vdec2Tables.h"

namespace vdec2 {

// Dequantised values are kept in -2048..2047, the range a transform of 8-bit
// pictures needs, instead of wrapping in 16 bits.
int16_t saturate12(int v)
{
    return static_cast<int16_t>(std::clamp(v, -2048, 2047));
}

int16_t dequantise(int level, const Quantiser& q)
{
    if (level == 0) {
        return 0;
    }
    int v = level * q.twiceQ + (level > 0 ? q.addend : -q.addend);
    return saturate12(v);
}

namespace {

struct Event {
    int last;
    int run;
    int level;  // signed
};

// A table code and its sign bit; the escape code here reads as its fixed entry.
Event readCode(BitReader& br, const CoefEntry* table)
{
    uint32_t peek = br.peek(13);
    const CoefEntry& e = table[coefIndex(peek >> 1)];
    int length = e.length == 0 ? 7 : e.length;
    bool negative = ((peek >> (12 - length)) & 1) != 0;
    br.skip(length + 1);
    return Event{e.last, e.run, negative ? -e.level : e.level};
}

Event readEscape(BitReader& br, const CoefEntry* table, const EscapeLimits& limits)
{
    br.skip(7);
    if (br.read(1) == 0) {  // type 1: the level goes beyond the table's largest
        Event ev = readCode(br, table);
        int add = limits.lmax[ev.last][ev.run];
        ev.level += ev.level < 0 ? -add : add;
        return ev;
    }
    if (br.read(1) == 0) {  // type 2: the run goes beyond the table's largest
        Event ev = readCode(br, table);
        ev.run += limits.rmax[ev.last][std::abs(ev.level)] + 1;
        return ev;
    }
    uint32_t bits = br.read(21);  // type 3: last, run, marker, level, marker
    int level = static_cast<int>((bits >> 1) & 0xFFF);
    if (level >= 2048) {
        level -= 4096;
    }
    return Event{static_cast<int>(bits >> 20), static_cast<int>((bits >> 14) & 63), level};
}

}  // namespace

// Places the coefficient events of one block; positions wrap inside the block,
// and at most 64 events are read since each moves the counter on.
void readEvents(BitReader& br, int16_t* block, const uint8_t* scan, int start, bool intra, const Quantiser& q)
{
    const Tables& t = tables();
    const CoefEntry* table = intra ? t.intra : t.inter;
    const EscapeLimits& limits = intra ? t.intraLimits : t.interLimits;
    int position = start;
    while (position < 64) {
        uint32_t peek = br.peek(13);
        const CoefEntry& e = table[coefIndex(peek >> 1)];
        Event ev;
        if (e.length != 0) {
            bool negative = ((peek >> (12 - e.length)) & 1) != 0;
            br.skip(e.length + 1);
            ev = Event{e.last, e.run, negative ? -e.level : e.level};
        } else {
            ev = readEscape(br, table, limits);
        }
        block[scan[(position + ev.run) & 63]] = dequantise(ev.level, q);
        position += ev.run + 1;
        if (ev.last) {
            break;
        }
    }
}

int readMotionDifference(BitReader& br)
{
    const Tables& t = tables();
    uint32_t peek = br.peek(13);
    uint16_t entry = peek >= 512 ? t.motionHigh[peek >> 8] : t.motionLow[peek];
    int length = entry & 0xFF;
    int code = static_cast<int8_t>(entry >> 8);
    if (code == 0) {
        br.skip(length);
        return 0;
    }
    int residual = static_cast<int>(br.peek(length) & 1);
    br.skip(length);
    int magnitude = (std::abs(code) - 1) * 2 + residual + 1;
    return code < 0 ? -magnitude : magnitude;
}

MacroblockHeader readMacroblockHeader(BitReader& br, bool predicted)
{
    if (predicted && br.read(1) == 1) {
        return MacroblockHeader{true, false, 0};
    }
    const Tables& t = tables();
    uint32_t peek = br.peek(10);
    int kind = t.kind[predicted ? 1 : 0][peek >> 6];
    int kindLength = kind >> 4;
    int cbpy = t.cbpy[(peek >> (4 - kindLength)) & 63];
    br.skip(kindLength + (cbpy >> 4));
    bool intra = (kind & 4) != 0;
    int luma = intra ? (cbpy & 15) : 15 - (cbpy & 15);
    return MacroblockHeader{false, intra, luma << 2 | (kind & 3)};
}

IntraDc readIntraDc(BitReader& br)
{
    uint32_t peek = br.peek(24);
    int entry = tables().dcSize[peek >> 17];
    int size = entry >> 4, length = entry & 15;
    bool acPrediction = ((peek >> (24 - length)) & 1) != 0;
    int difference = 0;
    if (size != 0) {
        int v = static_cast<int>((peek >> (24 - length - size)) & ((1u << size) - 1));
        difference = (v >> (size - 1)) ? v : v + 1 - (1 << size);
    }
    br.skip(length + size);
    return IntraDc{size, acPrediction, difference};
}

}  // namespace vdec2
