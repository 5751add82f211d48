// The registry's rows of this area that depart from the common rule: the
// mask area known only as "BlindAreaInfoV2", "ImageFormat" shared with a
// command body, OSDType's late id, and the classes the registry does not
// make at all.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/ModelDomains.h"
#include "model/image_audio/ImageFormatInfrared.h"
#include "model/image_audio/PrivacyMasks.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/ModelTestUtil.h"
#include "tests/support/RegistryFixtures.h"

namespace {

// Stands for "no such object" in the id columns; a row with it in both columns expects the factory
// to return null.
constexpr int kNone = -1;

struct NameCase {
    const char* name;
    int objectId;   // type id of the single object made, or kNone
    int elementId;  // element type id of the list object made, or kNone
};

// A row expects a single object, a list or nothing, and the loop below checks it in that form. The
// names are not regular: PTZPointParam has its list under PTZPointParamV2List, and
// AudioProcessInfo makes an object although AudioProcessInfoList makes nothing.
TEST(ImageAudioRegistry, NamesMakeTheirRowsClassesAndListsOrNothing)
{
    ASSERT_TRUE(registerModelDomains());
    const NameCase cases[] = {
        {"BlindAreaInfoV2", 52, kNone},
        {"BlindAreaInfoV2List", kNone, 52},
        {"BlindAreaInfo", kNone, kNone},
        {"BlindAreaInfoList", kNone, kNone},
        {"ImageFormat", 143, kNone},
        {"ImageFormatList", kNone, 143},
        {"OSDType", 1892, kNone},
        {"OSDTypeList", kNone, 1892},
        {"OSDUserParam", 5072, kNone},
        {"IRPowerParamV2List", kNone, 152},
        {"IRPowerItemList", kNone, 151},
        {"AudioProcessInfo", 1889, kNone},
        {"AudioProcessAbility", 1911, kNone},
        {"BlindTypeAbility", 1893, kNone},
        // Their lists are filed under the bare name: no element name makes them.
        {"AudioProcessInfoList", kNone, kNone},
        {"AudioProcessAbilityList", kNone, kNone},
        {"BlindTypeAbilityList", kNone, kNone},
        {"PTZPointParam", 247, kNone},
        {"PTZPointParamV2List", kNone, 247},
        {"AudioInTypeAbility", kNone, kNone},
        {"AudioProcessParam", kNone, kNone},
        {"AudioEncodeTypeParamList", kNone, kNone},
    };
    LogCapture log;
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<BaseDomain> made(DomainFactory::createDomainByName(c.name));
        if (c.objectId == kNone && c.elementId == kNone) {
            EXPECT_EQ(nullptr, made);
            // Nothing was made, so the row ends before the checks that dereference the pointer.
            continue;
        }
        ASSERT_NE(nullptr, made);
        if (c.objectId != kNone) {
            EXPECT_EQ(c.objectId, made->getTypeId());
            continue;
        }
        // This has to be an ASSERT: the cast on the next line is unchecked and valid only for a
        // list object.
        ASSERT_EQ(DOMAIN_LIST_TYPE_ID, made->getTypeId());
        EXPECT_EQ(c.elementId, static_cast<DomainContainer&>(*made).getElementTypeId());
    }
    log.take();
}

TEST(ImageAudioRegistry, LateSubStructuresHaveNoFormAndMaskAreasTravelUnderTheV2Name)
{
    ASSERT_TRUE(registerModelDomains());
    LogCapture log;
    // For these ids the registry has neither a form nor a class, so they can be read and written
    // only through their own mapping or within their parents.
    for (int id : {1811, 1812, 1813, 1853, 1854, 1890}) {
        EXPECT_EQ(nullptr, DomainXmlFactory::createDomainXmlByType(id)) << id;
        EXPECT_FALSE(DomainFactory::isClassRegistered(id)) << id;
    }
    log.take();

    std::string name;
    EXPECT_TRUE(DomainFactory::domainNameOf(BlindAreaInfo(), name));
    EXPECT_EQ("BlindAreaInfoV2", name);
    // The same string is overwritten and from here on holds the list's name, which the write and
    // the read below both use.
    EXPECT_TRUE(DomainFactory::domainNameOf(DomainVectorContainer<BlindAreaInfo>(), name));
    EXPECT_EQ("BlindAreaInfoV2List", name);

    DomainVectorContainer<BlindAreaInfo> list;
    list.elements.resize(2);
    // Only the second element gets a point, with a tilt of 45, so the check at the end also shows
    // that the items keep their order.
    list.elements[1].setPTZPointParam([] {
        PTZPointParam point;
        point.setTiltPosion(45);
        return point;
    }());
    SafePointer<DomainXmlNode> node;
    ASSERT_TRUE(createDomainXml(name, &list, node));
    std::string text;
    printDomainXmlNode(node, text);
    EXPECT_EQ(2u, [&] {
        std::vector<SafePointer<DomainXmlNode> > items;
        // The V2 name belongs to the outer list only: the items inside are elements called plain
        // BlindAreaInfo.
        node->getChildNodesByName("BlindAreaInfo", items);
        return items.size();
    }()) << text;
    // The receiving object is made from the name alone, as a reader would do that knows nothing
    // but the element's name. That name makes a list of mask areas, which is what the cast below
    // relies on.
    std::unique_ptr<BaseDomain> back(DomainFactory::createDomainByName(name));
    ASSERT_TRUE(parseDomainXml(node, name, back.get()));
    EXPECT_EQ("BlindAreaInfoV2List", name);
    const auto& read = static_cast<DomainVectorContainer<BlindAreaInfo>&>(*back);
    ASSERT_EQ(2u, read.elements.size());
    EXPECT_EQ(45, read.elements[1].getPTZPointParam().getTiltPosion());
}

// Two classes share the name ImageFormat, so the name cannot protect the form from the wrong
// object; the type id has to. An object with id 1107 is refused by the form for 143 in both
// directions.
TEST(ImageAudioRegistry, ImageFormatFormRefusesTheCommandBodyOfTheSameName)
{
    ASSERT_TRUE(registerModelDomains());
    FixtureDomain<1107> body;
    std::unique_ptr<IDomainXml> xml(DomainXmlFactory::createDomainXmlByType(143));
    ASSERT_NE(nullptr, dynamic_cast<ImageFormatXml*>(xml.get()));
    modeltest::Node node = modeltest::make("ImageFormat");
    EXPECT_FALSE(xml->createDomainXmlNode(body, node));
    EXPECT_FALSE(xml->parseDomainXmlNode(node, body));
    // Still an empty element, so the refusal comes before anything is written to the node.
    EXPECT_EQ("<ImageFormat />\n", modeltest::print(node));
}

}  // namespace
