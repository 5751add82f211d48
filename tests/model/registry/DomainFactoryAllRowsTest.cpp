#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/registry/DomainFactory.h"
#include "model/registry/DomainTable.h"
#include "tests/support/RegistryFixtures.h"

// Every one of the table's rows gets a stand-in class that carries the row's
// type id, so that each look-up is checked over the whole table at once.

namespace {

// This program registers stand-in classes into an empty registry: the model's
// own classes must not fill it on the first look-up.
[[maybe_unused]] const bool kEmptyRegistry = (DomainFactory::setSelfFilling(false), true);

using Lines = std::vector<std::string>;

// This has to be a compile-time constant because it sizes the index sequence that creates the
// factories; the suite set-up compares it with the real table size.
constexpr std::size_t kRows = 620;

class RowDomain : public BaseDomain {
public:
    // The id is assigned in the body because an inherited member cannot be named in the
    // initializer list.
    explicit RowDomain(int id) { typeId = id; }
};

class RowList : public DomainContainer {
public:
    // Only the element id is set here; the list's own type id is left to the base class.
    explicit RowList(int element) { elementTypeId = element; }
};

// Keeps the id it was made for, so that a test can see which row's factory produced the mapping.
class RowXml : public IDomainXml {
public:
    explicit RowXml(int id) : typeIdMapped(id) {}
    const int typeIdMapped;
};

// The registry takes plain function pointers, which cannot carry a row number, so the row is a
// template argument and every row has its own function. The caller owns the new object.
template <std::size_t K>
BaseDomain* newRow()
{
    return new RowDomain(domainTableEntry(K).typeId);
}
template <std::size_t K>
DomainContainer* newRowList()
{
    return new RowList(domainTableEntry(K).typeId);
}
template <std::size_t K>
IDomainXml* newRowXml()
{
    return new RowXml(domainTableEntry(K).typeId);
}

// Expands to one entry per index, in table order: index 0 pairs the id and name of row 0 with
// newRow<0>, newRowList<0> and newRowXml<0>.
template <std::size_t... K>
std::vector<DomainClassInfo> rowClasses(std::index_sequence<K...>)
{
    return {DomainClassInfo{domainTableEntry(K).typeId, domainTableEntry(K).name, &newRow<K>, &newRowList<K>,
                            &newRowXml<K>}...};
}

// The id of the earliest row whose key (name or list name) equals key.
template <class KeyOf>
int firstIdWith(const std::string& key, KeyOf keyOf)
{
    // A linear scan from the front returns at the first match, so for rows that share a key the
    // earliest gives the id. With no match the result is -1.
    for (std::size_t k = 0; k < domainTableSize(); ++k) {
        if (keyOf(domainTableEntry(k)) == key) {
            return domainTableEntry(k).typeId;
        }
    }
    return -1;
}

int firstIdNamed(const std::string& name)
{
    return firstIdWith(name, [](const DomainTableEntry& row) { return std::string(row.name); });
}

int firstIdListed(const std::string& listName)
{
    // The key is built by domainListName, so rows with a list name of their own are compared by
    // that name and not by name plus "List".
    return firstIdWith(listName, [](const DomainTableEntry& row) { return domainListName(row); });
}

// Gives -1 for null and for an object that is not a list, so single objects can be checked with it
// too.
int elementIdOf(const BaseDomain* object)
{
    const auto* list = dynamic_cast<const DomainContainer*>(object);
    return list == nullptr ? -1 : list->getElementTypeId();
}

class DomainFactoryAllRows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The sizes must agree before the factories are used: a smaller constant would leave rows
        // unregistered, a larger one would ask for entries past the end of the table.
        ASSERT_EQ(domainTableSize(), kRows);
        const std::vector<DomainClassInfo> classes = rowClasses(std::make_index_sequence<kRows>());
        ASSERT_TRUE(DomainFactory::registerClasses(classes.data(), classes.size()));
    }
    LogCapture log;
};

TEST_F(DomainFactoryAllRows, EveryRowIsRegistered)
{
    for (std::size_t k = 0; k < domainTableSize(); ++k) {
        EXPECT_TRUE(DomainFactory::isClassRegistered(domainTableEntry(k).typeId)) << k;
    }
}

