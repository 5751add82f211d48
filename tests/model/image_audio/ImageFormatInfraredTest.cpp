// Image formats, infrared power lists and the sensor ability, and the name
// "ImageFormat" that the registry resolves to the model class.

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "model/ModelDomains.h"
#include "model/image_audio/ImageFormatInfrared.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// Checks image formats, infrared power lists and the sensor ability by writing objects to exact
// text and reading text into objects that already hold values. Reading into a used object is what
// shows whether a missing attribute or list resets the old content or leaves it. The first test
// also fills the registry and then looks names up in it, and that order matters because the
// lookups rely on the registration.
TEST(ImageFormatXml, MissingAttributesResetAndNamesGiveTheModelClass)
{
    ImageFormat format;
    format.setImageFormatId(4);
    format.setImageFormatName("D1");
    modeltest::read<ImageFormatXml>("<ImageFormat />", format);
    EXPECT_EQ(0, format.getImageFormatId());
    EXPECT_EQ("", format.getImageFormatName());

    // Has to come before the lookups by name below. ASSERT ends the test if registration fails, so
    // no lookup runs on an unfilled registry.
    ASSERT_TRUE(registerModelDomains());
    std::unique_ptr<BaseDomain> byName(DomainFactory::createDomainByName("ImageFormat"));
    ASSERT_NE(nullptr, byName);
    EXPECT_EQ(143, byName->getTypeId());
    std::unique_ptr<BaseDomain> list(DomainFactory::createDomainByName("ImageFormatList"));
    ASSERT_NE(nullptr, list);
    // The cast is unchecked and relies on the list name producing a container. Its element type id
    // has to equal the id of the single ImageFormat object above, 143.
    EXPECT_EQ(143, static_cast<DomainContainer&>(*list).getElementTypeId());
}

TEST(DeviceImageFormatXml, MarkupInTextsIsEscapedAndReadBack)
{
    DeviceImageFormat format;
    format.setDeviceId("a<b&c");
    format.setCameraId(-1);
    // The largest int, written in full as 2147483647, together with the negative camera id shows
    // that numbers travel without being limited.
    format.setImageFormatId(INT_MAX);
    const std::string text = modeltest::write<DeviceImageFormatXml>(format, "DeviceImageFormat");
    EXPECT_EQ(
        "<DeviceImageFormat DeviceId=\"a&lt;b&amp;c\" CameraId=\"-1\" ImageFormatId=\"2147483647\" />\n",
        text);
    DeviceImageFormat back;
    modeltest::read<DeviceImageFormatXml>(text, back);
    EXPECT_EQ("a<b&c", back.getDeviceId());
    EXPECT_EQ(INT_MAX, back.getImageFormatId());
}

TEST(IRPowerParamV2Xml, ListTravelsAsIrPowerListAndOtherNamesReadEmpty)
{
    IRPowerItem near;
    near.setZoomUp(1);
    near.setNearIrPower(-1);
    IRPowerItem far;
    far.setFarIrPower(INT_MAX);
    IRPowerParamV2 param;
    // The two items set different fields, so an item in the wrong place or a value under the wrong
    // attribute shows in the text.
    param.setIrPowerList({near, far});
    const std::string text = modeltest::write<IRPowerParamV2Xml>(param, "IRPowerParamV2");
    EXPECT_EQ(
        "<IRPowerParamV2>\n"
        "\t<IrPowerList>\n"
        "\t\t<IRPowerItem ZoomUp=\"1\" FarIrPower=\"0\" MidIrPower=\"0\" NearIrPower=\"-1\" />\n"
        "\t\t<IRPowerItem ZoomUp=\"0\" FarIrPower=\"2147483647\" MidIrPower=\"0\" NearIrPower=\"0\" />\n"
        "\t</IrPowerList>\n"
        "</IRPowerParamV2>\n",
        text);
    IRPowerParamV2 back;
    modeltest::read<IRPowerParamV2Xml>(text, back);
    ASSERT_EQ(2u, back.getIrPowerList().size());
    EXPECT_EQ(-1, back.getIrPowerList()[0].getNearIrPower());
    // Reads into the object that still holds the two items from the read above. The list here has
    // another tag, so it counts as missing, and the empty result shows that a missing IrPowerList
    // clears old items instead of keeping them.
    modeltest::read<IRPowerParamV2Xml>(
        "<IRPowerParamV2><IRPowerItemList><IRPowerItem ZoomUp=\"1\" /></IRPowerItemList></IRPowerParamV2>",
        back);
    EXPECT_TRUE(back.getIrPowerList().empty());

    SensorAbility sensor;
    sensor.setSensorControllerOpenType(2);
    EXPECT_EQ("<SensorAbility SensorControllerOpenType=\"2\" />\n",
              modeltest::write<SensorAbilityXml>(sensor, "SensorAbility"));
}

}  // namespace
