// The transcribed code tables: each is a prefix code that fills its code space
// but for the patterns the format leaves unused, and the largest levels and
// runs derived from the coefficient tables are the format's lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/codec2/Vdec2Tables.h"

using namespace vdec2;

namespace {

// The two lists of a table must together cover the code space exactly once, so a pattern the
// format leaves out has to be named in unused or the sum stays short.
struct CodeSpace {
    const char* name;
    std::vector<std::string> codes;   // complete code words, sign bits included
    std::vector<std::string> unused;  // prefixes no code word has
};

// The table keeps its codes without the sign bit, so each one gives two words. The escape goes in
// once and unsigned, because mode bits follow it and not a sign.
std::vector<std::string> coefWords(const CoefCode (&list)[kCoefCodes])
{
    std::vector<std::string> out;
    for (const auto& c : list) {
        out.push_back(std::string(c.bits) + "0");
        out.push_back(std::string(c.bits) + "1");
    }
    out.push_back(kEscapeCode);
    return out;
}

template <size_t N>
std::vector<std::string> valueWords(const ValueCode (&list)[N])
{
    std::vector<std::string> out;
    for (const auto& c : list) {
        out.push_back(c.bits);
    }
    return out;
}

std::vector<std::string> motionWords()
{
    // Index 0 is the zero difference and takes no sign bit; the other 32 codes give two words
    // each, 65 in all.
    std::vector<std::string> out{kMotionCodes[0]};
    for (int m = 1; m <= 32; ++m) {
        out.push_back(std::string(kMotionCodes[m]) + "0");
        out.push_back(std::string(kMotionCodes[m]) + "1");
    }
    return out;
}

// Nine zeros leave 2^-9 of the coefficient space unused, 128 of the 65536 units summed below. The
// picture kind codes have to fill their space without help.
std::vector<CodeSpace> spaces()
{
    return {
        {"intra coefficients", coefWords(kIntraCoefCodes), {"000000000"}},
        {"inter coefficients", coefWords(kInterCoefCodes), {"000000000"}},
        {"motion", motionWords(), {"00000000000"}},
        {"cbpy", valueWords(kCbpyCodes), {"00000"}},
        {"dc size", valueWords(kDcSizeCodes), {"0000000"}},
        {"I kind", valueWords(kIPictureKindCodes), {}},
        {"P kind", valueWords(kPPictureKindCodes), {}},
    };
}

}  // namespace

TEST(Codec2Tables, EveryTableIsAPrefixCodeFillingItsSpace)
{
    for (const CodeSpace& s : spaces()) {
        SCOPED_TRACE(s.name);
        std::vector<std::string> all = s.codes;
        all.insert(all.end(), s.unused.begin(), s.unused.end());
        // Kraft sum in units of 2^-16: exactly 1 for a complete code.
        uint64_t sum = 0;
        for (const std::string& w : all) {
            // A longer word would wrap the unsigned subtraction and shift by a huge count, so the
            // test has to stop here.
            ASSERT_LE(w.size(), 16u);
            sum += uint64_t{1} << (16 - w.size());
        }
        EXPECT_EQ(sum, uint64_t{1} << 16);
        // The sum alone does not prove a prefix code: 0, 00 and 01 also add up to 1, although 0
        // starts the other two.
        for (size_t i = 0; i < all.size(); ++i) {
            for (size_t j = 0; j < all.size(); ++j) {
                if (i != j) {
                    // compare clips to the length of all[j], so a shorter word never matches,
                    // while two equal words do and are reported too.
                    EXPECT_NE(all[j].compare(0, all[i].size(), all[i]), 0) << all[i] << " starts " << all[j];
                }
            }
        }
    }
}

// Two different codes for the same event would pass the prefix test, since their bits differ.
// Comparing the events themselves catches an entry copied twice by mistake.
TEST(Codec2Tables, CoefficientTablesHoldEveryLastRunLevelOnce)
{
    for (const auto* list : {&kIntraCoefCodes, &kInterCoefCodes}) {
        for (int i = 0; i < kCoefCodes; ++i) {
            for (int j = i + 1; j < kCoefCodes; ++j) {
                const CoefCode& a = (*list)[i];
                const CoefCode& b = (*list)[j];
                EXPECT_FALSE(a.last == b.last && a.run == b.run && a.level == b.level)
                    << a.bits << " " << b.bits;
            }
        }
    }
}

