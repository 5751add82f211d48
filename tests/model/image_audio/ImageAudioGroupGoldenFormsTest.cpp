// Every class of the area: its golden forms (a new object and one with every
// field set) and a round trip, through the registry for the registered
// classes and through the class's own mapping for the late sub-structures
// that only their parents' forms make.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/image_audio/AudioAbilities.h"
#include "model/image_audio/AudioFormats.h"
#include "model/image_audio/ImageFormatInfrared.h"
#include "model/image_audio/OsdAbilities.h"
#include "model/image_audio/OsdSettings.h"
#include "model/image_audio/PrivacyMasks.h"
#include "model/image_audio/UserOsdRegisters.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

// Each class list macro applies DOMAIN_TEST_ROW to its classes, so a class added to one of these
// lists gets its row and its tests here by itself; only the counts at the end of the file have to
// be adjusted by hand.
const domaintest::ClassRow kRows[] = {
    AUDIO_ABILITY_CLASSES(DOMAIN_TEST_ROW) AUDIO_FORMAT_CLASSES(DOMAIN_TEST_ROW)
        IMAGE_FORMAT_IR_CLASSES(DOMAIN_TEST_ROW) OSD_SETTING_CLASSES(DOMAIN_TEST_ROW)
            OSD_ABILITY_CLASSES(DOMAIN_TEST_ROW) USER_OSD_CLASSES(DOMAIN_TEST_ROW)
                PRIVACY_MASK_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(ImageAudioGroupClasses, ImageAudioGroupRoundTrip, kRows, 5);

// These classes need a table of their own because the registry cannot make them by name: their
// rows are created, written and read through the class description directly.
const domaintest::ClassRow kLateRows[] = {AUDIO_FORMAT_UNREGISTERED_CLASSES(DOMAIN_TEST_ROW)
                                              AUDIO_ABILITY_UNREGISTERED_CLASSES(DOMAIN_TEST_ROW)};

// Written by the class's own mapping into an element of its class name.
std::string writtenByMapping(const domaintest::ClassRow& row, const BaseDomain& object)
{
    domaintest::Node node = domaintest::make(row.name);
    EXPECT_TRUE(dom::entryWrite(row.desc(), object, node));
    return domaintest::print(node);
}

class ImageAudioLateRoundTrip : public ::testing::TestWithParam<domaintest::ClassRow> {};

// Runs the same cycle twice, for a new object and for a filled one. The form is compared with its
// golden line, then read into another object and written again, which must give the same text.
TEST_P(ImageAudioLateRoundTrip, FormsMatchTheirGoldenLinesAndReadBackToTheSameText)
{
    const domaintest::ClassRow& row = GetParam();
    std::unique_ptr<BaseDomain> object(row.create());
    const std::string fresh = writtenByMapping(row, *object);
    golden::expectLine(std::string(row.name) + " default", fresh);
    std::unique_ptr<BaseDomain> back(row.create());
    domaintest::Node node = domaintest::parse(fresh);
    ASSERT_TRUE(dom::entryRead(row.desc(), node, *back));
    EXPECT_EQ(fresh, writtenByMapping(row, *back));

    walk::fill(row.desc(), *object, 5);
    const std::string filled = writtenByMapping(row, *object);
    golden::expectLine(std::string(row.name) + " filled 5", filled);
    node = domaintest::parse(filled);
    // A new target, so that nothing left from reading the default form can hide a field that the
    // filled form fails to carry.
    back.reset(row.create());
    ASSERT_TRUE(dom::entryRead(row.desc(), node, *back));
    std::string where;
    // Comparing the objects as well as the texts matters: a field that is neither written nor read
    // would leave both texts equal and be noticed only here.
    EXPECT_TRUE(walk::equal(row.desc(), *object, *back, &where)) << where;
    EXPECT_EQ(filled, writtenByMapping(row, *back));
}

INSTANTIATE_TEST_SUITE_P(ImageAudioLateClasses, ImageAudioLateRoundTrip, ::testing::ValuesIn(kLateRows),
                         domaintest::rowName);

TEST(ImageAudioGroupTables, HoldEveryClassOfTheAreaOnce)
{
    const std::size_t registered = sizeof(kRows) / sizeof(kRows[0]);
    const std::size_t late = sizeof(kLateRows) / sizeof(kLateRows[0]);
    // Fixed counts, so that a class dropped from one of the lists is noticed; without them its
    // tests would simply disappear.
    EXPECT_EQ(40u, registered);
    EXPECT_EQ(6u, late);
    // One index runs over both tables as if they were joined: below 40 it selects from kRows, and
    // 40 becomes row 0 of kLateRows. Starting k at i + 1 compares each pair once and never a row
    // with itself, so a type id used twice is found across the tables too.
    for (std::size_t i = 0; i < registered + late; ++i) {
        const dom::ClassDesc& a = i < registered ? kRows[i].desc() : kLateRows[i - registered].desc();
        for (std::size_t k = i + 1; k < registered + late; ++k) {
            const dom::ClassDesc& b = k < registered ? kRows[k].desc() : kLateRows[k - registered].desc();
            EXPECT_NE(a.typeId, b.typeId) << b.className;
        }
    }
}

}  // namespace