TEST_F(DomainFactoryAllRows, CreateDomainGivesTheFirstRowOfEachName)
{
    int secondOfTwin = 0;
    for (std::size_t k = 0; k < domainTableSize(); ++k) {
        const DomainTableEntry& row = domainTableEntry(k);
        SCOPED_TRACE(row.name);
        std::unique_ptr<BaseDomain> object(DomainFactory::createDomain(row.name));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->getTypeId(), firstIdNamed(row.name));
        EXPECT_EQ(elementIdOf(object.get()), -1);
        // Adds one when the name led to another row's id, so the total counts the rows that are
        // hidden behind an earlier row of the same name.
        secondOfTwin += object->getTypeId() != row.typeId;
    }
    EXPECT_EQ(secondOfTwin, 8);
    EXPECT_EQ(log.take(), Lines{});
}

TEST_F(DomainFactoryAllRows, CreateDomainListGivesAnEmptyListOfTheFirstRowOfEachListName)
{
    int secondOfTwin = 0;
    for (std::size_t k = 0; k < domainTableSize(); ++k) {
        const std::string listName = domainListName(domainTableEntry(k));
        SCOPED_TRACE(listName);
        std::unique_ptr<BaseDomain> list(DomainFactory::createDomainList(listName));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getTypeId(), DOMAIN_LIST_TYPE_ID);
        // The list is identified by its element id, as every list object reports the same type id
        // of its own.
        EXPECT_EQ(elementIdOf(list.get()), firstIdListed(listName));
        secondOfTwin += elementIdOf(list.get()) != domainTableEntry(k).typeId;
    }
    EXPECT_EQ(secondOfTwin, 8);
    EXPECT_EQ(log.take(), Lines{});
}

TEST_F(DomainFactoryAllRows, CreateDomainByNameServesSingleAndListNames)
{
    for (std::size_t k = 0; k < domainTableSize(); ++k) {
        const DomainTableEntry& row = domainTableEntry(k);
        SCOPED_TRACE(row.name);
        std::unique_ptr<BaseDomain> single(DomainFactory::createDomainByName(row.name));
        ASSERT_NE(single, nullptr);
        EXPECT_EQ(single->getTypeId(), firstIdNamed(row.name));
        // Only the two names with "List" inside ask the list table first, in vain.
        const bool hasList = std::string(row.name).find("List") != std::string::npos;
        // For a name containing "List" the failed list look-up leaves one line, although the
        // single object is then found and returned.
        EXPECT_EQ(
            log.take(),
            hasList ? Lines{"3:DomainFactory not have Domain(" + std::string(row.name) + ")!! \n"} : Lines{});

        // For such a row the list name equals the plain name, so asking by it would give the
        // single object again and the list checks below would fail.
        if (row.listNameOverride == kBareListName) {
            continue;  // the bare name made the single object; these lists have no element name
        }
        const std::string listName = domainListName(row);
        std::unique_ptr<BaseDomain> list(DomainFactory::createDomainByName(listName));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getTypeId(), DOMAIN_LIST_TYPE_ID);
        EXPECT_EQ(elementIdOf(list.get()), firstIdListed(listName));
        EXPECT_EQ(log.take(), Lines{});
    }
}

TEST_F(DomainFactoryAllRows, ListsRegisteredUnderTheBareNameAreMadeByNoElementName)
{
    int bare = 0;
    for (std::size_t k = 0; k < domainTableSize(); ++k) {
        const DomainTableEntry& row = domainTableEntry(k);
        if (row.listNameOverride != kBareListName) {
            continue;
        }
        ++bare;
        SCOPED_TRACE(row.name);
        const std::string name = row.name;
        std::unique_ptr<BaseDomain> single(DomainFactory::createDomainByName(name));
        ASSERT_NE(single, nullptr);
        EXPECT_EQ(single->getTypeId(), row.typeId);
        EXPECT_EQ(log.take(), Lines{});
        // Both tables are asked in turn and neither knows the name, hence a null result and the
        // same line twice.
        EXPECT_EQ(DomainFactory::createDomainByName(name + "List"), nullptr);
        EXPECT_EQ(log.take(), (Lines{"3:DomainFactory not have Domain(" + name + "List)!! \n",
                                     "3:DomainFactory not have Domain(" + name + "List)!! \n"}));
        // The list table holds the bare name; only a direct request reaches it.
        std::unique_ptr<BaseDomain> list(DomainFactory::createDomainList(name));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(elementIdOf(list.get()), row.typeId);
        std::string written;
        // The written name is the row name plus "List", not the bare name the list was created by,
        // so createDomainByName cannot turn it back into a list, as shown above.
        ASSERT_TRUE(DomainFactory::domainNameOf(*list, written));
        EXPECT_EQ(written, name + "List");
    }
    EXPECT_EQ(bare, 65);
}

