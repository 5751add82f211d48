#pragma once

// One table of described classes stands for a round-trip test per class:
// every field is set to a value apart from its default, the object is written
// and printed, and the text read back must give the same object.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/DomainEngine.h"
#include "model/ModelDomains.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/DirectText.h"
#include "tests/support/DomainTestUtil.h"
#include "tests/support/DomainWalk.h"
#include "tests/support/GoldenXml.h"

namespace domaintest {

// A described class: its registered name (its class name), its field table
// and a factory of default objects.
struct ClassRow {
    const char* name;
    const dom::ClassDesc& (*desc)();
    BaseDomain* (*create)();
    DomainContainer* (*createList)() = nullptr;
};

// One table entry of class C, under its registered name (the class name unless
// the class names its element otherwise); used as X in a class-list macro.
#define DOMAIN_TEST_ROW(C)                                                                     \
    {C::domainClassOpts().elementName ? C::domainClassOpts().elementName : #C, &C::domainDesc, \
     &C::domainCreate, &C::domainCreateList},

// Names each instance of a parameterized test after its class.
inline std::string rowName(const ::testing::TestParamInfo<ClassRow>& info)
{
    return info.param.name;
}

// Sets in received what the read keeps of its own, for members that never
// travel, so that the field comparison skips them.
typedef void (*KeepUntravelled)(const BaseDomain& sent, BaseDomain& received);

// The registry knows the row's name and creates an object of the same class;
// an object filled from seed, written under that name and read back from the
// printed text into the registry's object, equals it in every field, and
// neither step prints a complaint.
inline void expectRegisteredRoundTrip(const ClassRow& row, int seed, KeepUntravelled keep = nullptr)
{
    ASSERT_TRUE(registerModelDomains());
    std::unique_ptr<BaseDomain> byName(DomainFactory::createDomain(row.name));
    ASSERT_NE(nullptr, byName);
    std::unique_ptr<BaseDomain> object(row.create());
    EXPECT_EQ(object->getTypeId(), byName->getTypeId());
    walk::fill(row.desc(), *object, seed);
    if (keep)
        keep(*object, *byName);
    Node node;
    ASSERT_TRUE(createDomainXml(row.name, object.get(), node));
    Node again = parse(print(node));
    std::string name;
    testing::internal::CaptureStdout();
    const bool read = parseDomainXml(again, name, byName.get());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    ASSERT_TRUE(read) << print(node);
    std::string where;
    EXPECT_TRUE(walk::equal(row.desc(), *object, *byName, &where)) << where << "\n" << print(node);
}

// The written forms of a default object and of one filled from seed match
// their golden lines in the RoundTrip.golden file of the test's folder.
inline void expectGoldenForms(const ClassRow& row, int seed, KeepUntravelled = nullptr)
{
    ASSERT_TRUE(registerModelDomains());
    std::unique_ptr<BaseDomain> object(row.create());
    Node node;
    ASSERT_TRUE(createDomainXml(row.name, object.get(), node));
    golden::expectLine(std::string(row.name) + " default", print(node));
    walk::fill(row.desc(), *object, seed);
    ASSERT_TRUE(createDomainXml(row.name, object.get(), node));
    golden::expectLine(std::string(row.name) + " filled " + std::to_string(seed), print(node));
    directtext::expectDirectTextMatchesTree(row.desc(), row.name, row.create, row.createList, seed);
}

// As above through the class's own entry point, without the registry.
inline void expectEntryRoundTrip(const ClassRow& row, int seed)
{
    std::unique_ptr<BaseDomain> object(row.create());
    walk::fill(row.desc(), *object, seed);
    Node node = make(row.name);
    ASSERT_TRUE(dom::entryWrite(row.desc(), *object, node));
    Node again = parse(print(node));
    std::unique_ptr<BaseDomain> back(row.create());
    ASSERT_TRUE(dom::entryRead(row.desc(), again, *back)) << print(node);
    std::string where;
    EXPECT_TRUE(walk::equal(row.desc(), *object, *back, &where)) << where << "\n" << print(node);
}

// A class that only its holders write and read: written by its own entry
// point (default, and filled with seed), matched against its golden line,
// read into a fresh object and written again to the same text.
inline void expectNestedOnlyGoldenRoundTrip(const ClassRow& row, int seed)
{
    for (int fill : {-1, seed}) {
        SCOPED_TRACE(fill);
        std::unique_ptr<BaseDomain> object(row.create());
        if (fill >= 0)
            walk::fill(row.desc(), *object, fill);
        Node node = make(row.name);
        ASSERT_TRUE(dom::entryWrite(row.desc(), *object, node));
        const std::string first = print(node);
        golden::expectLine(
            std::string(row.name) + (fill < 0 ? " default" : " filled " + std::to_string(fill)), first);
        Node again = parse(first);
        std::unique_ptr<BaseDomain> back(row.create());
        ASSERT_TRUE(dom::entryRead(row.desc(), again, *back));
        std::string where;
        EXPECT_TRUE(walk::equal(row.desc(), *object, *back, &where)) << where;
        Node second = make(row.name);
        ASSERT_TRUE(dom::entryWrite(row.desc(), *back, second));
        EXPECT_EQ(first, print(second));
        directtext::expectEntryTextMatchesTree(row.desc(), row.name, *object);
    }
}

}  // namespace domaintest

// Defines the parameterized test Suite over the ClassRow table rows and
// instantiates it as Prefix with the class names: each class round-trips
// through the registry as expectRegisteredRoundTrip(row, ...) checks, and its
// default and filled forms match their golden lines (expectGoldenForms), the
// seed (and what the read keeps) given as the remaining arguments.
#define DOMAIN_REGISTERED_ROUND_TRIP_TESTS(Prefix, Suite, rows, ...)        \
    class Suite : public ::testing::TestWithParam<domaintest::ClassRow> {}; \
    TEST_P(Suite, RegisteredNameCreatesTheClassAndChangedValuesReadBack)    \
    {                                                                       \
        domaintest::expectRegisteredRoundTrip(GetParam(), __VA_ARGS__);     \
    }                                                                       \
    TEST_P(Suite, DefaultAndFilledFormsMatchTheirGoldenLines)               \
    {                                                                       \
        domaintest::expectGoldenForms(GetParam(), __VA_ARGS__);             \
    }                                                                       \
    INSTANTIATE_TEST_SUITE_P(Prefix, Suite, ::testing::ValuesIn(rows), domaintest::rowName)
