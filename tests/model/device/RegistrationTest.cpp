#include "model/device/DeviceClasses.h"

#include <gtest/gtest.h>
#include <string>

#include "base/DomainXmlNode.h"

namespace {

// Every row's factories make an object of its id, a list of it and a mapping
// that takes both and refuses the next row's object.
TEST(DeviceClasses, EveryRowHasWorkingFactories)
{
    std::size_t count = 0;
    const DomainClassInfo* rows = modelDeviceClasses(&count);
    ASSERT_EQ(28u, count);
    for (std::size_t i = 0; i < count; ++i) {
        const DomainClassInfo& row = rows[i];
        BaseDomain* object = row.createObject();
        DomainContainer* list = row.createList();
        IDomainXml* xml = row.createXml();
        EXPECT_EQ(row.typeId, object->getTypeId()) << row.name;
        EXPECT_EQ(row.typeId, list->getElementTypeId()) << row.name;
        SafePointer<DomainXmlNode> n(new DomainXmlNode(std::string(row.name)));
        EXPECT_TRUE(xml->createDomainXmlNode(*object, n)) << row.name;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(xml->parseDomainXmlNode(n, *object)) << row.name;
        EXPECT_TRUE(xml->parseDomainXmlNode(n, *list)) << row.name;
        testing::internal::GetCapturedStdout();
        // Written, read into a fresh object and written again: the same text.
        std::string first, second;
        printDomainXmlNode(n, first);
        BaseDomain* fresh = row.createObject();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(xml->parseDomainXmlNode(n, *fresh)) << row.name;
        testing::internal::GetCapturedStdout();
        SafePointer<DomainXmlNode> again(new DomainXmlNode(std::string(row.name)));
        EXPECT_TRUE(xml->createDomainXmlNode(*fresh, again)) << row.name;
        printDomainXmlNode(again, second);
        EXPECT_EQ(first, second) << row.name;
        delete fresh;
        BaseDomain* other = rows[(i + 1) % count].createObject();
        EXPECT_FALSE(xml->createDomainXmlNode(*other, n)) << row.name;
        EXPECT_FALSE(xml->parseDomainXmlNode(n, *other)) << row.name;
        delete other;
        delete xml;
        delete list;
        delete object;
    }
}

}  // namespace
