/*
 * Checks how the value classes are written to XML nodes and read back through their mapping
 * classes. A test fills an object and compares the printed node, or parses a text and looks at the
 * object. Simple values live in attributes, and reading sets such a field to zero or empty text
 * when its attribute is absent, so several tests reuse objects that already hold other values. The
 * same mappings also read lists from child nodes, and one test walks the class table to try its
 * factories and mappings row by row.
 */
#include "base/ValueClasses.h"

#include <gtest/gtest.h>

#include "tests/support/DomainTestUtil.h"

namespace {

using domaintest::make;
using domaintest::Node;
using domaintest::parse;
using domaintest::print;

TEST(ValueDomains, IntegerWritesOneAttribute)
{
    QKInterger v(-5);
    Node n = make("QKInterger");
    QKIntergerXml xml;
    // The mapping gets only a base reference, so it has to establish the concrete type itself
    // before it reads the value.
    ASSERT_TRUE(xml.createDomainXmlNode(static_cast<const BaseDomain&>(v), n));
    EXPECT_EQ("<QKInterger Value=\"-5\" />\n", print(n));
}

TEST(ValueDomains, MissingAttributesGiveZeroValues)
{
    // The node has no attributes, while the three objects below start with true, "x" and 3. A
    // mapping that skipped absent attributes would leave those values standing and fail here.
    Node n = make("E");
    QKBool b;
    b.setBool(true);
    QKString s;
    s.setString("x");
    DiskId d;
    d.setId(3);
    EXPECT_TRUE(QKBoolXml().parseDomainXmlNode(n, static_cast<BaseDomain&>(b)));
    EXPECT_TRUE(QKStringXml().parseDomainXmlNode(n, static_cast<BaseDomain&>(s)));
    EXPECT_TRUE(DiskIdXml().parseDomainXmlNode(n, static_cast<BaseDomain&>(d)));
    EXPECT_FALSE(b.getBool());
    EXPECT_EQ("", s.getString());
    EXPECT_EQ(0, d.getId());
}

TEST(ValueDomains, TextConversions)
{
    QKBool b;
    QKBoolXml bx;
    Node t = parse("<QKBool Bool=\"TRUE\"/>");
    bx.parseDomainXmlNode(t, b);
    EXPECT_TRUE(b.getBool());
    Node y = parse("<QKBool Bool=\"yes\"/>");
    // b is still true from the first parse, so the false below comes from the text "yes" and not
    // from a fresh object.
    bx.parseDomainXmlNode(y, b);
    EXPECT_FALSE(b.getBool());
    TimeOut o;
    TimeOutXml ox;
    // Number reading stops at the first character that is no digit: "12abc" gives 12. "abc" has no
    // leading digits and gives 0, replacing the 12.
    Node a = parse("<TimeOut Value=\"12abc\"/>");
    ox.parseDomainXmlNode(a, o);
    EXPECT_EQ(12, o.getValue());
    Node z = parse("<TimeOut Value=\"abc\"/>");
    ox.parseDomainXmlNode(z, o);
    EXPECT_EQ(0, o.getValue());
}

// An absent Id still counts as a successful read and resets the field from 5 to 0. GroupId differs
// from NetId in that it prints a line about it, whose text includes the space before the line
// break.
TEST(ValueDomains, GroupIdReportsAMissingIdOnTheConsole)
{
    GroupId g;
    g.setId(5);
    Node n = make("GroupId");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(GroupIdXml().parseDomainXmlNode(n, g));
    EXPECT_EQ("getProperty get Id failed \n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, g.getId());
    NetId quiet;
    // GetCapturedStdout ended the first capture, so the second read needs one of its own.
    testing::internal::CaptureStdout();
    NetIdXml().parseDomainXmlNode(n, quiet);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

// List reading makes one element per child without looking at the tag: <Other Value="2"/> becomes
// element 1, and the child without a Value becomes an element holding 0.
TEST(ValueDomains, ListReadTakesChildrenOfAnyName)
{
    Node n =
        parse("<QKIntergerList><QKInterger Value=\"1\"/><Other Value=\"2\"/><QKInterger/></QKIntergerList>");
    DomainVectorContainer<QKInterger> list;
    ASSERT_TRUE(QKIntergerXml().parseDomainXmlNode(n, list));
    ASSERT_EQ(3u, list.elements.size());
    EXPECT_EQ(2, list.elements[1].getValue());
    EXPECT_EQ(0, list.elements[2].getValue());
    DomainVectorContainer<QKInterger> empty;
    Node e = make("QKIntergerList");
    EXPECT_TRUE(QKIntergerXml().createDomainXmlNode(empty, e));
    EXPECT_EQ("<QKIntergerList />\n", print(e));
    // The list still holds the three elements from above. It ends up empty, which shows that
    // reading replaces the contents instead of appending to them.
    EXPECT_TRUE(QKIntergerXml().parseDomainXmlNode(e, list));
    EXPECT_TRUE(list.elements.empty());
}

TEST(ValueDomains, CopiesAndSelfAssignment)
{
    QKString s;
    s.setString("keep");
    // Assigning through a second reference reaches the same object without the self-assignment
    // warning some compilers give for s = s.
    QKString& self = s;
    s = self;
    EXPECT_EQ("keep", s.getString());
    NetId n;
    NetId copy(n);
    EXPECT_EQ(807, copy.getTypeId());
}

// Pins the numeric ids as literals, then checks the class table against the objects it creates.
// The literals name 22 classes and the table has 21 rows, so neither half stands in for the other.
TEST(ValueDomains, TypeIdsOfTheFamily)
{
    struct Case {
        int actual;
        int expected;
    } cases[] = {
        {QKString().getTypeId(), 332},     {QKInterger().getTypeId(), 5035},
        {QKBool().getTypeId(), 5034},      {TimeOut().getTypeId(), 1131},
        {TaskId().getTypeId(), 1130},      {MonitorID().getTypeId(), 5048},
        {Percent().getTypeId(), 5033},     {QueryInfoType().getTypeId(), 5090},
        {GroupId().getTypeId(), 5095},     {NetId().getTypeId(), 807},
        {DiskId().getTypeId(), 5080},      {StreamId().getTypeId(), 5084},
        {AlarmOutId().getTypeId(), 5079},  {BeginIndex().getTypeId(), 5083},
        {EndIndex().getTypeId(), 5075},    {StartIndex().getTypeId(), 5074},
        {QueryHandle().getTypeId(), 5073}, {InetAddr().getTypeId(), 144},
        {Response().getTypeId(), 415},     {AreaParam().getTypeId(), 29},
        {VideoRect().getTypeId(), 4500},   {QKAttributeList().getTypeId(), 5002},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.actual);
    std::size_t count = 0;
    const DomainClassInfo* rows = baseValueClasses(&count);
    // A wrong count stops the test here, before the loop indexes the table with it.
    ASSERT_EQ(21u, count);
    for (std::size_t i = 0; i < count; ++i) {
        BaseDomain* object = rows[i].createObject();
        DomainContainer* list = rows[i].createList();
        IDomainXml* xml = rows[i].createXml();
        EXPECT_EQ(rows[i].typeId, object->getTypeId()) << rows[i].name;
        EXPECT_EQ(rows[i].typeId, list->getElementTypeId()) << rows[i].name;
        // The node sits in a SafePointer and gets no delete below, unlike the raw pointers from
        // the factories.
        SafePointer<DomainXmlNode> n(new DomainXmlNode(std::string(rows[i].name)));
        EXPECT_TRUE(xml->createDomainXmlNode(*object, n)) << rows[i].name;
        EXPECT_TRUE(xml->parseDomainXmlNode(n, *list)) << rows[i].name;
        // Every mapping refuses the objects of the next class in the table.
        BaseDomain* other = rows[(i + 1) % count].createObject();
        // A mapping answers false for a foreign type in both directions. The modulo closes the
        // circle: for the last row, (20 + 1) % 21 gives row 0.
        EXPECT_FALSE(xml->createDomainXmlNode(*other, n)) << rows[i].name;
        EXPECT_FALSE(xml->parseDomainXmlNode(n, *other)) << rows[i].name;
        // The caller owns what the factories return. The loop uses EXPECT only, so a failed check
        // still reaches these deletes, which go through base pointers and therefore need virtual
        // destructors.
        delete other;
        delete xml;
        delete list;
        delete object;
    }
}

TEST(ValueDomains, InetAddrWriteReadAndEquality)
{
    InetAddr a;
    a.setIP("10.0.0.5");
    a.setPORT(8000);
    a.setIPProtoVer(1);
    Node n = make("InetAddr");
    InetAddrXml xml;
    ASSERT_TRUE(xml.createDomainXmlNode(a, n));
    EXPECT_EQ("<InetAddr IP=\"10.0.0.5\" PORT=\"8000\" IPProtoVer=\"1\" />\n", print(n));
    InetAddr b;
    ASSERT_TRUE(xml.parseDomainXmlNode(n, b));
    EXPECT_TRUE(a == b);
    InetAddr lower, upper;
    lower.setIP("fe80::a");
    upper.setIP("FE80::A");
    // Addresses are compared as text, so two spellings of the same IPv6 address count as
    // different.
    EXPECT_FALSE(lower == upper);
    Node only = parse("<InetAddr IP=\"1.2.3.4\"/>");
    // b still holds port 8000 and version 1 from the previous read, so the zeros below show that
    // absent attributes overwrite.
    xml.parseDomainXmlNode(only, b);
    EXPECT_EQ(0, b.getPORT());
    EXPECT_EQ(0, b.getIPProtoVer());
}

// The port keeps the low 16 bits of the number read: 70000 - 65536 = 4464, and -1 becomes 65535.
// Writing the object again yields the cut number, not the original text.
TEST(ValueDomains, InetAddrPortIsCutTo16Bits)
{
    struct Case {
        const char* text;
        int port;
    } cases[] = {{"70000", 4464}, {"-1", 65535}, {"65535", 65535}};
    for (const Case& c : cases) {
        std::string xml = std::string("<InetAddr PORT=\"") + c.text + "\"/>";
        Node n = parse(xml.c_str());
        InetAddr a;
        InetAddrXml().parseDomainXmlNode(n, a);
        EXPECT_EQ(c.port, a.getPORT()) << c.text;
        Node out = make("InetAddr");
        InetAddrXml().createDomainXmlNode(a, out);
        std::string port;
        out->getStringAttribute("PORT", port);
        EXPECT_EQ(std::to_string(c.port), port);
    }
}

TEST(ValueDomains, VideoRectRealsAndNames)
{
    VideoRect r;
    r.setstartX(0.25);
    // Reals are written with six decimals, so 1.0000004 becomes "1.000000" and reads back as
    // exactly 1.0. The last digit is lost on the way.
    r.setwidth(1.0000004);
    Node n = make("VideoRect");
    VideoRectXml xml;
    xml.createDomainXmlNode(r, n);
    EXPECT_EQ(
        "<VideoRect channleID=\"0\" startX=\"0.250000\" startY=\"0.000000\" width=\"1.000000\" "
        "height=\"0.000000\" />\n",
        print(n));
    VideoRect back;
    xml.parseDomainXmlNode(n, back);
    EXPECT_EQ(1.0, back.getwidth());
}

TEST(ValueDomains, ResponseAndAreaParamOrder)
{
    Response r;
    r.setErrorNo(-3);
    Node n = make("Response");
    ResponseXml().createDomainXmlNode(r, n);
    EXPECT_EQ("<Response RequestId=\"0\" SucceedFlag=\"0\" ErrorNo=\"-3\" />\n", print(n));
    AreaParam a;
    a.setWidth(-1);
    Node m = make("AreaParam");
    AreaParamXml().createDomainXmlNode(a, m);
    EXPECT_EQ("<AreaParam TopX=\"0\" TopY=\"0\" Width=\"-1\" Height=\"0\" />\n", print(m));
}

// Attributes come out sorted by name, whatever order they were set in. An empty list still writes
// its name attribute and an empty AttributeSequence node.
TEST(ValueDomains, AttributeListWritesInNameOrder)
{
    QKAttributeList l;
    l.setAttributeSequenceName("seq");
    l.setAttributes({{"b", "2"}, {"a", "1"}});
    Node n = make("Params");
    QKAttributeListXml().createDomainXmlNode(l, n);
    EXPECT_EQ(
        "<Params AttributeSequenceName=\"seq\">\n\t<AttributeSequence>\n"
        "\t\t<Attribute AttributeName=\"a\" AttributeValue=\"1\" />\n"
        "\t\t<Attribute AttributeName=\"b\" AttributeValue=\"2\" />\n"
        "\t</AttributeSequence>\n</Params>\n",
        print(n));
    QKAttributeList empty;
    Node e = make("P");
    QKAttributeListXml().createDomainXmlNode(empty, e);
    EXPECT_EQ("<P AttributeSequenceName=\"\">\n\t<AttributeSequence />\n</P>\n", print(e));
}

// Without an AttributeSequence node the old entries stay; an empty one clears them. In the third
// case the later k does not replace "1", and n, which has no AttributeValue, is dropped without
// ending the read, so m still arrives.
TEST(ValueDomains, AttributeListReadRules)
{
    struct Case {
        const char* xml;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"<P/>", {{"old", "v"}}},
        {"<P><AttributeSequence/></P>", {}},
        {"<P><AttributeSequence><Attribute AttributeName=\"k\" AttributeValue=\"1\"/>"
         "<X AttributeName=\"k\" AttributeValue=\"2\"/><Attribute AttributeName=\"n\"/>"
         "<Attribute AttributeName=\"m\" AttributeValue=\"3\"/></AttributeSequence></P>",
         {{"k", "1"}, {"m", "3"}}},
    };
    for (const Case& c : cases) {
        QKAttributeList l;
        l.setAttributes({{"old", "v"}});
        Node n = parse(c.xml);
        EXPECT_TRUE(QKAttributeListXml().parseDomainXmlNode(n, l));
        EXPECT_EQ(c.expected, l.getAttributes()) << c.xml;
    }
}

}  // namespace
