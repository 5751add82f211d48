// Written forms and reading rules of the PTZ, serial-port and alarm command
// bodies: the traced PTZ operation, the operator type whose PTZ numbers read
// as 1, the narrow port and open-mode fields, the nested serial device and
// alarm query, and the element name "AlarmOutId".

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/registry/DomainFactory.h"
#include "protocol/bodies_xml/EtPtzAlarmBodies.h"
#include "registration/AllDomains.h"
#include "tests/support/BodyXmlTestUtil.h"

namespace {

using bodytest::parse;
using bodytest::print;
using bodytest::readFrom;
using bodytest::written;

// Pins the element text, the read-back values and the console output of the PTZ, serial-port and
// alarm bodies. Many tests capture stdout just before one mapping call and compare all that it
// printed, so the order and spacing of the printed lines count as behaviour. The helper builds the
// numbered trace line that the PTZ operation mapping prints at each step. Read tests often start
// from a filled body to show whether a missing value resets, falls back to 1 or stays as it was.
// The registry test must register the domains first.
std::string trace(int point)
{
    return ".\\EtPTZOperationXml" + std::to_string(point) +
           " ###########   EtPTZOperationXml    ########### \n";
}

TEST(EtPTZOperation, DefaultHasCameraAndPtzOne)
{
    EtPTZOperation op;
    EXPECT_EQ(1009, op.getTypeId());
    // Camera and PTZ numbers start at 1, not 0, in this body and in EtOperatorType below.
    EXPECT_EQ(1, op.getCameraId());
    EXPECT_EQ(1, op.getPTZId());
    EXPECT_EQ("", op.getPTZOperation());
    EXPECT_EQ("", op.getName());
    op.setCameraId(5);
    // Zero differs from the default 1, so a copy that fell back to defaults would be noticed.
    op.setPTZId(0);
    EtPTZOperation copy(op);
    EXPECT_EQ(5, copy.getCameraId());
    EXPECT_EQ(0, copy.getPTZId());

    EtOperatorType type;
    EXPECT_EQ(0, type.getOperatorType());
    EXPECT_EQ(1, type.getCameraID());
    EXPECT_EQ(1, type.getPTZID());
}

TEST(EtPTZOperationXml, ReadOfAnEmptyElementTakesOneAndTracesEveryStep)
{
    EtPTZOperation op;
    // Neither 4 nor 6 is the fallback, so a result of 1 can only come from the read.
    op.setCameraId(4);
    op.setPTZId(6);
    op.setName("n");
    SafePointer<DomainXmlNode> node = parse("<PTZOperation />");
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(EtPTZOperationXml().parseDomainXmlNode(node, static_cast<BaseDomain&>(op)));
    // A missing number prints a failure line and then the value used instead, while a missing text
    // prints only the failure line. The call still returns true, so a caller cannot tell from the
    // result that attributes were absent.
    EXPECT_EQ(trace(53) + trace(59) + "getProperty get CameraId failed \n" +
                  "getProperty get nCameraID =1  \n" + "getProperty get PTZId failed \n" +
                  "getProperty get nPTZId =1  \n" + "getProperty get PTZOperation failed \n" +
                  "getProperty get Name failed \n",
              ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, op.getCameraId());
    EXPECT_EQ(1, op.getPTZId());
    EXPECT_EQ("", op.getName());
}

TEST(EtPTZOperationXml, ReadOfPresentAttributesPrintsOnlyTheNumbers)
{
    SafePointer<DomainXmlNode> node =
        parse("<PTZOperation CameraId=\"0\" PTZId=\"7\" PTZOperation=\"Left\" Name=\"step\" />");
    EtPTZOperation op;
    ::testing::internal::CaptureStdout();
    // Calling getProperty directly gives the same trace points, 53 and 59, as going through
    // parseDomainXmlNode, so the outer call prints nothing of its own.
    EXPECT_TRUE(EtPTZOperationXml().getProperty(node, op));
    EXPECT_EQ(trace(53) + trace(59) + "getProperty get nCameraID =0  \n" + "getProperty get nPTZId =7  \n",
              ::testing::internal::GetCapturedStdout());
    // A camera written as "0" stays 0. The fallback to 1 applies to a missing attribute, not to a
    // zero.
    EXPECT_EQ(0, op.getCameraId());
    EXPECT_EQ(7, op.getPTZId());
    EXPECT_EQ("Left", op.getPTZOperation());
    EXPECT_EQ("step", op.getName());
}

TEST(EtPTZOperationXml, ListWriteTracesEachItemAndNamesThemByClass)
{
    DomainVectorContainer<EtPTZOperation> list;
    list.elements.resize(2);
    list.elements[1].setCameraId(3);
    list.elements[1].setPTZOperation("Up");
    SafePointer<DomainXmlNode> node(new DomainXmlNode("PTZOperationList"));
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(EtPTZOperationXml().createDomainXmlNode(list, node));
    // Points 22 and 28 repeat for each item, followed by the two numbers being written. The list's
    // own points 102 and 107 come before all items, and 116 comes after them.
    const std::string item1 =
        trace(22) + trace(28) + "setProperty get nCameraID =1  \n" + "setProperty get nPTZId =1  \n";
    const std::string item2 =
        trace(22) + trace(28) + "setProperty get nCameraID =3  \n" + "setProperty get nPTZId =1  \n";
    EXPECT_EQ(trace(102) + trace(107) + item1 + item2 + trace(116), ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(
        "<PTZOperationList>\n"
        "\t<EtPTZOperation CameraId=\"1\" PTZId=\"1\" PTZOperation=\"\" Name=\"\" />\n"
        "\t<EtPTZOperation CameraId=\"3\" PTZId=\"1\" PTZOperation=\"Up\" Name=\"\" />\n"
        "</PTZOperationList>\n",
        print(node));

    DomainVectorContainer<EtPTZOperation> empty;
    SafePointer<DomainXmlNode> emptyNode(new DomainXmlNode("PTZOperationList"));
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(EtPTZOperationXml().createDomainXmlNode(empty, emptyNode));
    // With no items, the three list points are still printed and nothing appears between 107 and
    // 116.
    EXPECT_EQ(trace(102) + trace(107) + trace(116), ::testing::internal::GetCapturedStdout());
    EXPECT_EQ("<PTZOperationList />\n", print(emptyNode));
}

TEST(EtPTZOperationXml, ListReadTakesEveryChildIntoADefaultBody)
{
    DomainVectorContainer<EtPTZOperation> list;
    // Five old items show that the read replaces the content: two children must give a size of 2,
    // not 7.
    list.elements.resize(5);
    SafePointer<DomainXmlNode> node =
        parse("<PTZOperationList><EtPTZOperation PTZId=\"2\" /><Other CameraId=\"9\" /></PTZOperationList>");
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(EtPTZOperationXml().parseDomainXmlNode(node, list));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Only the start of the output is compared: the two list points, then the first item's own
    // entry point.
    EXPECT_EQ(0u, out.find(trace(123) + trace(129) + trace(53)));
    ASSERT_EQ(2u, list.elements.size());
    // The first child gives only the PTZ number and the second only the camera, so each item shows
    // one value read and one fallback of 1. The second is named "Other" and is read all the same.
    EXPECT_EQ(1, list.elements[0].getCameraId());
    EXPECT_EQ(2, list.elements[0].getPTZId());
    EXPECT_EQ(9, list.elements[1].getCameraId());
    EXPECT_EQ(1, list.elements[1].getPTZId());
}

TEST(EtPTZOperationXml, EmptyNodeAndOtherClassesPrintOnlyTheEntryTrace)
{
    // This pointer holds no node, which is the case each of the four calls must turn down.
    SafePointer<DomainXmlNode> empty;
    EtPTZOperation op;
    std::vector<EtPTZOperation> items;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(EtPTZOperationXml().setProperty(op, empty));
    EXPECT_FALSE(EtPTZOperationXml().getProperty(empty, op));
    EXPECT_FALSE(EtPTZOperationXml().setPropertyList(items, empty));
    EXPECT_FALSE(EtPTZOperationXml().getPropertyList(empty, items));
    // Each call prints its first point and stops. The later points 28, 59, 107 and 129 thus lie
    // behind the check for an empty node.
    EXPECT_EQ(trace(22) + trace(53) + trace(102) + trace(123), ::testing::internal::GetCapturedStdout());

    SafePointer<DomainXmlNode> node(new DomainXmlNode("X"));
    EtOperatorType other;
    ::testing::internal::CaptureStdout();
    // An object of another class is refused before setProperty or getProperty is entered, so not
    // even the first trace point is printed.
    EXPECT_FALSE(EtPTZOperationXml().createDomainXmlNode(other, node));
    EXPECT_FALSE(EtPTZOperationXml().parseDomainXmlNode(node, other));
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
}

TEST(EtOperatorTypeXml, MissingPtzNumbersReadAsOneWithALine)
{
    SafePointer<DomainXmlNode> node = parse("<OperatorType OperatorType=\"4\" />");
    EtOperatorType type;
    // The start value 8 must give way to 1, which shows that a missing camera is not simply left
    // alone.
    type.setCameraID(8);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(EtOperatorTypeXml().parseDomainXmlNode(node, static_cast<BaseDomain&>(type)));
    // Both lines say "failed" although the read returns true. Their spacing around the equals sign
    // differs, and the comparison depends on it.
    EXPECT_EQ("getProperty get nCameraID =1 failed \ngetProperty get nPTZID = 1  failed \n",
              ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(4, type.getOperatorType());
    EXPECT_EQ(1, type.getCameraID());
    EXPECT_EQ(1, type.getPTZID());

    // Here OperatorType is the missing one. It becomes 0 without any output, while the camera
    // given as "0" is kept and does not turn into 1.
    node = parse("<OperatorType CameraID=\"0\" PTZID=\"2\" />");
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(EtOperatorTypeXml().parseDomainXmlNode(node, type));
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, type.getOperatorType());
    EXPECT_EQ(0, type.getCameraID());
    EXPECT_EQ(2, type.getPTZID());
}

TEST(EtOperatorTypeXml, ListReadPrintsEachChildIndex)
{
    // The middle child has a different element name, to show that the list read takes it like the
    // others.
    SafePointer<DomainXmlNode> node = parse(
        "<OperatorTypeList><OperatorType OperatorType=\"1\" /><X OperatorType=\"2\" />"
        "<OperatorType OperatorType=\"3\" /></OperatorTypeList>");
    DomainVectorContainer<EtOperatorType> list;
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(EtOperatorTypeXml().parseDomainXmlNode(node, static_cast<BaseDomain&>(list)));
    // No child has a camera or PTZ number, so both fallback lines follow each index line.
    const std::string lines = "getProperty get nCameraID =1 failed \ngetProperty get nPTZID = 1  failed \n";
    EXPECT_EQ("   i= 0 \n" + lines + "   i= 1 \n" + lines + "   i= 2 \n" + lines,
              ::testing::internal::GetCapturedStdout());
    ASSERT_EQ(3u, list.elements.size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(i + 1, list.elements[i].getOperatorType());
        EXPECT_EQ(1, list.elements[i].getPTZID());
    }
}

// Shared by the port and open-mode tests: an attribute text and the number left after the field
// has narrowed it.
struct NarrowCase {
    const char* text;
    int stored;
};

TEST(EtAlarmRespXml, PortKeepsTheLowSixteenBits)
{
    // The port wraps modulo 65536: 65536 becomes 0, 70000 - 65536 = 4464, and -1 becomes 65535.
    const NarrowCase cases[] = {{"65535", 65535}, {"65536", 0}, {"-1", 65535}, {"70000", 4464}};
    for (const NarrowCase& c : cases) {
        EXPECT_EQ(c.stored,
                  readFrom<EtAlarmRespXml>(std::string("<AlarmResp Port=\"") + c.text + "\" />").getPort())
            << c.text;
    }
    EtAlarmResp resp;
    resp.setSequenceId(3);
    resp.setIP("10.0.0.1");
    // The top port value must be written without a sign, as 65535 and not -1.
    resp.setPort(65535);
    EXPECT_EQ("<AlarmResp SequenceId=\"3\" IP=\"10.0.0.1\" Port=\"65535\" />\n",
              written<EtAlarmRespXml>("AlarmResp", resp));
}

TEST(EtCOMOpenReqXml, OpenModeKeepsTheLowEightBits)
{
    // The mode wraps modulo 256, so 256 becomes 0 and -1 becomes 255. The value 200 has its high
    // bit set and must stay 200, where a signed byte would give -56.
    const NarrowCase cases[] = {{"200", 200}, {"256", 0}, {"-1", 255}};
    for (const NarrowCase& c : cases) {
        EXPECT_EQ(c.stored,
                  readFrom<EtCOMOpenReqXml>(std::string("<COMOpenReq OpenMode=\"") + c.text + "\" />")
                      .getOpenMode())
            << c.text;
    }
    EtCOMOpenReq req;
    // The same high-bit value is used for writing, to show that it comes out as the number 200 and
    // not as a character or a negative value.
    req.setOpenMode(200);
    EXPECT_EQ("<COMOpenReq ComId=\"0\" ComType=\"0\" OpenMode=\"200\" />\n",
              written<EtCOMOpenReqXml>("COMOpenReq", req));
}

TEST(EtRS485ChannelReqXml, DeviceChildComesFirstAndReplacesTheWholeDevice)
{
    RS485Device device;
    device.setComId(2);
    device.setComName("COM2");
    device.setBaudRate(9600);
    device.setDataBits(8);
    EtRS485ChannelReq req;
    req.setRS485Device(device);
    req.setDataChannelId(5);
    // The device is a child element with its unset fields written as 0, while the channel number
    // is an attribute of the outer element.
    EXPECT_EQ(
        "<RS485ChannelReq DataChannelId=\"5\">\n"
        "\t<RS485Device ComId=\"2\" ComName=\"COM2\" BaudRate=\"9600\" DataBits=\"8\" StopBits=\"0\" "
        "Parity=\"0\" FlowControl=\"0\" />\n"
        "</RS485ChannelReq>\n",
        written<EtRS485ChannelReqXml>("RS485ChannelReq", req));

    // A missing child and a missing attribute behave differently: the device keeps "COM2", but the
    // channel number drops from 5 to 0.
    EtRS485ChannelReq kept = readFrom<EtRS485ChannelReqXml>("<RS485ChannelReq />", req);
    EXPECT_EQ("COM2", kept.getRS485Device().getComName());
    EXPECT_EQ(0, kept.getDataChannelId());

    // A present child replaces the device as a whole instead of merging into it. Only ComId is
    // given, so the old "COM2" and 9600 become empty and 0.
    EtRS485ChannelReq replaced =
        readFrom<EtRS485ChannelReqXml>("<RS485ChannelReq><RS485Device ComId=\"4\" /></RS485ChannelReq>", req);
    EXPECT_EQ(4, replaced.getRS485Device().getComId());
    EXPECT_EQ("", replaced.getRS485Device().getComName());
    EXPECT_EQ(0, replaced.getRS485Device().getBaudRate());
}

TEST(EtAlarmLogCollectXml, WritesThePathThenTheQuery)
{
    AlarmInfoExQueryParam query;
    query.setDeviceIP("10.0.0.2");
    query.setSourceId(1);
    query.setAlarmBeginTime(50);
    EtAlarmLogCollect collect;
    collect.setAlarmLogPath("/mnt/log");
    collect.setAlarmInfoExQueryParam(query);
    // Both time elements are expected with these same zeros. Setting AlarmBeginTime to 50 fills
    // only the attribute of that name and leaves AlarmBeginTimeStruct untouched.
    const std::string zeroTime =
        "TimeZone=\"0\" DaylightSavingTime=\"0\" Year=\"0\" Month=\"0\" Day=\"0\" "
        "DayOfWeek=\"0\" Hour=\"0\" Minute=\"0\" Second=\"0\" Milliseconds=\"0\"";
    EXPECT_EQ(
        "<AlarmLogCollect AlarmLogPath=\"/mnt/log\">\n"
        "\t<AlarmInfoExQueryParam DeviceId=\"\" DeviceIP=\"10.0.0.2\" SourceId=\"1\" SelectMode=\"0\" "
        "SourceName=\"\" MajorType=\"0\" MinorType=\"0\" AlarmBeginTime=\"50\" AlarmEndTime=\"0\">\n"
        "\t\t<AlarmBeginTimeStruct " +
            zeroTime +
            " />\n"
            "\t\t<AlarmEndTimeStruct " +
            zeroTime +
            " />\n"
            "\t</AlarmInfoExQueryParam>\n"
            "</AlarmLogCollect>\n",
        written<EtAlarmLogCollectXml>("AlarmLogCollect", collect));
    // The path is an attribute and resets to empty, while the query is a child and keeps its begin
    // time of 50 when it is missing.
    EtAlarmLogCollect read = readFrom<EtAlarmLogCollectXml>("<AlarmLogCollect />", collect);
    EXPECT_EQ("", read.getAlarmLogPath());
    EXPECT_EQ(50, read.getAlarmInfoExQueryParam().getAlarmBeginTime());
}

TEST(EtAlarmOutId, ElementNameGivesTheBodyThroughTheRegistry)
{
    // Creating objects by element name below needs the registered domains.
    ASSERT_TRUE(registerAllDomains());
    struct Case {
        // The value is read only from an attribute named like the element. "Id" is not accepted in
        // its place, so the second case succeeds with the default 0.
        const char* element;
        int stored;
    } const cases[] = {{"<AlarmOutId AlarmOutId=\"3\" />", 3}, {"<AlarmOutId Id=\"3\" />", 0}};
    for (const Case& c : cases) {
        std::unique_ptr<BaseDomain> object(DomainFactory::createDomainByName("AlarmOutId"));
        ASSERT_NE(nullptr, object);
        // The type is asserted here because the static_cast further down relies on it.
        ASSERT_EQ(int(EtAlarmOutId::TYPE_ID), object->getTypeId());
        SafePointer<DomainXmlNode> node = parse(c.element);
        std::string name;
        // The parser gets a plain pointer to fill, and the unique_ptr keeps ownership of the
        // object.
        ASSERT_TRUE(parseDomainXml(node, name, object.get()));
        EXPECT_EQ(c.stored, static_cast<EtAlarmOutId&>(*object).getAlarmOutId()) << c.element;
    }
    std::unique_ptr<BaseDomain> list(DomainFactory::createDomainByName("AlarmOutIdList"));
    ASSERT_NE(nullptr, list);
    // The element type must be confirmed before the list is cast to a container of EtAlarmOutId at
    // the end.
    ASSERT_EQ(int(EtAlarmOutId::TYPE_ID), static_cast<DomainContainer&>(*list).getElementTypeId());
    // The children "A" and "B" have names that match no class, and both are still read as items of
    // the list's element type.
    SafePointer<DomainXmlNode> node =
        parse("<AlarmOutIdList><A AlarmOutId=\"1\" /><B AlarmOutId=\"2\" /></AlarmOutIdList>");
    std::string name;
    ASSERT_TRUE(parseDomainXml(node, name, list.get()));
    EXPECT_EQ(2u, static_cast<DomainVectorContainer<EtAlarmOutId>&>(*list).elements.size());
}

TEST(EtCOMWriteData, DefaultIsEmptyAndCopiesOwnTheirBytes)
{
    EtCOMWriteData data;
    EXPECT_EQ(1067, data.getTypeId());
    EXPECT_EQ(0, data.getParam1());
    EXPECT_EQ(0, data.getParam2());
    EXPECT_EQ(0, data.getData().getDataLength());
    const unsigned char bytes[] = {9, 8};
    ComData com;
    ASSERT_TRUE(com.setData(bytes, 2));
    data.setData(com);
    data.setParam1(1);
    data.setParam2(-2);
    EtCOMWriteData copy(data);
    EXPECT_EQ(2, copy.getData().getDataLength());
    // Different addresses show that the copy has its own buffer, so changing or destroying one
    // body cannot affect the bytes of the other.
    EXPECT_NE(data.getData().getData(), copy.getData().getData());
    EXPECT_EQ(-2, copy.getParam2());
    // Assigning a default body must also drop the bytes already held: the length goes from 2 back
    // to 0.
    copy = EtCOMWriteData();
    EXPECT_EQ(0, copy.getData().getDataLength());
}

}  // namespace
