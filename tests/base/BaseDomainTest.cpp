/*
 * Checks the type ids that model objects and lists carry, and the base mappings between such
 * objects and XML nodes. An id belongs to the class: 0 for a plain BaseDomain, 144 for InetAddr,
 * 807 for NetId and 99999 for a list, which also knows the id of its elements. checkDomainType
 * compares these ids, and the mapping tests show which objects and nodes are accepted.
 */
#include "base/BaseDomain.h"

#include <gtest/gtest.h>

#include "base/ValueClasses.h"
#include "tests/support/DomainTestUtil.h"

namespace {

using domaintest::make;
using domaintest::Node;
using domaintest::print;

TEST(BaseDomain, EqualityComparesTypeIdsOnly)
{
    NetId a, b;
    // The values differ on purpose: the base comparison must not see them.
    a.setId(1);
    b.setId(2);
    EXPECT_TRUE(static_cast<const BaseDomain&>(a) == static_cast<const BaseDomain&>(b));
    DiskId c;
    EXPECT_FALSE(static_cast<const BaseDomain&>(a) == static_cast<const BaseDomain&>(c));
}

TEST(BaseDomain, AssignmentAndCopyKeepTheClassTypeId)
{
    NetId a;
    a.setId(4);
    NetId copy(a);
    EXPECT_EQ(807, copy.getTypeId());
    BaseDomain plain;
    // Assigning or copying a NetId into a base object does not carry over 807; the target keeps
    // its own 0.
    plain = a;
    EXPECT_EQ(0, plain.getTypeId());
    BaseDomain sliced(a);
    EXPECT_EQ(0, sliced.getTypeIdRef());
}

TEST(BaseDomain, CheckDomainTypeOfObjectsAndLists)
{
    struct Case {
        int expected;
        bool ok;
        bool isList;
    } listCases[] = {{410, true, true}, {807, false, true}, {99999, false, true}};
    DomainVectorContainer<InetAddr> list;  // element id 144
    for (Case c : listCases) {
        // The row marked 410 is run with 144, the element id. The list's own id 99999 fails,
        // because a list is matched by its elements.
        int id = c.expected == 410 ? 144 : c.expected;
        bool isList = false;
        EXPECT_EQ(c.ok, checkDomainType(list, id, isList)) << id;
        EXPECT_EQ(c.isList, isList);
    }
    InetAddr one;
    bool isList = true;
    EXPECT_TRUE(checkDomainType(one, 144, isList));
    EXPECT_FALSE(isList);
    EXPECT_EQ(99999, list.getTypeId());
    EXPECT_EQ(144, list.getElementTypeIdRef());
    DomainContainer bare;
    EXPECT_EQ(0, bare.getElementTypeId());
    // Only a list object's constructor makes a list: a single object given
    // the list id by hand is not read as one (nor is a copy of a list's
    // element), so it matches neither the id nor a class.
    InetAddr posing;
    posing.getTypeIdRef() = DOMAIN_LIST_TYPE_ID;
    EXPECT_FALSE(posing.isListObject());
    EXPECT_TRUE(list.isListObject());
    EXPECT_FALSE(BaseDomain(list).isListObject());
    for (int id : {144, 0, DOMAIN_LIST_TYPE_ID}) {
        // Set to true beforehand, so the false expected below must come from the call.
        isList = true;
        EXPECT_EQ(id == DOMAIN_LIST_TYPE_ID, checkDomainType(posing, id, isList)) << id;
        EXPECT_FALSE(isList);
    }
}

TEST(BaseDomain, ListFromAVector)
{
    std::vector<InetAddr> items(2);
    DomainVectorContainer<InetAddr> list(items);
    EXPECT_EQ(2u, list.elements.size());
    EXPECT_EQ(144, list.getElementTypeId());
}

TEST(BaseDomain, RootMappingAnswersFalse)
{
    IDomainXml root;
    // Node and object are both usable, so the refusals come from the root mapping itself.
    Node n = make("E");
    BaseDomain object;
    EXPECT_FALSE(root.createDomainXmlNode(object, n));
    EXPECT_FALSE(root.parseDomainXmlNode(n, object));
}

TEST(BaseDomain, BaseDomainXmlWritesEmptyChildrenAndReadsAnyChildren)
{
    BaseDomainXml xml;
    DomainVectorContainer<BaseDomain> list;
    list.elements.resize(3);
    Node n = make("BaseDomainList");
    ASSERT_TRUE(xml.createDomainXmlNode(list, n));
    EXPECT_EQ("<BaseDomainList>\n\t<BaseDomain />\n\t<BaseDomain />\n\t<BaseDomain />\n</BaseDomainList>\n",
              print(n));
    DomainVectorContainer<BaseDomain> empty;
    Node e = make("BaseDomainList");
    EXPECT_TRUE(xml.createDomainXmlNode(empty, e));
    EXPECT_EQ("<BaseDomainList />\n", print(e));

    // Two elements are read from three child nodes: the text between them is skipped and the names
    // A and B do not matter.
    Node in;
    ASSERT_TRUE(loadDomainXmlNode("<L><A/>t<B/></L>", in));
    DomainVectorContainer<BaseDomain> read;
    EXPECT_TRUE(xml.parseDomainXmlNode(in, read));
    EXPECT_EQ(2u, read.elements.size());
    // Reading a node without children must empty the list filled just before.
    EXPECT_TRUE(xml.parseDomainXmlNode(e, read));
    EXPECT_TRUE(read.elements.empty());
    // A NetId has id 807 and is refused by the mapping for plain objects.
    NetId other;
    EXPECT_FALSE(xml.createDomainXmlNode(other, n));
    Node none;
    BaseDomain object;
    EXPECT_FALSE(xml.createDomainXmlNode(object, none));
    EXPECT_TRUE(xml.createDomainXmlNode(object, n));
}

}  // namespace
