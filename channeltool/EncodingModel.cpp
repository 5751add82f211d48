/*
 * Converts between a stream type's fields in the device's record and the combo items that stand
 * for them. showStream turns the fields into items and calls fillBitRates for the rate list, whose
 * bounds come from range. storeStream goes the other way and checks a custom rate against the
 * bounds in the choice. No state is kept between calls, so the caller has to carry the bounds and
 * the doubled frame rate from a fill to the next store.
 */
#include "channeltool/EncodingModel.h"

#include <cstdio>
#include <cstdlib>

namespace {

// One row of a range table: frame rates up to maxFps share the values.
struct RangeRow {
    int maxFps;
    BitRateRange range;
};

// In all three tables a lookup takes the first row whose maxFps reaches the frame rate, so the
// rows must ascend and the last must cover 30. A preselected rate has to lie within its row's
// bounds and appear in bitRates(), or fillBitRates selects the first item instead.
const std::vector<RangeRow> k1080P = {
    {1, {256, 1536, 896}},    {2, {448, 2560, 896}},    {3, {512, 3072, 896}},    {4, {768, 4096, 896}},
    {5, {896, 5120, 896}},    {7, {1024, 6144, 4096}},  {8, {1280, 7168, 4096}},  {10, {1536, 8192, 4096}},
    {12, {1792, 8192, 4096}}, {15, {2048, 8192, 4096}}, {18, {2560, 8192, 4096}}, {22, {3072, 8192, 4096}},
    {25, {3584, 8192, 4096}}, {30, {4096, 8192, 4096}},
};

const std::vector<RangeRow> k13M = {
    {1, {160, 1024, 640}},    {2, {256, 1536, 640}},    {3, {320, 2048, 640}},    {4, {448, 2560, 640}},
    {5, {512, 3072, 640}},    {6, {640, 3584, 640}},    {7, {640, 4096, 640}},    {8, {768, 4096, 4096}},
    {10, {896, 5120, 4096}},  {12, {1024, 6144, 4096}}, {14, {1280, 7168, 4096}}, {15, {1280, 8192, 4096}},
    {18, {1536, 8192, 4096}}, {21, {1792, 8192, 4096}}, {26, {2048, 8192, 4096}}, {30, {2560, 8192, 4096}},
};

const std::vector<RangeRow> k720P = {
    {1, {128, 768, 448}},     {2, {192, 1024, 448}},    {3, {256, 1536, 448}},    {4, {320, 1792, 448}},
    {5, {384, 2048, 448}},    {6, {448, 2560, 448}},    {8, {512, 3072, 1792}},   {9, {640, 3584, 1792}},
    {10, {640, 4096, 1792}},  {11, {768, 4096, 1792}},  {12, {768, 5120, 1792}},  {14, {896, 5120, 1792}},
    {17, {1024, 6144, 1792}}, {20, {1280, 7168, 1792}}, {21, {1280, 8192, 1792}}, {25, {1536, 8192, 1792}},
    {26, {1792, 8192, 1792}}, {30, {2048, 8192, 6144}},
};

}  // namespace

// A rate within a range but not in this list, such as 5120, can still be entered through
// "Customized".
const std::array<int, 20>& EncodingModel::bitRates()
{
    static const std::array<int, 20> values = {128, 160, 192,  224,  256,  320,  384,  448,  512,  640,
                                               768, 896, 1024, 1280, 1536, 1792, 2048, 4096, 6144, 8192};
    return values;
}

const std::array<const char*, kStreamTypeCount>& EncodingModel::streamTypeTexts()
{
    static const std::array<const char*, kStreamTypeCount> texts = {"General", "Motion", "Alarm"};
    return texts;
}

const std::array<const char*, 3>& EncodingModel::resolutionTexts()
{
    static const std::array<const char*, 3> texts = {"1080P(1920*1080)", "1.3M(1280*960)", "720P(1280*720)"};
    return texts;
}

std::vector<std::string> EncodingModel::frameRateTexts()
{
    std::vector<std::string> texts;
    for (int fps = 1; fps <= kFrameRateCount; ++fps)
        texts.push_back(std::to_string(fps));
    return texts;
}

