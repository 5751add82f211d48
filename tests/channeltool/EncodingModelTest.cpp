/*
 * Checks the rules that tie resolution, frame rate and bit rate together, without a dialog.
 * fillBitRates turns a resolution item and a frame-rate item into the offered bit rates;
 * showStream uses a record to choose the items to display, and storeStream writes a choice back
 * into the record. The expected ranges are kept here as tables of their own, and the later tests
 * push records and choices through both directions, including values that are out of range.
 */
#include "channeltool/EncodingModel.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The range tables as rows: first and last frame rate, lowest, highest,
// preselected.
struct Row {
    int first;
    int last;
    int lowest;
    int highest;
    int preselected;
};

// The rows must cover 1 to 30 without a gap. For example, 25 frames fall into the row 23 to 25,
// which allows 3584 to 8192 and preselects 4096.
const std::vector<Row> k1080P = {
    {1, 1, 256, 1536, 896},     {2, 2, 448, 2560, 896},     {3, 3, 512, 3072, 896},
    {4, 4, 768, 4096, 896},     {5, 5, 896, 5120, 896},     {6, 7, 1024, 6144, 4096},
    {8, 8, 1280, 7168, 4096},   {9, 10, 1536, 8192, 4096},  {11, 12, 1792, 8192, 4096},
    {13, 15, 2048, 8192, 4096}, {16, 18, 2560, 8192, 4096}, {19, 22, 3072, 8192, 4096},
    {23, 25, 3584, 8192, 4096}, {26, 30, 4096, 8192, 4096},
};
const std::vector<Row> k13M = {
    {1, 1, 160, 1024, 640},     {2, 2, 256, 1536, 640},     {3, 3, 320, 2048, 640},
    {4, 4, 448, 2560, 640},     {5, 5, 512, 3072, 640},     {6, 6, 640, 3584, 640},
    {7, 7, 640, 4096, 640},     {8, 8, 768, 4096, 4096},    {9, 10, 896, 5120, 4096},
    {11, 12, 1024, 6144, 4096}, {13, 14, 1280, 7168, 4096}, {15, 15, 1280, 8192, 4096},
    {16, 18, 1536, 8192, 4096}, {19, 21, 1792, 8192, 4096}, {22, 26, 2048, 8192, 4096},
    {27, 30, 2560, 8192, 4096},
};
// The preselected value changes twice in this table: 448 up to 6 frames, 1792 up to 26, and 6144
// from 27 on.
const std::vector<Row> k720P = {
    {1, 1, 128, 768, 448},      {2, 2, 192, 1024, 448},     {3, 3, 256, 1536, 448},
    {4, 4, 320, 1792, 448},     {5, 5, 384, 2048, 448},     {6, 6, 448, 2560, 448},
    {7, 8, 512, 3072, 1792},    {9, 9, 640, 3584, 1792},    {10, 10, 640, 4096, 1792},
    {11, 11, 768, 4096, 1792},  {12, 12, 768, 5120, 1792},  {13, 14, 896, 5120, 1792},
    {15, 17, 1024, 6144, 1792}, {18, 20, 1280, 7168, 1792}, {21, 21, 1280, 8192, 1792},
    {22, 25, 1536, 8192, 1792}, {26, 26, 1792, 8192, 1792}, {27, 30, 2048, 8192, 6144},
};

// The bit rates that can be offered, in ascending order. A range limit need not be one of them:
// 3584 and 5120 occur in the tables but not here.
const std::vector<int> kList = {128, 160, 192,  224,  256,  320,  384,  448,  512,  640,
                                768, 896, 1024, 1280, 1536, 1792, 2048, 4096, 6144, 8192};

std::vector<int> itemData(const BitRateFill& fill)
{
    std::vector<int> data;
    for (const BitRateItem& item : fill.items)
        data.push_back(item.data);
    return data;
}

TEST(EncodingModelTest, EveryFrameRateOfEveryTableFillsTheBitRates)
{
    const std::vector<Row>* tables[] = {&k1080P, &k13M, &k720P};
    for (int resolution = 0; resolution < 3; ++resolution) {
        // Counts the frame rates visited, so that a row missing from a table shows up as a total
        // other than 30.
        int covered = 0;
        for (const Row& row : *tables[resolution]) {
            for (int fps = row.first; fps <= row.last; ++fps, ++covered) {
                std::string where =
                    "resolution " + std::to_string(resolution) + " fps " + std::to_string(fps);
                // The second argument is the position in the frame-rate list, which starts at 0
                // for 1 frame per second.
                BitRateFill fill = EncodingModel::fillBitRates(resolution, fps - 1);
                EXPECT_EQ(fill.lowest, row.lowest) << where;
                EXPECT_EQ(fill.highest, row.highest) << where;
                std::vector<int> expected;
                for (int rate : kList)
                    if (rate >= row.lowest && rate <= row.highest)
                        expected.push_back(rate);
                // 9999 is the item data of "Customized", which follows the listed rates in every
                // fill.
                expected.push_back(9999);
                EXPECT_EQ(itemData(fill), expected) << where;
                EXPECT_EQ(fill.items.back().text, "Customized") << where;
                // selected is a position in items, not a bit rate, so it is compared by way of the
                // item's data.
                EXPECT_EQ(fill.items[fill.selected].data, row.preselected) << where;
                EXPECT_EQ(fill.rangeText,
                          "(" + std::to_string(row.lowest) + "-" + std::to_string(row.highest) + "Kb/s)")
                    << where;
                EXPECT_EQ(fill.frameRateValue, 2 * fps) << where;
            }
        }
        EXPECT_EQ(covered, 30) << "resolution " << resolution;
    }
}