TEST(Codec2Tables, DerivedLargestLevelsAndRunsAreTheFormatsLists)
{
    struct Case {
        const char* name;
        const uint8_t* derived;
        std::vector<int> listed;  // from index 0 (lmax) or level 1 (rmax)
        int from;
    };
    const Tables& t = tables();
    // resize fills only the added places with 1, so {3, 2} with total 41 stands for runs 0 to 40
    // with 39 ones at the end.
    auto ones = [](std::vector<int> head, size_t total) {
        head.resize(total, 1);
        return head;
    };
    // The lists check each other: the largest run at level 1 is one less than the length of the
    // matching lmax list, as in 26 and 27 for inter, last 0.
    const Case cases[] = {
        {"intra lmax last 0", t.intraLimits.lmax[0], {27, 10, 5, 4, 3, 3, 3, 3, 2, 2, 1, 1, 1, 1, 1}, 0},
        {"intra lmax last 1", t.intraLimits.lmax[1], ones({8, 3, 2, 2, 2, 2, 2}, 21), 0},
        {"inter lmax last 0", t.interLimits.lmax[0], ones({12, 6, 4, 3, 3, 3, 3, 2, 2, 2, 2}, 27), 0},
        {"inter lmax last 1", t.interLimits.lmax[1], ones({3, 2}, 41), 0},
        {"intra rmax last 0", t.intraLimits.rmax[0], {14, 9, 7, 3, 2, 1, 1, 1, 1, 1}, 1},
        {"intra rmax last 1", t.intraLimits.rmax[1], {20, 6, 1}, 1},
        {"inter rmax last 0", t.interLimits.rmax[0], {26, 10, 6, 2, 1, 1}, 1},
        {"inter rmax last 1", t.interLimits.rmax[1], {40, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries past a list are expected to be 0, so the derived tables are checked over all 64
        // indices.
        std::vector<int> expected(64, 0);
        for (size_t i = 0; i < c.listed.size(); ++i) {
            // An rmax list starts at level 1, so {20, 6, 1} fills indices 1 to 3 and leaves index
            // 0 at zero.
            expected[c.from + i] = c.listed[i];
        }
        if (c.from == 1) {
            expected[0] = 0;
        }
        for (int i = 0; i < 64; ++i) {
            // rmax of a level without a code of run 0 beyond the list is 0; the
            // lists stop where the values do.
            EXPECT_EQ(c.derived[i], expected[i]) << "index " << i;
        }
    }
}

TEST(Codec2Tables, ScansArePermutationsStartingAsTheFormatSays)
{
    struct Case {
        const uint8_t* scan;
        std::vector<int> start;
    };
    const Case cases[] = {
        {kZigzag, {0, 1, 8, 16, 9, 2, 3, 10}},
        {kAlternateVertical, {0, 8, 16, 24, 1, 9, 2, 10}},
        {kAlternateHorizontal, {0, 1, 2, 3, 8, 9, 16, 17}},
    };
    for (const Case& c : cases) {
        // Sixty-four values below 64 with no repeat are a permutation. The range check is an
        // ASSERT because the value then indexes seen.
        bool seen[64] = {};
        for (int i = 0; i < 64; ++i) {
            ASSERT_LT(c.scan[i], 64);
            EXPECT_FALSE(seen[c.scan[i]]);
            seen[c.scan[i]] = true;
        }
        for (size_t i = 0; i < c.start.size(); ++i) {
            EXPECT_EQ(c.scan[i], c.start[i]);
        }
    }
}

TEST(Codec2Tables, CoefficientLookUpGivesEveryCodeAndTheFixedEntriesOfTheNineZeroPrefix)
{
    const Tables& t = tables();
    for (bool intra : {true, false}) {
        const CoefCode(&list)[kCoefCodes] = intra ? kIntraCoefCodes : kInterCoefCodes;
        const CoefEntry* table = intra ? t.intra : t.inter;
        for (const CoefCode& c : list) {
            // The length excludes the sign bit, and so does the length stored in an entry; the
            // sign is left for the caller to read.
            size_t n = std::strlen(c.bits);
            // The look-up takes 12 bits, so the bits after a short code are arbitrary and must not
            // change the entry. The uneven step samples them (0, 1, 3, 5, 11, 13, 19 and so on)
            // instead of trying each one.
            for (uint32_t tail = 0; tail < (1u << (12 - n)); tail += 1 + (tail & 5)) {
                // The code goes to the top of the 12 bits: 0111 becomes 0x700, with eight tail
                // bits below it.
                uint32_t peek = static_cast<uint32_t>(std::stoul(c.bits, nullptr, 2)) << (12 - n) | tail;
                const CoefEntry& e = table[coefIndex(peek)];
                ASSERT_EQ(e.length, n) << c.bits;
                EXPECT_EQ(e.last, c.last);
                EXPECT_EQ(e.run, c.run);
                EXPECT_EQ(e.level, c.level);
            }
        }
        // 0x060 is 0000011 followed by five zeros. Length 0 marks the escape, which has no event
        // of its own in the table.
        EXPECT_EQ(table[coefIndex(0x060)].length, 0) << "escape";
        // Nine zeros read as the code 00011110 (3 bits after them below 4)
        // or 00011111, eight bits long.
        const CoefEntry& low = table[coefIndex(0x003)];
        const CoefEntry& high = table[coefIndex(0x004)];
        EXPECT_EQ(low.length, 8);
        EXPECT_EQ(high.length, 8);
        // Both entries have length 8, so only the level tells which of the two codes was stored.
        EXPECT_EQ(low.level, intra ? 11 : 3);
        EXPECT_EQ(high.level, intra ? 10 : 5);
    }
}
