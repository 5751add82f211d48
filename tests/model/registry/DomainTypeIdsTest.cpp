#include <gtest/gtest.h>

#include <string>

#include "base/DomainTypeIds.h"
#include "model/registry/DomainTable.h"

namespace {

struct IdRow {
    const char* name;
    int id;
};

// The ids as data, so that one loop checks them all (one check expanded per
// id made this file the slowest of the build to compile).
#define ID_ROW_(Name, Id) {#Name, dom::type_id::Name},
const IdRow kRegistered[] = {DOMAIN_REGISTERED_TYPE_IDS(ID_ROW_)};
const IdRow kUnregistered[] = {DOMAIN_UNREGISTERED_TYPE_IDS(ID_ROW_)};
#undef ID_ROW_

// Each class's type id is written once, in base/DomainTypeIds.h: the
// registry's rows and the classes both take it from there.
TEST(DomainTypeIds, EveryRegisteredIdIsTheRowOfItsClassAndNoRowIsLeftOut)
{
    for (const IdRow& row : kRegistered) {
        const int index = findDomainByTypeId(row.id);
        ASSERT_GE(index, 0) << row.name;
        EXPECT_EQ(std::string(row.name), domainTableEntry(std::size_t(index)).className);
    }
    EXPECT_EQ(domainTableSize(), sizeof kRegistered / sizeof kRegistered[0]);
}

TEST(DomainTypeIds, UnregisteredClassesHaveNoRow)
{
    for (const IdRow& row : kUnregistered)
        EXPECT_EQ(-1, findDomainByTypeId(row.id)) << row.name;
}

}  // namespace
