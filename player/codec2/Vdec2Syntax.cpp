// Reading the syntax elements of a macroblock.
#include <algorithm>
#include <cstdlib>

#include "player/codec2/Vdec2Syntax.h"
#include "player/codec2/Vdec2Tables.h"

namespace vdec2 {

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
bool readEvents(BitReader& br, int16_t* block, const uint8_t* scan, int start, bool intra, const Quantiser& q)
{
    const Tables& t = tables();
    const CoefEntry* table = intra ? t.intra : t.inter;
    const EscapeLimits& limits = intra ? t.intraLimits : t.interLimits;
    int position = start;
    bool ac = false;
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
        int at = scan[(position + ev.run) & 63];
        block[at] = dequantise(ev.level, q);
        ac |= at != 0 && ev.level != 0;
        position += ev.run + 1;
        if (ev.last) {
            break;
        }
    }
    return ac;
}

}  // namespace vdec2