TEST(EncodingModelTest, TextsAndListsAreTheDialogsOwn)
{
    EXPECT_EQ(std::vector<int>(EncodingModel::bitRates().begin(), EncodingModel::bitRates().end()), kList);
    EXPECT_STREQ(EncodingModel::streamTypeTexts()[0], "General");
    EXPECT_STREQ(EncodingModel::streamTypeTexts()[1], "Motion");
    EXPECT_STREQ(EncodingModel::streamTypeTexts()[2], "Alarm");
    EXPECT_STREQ(EncodingModel::resolutionTexts()[0], "1080P(1920*1080)");
    EXPECT_STREQ(EncodingModel::resolutionTexts()[1], "1.3M(1280*960)");
    EXPECT_STREQ(EncodingModel::resolutionTexts()[2], "720P(1280*720)");
    std::vector<std::string> fps = EncodingModel::frameRateTexts();
    ASSERT_EQ(fps.size(), 30u);
    EXPECT_EQ(fps.front(), "1");
    EXPECT_EQ(fps.back(), "30");
}

TEST(EncodingModelTest, At1080PAnd25FramesFourChoicesPreselect4096)
{
    BitRateFill fill = EncodingModel::fillBitRates(0, 24);
    ASSERT_EQ(fill.items.size(), 4u);
    // The range starts at 3584, which is no listed rate, so 4096 is the first item.
    EXPECT_EQ(fill.items[0].text, "4096");
    EXPECT_EQ(fill.items[1].text, "6144");
    EXPECT_EQ(fill.items[2].text, "8192");
    EXPECT_EQ(fill.items[3].text, "Customized");
    EXPECT_EQ(fill.selected, 0);
    EXPECT_EQ(fill.rangeText, "(3584-8192Kb/s)");
}

EncodingRecord recordWith(int s, uint8_t fps, uint8_t code, uint16_t rate)
{
    EncodingRecord record;
    // Gives neighbouring bytes different values, so that a stray write is noticeable. The fields
    // are set afterwards because this loop would overwrite them.
    for (size_t i = 0; i < record.bytes.size(); ++i)
        record.bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    record.setFrameRate(s, fps);
    record.setResolutionCode(s, code);
    record.setBitRate(s, rate);
    return record;
}

// Code 18 selects item 0, 17 item 2, and anything else item 1. A frame rate outside 1 to 30 is
// shown as 30, item 29. A rate is selected by its text only if it is listed and in range: 128 is
// listed but lies below 3584, so it appears as a custom value.
TEST(EncodingModelTest, ShowingAStreamTypeReadsItsFields)
{
    struct Case {
        const char* name;
        int s;
        uint8_t fps;
        uint8_t code;
        uint16_t rate;
        int resolutionItem;
        int frameRateItem;
        const char* selectedText;
        bool custom;
        const char* customText;
    } cases[] = {
        {"1080P listed rate", 0, 25, 18, 6144, 0, 24, "6144", false, ""},
        {"720P", 0, 10, 17, 1024, 2, 9, "1024", false, ""},
        {"1.3M", 1, 5, 19, 512, 1, 4, "512", false, ""},
        {"unknown code shows 1.3M", 2, 5, 99, 512, 1, 4, "512", false, ""},
        {"frame rate 0 shows 30", 0, 0, 18, 4096, 0, 29, "4096", false, ""},
        {"frame rate 31 shows 30", 0, 31, 18, 8192, 0, 29, "8192", false, ""},
        {"rate not in the list", 0, 25, 18, 3000, 0, 24, "Customized", true, "3000"},
        {"listed rate out of range", 0, 25, 18, 128, 0, 24, "Customized", true, "128"},
    };
    for (const Case& c : cases) {
        StreamShown shown = EncodingModel::showStream(recordWith(c.s, c.fps, c.code, c.rate), c.s);
        EXPECT_EQ(shown.resolutionItem, c.resolutionItem) << c.name;
        EXPECT_EQ(shown.frameRateItem, c.frameRateItem) << c.name;
        // Stops the test before the position is used as an index below.
        ASSERT_LT(shown.bitRateItem, static_cast<int>(shown.fill.items.size())) << c.name;
        EXPECT_EQ(shown.fill.items[shown.bitRateItem].text, c.selectedText) << c.name;
        EXPECT_EQ(shown.customEnabled, c.custom) << c.name;
        EXPECT_EQ(shown.customText, c.customText) << c.name;
    }
}

