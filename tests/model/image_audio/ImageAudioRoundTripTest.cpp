// Every class of the image, OSD and audio model: a new object is written as
// its golden line, that text reads back into a new object without a console
// line and is written the same again; an object whose every field is set
// apart from its default does the same, field for field.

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
#include "tests/model/image_audio/ImageAudioCases.h"
#include "tests/support/DomainWalk.h"

namespace {

// Runs two round-trip tests over a table with one row per class, then checks the table itself. A
// row holds functions rather than an object, so each test builds its own instances through create
// and reads, writes and compares them through the descriptor that desc returns. One test pins the
// text of a new object. The other changes the fields first and checks that a read restores them.
// Both read through readBack, which also demands an empty console. The element name goes to the
// writer as the root tag, so golden must begin with that same name.
struct Row {
    const char* element;  // registered name, or the class name of a class the registry does not make
    const dom::ClassDesc& (*desc)();
    // The pointer returned is owned by the caller; the tests put it into a unique_ptr at once.
    BaseDomain* (*create)();
    const char* golden;  // a new object, written under element
};

// C gives the two static functions, while the element name is passed separately because it can
// differ from the class: BlindAreaInfo is written as BlindAreaInfoV2. A golden text may be split
// over several literals and the macros below, since neighbouring literals join into one and commas
// inside quotes do not split macro arguments.
#define ROW(C, element, golden) {element, &C::domainDesc, &C::domainCreate, golden}

// The nested element that ends both the CashRegistersParam and the ScanRegistersParam text. A new
// field in it changes both rows, so it is spelled once here.
#define EXTERN_INTERFACE_LINE                                                                                  \
    "<ExternInterface InterfaceType=\"0\"><RS485Device ComId=\"0\" ComName=\"\" BaudRate=\"0\" DataBits=\"0\" " \
    "StopBits=\"0\" Parity=\"0\" FlowControl=\"0\" /></ExternInterface>"
// Only the two colour children, without their parent's tags, because the parent appears both as a
// row of its own and nested inside OSDUserParam.
#define OSD_GLOBAL_CHILDREN \
    "<OSDFontColor R=\"0\" G=\"0\" B=\"0\" /><OSDFontInverseColor R=\"0\" G=\"0\" B=\"0\" />"
// The whole element with its tags. It serves as the golden text of its own row and as the first
// child of the BlindAreaInfoV2 row.
#define BLIND_AREA_PARAM_LINE                                                                                \
    "<BlindAreaParam ChannelId=\"0\" AreaId=\"0\" EnableFlag=\"false\" AreaName=\"\" MirrorValue=\"0\" "      \
    "Type=\"0\"><Color Red=\"0\" Green=\"0\" Blue=\"0\" Alpha=\"0\" /><AreaParam TopX=\"0\" TopY=\"0\" "       \
    "Width=\"0\" Height=\"0\" /></BlindAreaParam>"
// The six empty lists of a new font ability, in the order they are written. They stand alone in
// the OSDFontAbility row and nested in the OSDAbility row.
#define FONT_ABILITY_CHILDREN                                                                                \
    "<VideoOSDFontTypeList /><VideoOSDFontColorList /><VideoOSDFontAlphaList /><VideoOSDFontInverseColorList />" \
    "<FontSizeAbilityList /><OSDTypeList />"

// The texts are compared as whole strings, so the order of attributes and children counts as much
// as their values. Starting values are not all zero or empty: BlindTypeAbility begins with
// BlindType -1. A class added here also needs the row count in HoldsEveryClassOfTheAreaOnce
// raised, and a type id that no other row has.
const Row kRows[] = {
    // Audio formats and codec types.
    ROW(AudioInfo, "AudioInfo",
        "<AudioInfo FormatTag=\"0\" Channels=\"0\" SamplesPerSec=\"0\" AvgBytesPerSec=\"0\" BlockAlign=\"0\" "
        "BitsPerSample=\"0\" CBSize=\"0\" EncodeType=\"0\" />"),
    ROW(AudioEncodeQuality, "AudioEncodeQuality",
        "<AudioEncodeQuality FormatTag=\"0\" Channels=\"0\" SamplesPerSec=\"0\" AvgBytesPerSec=\"0\" "
        "BlockAlign=\"0\" BitsPerSample=\"0\" CBSize=\"0\" EncodeType=\"0\" />"),
    ROW(AudioEncodeType, "AudioEncodeType",
        "<AudioEncodeType AudioEncodeTypeId=\"0\" AudioEncodeTypeMode=\"0\" AudioEncodeTypeName=\"\" />"),
    ROW(AudioDecodeType, "AudioDecodeType",
        "<AudioDecodeType AudioDecodeTypeId=\"0\" AudioDecodeTypeMode=\"0\" AudioDecodeTypeName=\"\" />"),
    ROW(AudioEncodeTypeParam, "AudioEncodeTypeParam",
        "<AudioEncodeTypeParam Id=\"0\" Type=\"0\" Mode=\"0\" Description=\"\" />"),
    ROW(AudioDecodeTypeParam, "AudioDecodeTypeParam",
        "<AudioDecodeTypeParam Id=\"0\" Type=\"0\" Mode=\"0\" Description=\"\" />"),
    ROW(AudioInType, "AudioInType",
        "<AudioInType AudioInTypeId=\"0\" AudioInTypeName=\"\" AudioInVolMax=\"0\" AudioInVolMin=\"0\" />"),
    ROW(AudioOutType, "AudioOutType",
        "<AudioOutType AudioOutTypeId=\"0\" AudioOutTypeName=\"\" AudioOutVolMax=\"0\" AudioOutVolMin=\"0\" />"),
    // Audio abilities, processing and talk.
    ROW(AudioAbility, "AudioAbility",
        "<AudioAbility InterPhoneFlag=\"false\"><AudioInTypeList /><AudioEncodeTypeList /><AudioDecodeTypeList />"
        "</AudioAbility>"),
    ROW(AudioExAbility, "AudioExAbility",
        "<AudioExAbility InterPhoneFlag=\"false\" AudioInFlag=\"false\" AudioOutFlag=\"false\"><AudioInTypeList />"
        "<AudioOutTypeList /><AudioEncodeTypeList /><AudioDecodeTypeList /></AudioExAbility>"),
    ROW(AudioInTypeAbility, "AudioInTypeAbility",
        "<AudioInTypeAbility SupportFlag=\"false\"><AudioInTypeList /></AudioInTypeAbility>"),
    ROW(AudioOutTypeAbility, "AudioOutTypeAbility",
        "<AudioOutTypeAbility SupportFlag=\"false\"><AudioOutTypeList /></AudioOutTypeAbility>"),
    ROW(AudioInterphoneConfigure, "AudioInterphoneConfigure",
        "<AudioInterphoneConfigure SupportFlag=\"false\" ChannelId=\"0\" DoubleAudioFlag=\"false\" />"),
    ROW(AudioProcessAbility, "AudioProcessAbility", "<AudioProcessAbility SupportFlag=\"false\" />"),
    ROW(AudioProcessInfo, "AudioProcessInfo",
        "<AudioProcessInfo ModuleId=\"0\" EnableFlag=\"false\"><ProcessParamList /></AudioProcessInfo>"),
    ROW(AudioProcessParam, "AudioProcessParam", "<AudioProcessParam ProcessType=\"0\" Enable=\"false\" />"),
    ROW(InterPhoneRequestInfo, "InterPhoneRequestInfo",
        "<InterPhoneRequestInfo DecodeType=\"0\" DataChannelId=\"0\" />"),
    // OSD abilities and types.
    ROW(OSDAbility, "OSDAbility",
        "<OSDAbility OSDMaxNum=\"0\" CanvasMaxNum=\"0\" OSDMaxWidth=\"0\" OSDMaxHeight=\"0\"><OSDFontAbility>"
        FONT_ABILITY_CHILDREN "</OSDFontAbility><OSDFormatAbility><OSDFormatTypeList /></OSDFormatAbility>"
        "</OSDAbility>"),
    ROW(OSDFontAbility, "OSDFontAbility", "<OSDFontAbility>" FONT_ABILITY_CHILDREN "</OSDFontAbility>"),
    ROW(OSDFormatAbility, "OSDFormatAbility", "<OSDFormatAbility><OSDFormatTypeList /></OSDFormatAbility>"),
    ROW(OSDType, "OSDType", "<OSDType ID=\"0\" Name=\"\" />"),
    ROW(OSDTimeFormatType, "OSDTimeFormatType", "<OSDTimeFormatType FormatId=\"0\" Description=\"\" />"),
    ROW(VideoOSDFontType, "VideoOSDFontType", "<VideoOSDFontType FontID=\"0\" Description=\"\" />"),
    // OSD settings and colours.
    ROW(RGBColor, "RGBColor", "<RGBColor R=\"0\" G=\"0\" B=\"0\" />"),
    ROW(ColorParam, "ColorParam", "<ColorParam Red=\"0\" Green=\"0\" Blue=\"0\" Alpha=\"0\" />"),
    ROW(OSDInfo, "OSDInfo",
        "<OSDInfo AreaID=\"0\" ArrowID=\"0\" Type=\"0\" EnableFlag=\"false\" ShowMode=\"0\" Info=\"\" />"),
    ROW(VideoOSDInfo, "VideoOSDInfo", "<VideoOSDInfo CameraId=\"0\"><OSDInfoList /></VideoOSDInfo>"),
    ROW(OSDPrintTime, "OSDPrintTime", "<OSDPrintTime OSDType=\"0\" Time=\"0\" />"),
    ROW(DeviceOSDInfo, "DeviceOSDInfo",
        "<DeviceOSDInfo PositionOSDType=\"0\"><OSDPrintTime OSDType=\"0\" Time=\"0\" /><VideoOSDInfoList />"
        "</DeviceOSDInfo>"),
    ROW(VideoOSDFont, "VideoOSDFont",
        "<VideoOSDFont CameraID=\"0\" StreamID=\"0\" FontID=\"0\" Red=\"0\" Green=\"0\" Blue=\"0\" Alpha=\"0\" "
        "Red1=\"0\" Green1=\"0\" Blue1=\"0\" Alpha1=\"0\" InverseFlag=\"false\" />"),
    ROW(OSDGlobalParam, "OSDGlobalParam",
        "<OSDGlobalParam TimeFormatID=\"0\" OSDFontAlpha=\"0\" InverseFlag=\"false\" ChannelId=\"0\">"
        OSD_GLOBAL_CHILDREN "</OSDGlobalParam>"),
    // User OSD, canvases and register overlays.
    ROW(CanvasProper, "CanvasProper",
        "<CanvasProper FrontWidth=\"0\" FrontHeight=\"0\" AlignMode=\"0\" AreaID=\"0\"><AreaParam TopX=\"0\" "
        "TopY=\"0\" Width=\"0\" Height=\"0\" /><OSDInfoList /></CanvasProper>"),
    ROW(CashRegistersParam, "CashRegistersParam",
        "<CashRegistersParam EnableFlag=\"false\" OSDTopX=\"0\" OSDTopY=\"0\" OSDLanguage=\"0\" Model=\"0\">"
        "<OSDCameraList />" EXTERN_INTERFACE_LINE "</CashRegistersParam>"),
    ROW(ScanRegistersParam, "ScanRegistersParam",
        "<ScanRegistersParam EnableFlag=\"false\" OSDTopX=\"0\" OSDTopY=\"0\" DisplayNum=\"0\"><OSDCameraList />"
        EXTERN_INTERFACE_LINE "</ScanRegistersParam>"),
    ROW(OSDUserParam, "OSDUserParam",
        "<OSDUserParam CameraId=\"0\"><OSDGlobalParam TimeFormatID=\"0\" OSDFontAlpha=\"0\" InverseFlag=\"false\" "
        "ChannelId=\"0\">" OSD_GLOBAL_CHILDREN "</OSDGlobalParam><CanvasProperList /></OSDUserParam>"),
    // Privacy masks.
    ROW(BlindAbility, "BlindAbility",
        "<BlindAbility MaxBlindAreaNum=\"0\" BlindAreaRate=\"0\" BlindDeviceType=\"0\"><BlindTypeAbilityList />"
        "</BlindAbility>"),
    ROW(BlindTypeAbility, "BlindTypeAbility", "<BlindTypeAbility BlindType=\"-1\"><RGBColorList /></BlindTypeAbility>"),
    ROW(BlindAbilityConfigure, "BlindAbilityConfigure",
        "<BlindAbilityConfigure MaxBlindAreaNum=\"0\" BlindWidth=\"0\" BlindHeight=\"0\" BlindType=\"0\" />"),
    ROW(BlindAreaParam, "BlindAreaParam", BLIND_AREA_PARAM_LINE),
    ROW(BlindAreaInfo, "BlindAreaInfoV2",
        "<BlindAreaInfoV2>" BLIND_AREA_PARAM_LINE "<PTZPointParam PanPosion=\"0\" TiltPosion=\"0\" ZoomValue=\"0\" "
        "DZoomValue=\"0\" DayFocusValue=\"0\" NightFocusValue=\"0\" /></BlindAreaInfoV2>"),
    ROW(MosaicParam, "MosaicParam", "<MosaicParam Width=\"0\" Height=\"0\" />"),
    // Image format, infrared power and sensor.
    ROW(ImageFormat, "ImageFormat", "<ImageFormat ImageFormatId=\"0\" ImageFormatName=\"\" />"),
    ROW(DeviceImageFormat, "DeviceImageFormat", "<DeviceImageFormat DeviceId=\"\" CameraId=\"0\" ImageFormatId=\"0\" />"),
    ROW(IRPowerItem, "IRPowerItem",
        "<IRPowerItem ZoomUp=\"0\" FarIrPower=\"0\" MidIrPower=\"0\" NearIrPower=\"0\" />"),
    ROW(IRPowerParamV2, "IRPowerParamV2", "<IRPowerParamV2><IrPowerList /></IRPowerParamV2>"),
    ROW(SensorAbility, "SensorAbility", "<SensorAbility SensorControllerOpenType=\"0\" />"),
};

#undef ROW

// Keeps no state between tests; the row from GetParam() is all that a test starts from.
class ImageAudioRoundTrip : public ::testing::TestWithParam<Row> {};

// A new object of the row's class read from text: answer true, no console
// line.
std::unique_ptr<BaseDomain> readBack(const Row& row, const std::string& text)
{
    // The text is parsed before the capture below begins, so whatever parsing prints is not held
    // against the read.
    domaintest::Node node = domaintest::parse(text);
    std::unique_ptr<BaseDomain> back(row.create());
    // Begins after the object is made and ends with this function, so the empty-console check
    // covers the read of this one object and nothing else.
    ScopedConsoleCapture console;
    // EXPECT is used because an ASSERT returns without a value and so cannot stand in a function
    // that returns one. After a failure the caller still gets an object, and its own comparisons
    // run as well and add to the report.
    EXPECT_TRUE(dom::entryRead(row.desc(), node, *back)) << text;
    EXPECT_EQ("", console.take()) << text;
    return back;
}

// The golden text is both the expected output and the input of the read. The read half therefore
// does not depend on the first write: if that write is wrong, the read is still tried with the
// right text, and the two failures can be told apart.
TEST_P(ImageAudioRoundTrip, NewObjectWritesItsGoldenLineAndReadsBackToTheSameText)
{
    const Row& row = GetParam();
    std::unique_ptr<BaseDomain> object(row.create());
    EXPECT_EQ(row.golden, iatest::writtenLine(row.desc(), *object, row.element));
    std::unique_ptr<BaseDomain> back = readBack(row, row.golden);
    // Writing the object that was read shows that the read left the starting values as they were.
    // For BlindTypeAbility that means the explicit -1 in the text has to survive, as a missing
    // attribute would give 0.
    EXPECT_EQ(row.golden, iatest::writtenLine(row.desc(), *back, row.element));
}

// Complements the test above: a field that is never read would pass there, because its starting
// value already matches the golden text. With changed values such a field stays at its default in
// the new object and the comparison fails.
TEST_P(ImageAudioRoundTrip, EveryFieldSetReadsBackFieldForFieldAndToTheSameText)
{
    const Row& row = GetParam();
    std::unique_ptr<BaseDomain> object(row.create());
    walk::fill(row.desc(), *object, 7);
    const std::string line = iatest::writtenLine(row.desc(), *object, row.element);
    // Guards the rest of the test. If the fill had changed nothing, the object would still equal a
    // new one and the round trip would pass without proving anything.
    EXPECT_NE(row.golden, line);
    domaintest::Node node = domaintest::make(row.element);
    // The object is written a second time, into a node, because the text to be read comes from
    // print, while line is kept for comparison and for failure messages. ASSERT stops here on
    // failure, since there would be nothing useful to read.
    ASSERT_TRUE(dom::entryWrite(row.desc(), *object, node));
    std::unique_ptr<BaseDomain> back = readBack(row, domaintest::print(node));
    std::string where;
    // Comparing objects finds what comparing texts cannot: a field that is left out when writing
    // is absent from both texts, which would then still agree. The place of the first difference
    // is put into where for the message.
    EXPECT_TRUE(walk::equal(row.desc(), *object, *back, &where)) << where << "\n" << line;
    EXPECT_EQ(line, iatest::writtenLine(row.desc(), *back, row.element));
}

// GoogleTest calls this while it registers the tests, before a test body runs, so desc() has to
// work without any setup. The names must be unique and hold only letters, digits and underscores,
// which makes a class listed twice a problem here as well.
std::string rowName(const ::testing::TestParamInfo<Row>& info)
{
    return info.param.desc().className;
}

// Each of the two tests runs once per row, which gives 92 tests for 46 rows. A single class can be
// picked with a filter on the class name at the end of the test name.
INSTANTIATE_TEST_SUITE_P(Subsystem9, ImageAudioRoundTrip, ::testing::ValuesIn(kRows), rowName);

// Protects the table against edits: a dropped or added row changes the count, and a row copied
// without changing its class repeats a type id.
TEST(ImageAudioRoundTripTable, HoldsEveryClassOfTheAreaOnce)
{
    EXPECT_EQ(46u, sizeof(kRows) / sizeof(kRows[0]));
    for (std::size_t i = 0; i < sizeof(kRows) / sizeof(kRows[0]); ++i) {
        // Starting at i + 1 compares each pair once and no row with itself, 46 * 45 / 2 = 1035
        // comparisons. Type ids are compared rather than element names, so one class entered under
        // two names is found too. The message names the later row of the pair.
        for (std::size_t k = i + 1; k < sizeof(kRows) / sizeof(kRows[0]); ++k) {
            EXPECT_NE(kRows[i].desc().typeId, kRows[k].desc().typeId) << kRows[k].element;
        }
    }
}

}  // namespace
