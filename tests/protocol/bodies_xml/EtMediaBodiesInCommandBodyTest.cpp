// Stream, record, PTZ and alarm bodies inside a whole XML command body: the
// classes the body parser makes of them, lists included, and the body that
// stops a whole command body when its strict read fails.

#include <gtest/gtest.h>

#include <string>

#include "model/image_audio/ImageFormatInfrared.h"
#include "protocol/bodies_xml/EtPtzAlarmBodies.h"
#include "protocol/bodies_xml/EtRecordBodies.h"
#include "protocol/bodies_xml/EtStreamBodies.h"
#include "tests/protocol/bodies_xml/CommandBodyFixture.h"

namespace {

// Sends several bodies through one whole command body and checks what comes back, using the
// fixture's write and read. The first test writes two single bodies, a list and a body whose
// element name belongs to a model class, then checks each returned type id before casting to that
// class. The second reads hand-written text in which one body lacks a value it requires, and
// expects the complete read to fail.
class EtMediaBodiesInCommandBody : public CommandBodyFixture {};

TEST_F(EtMediaBodiesInCommandBody, BodiesAndListsComeBackAsTheirClasses)
{
    EtVideoStreamReq req;
    req.setChannelID(2);
    req.setDataChannelId(9);
    DomainVectorContainer<EtFileSeekReq> seeks;
    seeks.elements.resize(2);
    // Only the second item is changed, so the read-back shows that items keep both their values
    // and their order.
    seeks.elements[1].setSeekMode(200);
    EtImageFormat format;
    format.setCameraId(2);
    format.setImageFormatId(5);
    EtAlarmOutId alarmOut;
    alarmOut.setAlarmOutId(3);
    CommandBodyList objects;
    objects.push_back(SafePointer<BaseDomain>(new EtVideoStreamReq(req)));
    objects.push_back(SafePointer<BaseDomain>(new DomainVectorContainer<EtFileSeekReq>(seeks.elements)));
    objects.push_back(SafePointer<BaseDomain>(new EtImageFormat(format)));
    objects.push_back(SafePointer<BaseDomain>(new EtAlarmOutId(alarmOut)));
    const std::string text = write(objects);
    // The list element is named after the body with "List" added, while its items carry the full
    // class name.
    EXPECT_NE(std::string::npos,
              text.find("\t<FileSeekReqList>\n\t\t<EtFileSeekReq Offset=\"0\" SeekMode=\"0\" />\n"))
        << text;

    CommandBodyList back;
    ASSERT_TRUE(read(text, back));
    ASSERT_EQ(4u, back.size());
    // Adding 0 passes a plain number instead of TYPE_ID itself, because the macro takes its
    // arguments by reference. The type must be asserted before the static_cast below, which checks
    // nothing at run time.
    ASSERT_EQ(EtVideoStreamReq::TYPE_ID + 0, back[0]->getTypeId());
    EXPECT_EQ(9, static_cast<const EtVideoStreamReq&>(*back[0]).getDataChannelId());
    ASSERT_EQ(DOMAIN_LIST_TYPE_ID, back[1]->getTypeId());
    const auto& backSeeks = static_cast<const DomainVectorContainer<EtFileSeekReq>&>(*back[1]);
    ASSERT_EQ(2u, backSeeks.elements.size());
    EXPECT_EQ(200, backSeeks.elements[1].getSeekMode());
    ASSERT_EQ(143, back[2]->getTypeId());  // the model class that owns the name
    EXPECT_EQ(5, static_cast<const ImageFormat&>(*back[2]).getImageFormatId());
    EXPECT_EQ("", static_cast<const ImageFormat&>(*back[2]).getImageFormatName());
    ASSERT_EQ(EtAlarmOutId::TYPE_ID + 0, back[3]->getTypeId());
    EXPECT_EQ(3, static_cast<const EtAlarmOutId&>(*back[3]).getAlarmOutId());
}

TEST_F(EtMediaBodiesInCommandBody, StrictBodyWithoutItsCameraFailsTheWholeBody)
{
    // The separate CameraId element does not stand in for the missing camera.
    // MotionDetectionStreamReq carries only a ConsumerId, and its failure makes the read return
    // false even though another body comes before it.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Parameters Version=\"1\">\n"
        "\t<CameraId Id=\"1\" />\n"
        "\t<MotionDetectionStreamReq ConsumerId=\"2\" />\n"
        "</Parameters>\n";
    CommandBodyList objects;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(read(text, objects));
    // The message is compared exactly, including the space before its line break.
    EXPECT_EQ("EtMotionDetectionStreamReqXml::parseDomainXmlNode get CameraId failed \n",
              ::testing::internal::GetCapturedStdout());
}

}  // namespace
