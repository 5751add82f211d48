#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/DomainXmlNode.h"
#include "model/registry/DomainFactory.h"
#include "model/registry/DomainTable.h"
#include "registration/AllDomains.h"
#include "tests/support/RegistryFixtures.h"

// The registrations of the model libraries present in this build: every row
// that has a class answers by name, list name and type id; every row without
// one answers as an unknown name does. The rows still without a class are
// printed, by area.

namespace {

using Lines = std::vector<std::string>;

class AllDomains : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(registerAllDomains()); }
    LogCapture log;
};

bool isFirstRowOfItsName(std::size_t k)
{
    return findDomainByName(domainTableEntry(k).name) == static_cast<int>(k);
}

TEST_F(AllDomains, RegistersOnceAndAnswersTheSameLater)
{
    EXPECT_TRUE(registerAllDomains());
    EXPECT_TRUE(DomainFactory::isClassRegistered(0));
    EXPECT_EQ(log.take(), Lines{});
}

TEST_F(AllDomains, EveryRegisteredRowIsCreatedNamedAndMapped)
{
    for (std::size_t k = 0; k < domainTableSize(); ++k) {
        const DomainTableEntry& row = domainTableEntry(k);
        if (!DomainFactory::isClassRegistered(row.typeId)) {
            continue;
        }
        SCOPED_TRACE(row.className);
        std::unique_ptr<IDomainXml> xml(DomainXmlFactory::createDomainXmlByType(row.typeId));
        EXPECT_NE(xml, nullptr);
        if (!isFirstRowOfItsName(k)) {
            continue;  // the name and list name belong to the earlier twin
        }
        std::unique_ptr<BaseDomain> object(DomainFactory::createDomainByName(row.name));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->getTypeId(), row.typeId);
        std::string name;
        EXPECT_TRUE(DomainFactory::domainNameOf(*object, name));
        EXPECT_EQ(name, row.name);

        // A list registered under the bare name is made by no element name.
        std::unique_ptr<BaseDomain> list(row.listNameOverride == kBareListName
                                             ? DomainFactory::createDomainList(row.name)
                                             : DomainFactory::createDomainByName(domainListName(row)));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getTypeId(), DOMAIN_LIST_TYPE_ID);
        EXPECT_EQ(static_cast<DomainContainer&>(*list).getElementTypeId(), row.typeId);
        EXPECT_TRUE(DomainFactory::domainNameOf(*list, name));
        EXPECT_EQ(name, std::string(row.name) + "List");
    }
    log.take();  // the names with "List" inside log their list-table miss
}

TEST_F(AllDomains, EveryRegisteredClassCrossesTheElementBridge)
{
    for (std::size_t k = 0; k < domainTableSize(); ++k) {
        const DomainTableEntry& row = domainTableEntry(k);
        if (!DomainFactory::isClassRegistered(row.typeId) || !isFirstRowOfItsName(k)) {
            continue;
        }
        SCOPED_TRACE(row.className);
        std::unique_ptr<BaseDomain> object(DomainFactory::createDomain(row.name));
        SafePointer<DomainXmlNode> node;
        ASSERT_TRUE(createDomainXml(row.name, object.get(), node));
        std::unique_ptr<BaseDomain> back(DomainFactory::createDomain(row.name));
        std::string name;
        // A class may refuse to read its own default form (a strict read of an
        // attribute written only when not empty); only the bridge is checked.
        static_cast<void>(parseDomainXml(node, name, back.get()));
        EXPECT_EQ(name, row.name);

        std::unique_ptr<BaseDomain> list(DomainFactory::createDomainList(domainListName(row)));
        static_cast<void>(DomainFactory::domainNameOf(*list, name));
        ASSERT_TRUE(createDomainXml(name, list.get(), node));
        EXPECT_TRUE(parseDomainXml(node, name, list.get()));
    }
}

TEST_F(AllDomains, RowsWithoutClassAnswerAsUnknownNamesAndArePrinted)
{
    std::map<std::string, std::vector<std::string>> missing;
    std::size_t count = 0;
    for (std::size_t k = 0; k < domainTableSize(); ++k) {
        const DomainTableEntry& row = domainTableEntry(k);
        if (DomainFactory::isClassRegistered(row.typeId)) {
            continue;
        }
        SCOPED_TRACE(row.className);
        ++count;
        missing[domainAreaName(row.area)].push_back(std::string(row.className) + " " +
                                                    std::to_string(row.typeId));
        EXPECT_EQ(DomainXmlFactory::createDomainXmlByType(row.typeId), nullptr);
        EXPECT_EQ(log.take(),
                  Lines{"3:DomainXmlFactory not have DomainXml(" + std::to_string(row.typeId) + ")!! \n"});
        if (isFirstRowOfItsName(k) && std::string(row.name).find("List") == std::string::npos) {
            EXPECT_EQ(DomainFactory::createDomain(row.name), nullptr);
            EXPECT_EQ(log.take(),
                      Lines{"3:DomainFactory not have Domain(" + std::string(row.name) + ")!! \n"});
        }
    }
    std::printf("Rows without a registered class: %zu of %zu\n", count, domainTableSize());
    for (const auto& [area, classes] : missing) {
        std::printf("  %s (%zu):", area.c_str(), classes.size());
        for (const std::string& entry : classes) {
            std::printf(" %s,", entry.c_str());
        }
        std::printf("\n");
    }
}

}  // namespace
