// The storage area's registry rows whose names or ids stand out: names
// shared with command bodies, ids inside the command block, and the
// playback lists filed under the bare class name.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/ModelDomains.h"
#include "model/registry/DomainFactory.h"

namespace {

int elementIdOf(const BaseDomain* object)
{
    const auto* list = dynamic_cast<const DomainContainer*>(object);
    return list == nullptr ? -1 : list->getElementTypeId();
}

TEST(StorageRegistry, NamesMakeTheModelClassesAndTheirLists)
{
    ASSERT_TRUE(registerModelDomains());
    struct Case {
        const char* name;
        int id;
        const char* listName;  // nullptr: no list is made by any element name
    } const cases[] = {
        {"RecordPolicy", 411, "RecordPolicyList"},
        {"RecordState", 282, "RecordStateList"},
        {"RecordTimeSegment", 413, "RecordTimeSegmentList"},
        {"ManualRecord", 808, "ManualRecordList"},
        {"QueryResult", 1112, "QueryResultList"},
        {"RecordQueryInfo", 1119, "RecordQueryInfoList"},
        {"RecordPlaybackParam", 5304, nullptr},
        {"RecordChannelPlayback", 5305, nullptr},
        {"OperateRecordPlayback", 5306, "OperateRecordPlaybackList"},
        {"DeviceRecordStatReport", 113, "DeviceRecordStatReportList"},
        {"HDStorageInitParam", 425, "HDStorageInitParamList"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<BaseDomain> object(DomainFactory::createDomainByName(c.name));
        ASSERT_NE(nullptr, object) << c.name;
        EXPECT_EQ(c.id, object->getTypeId()) << c.name;
        if (c.listName != nullptr) {
            std::unique_ptr<BaseDomain> list(DomainFactory::createDomainByName(c.listName));
            EXPECT_EQ(c.id, elementIdOf(list.get())) << c.listName;
            continue;
        }
        std::unique_ptr<BaseDomain> bare(DomainFactory::createDomainList(c.name));
        EXPECT_EQ(c.id, elementIdOf(bare.get())) << c.name;
        std::unique_ptr<BaseDomain> suffixed(DomainFactory::createDomainList(std::string(c.name) + "List"));
        EXPECT_EQ(nullptr, suffixed) << c.name;
    }
}

}  // namespace
