// The registry rows of the local display and decoding area: each registered
// class by name and type id, each list by its list name, the four lists filed
// under the bare name made by no element name, and the two nested classes the
// registry does not know.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/ModelDomains.h"
#include "model/registry/DomainFactory.h"

namespace {

TEST(DisplayRegistration, NamesMakeTheClassesAndTheirLists)
{
    ASSERT_TRUE(registerModelDomains());
    const struct {
        const char* name;
        int typeId;
        bool listByName;  // false: the list is filed under the bare name
    } rows[] = {
        {"LiveVideoLayout", 166, true},
        {"LayoutWindow", 163, true},
        {"LiveVideoChannel", 162, true},
        {"LastPlayLayout", 5050, true},
        {"WindowModeInfo", 400, true},
        {"LayoutModel", 161, true},
        {"LayoutAbility", 159, true},
        {"LayoutDecodingAbility", 160, true},
        {"SubWinDecodingAbility", 344, true},
        {"DecodingAbility", 94, true},
        {"MonitorParam", 184, true},
        {"MonitorType", 186, true},
        {"MonitorResolution", 185, true},
        {"MonitorAbility", 183, true},
        {"DisplayParam", 128, true},
        {"HeterlogousOutputParam", 5250, false},
        {"LayoutVDRectInfo", 5300, false},
        {"OperateLayoutVDRect", 5301, true},
        {"LiveVideoPlayerParam", 5302, false},
        {"LiveVideoRate", 5303, true},
        {"MessageMediaPlayerEvent", 5311, false},
        {"MessageControlUIOperate", 5210, false},
        {"CameraGroup", 61, true},
        {"CameraGroupRelation", 62, true},
        {"CycleCameraGroupRelation", 86, true},
        {"CycleGroup", 87, true},
        {"CyclePictureParam", 88, true},
        {"DecoderRequestInfo", 93, true},
        {"VirtualChannelInfo", 391, true},
        {"PlayException", 222, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<BaseDomain> single(DomainFactory::createDomainByName(row.name));
        ASSERT_NE(nullptr, single);
        EXPECT_EQ(row.typeId, single->getTypeId());
        std::unique_ptr<IDomainXml> mapping(DomainXmlFactory::createDomainXmlByType(row.typeId));
        EXPECT_NE(nullptr, mapping);
        std::unique_ptr<BaseDomain> list(DomainFactory::createDomainByName(std::string(row.name) + "List"));
        EXPECT_EQ(row.listByName, list != nullptr);
        if (list) {
            EXPECT_EQ(row.typeId, static_cast<DomainContainer&>(*list).getElementTypeId());
        }
    }
    for (const char* nested : {"PartionalDevice", "MonitorTypeAbility", "PartionalDeviceList"}) {
        EXPECT_EQ(nullptr, DomainFactory::createDomainByName(nested)) << nested;
    }
    EXPECT_EQ(nullptr, DomainXmlFactory::createDomainXmlByType(5003));
    EXPECT_EQ(nullptr, DomainXmlFactory::createDomainXmlByType(5251));
}

}  // namespace