TEST_F(DomainFactoryAllRows, CreateDomainXmlByTypeGivesTheMappingOfEveryRowId)
{
    for (std::size_t k = 0; k < domainTableSize(); ++k) {
        const int id = domainTableEntry(k).typeId;
        std::unique_ptr<IDomainXml> xml(DomainXmlFactory::createDomainXmlByType(id));
        const auto* mapping = dynamic_cast<const RowXml*>(xml.get());
        ASSERT_NE(mapping, nullptr) << id;
        // Look-up by id has no twins to settle: each row must get its own mapping, even where its
        // name is shared with an earlier row.
        EXPECT_EQ(mapping->typeIdMapped, id);
    }
    EXPECT_EQ(log.take(), Lines{});
    // The id shared by all list objects is not a row, so it has no mapping.
    EXPECT_EQ(DomainXmlFactory::createDomainXmlByType(DOMAIN_LIST_TYPE_ID), nullptr);
    EXPECT_EQ(log.take(), Lines{"3:DomainXmlFactory not have DomainXml(99999)!! \n"});
}

TEST_F(DomainFactoryAllRows, DomainNameOfNamesEveryRowAndItsList)
{
    for (std::size_t k = 0; k < domainTableSize(); ++k) {
        const DomainTableEntry& row = domainTableEntry(k);
        RowDomain single(row.typeId);
        RowList list(row.typeId);
        std::string name;
        ASSERT_TRUE(DomainFactory::domainNameOf(single, name)) << row.typeId;
        EXPECT_EQ(name, row.name);
        // The same string is reused, so this call must replace the single name left in it by the
        // previous one.
        ASSERT_TRUE(DomainFactory::domainNameOf(list, name)) << row.typeId;
        EXPECT_EQ(name,
                  std::string(row.name) + "List");  // also for the five rows with list names of their own
    }
    EXPECT_EQ(log.take(), Lines{});
}

TEST_F(DomainFactoryAllRows, EveryIdBetweenTheRowsIsUnknown)
{
    int unknown = 0;
    // The range runs from -1 to 5400, both included, which makes 5402 ids.
    for (int id = -1; id <= 5400; ++id) {
        if (findDomainByTypeId(id) >= 0) {
            continue;
        }
        ++unknown;
        std::string name = "unchanged";
        EXPECT_FALSE(DomainFactory::domainNameOf(RowDomain(id), name));
        // A failed naming must leave the caller's string as it was.
        EXPECT_EQ(name, "unchanged");
        EXPECT_EQ(DomainXmlFactory::createDomainXmlByType(id), nullptr);
    }
    // 5402 ids less 620 rows leaves 4782. This holds only while the row ids are distinct and all
    // lie inside the range, so a row with a higher id needs a wider loop.
    EXPECT_EQ(unknown, 5402 - 620);
    // Each unknown id logs two lines, one from the naming and one from the mapping look-up.
    EXPECT_EQ(log.take().size(), 2u * unknown);
}

TEST_F(DomainFactoryAllRows, LookupsRunOnSeveralThreadsAtOnce)
{
    constexpr int kThreads = 4;
    // Each thread adds only to its own element, so the counters need no lock.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes it while the threads
        // run; the counters may be captured by reference as they outlive the joined threads.
        threads.emplace_back([t, &mismatches] {
            for (std::size_t k = 0; k < domainTableSize(); ++k) {
                const DomainTableEntry& row = domainTableEntry(k);
                std::unique_ptr<BaseDomain> object(DomainFactory::createDomain(row.name));
                std::unique_ptr<BaseDomain> list(DomainFactory::createDomainList(domainListName(row)));
                std::unique_ptr<IDomainXml> xml(DomainXmlFactory::createDomainXmlByType(row.typeId));
                std::string name;
                // The object is tested before it is dereferenced. Comparing names rather than ids
                // lets rows with a shared name pass, since their first row has the same name.
                const bool named = object && DomainFactory::domainNameOf(*object, name) && name == row.name;
                mismatches[t] += !named || !list || !xml;
            }
        });
    }
    // All threads must be joined before the counters are read, and destroying a thread that is
    // still joinable would end the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
