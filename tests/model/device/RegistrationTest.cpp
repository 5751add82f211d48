#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/DomainXmlNode.h"
#include "model/device/DeviceDomains.h"
#include "model/registry/DomainFactory.h"
#include "model/registry/DomainTable.h"
#include "tests/support/RegistryFixtures.h"

namespace {

// The rows of the device area that its table registered, each the first row
// of its name (a later twin is found by the earlier row's name).
std::vector<const DomainTableEntry*> registeredDeviceRows()
{
    std::vector<const DomainTableEntry*> rows;
    for (std::size_t k = 0; k < domainTableSize(); ++k) {
        const DomainTableEntry& row = domainTableEntry(k);
        if (row.area == DomainArea::Device && DomainFactory::isClassRegistered(row.typeId) &&
            findDomainByName(row.name) == static_cast<int>(k)) {
            rows.push_back(&row);
        }
    }
    return rows;
}

// Every registered row's factories make an object of its id, a list of it and
// a mapping that takes both and refuses the next row's object.
TEST(DeviceClasses, EveryRowHasWorkingFactories)
{
    ASSERT_TRUE(registerDeviceDomains());
    const std::vector<const DomainTableEntry*> rows = registeredDeviceRows();
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DomainTableEntry& row = *rows[i];
        std::unique_ptr<BaseDomain> object(DomainFactory::createDomain(row.name));
        std::unique_ptr<BaseDomain> listObject(DomainFactory::createDomainList(domainListName(row)));
        std::unique_ptr<IDomainXml> xml(DomainXmlFactory::createDomainXmlByType(row.typeId));
        ASSERT_NE(nullptr, object) << row.name;
        ASSERT_NE(nullptr, listObject) << row.name;
        ASSERT_NE(nullptr, xml) << row.name;
        DomainContainer& list = static_cast<DomainContainer&>(*listObject);
        EXPECT_EQ(row.typeId, object->getTypeId()) << row.name;
        EXPECT_EQ(row.typeId, list.getElementTypeId()) << row.name;
        SafePointer<DomainXmlNode> n(new DomainXmlNode(std::string(row.name)));
        EXPECT_TRUE(xml->createDomainXmlNode(*object, n)) << row.name;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(xml->parseDomainXmlNode(n, *object)) << row.name;
        EXPECT_TRUE(xml->parseDomainXmlNode(n, list)) << row.name;
        testing::internal::GetCapturedStdout();
        // Written, read into a fresh object and written again: the same text.
        std::string first, second;
        printDomainXmlNode(n, first);
        std::unique_ptr<BaseDomain> fresh(DomainFactory::createDomain(row.name));
        testing::internal::CaptureStdout();
        EXPECT_TRUE(xml->parseDomainXmlNode(n, *fresh)) << row.name;
        testing::internal::GetCapturedStdout();
        SafePointer<DomainXmlNode> again(new DomainXmlNode(std::string(row.name)));
        EXPECT_TRUE(xml->createDomainXmlNode(*fresh, again)) << row.name;
        printDomainXmlNode(again, second);
        EXPECT_EQ(first, second) << row.name;
        if (rows.size() > 1) {
            std::unique_ptr<BaseDomain> other(DomainFactory::createDomain(rows[(i + 1) % rows.size()]->name));
            EXPECT_FALSE(xml->createDomainXmlNode(*other, n)) << row.name;
            EXPECT_FALSE(xml->parseDomainXmlNode(n, *other)) << row.name;
        }
    }
}

// Classes that only their holders write and read: the registry knows
// neither their names nor their ids, and makes no mapping for them.
TEST(DeviceClasses, NestedOnlyClassesAreUnknownToTheRegistry)
{
    ASSERT_TRUE(registerDeviceDomains());
    LogCapture log;
    const struct {
        const char* name;
        int typeId;
    } cases[] = {{"RebootWeekTime", 5015},  {"ExternComInfo", 1915},    {"COMConfigItem", 1802},
                 {"VirtualUARTItem", 1803}, {"LibCommonAbility", 2037}, {"WebAbility", 5013}};
    for (const auto& c : cases) {
        EXPECT_EQ(-1, findDomainByTypeId(c.typeId)) << c.name;
        EXPECT_EQ(-1, findDomainByName(c.name)) << c.name;
        EXPECT_EQ(nullptr, DomainFactory::createDomain(c.name)) << c.name;
        EXPECT_EQ(nullptr, DomainFactory::createDomainList(std::string(c.name) + "List")) << c.name;
        EXPECT_EQ(nullptr, DomainXmlFactory::createDomainXmlByType(c.typeId)) << c.name;
    }
}

}  // namespace
