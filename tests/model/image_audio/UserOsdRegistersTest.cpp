// Canvases with their reported reads, the OSD setting of a camera, and the
// register overlays with their camera lists and external interface.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/image_audio/UserOsdRegisters.h"
#include "tests/model/image_audio/ImageAudioCases.h"
#include "tests/support/ModelTestUtil.h"

namespace {

using iatest::ReadCase;
using iatest::readCase;

// A canvas with a rectangle, sizes and one item.
void filledCanvas(CanvasProper& canvas)
{
    AreaParam area;
    area.setTopX(1);
    area.setTopY(2);
    area.setWidth(3);
    area.setHeight(4);
    canvas.setAreaParam(area);
    // FrontWidth and AreaID start at nonzero values and the list starts with one item, so a read
    // that leaves old values in place shows up as 16, 9 or a leftover item in the written form.
    canvas.setFrontWidth(16);
    canvas.setAreaID(9);
    canvas.setOSDInfoList(std::vector<OSDInfo>(1));
}

// The written form of the rectangle set above. Finding it in an expected result proves that a read
// without an AreaParam child left the rectangle alone.
#define CANVAS_AREA "<AreaParam TopX=\"1\" TopY=\"2\" Width=\"3\" Height=\"4\" />"

TEST(CanvasProperXml, MissingSizesAndItemListAreReportedAndTheReadGoesOn)
{
    // Each row gives an input, the console text it must print, the read result and the object
    // written back afterwards. Scalars and items are always overwritten: a missing attribute
    // becomes 0 and a missing list becomes empty, both with a report, yet the read still succeeds.
    // In the last row FrontHeight "abc" is present, so it turns into 0 without a report, while the
    // absent AlignMode is reported. Its AreaParam has only Width, and TopX comes out as 0 instead
    // of the earlier 1. The item element is named X but is still read as an OSDInfo.
    const ReadCase cases[] = {
        {"an empty canvas prints six lines in order, keeps its rectangle and empties its items",
         &readCase<CanvasProper, filledCanvas>, "<C />",
         "getProperty get FrontWidth failed \n"
         "getProperty get FrontHeight failed \n"
         "getProperty get AlignMode failed \n"
         "getProperty get AreaID failed \n"
         "getConfigNode NODE_OSD_INFO_LIST failed\n"
         "parseDomainXmlNode objOSDInfoList failed\n",
         true,
         "<C FrontWidth=\"0\" FrontHeight=\"0\" AlignMode=\"0\" AreaID=\"0\">" CANVAS_AREA
         "<OSDInfoList /></C>"},
        {"an item list without items reads empty and prints nothing", &readCase<CanvasProper, filledCanvas>,
         "<C FrontWidth=\"8\" FrontHeight=\"8\" AlignMode=\"1\" AreaID=\"2\"><OSDInfoList /></C>", "", true,
         "<C FrontWidth=\"8\" FrontHeight=\"8\" AlignMode=\"1\" AreaID=\"2\">" CANVAS_AREA
         "<OSDInfoList /></C>"},
        {"only the missing attribute is reported; a present rectangle is read into a fresh one",
         &readCase<CanvasProper, filledCanvas>,
         "<C FrontWidth=\"-5\" FrontHeight=\"abc\" AreaID=\"1\"><AreaParam Width=\"7\" /><OSDInfoList>"
         "<X Info=\"t\" /></OSDInfoList></C>",
         "getProperty get AlignMode failed \n", true,
         "<C FrontWidth=\"-5\" FrontHeight=\"0\" AlignMode=\"0\" AreaID=\"1\"><AreaParam TopX=\"0\" "
         "TopY=\"0\" "
         "Width=\"7\" Height=\"0\" /><OSDInfoList><OSDInfo AreaID=\"0\" ArrowID=\"0\" Type=\"0\" "
         "EnableFlag=\"false\" ShowMode=\"0\" Info=\"t\" /></OSDInfoList></C>"},
    };
    iatest::expectCases(cases);
}

TEST(CanvasProperXml, CanvasesOfACameraReadTheirLinesPerCanvas)
{
    // The canvas below has its four attributes but no OSDInfoList, so one canvas yields just the
    // two list lines and none about attributes.
    OSDUserParam param;
    modeltest::Node node = modeltest::parse(
        "<U CameraId=\"3\"><CanvasProperList><CanvasProper FrontWidth=\"1\" FrontHeight=\"1\" "
        "AlignMode=\"1\" AreaID=\"1\" /></CanvasProperList></U>");
    OSDUserParamXml xml;
    // The capture has to exist before the read, or the lines would go to the real console and
    // take() would miss them.
    ScopedConsoleCapture console;
    EXPECT_TRUE(xml.getProperty(node, param));
    EXPECT_EQ("getConfigNode NODE_OSD_INFO_LIST failed\nparseDomainXmlNode objOSDInfoList failed\n",
              console.take());
    ASSERT_EQ(1u, param.getCanvasProperList().size());
    EXPECT_EQ(3, param.getCameraId());

    // The copy has to carry the type id, the camera's canvas list and enough state to be written
    // through the general entry point.
    const OSDUserParam copy(param);
    EXPECT_EQ(5072, copy.getTypeId());
    EXPECT_EQ(1u, copy.getCanvasProperList().size());
    modeltest::Node out = modeltest::make("OSDUserParam");
    // Calling through the interface reference goes to the general entry point, the one that the
    // register test further down shows refusing objects of another class.
    IDomainXml& entry = xml;
    EXPECT_TRUE(entry.createDomainXmlNode(copy, out));
}

// A cash register overlay with cameras 1 and 3 and an RS-485 device.
void cashWithCameras(CashRegistersParam& param)
{
    // These cameras match CAMERAS_1_3 and the port below matches PORT_9600, so changing a value
    // here means changing the macro too.
    param.setOSDCamera({1, 3});
    ExternInterface port;
    port.setInterfaceType(2);
    // Values are filled from the inside out: the device is complete before the port receives it,
    // and the port before the overlay does.
    RS485Device device;
    device.setBaudRate(9600);
    port.setRS485Device(device);
    param.setExternInterface(port);
}

void scanWithCameras(ScanRegistersParam& param)
{
    // Cameras and interface are taken from a filled cash register, so both overlays start from the
    // same state and can share the expected camera and port text.
    CashRegistersParam cash;
    cashWithCameras(cash);
    param.setOSDCamera(cash.getOSDCamera());
    param.setExternInterface(cash.getExternInterface());
}

// The filler sets none of these attributes, so they are written with their default values.
#define CASH_ATTRIBUTES "EnableFlag=\"false\" OSDTopX=\"0\" OSDTopY=\"0\" OSDLanguage=\"0\" Model=\"0\""
#define SCAN_ATTRIBUTES "EnableFlag=\"false\" OSDTopX=\"0\" OSDTopY=\"0\" DisplayNum=\"0\""
#define CAMERAS_1_3 \
    "<OSDCameraList><OSDCamera OSDCamera=\"1\" /><OSDCamera OSDCamera=\"3\" /></OSDCameraList>"
// Only the interface type and the baud rate were set; the other device fields appear with their
// defaults.
#define PORT_9600                                                                                   \
    "<ExternInterface InterfaceType=\"2\"><RS485Device ComId=\"0\" ComName=\"\" BaudRate=\"9600\" " \
    "DataBits=\"0\" StopBits=\"0\" Parity=\"0\" FlowControl=\"0\" /></ExternInterface>"

TEST(RegistersParamXml, CameraListsAndTheInterfaceChild)
{
    // The camera list follows three rules here. Without a list, or with only items of another
    // name, the old cameras 1 and 3 stay. A rightly named item without its value empties the list,
    // and an item with a value replaces it, as camera 6 does. This differs from the canvas items
    // above, whose element name does not matter. A present interface starts afresh: with
    // InterfaceType 1 and no device child, BaudRate is written as 0 and not as the earlier 9600.
    const ReadCase cases[] = {
        {"no children: cameras and interface kept", &readCase<CashRegistersParam, cashWithCameras>, "<R />",
         "", true, "<R " CASH_ATTRIBUTES ">" CAMERAS_1_3 PORT_9600 "</R>"},
        {"one camera item without its value empties the cameras",
         &readCase<CashRegistersParam, cashWithCameras>,
         "<R><OSDCameraList><OSDCamera /></OSDCameraList></R>", "", true,
         "<R " CASH_ATTRIBUTES "><OSDCameraList />" PORT_9600 "</R>"},
        {"camera items of other names keep the cameras", &readCase<CashRegistersParam, cashWithCameras>,
         "<R><OSDCameraList><Camera OSDCamera=\"7\" /></OSDCameraList></R>", "", true,
         "<R " CASH_ATTRIBUTES ">" CAMERAS_1_3 PORT_9600 "</R>"},
        {"a present interface is read into a fresh one", &readCase<CashRegistersParam, cashWithCameras>,
         "<R><ExternInterface InterfaceType=\"1\" /></R>", "", true,
         "<R " CASH_ATTRIBUTES ">" CAMERAS_1_3
         "<ExternInterface InterfaceType=\"1\"><RS485Device ComId=\"0\" ComName=\"\" BaudRate=\"0\" "
         "DataBits=\"0\" StopBits=\"0\" Parity=\"0\" FlowControl=\"0\" /></ExternInterface></R>"},
        {"a scanner without an interface child keeps its interface",
         &readCase<ScanRegistersParam, scanWithCameras>,
         "<S DisplayNum=\"4\"><OSDCameraList><OSDCamera OSDCamera=\"6\" /></OSDCameraList></S>", "", true,
         "<S EnableFlag=\"false\" OSDTopX=\"0\" OSDTopY=\"0\" DisplayNum=\"4\"><OSDCameraList>"
         "<OSDCamera OSDCamera=\"6\" /></OSDCameraList>" PORT_9600 "</S>"},
    };
    iatest::expectCases(cases);
}

TEST(RegistersParamXml, AlikeClassesRefuseEachOther)
{
    CashRegistersParam cash;
    ScanRegistersParam scan;
    CashRegistersParamXml cashXml;
    ScanRegistersParamXml scanXml;
    // The interface references let an object of the wrong class be passed at all; the refusal then
    // has to happen at run time.
    IDomainXml& cashEntry = cashXml;
    IDomainXml& scanEntry = scanXml;
    // DisplayNum is an attribute that the scanner class reads, so a value of 0 afterwards shows
    // that the refused parse stored nothing.
    modeltest::Node node = modeltest::parse("<R DisplayNum=\"4\" />");
    EXPECT_FALSE(cashEntry.createDomainXmlNode(scan, node));
    EXPECT_FALSE(cashEntry.parseDomainXmlNode(node, scan));
    EXPECT_FALSE(scanEntry.createDomainXmlNode(cash, node));
    // The node still has its single attribute, so a refused write adds nothing before it returns
    // false.
    EXPECT_EQ("<R DisplayNum=\"4\" />\n", modeltest::print(node));
    EXPECT_EQ(0, scan.getDisplayNum());
    EXPECT_EQ(303, scan.getTypeId());
    EXPECT_EQ(66, cash.getTypeId());
}

}  // namespace
