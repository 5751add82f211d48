#include <gtest/gtest.h>

#include <string>

#include "base/DomainTypeIds.h"
#include "model/registry/DomainTable.h"

namespace {

// Each class's type id is written once, in base/DomainTypeIds.h: the
// registry's rows and the classes both take it from there.
TEST(DomainTypeIds, EveryRegisteredIdIsTheRowOfItsClassAndNoRowIsLeftOut)
{
    std::size_t listed = 0;
#define EXPECT_ROW_OF_(Name, Id)                                                       \
    {                                                                                  \
        ++listed;                                                                      \
        const int index = findDomainByTypeId(dom::type_id::Name);                      \
        ASSERT_GE(index, 0) << #Name;                                                  \
        EXPECT_EQ(std::string(#Name), domainTableEntry(std::size_t(index)).className); \
    }
    DOMAIN_REGISTERED_TYPE_IDS(EXPECT_ROW_OF_)
#undef EXPECT_ROW_OF_
    EXPECT_EQ(domainTableSize(), listed);
}

TEST(DomainTypeIds, UnregisteredClassesHaveNoRow)
{
#define EXPECT_NO_ROW_(Name, Id) EXPECT_EQ(-1, findDomainByTypeId(dom::type_id::Name)) << #Name;
    DOMAIN_UNREGISTERED_TYPE_IDS(EXPECT_NO_ROW_)
#undef EXPECT_NO_ROW_
}

}  // namespace