// Builds what the dialog would hand over for these items. Limits and doubled frame rate come from
// fillBitRates, so they fit the chosen items; custom matters when data is 9999.
StreamChoice choiceFor(int resolutionItem, int frameRateItem, int data, const std::string& custom = "")
{
    BitRateFill fill = EncodingModel::fillBitRates(resolutionItem, frameRateItem);
    StreamChoice choice;
    choice.resolutionItem = resolutionItem;
    choice.frameRateItem = frameRateItem;
    choice.bitRateData = data;
    choice.customText = custom;
    choice.lowest = fill.lowest;
    choice.highest = fill.highest;
    choice.frameRateValue = fill.frameRateValue;
    return choice;
}

// Only General stores the code of its own resolution item. Motion and Alarm take General's code
// from the record, here 18, whatever their choice says. Custom text is cut to nine characters:
// "0000050000" becomes "000005000", which is 5000, while the full text would mean 50000 and be
// refused.
TEST(EncodingModelTest, StoringWritesOnlyTheFourFieldsOfTheStreamType)
{
    struct Case {
        const char* name;
        int s;
        StreamChoice choice;
        bool ok;
        uint8_t code;
        uint8_t fps;
        uint16_t rate;
        uint8_t doubled;
    } cases[] = {
        {"General 720P", 0, choiceFor(2, 14, 1792), true, 17, 15, 1792, 30},
        {"General 1.3M", 0, choiceFor(1, 0, 640), true, 19, 1, 640, 2},
        {"Motion takes General's code", 1, choiceFor(2, 29, 6144), true, 18, 30, 6144, 60},
        {"Alarm takes General's code", 2, choiceFor(1, 9, 4096), true, 18, 10, 4096, 20},
        {"custom at the lowest", 0, choiceFor(0, 24, 9999, "3584"), true, 18, 25, 3584, 50},
        {"custom at the highest", 0, choiceFor(0, 24, 9999, "8192"), true, 18, 25, 8192, 50},
        {"custom first nine characters", 0, choiceFor(0, 24, 9999, "0000050000"), true, 18, 25, 5000, 50},
    };
    for (const Case& c : cases) {
        EncodingRecord before = recordWith(0, 25, 18, 4096);
        EncodingRecord record = before;
        ASSERT_EQ(EncodingModel::storeStream(record, c.s, c.choice), c.ok) << c.name;
        EXPECT_EQ(record.resolutionCode(c.s), c.code) << c.name;
        EXPECT_EQ(record.frameRate(c.s), c.fps) << c.name;
        EXPECT_EQ(record.bitRate(c.s), c.rate) << c.name;
        EXPECT_EQ(record.doubledFrameRate(c.s), c.doubled) << c.name;
        // Nothing else changed.
        std::vector<size_t> own = {38u + 24 * c.s, 40u + 24 * c.s, 42u + 24 * c.s, 43u + 24 * c.s,
                                   56u + 24 * c.s};
        // The fields of a stream type start 24 bytes after those of the one before. For type 1 the
        // skipped positions are 62, 64, 66, 67 and 80; the rate takes two of them.
        for (size_t i = 0; i < record.bytes.size(); ++i) {
            if (std::find(own.begin(), own.end(), i) == own.end()) {
                ASSERT_EQ(record.bytes[i], before.bytes[i]) << c.name << " byte " << i;
            }
        }
    }
}

// The order of writing shows in a refused store: resolution code and frame rate have already
// changed to 18 and 25, while the bit rate and the doubled frame rate keep 1234 and 77. A caller
// has to expect a partly changed record after false.
TEST(EncodingModelTest, CustomValueOutOfRangeRefusesAfterResolutionAndFrameRate)
{
    for (const char* custom : {"3000", "8193", "", "999999999999"}) {
        EncodingRecord record = recordWith(0, 10, 17, 1234);
        record.setDoubledFrameRate(0, 77);
        EXPECT_FALSE(EncodingModel::storeStream(record, 0, choiceFor(0, 24, 9999, custom))) << custom;
        EXPECT_EQ(record.resolutionCode(0), 18) << custom;
        EXPECT_EQ(record.frameRate(0), 25) << custom;
        EXPECT_EQ(record.bitRate(0), 1234) << custom;
        EXPECT_EQ(record.doubledFrameRate(0), 77) << custom;
    }
}

TEST(EncodingModelTest, Code17OnGeneralIsShownAndStoredUnchanged)
{
    // 768 is the lowest rate for 720P at 12 frames, so it is still shown as a listed item.
    EncodingRecord record = recordWith(0, 12, 17, 768);
    EncodingRecord before = record;
    StreamShown shown = EncodingModel::showStream(record, 0);
    StreamChoice choice = choiceFor(shown.resolutionItem, shown.frameRateItem,
                                    shown.fill.items[shown.bitRateItem].data, shown.customText);
    ASSERT_TRUE(EncodingModel::storeStream(record, 0, choice));
    EXPECT_EQ(shown.resolutionItem, 2);
    EXPECT_EQ(record.resolutionCode(0), 17);
    // The doubled frame rate, 2 * 12, is the one byte that storing changes, because recordWith
    // left a pattern value there.
    before.setDoubledFrameRate(0, 24);
    EXPECT_EQ(record.bytes, before.bytes);
}

}  // namespace