// For 1080P, item 5 means 6 frames per second: the row for 5 is passed over and the row for 7
// gives 1024 to 6144 with 4096 preselected. A resolution item other than 0 or 2, such as -1, uses
// the 1.3M table.
BitRateRange EncodingModel::range(int resolutionItem, int frameRateItem)
{
    const std::vector<RangeRow>& table = resolutionItem == 0 ? k1080P : resolutionItem == 2 ? k720P : k13M;
    int fps = frameRateItem < 0 ? 1 : frameRateItem >= kFrameRateCount ? kFrameRateCount : frameRateItem + 1;
    for (const RangeRow& row : table)
        if (fps <= row.maxFps)
            return row.range;
    return table.back().range;
}

uint8_t EncodingModel::resolutionCode(int resolutionItem)
{
    return resolutionItem == 0 ? kCode1080P : resolutionItem == 2 ? kCode720P : kCode13M;
}

int EncodingModel::resolutionItem(uint8_t code)
{
    return code == kCode1080P ? 0 : code == kCode720P ? 2 : 1;
}

// For 720P at item 29, which is 30 frames per second, the list is 2048, 4096, 6144, 8192 and
// "Customized". The preselected 6144 makes index 2 the selection, the text is "(2048-8192Kb/s)"
// and frameRateValue is 60.
BitRateFill EncodingModel::fillBitRates(int resolutionItem, int frameRateItem)
{
    BitRateFill fill;
    BitRateRange r = range(resolutionItem, frameRateItem);
    fill.lowest = r.lowest;
    fill.highest = r.highest;
    for (int rate : bitRates())
        if (rate >= r.lowest && rate <= r.highest)
            fill.items.push_back({std::to_string(rate), rate});
    fill.items.push_back({kCustomizedText, kCustomized});
    fill.selected = 0;
    for (size_t i = 0; i < fill.items.size(); ++i)
        if (fill.items[i].data == r.preselected) {
            fill.selected = static_cast<int>(i);
            break;
        }
    char text[64];
    std::snprintf(text, sizeof text, "(%d-%dKb/s)", r.lowest, r.highest);
    fill.rangeText = text;
    int clamped = frameRateItem < 0                  ? 0
                  : frameRateItem >= kFrameRateCount ? kFrameRateCount - 1
                                                     : frameRateItem;
    fill.frameRateValue = static_cast<uint8_t>(2 * (clamped + 1));
    return fill;
}

StreamShown EncodingModel::showStream(const EncodingRecord& record, int s)
{
    StreamShown shown;
    shown.resolutionItem = resolutionItem(record.resolutionCode(s));
    uint8_t fps = record.frameRate(s);
    // A stored frame rate outside 1 to 30 is shown as 30.
    shown.frameRateItem = fps >= 1 && fps <= kFrameRateCount ? fps - 1 : kFrameRateCount - 1;
    shown.fill = fillBitRates(shown.resolutionItem, shown.frameRateItem);
    int rate = record.bitRate(s);
    for (size_t i = 0; i < shown.fill.items.size(); ++i)
        if (shown.fill.items[i].data == rate) {
            shown.bitRateItem = static_cast<int>(i);
            return shown;
        }
    // "Customized" is the last item of every fill, so a rate without an item lands there: 1000 for
    // 720P at 30 frames per second selects index 4 and puts "1000" in the edit.
    shown.bitRateItem = static_cast<int>(shown.fill.items.size()) - 1;
    shown.customEnabled = true;
    shown.customText = std::to_string(rate);
    return shown;
}

// Nine digits give at most 999999999, which fits an int. Text that does not start with a number
// gives 0, below the lowest rate of every table row.
int EncodingModel::customValue(const std::string& text)
{
    return std::atoi(text.substr(0, 9).c_str());
}

bool EncodingModel::storeStream(EncodingRecord& record, int s, const StreamChoice& choice)
{
    // Motion and Alarm follow the General stream's resolution.
    record.setResolutionCode(s, s == 0 ? resolutionCode(choice.resolutionItem) : record.resolutionCode(0));
    record.setFrameRate(s, static_cast<uint8_t>(choice.frameRateItem + 1));
    int rate = choice.bitRateData;
    if (rate == kCustomized) {
        rate = customValue(choice.customText);
        if (rate < choice.lowest || rate > choice.highest)
            return false;
    }
    record.setBitRate(s, static_cast<uint16_t>(rate));
    record.setDoubledFrameRate(s, choice.frameRateValue);
    return true;
}
