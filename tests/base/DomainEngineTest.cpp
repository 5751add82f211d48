// One test per engine word, over small fixture classes described here.

#include "base/DomainEngine.h"

#include <gtest/gtest.h>
#include <set>
#include <type_traits>

#include "base/DomainImpl.h"
#include "tests/support/DomainTestUtil.h"

// ---- fixtures ------------------------------------------------------------------------
#define FxScalars_FIELDS(F)       \
    F(Int, I, "I")                \
    F(Bool, B, "B")               \
    F(String, S, "S")             \
    F(Float, Fl, "Fl")            \
    F(Double, D, "D")             \
    F(U8, Small, "Small")         \
    F(U16, Port, "Port")          \
    F(I64Low32, Low, "Low")       \
    F(I64Text, Big, "Big")        \
    F(BoolInt, Flag, "Flag")      \
    F(FloatAsInt, Level, "Level") \
    F(CharArr<5>, Code, "Code")   \
    F(IntCsv, Csv, "Csv")         \
    F(Bytes, Data, "Data")
// An F entry gives the member's kind, its name for getter and setter, its name in the XML and then
// any words that change the default handling. No entry here has such words, so the plain behaviour
// of the kinds shows. Code has five bytes: four characters and the end mark.
DOMAIN_FIXTURE_TYPE_ID(FxScalars, 9001)
class FxScalars : public BaseDomain {
    DOMAIN_MEMBERS(FxScalars, BaseDomain)
};
DOMAIN_XML_CLASS(FxScalars)

#define FxPolicies_FIELDS(F)                 \
    F(Int, R, "R")                           \
    F(Int, K, "K", .keep())                  \
    F(Int, D, "D", .missingDefault().def(7)) \
    F(String, T, "T", .whenMissing("t"))     \
    F(String, N, "N", .msgName("bN"))        \
    F(Int, C, "C", .msg(dom::Msg::Class))    \
    F(Int, Quiet, "Q", .msg(dom::Msg::None)) \
    F(Int, S, "S", .strict())                \
    F(Int, After, "A")
DOMAIN_FIXTURE_TYPE_ID(FxPolicies, 9002)
class FxPolicies : public BaseDomain {
    // The class-wide message kind applies to fields that choose none themselves; C and Quiet
    // override it. The order of the fields matters too: S is strict and stands before After, so a
    // read without S does not get to After.
    DOMAIN_MEMBERS(FxPolicies, BaseDomain, .msg(dom::Msg::Property))
};
DOMAIN_XML_CLASS(FxPolicies)

#define FxQuiet_FIELDS(F) F(Int, R, "R") F(Int, S, "S", .strict())
DOMAIN_FIXTURE_TYPE_ID(FxQuiet, 9003)
class FxQuiet : public BaseDomain {
    DOMAIN_MEMBERS(FxQuiet, BaseDomain, .msg(dom::Msg::Property).viaDebugPrint())
};
DOMAIN_XML_CLASS(FxQuiet)

bool fxItemWriteHook(const BaseDomain& object, TiXmlElement&);
#define FxItem_FIELDS(F) F(Int, V, "V", .strict())
DOMAIN_FIXTURE_TYPE_ID(FxItem, 9010)
class FxItem : public BaseDomain {
    DOMAIN_MEMBERS(FxItem, BaseDomain, .writeHook(&fxItemWriteHook))
    DOMAIN_EQUALITY(FxItem)
};
DOMAIN_XML_CLASS(FxItem)
// A negative value cannot be written: lets tests make an item write fail.
bool fxItemWriteHook(const BaseDomain& object, TiXmlElement&)
{
    // The cast is unchecked and relies on the hook being attached to FxItem or to classes built on
    // it. An item with V 0 can be written, one with -1 cannot.
    return static_cast<const FxItem&>(object).getV() >= 0;
}

// A list of objects uses its XML name for the container, while a value list adds List to it: Num
// becomes NumList, with Num items that carry a Num attribute. .wrapper() replaces that container
// name, as for Word, and .unwrapped() does without a container. W is read only when the element P
// is there too.
#define FxHolder_FIELDS(F)                                                          \
    F(Obj<FxItem>, P, "P")                                                          \
    F(Obj<FxItem>, Z, "Z", .objRead(dom::ObjRead::Reset))                           \
    F(Obj<FxItem>, W, "W", .sibling("P"))                                           \
    F(List<FxItem>, Items, "FxItemList", .listMessages())                           \
    F(List<FxItem>, When, "WhenList", .listRead(dom::ListRead::ReplaceWhenPresent)) \
    F(List<FxItem>, Opt, "OptList", .listRead(dom::ListRead::Optional))             \
    F(List<FxItem>, Bare, "Bare", .unwrapped().item("Entry"))                       \
    F(List<FxItem>, Renamed, "Renamed", .item("It"))                                \
    F(IntList, Num, "Num")                                                          \
    F(StrList, Word, "Word", .wrapper("Words"))                                     \
    F(IntList, Fix, "Fix", .count(3))                                               \
    F(IntArr<2>, Arr, "Arr")                                                        \
    F(U8Arr<3>, Io, "Io")                                                           \
    F(StrSet, Tag, "Tag")
DOMAIN_FIXTURE_TYPE_ID(FxHolder, 9011)
class FxHolder : public BaseDomain {
    DOMAIN_MEMBERS(FxHolder, BaseDomain)
};
DOMAIN_XML_CLASS(FxHolder)

#define FxRequired_FIELDS(F)                                             \
    F(Int, Before, "Before")                                             \
    F(Obj<FxItem>, Must, "Must", .objRead(dom::ObjRead::Required))       \
    F(List<FxItem>, Req, "ReqList", .listRead(dom::ListRead::Required))  \
    F(Obj<FxItem>, Tol, "Tol", .objRead(dom::ObjRead::RequiredTolerant)) \
    F(IntList, Need, "Need", .valuesRead(dom::ValuesRead::FailWhenMissing))
DOMAIN_FIXTURE_TYPE_ID(FxRequired, 9012)
class FxRequired : public BaseDomain {
    DOMAIN_MEMBERS(FxRequired, BaseDomain)
};
DOMAIN_XML_CLASS(FxRequired)

#define FxGuarded_FIELDS(F)                              \
    F(List<FxItem>, Loose, "LooseList", .listMessages()) \
    F(List<FxItem>, Tight, "TightList", .guardedWrite()) \
    F(Int, Last, "Last")
DOMAIN_FIXTURE_TYPE_ID(FxGuarded, 9013)
class FxGuarded : public BaseDomain {
    DOMAIN_MEMBERS(FxGuarded, BaseDomain)
};
DOMAIN_XML_CLASS(FxGuarded)

#define FxStrictWrite_FIELDS(F) F(Int, A, "A") F(Obj<FxItem>, Child, "Child") F(Int, B, "B")
DOMAIN_FIXTURE_TYPE_ID(FxStrictWrite, 9014)
class FxStrictWrite : public BaseDomain {
    DOMAIN_MEMBERS(FxStrictWrite, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(FxStrictWrite)

#define FxDerived_FIELDS(F) F(Int, E, "E")
DOMAIN_FIXTURE_TYPE_ID(FxDerived, 9020)
class FxDerived : public FxItem {
    DOMAIN_MEMBERS(FxDerived, FxItem)
};
DOMAIN_XML_CLASS(FxDerived)

#define FxBoxed_FIELDS(F) F(Int, E, "E")
DOMAIN_FIXTURE_TYPE_ID(FxBoxed, 9021)
class FxBoxed : public FxItem {
    // Differs from FxDerived in where the FxItem part goes: into a child named Base, not onto the
    // same element.
    DOMAIN_MEMBERS(FxBoxed, FxItem, .baseChild("Base"))
};
DOMAIN_XML_CLASS(FxBoxed)

#define FxShape_FIELDS(F)                           \
    F(Int, A, "A", .after("C"))                     \
    F(Int, B, "B", .def(-1))                        \
    F(Int, C, "C")                                  \
    F(String, Opt, "Opt", .onlyNonEmpty().def("x")) \
    F(Double, Ratio, "Ratio", .def(1.5))            \
    F(Bool, On, "On", .def(true))                   \
    F(CharArr<4>, Tag, "Tag", .def("ab"))           \
    F(String, Hidden, "Hidden", .noXmlForm())       \
    F(IntList, Maybe, "Maybe", .onlyNonEmpty())     \
    F(List<FxItem>, MaybeItems, "MaybeItems", .onlyNonEmpty())
DOMAIN_FIXTURE_TYPE_ID(FxShape, 9030)
class FxShape : public BaseDomain {
    // The name Shape is for a single object; lists name their items FxShape. A is listed first,
    // but .after("C") moves it behind C in the output.
    DOMAIN_MEMBERS(FxShape, BaseDomain, .element("Shape"))
};
DOMAIN_XML_CLASS(FxShape)

// Nested lists of a class whose registered name differs from its class name.
#define FxShapes_FIELDS(F)               \
    F(List<FxShape>, Wrapped, "Wrapped") \
    F(List<FxShape>, Loose, "Loose", .unwrapped())
DOMAIN_FIXTURE_TYPE_ID(FxShapes, 9031)
class FxShapes : public BaseDomain {
    DOMAIN_MEMBERS(FxShapes, BaseDomain)
};
DOMAIN_XML_CLASS(FxShapes)

#define FxStrictValues_FIELDS(F)                                     \
    F(IntList, Major, "Major", .valuesRead(dom::ValuesRead::Strict)) \
    F(StrList, Word, "Word", .valuesRead(dom::ValuesRead::Strict))   \
    F(Int, After, "After")
DOMAIN_FIXTURE_TYPE_ID(FxStrictValues, 9032)
class FxStrictValues : public BaseDomain {
    DOMAIN_MEMBERS(FxStrictValues, BaseDomain)
};
DOMAIN_XML_CLASS(FxStrictValues)

#define FxReplacedValues_FIELDS(F)                                \
    F(StrSet, Tag, "Tag", .valuesRead(dom::ValuesRead::Replace))  \
    F(IntList, Num, "Num", .valuesRead(dom::ValuesRead::Replace)) \
    F(Int, After, "After")
DOMAIN_FIXTURE_TYPE_ID(FxReplacedValues, 9033)
class FxReplacedValues : public BaseDomain {
    DOMAIN_MEMBERS(FxReplacedValues, BaseDomain)
};
DOMAIN_XML_CLASS(FxReplacedValues)

// Derived classes that start members of their bases from other values.
#define FxPreset_FIELDS(F) F(Int, Own, "Own", .def(3))
DOMAIN_FIXTURE_TYPE_ID(FxPreset, 9040)
class FxPreset : public FxScalars {
    DOMAIN_MEMBERS(FxPreset, FxScalars, .baseDef("I", 7).baseDef("S", "seven").baseDef("D", 2.5))
};
DOMAIN_XML_CLASS(FxPreset)

#define FxPresetChild_FIELDS(F) F(Int, Extra, "Extra")
DOMAIN_FIXTURE_TYPE_ID(FxPresetChild, 9041)
class FxPresetChild : public FxPreset {
    // The names reach past the direct base: B belongs to FxScalars, while Own belongs to FxPreset,
    // whose 3 is replaced by 4 here.
    DOMAIN_MEMBERS(FxPresetChild, FxPreset, .baseDef("B", true).baseDef("Own", 4))
};
DOMAIN_XML_CLASS(FxPresetChild)

// clang-format off
#define FX_CLASSES(X)                                                                                   \
    X(FxScalars) X(FxPolicies) X(FxQuiet) X(FxItem) X(FxHolder) X(FxRequired) X(FxGuarded) X(FxStrictWrite) \
    X(FxDerived) X(FxBoxed) X(FxShape) X(FxShapes) X(FxStrictValues) X(FxReplacedValues) X(FxPreset) X(FxPresetChild)
// clang-format on
FX_CLASSES(DOMAIN_CLASS_IMPL)

// ---- helpers -----------------------------------------------------------------------------
namespace {

using domaintest::make;
using domaintest::Node;
using domaintest::parse;
using domaintest::print;

// X is named by the caller and T is deduced from the object. A refused write is recorded as a
// failed expectation but the text is still returned, so the caller's own comparison runs too.
template <class X, class T>
std::string write(const T& object, const char* name = "E")
{
    Node node = make(name);
    X xml;
    EXPECT_TRUE(xml.createDomainXmlNode(object, node));
    return print(node);
}

FxItem item(int v)
{
    FxItem i;
    i.setV(v);
    return i;
}

// ---- member kinds -----------------------------------------------------------------

TEST(DomainEngine, EveryMemberKindWritesItsTextForm)
{
    // Low is written from its lower 32 bits, so 0x100000005 gives 5, while Big keeps all 64 and
    // writes -4294967296 in full. Level loses its fraction, 7.9 to 7; the bytes M, a, n become the
    // Base64 text TWFu; the ampersand in S is escaped.
    FxScalars s;
    s.setI(-3);
    s.setB(true);
    s.setS("a&b");
    s.setFl(0.25f);
    s.setD(1.5);
    s.setSmall(255);
    s.setPort(65535);
    s.setLow(0x100000005LL);
    s.setBig(-4294967296LL);
    s.setFlag(true);
    s.setLevel(7.9f);
    EXPECT_TRUE(s.setCode("abcd"));
    s.setCsv({1, -2, 3});
    s.setData({'M', 'a', 'n'});
    EXPECT_EQ(
        "<E I=\"-3\" B=\"true\" S=\"a&amp;b\" Fl=\"0.250000\" D=\"1.500000\" Small=\"255\" "
        "Port=\"65535\" Low=\"5\" Big=\"-4294967296\" Flag=\"1\" Level=\"7\" Code=\"abcd\" "
        "Csv=\"1,-2,3\" Data=\"TWFu\" />\n",
        write<FxScalarsXml>(s));
}

TEST(DomainEngine, EveryMemberKindReadsBackAndCutsToItsWidth)
{
    // Numbers are cut to the width of the member: 256 leaves 0 in eight bits, 70000 - 65536 leaves
    // 4464 in sixteen, and 258 leaves the low byte 2, which counts as true. Leading digits are
    // used, so 12abc gives 12; x5 in the list starts with no digit and gives 0.
    struct Case {
        const char* xml;
        const char* what;
    } cases[] = {
        {"<E Small=\"256\" Port=\"70000\" Low=\"-1\" Big=\"4294967296x\" Flag=\"258\" Level=\"-9\" "
         "Code=\"toolong\" Csv=\"4,x5,6\" Data=\"TWFu\" Fl=\"abc\" B=\"yes\" I=\"12abc\"/>",
         "values"},
    };
    for (const Case& c : cases) {
        FxScalars s;
        s.setCode("keep");
        s.setFl(3.0f);
        s.setB(true);
        Node n = parse(c.xml);
        FxScalarsXml xml;
        ASSERT_TRUE(xml.parseDomainXmlNode(n, s)) << c.what;
        EXPECT_EQ(0, s.getSmall());
        EXPECT_EQ(4464, s.getPort());
        EXPECT_EQ(-1, s.getLow());
        EXPECT_EQ(4294967296LL, s.getBig());
        EXPECT_TRUE(s.getFlag());
        EXPECT_EQ(-9.0f, s.getLevel());
        EXPECT_STREQ("keep", s.getCode());  // over-long text refused by the setter
        EXPECT_EQ((std::vector<int>{4, 0, 6}), s.getCsv());
        EXPECT_EQ((std::vector<unsigned char>{'M', 'a', 'n'}), s.getData());
        EXPECT_EQ(0.0f, s.getFl());  // present but no number: the zero start value
        EXPECT_FALSE(s.getB());
        EXPECT_EQ(12, s.getI());
        EXPECT_EQ("", s.getS());
    }
}

TEST(DomainEngine, SixtyFourBitCarriedAsLow32BitsIsSignExtended)
{
    // 2147483648 has bit 31 set, which becomes the sign bit once the upper half is gone, so it
    // comes back as -2147483648. The lower 32 bits of 0x1FFFFFFFF are all ones and give -1. Values
    // that fit into a signed 32-bit int survive the round trip.
    struct Case {
        long long value;
        const char* text;
        long long back;
    } cases[] = {
        {5, "5", 5}, {-1, "-1", -1}, {2147483648LL, "-2147483648", -2147483648LL}, {0x1FFFFFFFFLL, "-1", -1}};
    for (const Case& c : cases) {
        FxScalars s;
        s.setLow(c.value);
        Node n = make("E");
        FxScalarsXml xml;
        xml.createDomainXmlNode(s, n);
        std::string text;
        n->getStringAttribute("Low", text);
        EXPECT_EQ(c.text, text);
        FxScalars r;
        xml.parseDomainXmlNode(n, r);
        EXPECT_EQ(c.back, r.getLow());
    }
}

TEST(DomainEngine, BoolCarriedAsNumberTakesTheLowByte)
{
    // 256 is not 0, yet its low byte is, so the flag is false; 258 has the low byte 2 and is true.
    // The word true is no number here, so it gives false.
    struct Case {
        const char* text;
        bool value;
    } cases[] = {{"1", true}, {"258", true}, {"256", false}, {"0", false}, {"true", false}};
    for (const Case& c : cases) {
        FxScalars s;
        s.setFlag(!c.value);
        Node n = parse(std::string("<E Flag=\"") + c.text + "\"/>");
        FxScalarsXml().parseDomainXmlNode(n, s);
        EXPECT_EQ(c.value, s.getFlag()) << c.text;
    }
}

TEST(DomainEngine, CharArraySetterRefusesLongOrNullText)
{
    // The setter answers whether the text fits: four characters and the end mark fill the five
    // bytes, abcde would need six. A refused text or a null pointer leaves the earlier text in
    // place.
    FxScalars s;
    EXPECT_TRUE(s.setCode("abcd"));
    EXPECT_FALSE(s.setCode("abcde"));
    EXPECT_FALSE(s.setCode(nullptr));
    EXPECT_STREQ("abcd", s.getCode());
}

TEST(DomainEngine, InvalidBase64FailsTheReadAndEmptyBytesAreNotWritten)
{
    // No bytes means no attribute, not an empty one. On reading, @ is not in the Base64 alphabet,
    // and such text fails the whole read, unlike a bad number, which just becomes 0.
    FxScalars s;
    EXPECT_EQ(std::string::npos, write<FxScalarsXml>(s).find("Data="));
    Node n = parse("<E Data=\"@@@@\"/>");
    FxScalarsXml xml;
    EXPECT_FALSE(xml.parseDomainXmlNode(n, s));
}

// ---- read policies ---------------------------------------------------------------

TEST(DomainEngine, ReadPoliciesAndTheirMessages)
{
    // Nonzero starting values make the outcomes distinguishable: 0 means reset, the old value
    // means kept. T is not set here, so its t can come only from the read.
    FxPolicies p;
    p.setR(1);
    p.setK(2);
    p.setD(3);
    p.setN("n");
    p.setC(4);
    p.setQuiet(5);
    p.setS(6);
    p.setAfter(8);
    // Without attributes, field after field takes its missing path until strict S ends the read. Q
    // prints no line because its message is off, and A because it is not reached.
    Node n = make("E");
    FxPoliciesXml xml;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(xml.parseDomainXmlNode(n, p));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        "getProperty get R failed \n"
        "getProperty get K failed \n"
        "getProperty get D failed \n"
        "getProperty get T failed \n"
        "getProperty get bN failed \n"
        "FxPoliciesXml::parseDomainXmlNode get C failed \n"
        "getProperty get S failed \n",
        out);
    EXPECT_EQ(0, p.getR());    // reset
    EXPECT_EQ(2, p.getK());    // keep
    EXPECT_EQ(7, p.getD());    // class default
    EXPECT_EQ("t", p.getT());  // its own missing value
    EXPECT_EQ("", p.getN());
    EXPECT_EQ(0, p.getC());
    EXPECT_EQ(0, p.getQuiet());
    EXPECT_EQ(6, p.getS());      // strict: the failing field keeps its value
    EXPECT_EQ(8, p.getAfter());  // and later fields are not touched
}

TEST(DomainEngine, StrictWithoutClassFormPrintsTheClassForm)
{
    // FxItem names no message kind, yet its failing strict field prints a line with the class name
    // in it. Msg::None on the field is what would silence it.
    FxItem i = item(4);
    Node n = make("E");
    FxItemXml xml;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(xml.parseDomainXmlNode(n, i));
    EXPECT_EQ("FxItemXml::parseDomainXmlNode get V failed \n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(4, i.getV());
}

TEST(DomainEngine, DebugPrintChannelPrintsNothing)
{
    // The missing S still fails the read; the channel changes where the lines go, not the answer.
    FxQuiet q;
    Node n = make("E");
    FxQuietXml xml;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(xml.parseDomainXmlNode(n, q));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

// ---- write shape ---------------------------------------------------------------------

TEST(DomainEngine, DefaultsOrderNonEmptyAndHiddenMembers)
{
    FxShape s;
    EXPECT_EQ(-1, s.getB());
    EXPECT_EQ("x", s.getOpt());
    EXPECT_EQ(1.5, s.getRatio());
    EXPECT_TRUE(s.getOn());
    EXPECT_STREQ("ab", s.getTag());
    // Hidden gets a real text, so its absence from the output is due to .noXmlForm() and not to
    // its being empty.
    s.setHidden("h");
    EXPECT_EQ("<Shape B=\"-1\" C=\"0\" A=\"0\" Opt=\"x\" Ratio=\"1.500000\" On=\"true\" Tag=\"ab\" />\n",
              write<FxShapeXml>(s, "Shape"));
    s.setOpt("");
    EXPECT_EQ("<Shape B=\"-1\" C=\"0\" A=\"0\" Ratio=\"1.500000\" On=\"true\" Tag=\"ab\" />\n",
              write<FxShapeXml>(s, "Shape"));
    // The lists skipped while empty now appear. Their containers are named differently: MaybeList
    // for the value list, but the plain MaybeItems for the object list.
    s.setMaybe({1});
    s.setMaybeItems({item(2)});
    EXPECT_EQ(
        "<Shape B=\"-1\" C=\"0\" A=\"0\" Ratio=\"1.500000\" On=\"true\" Tag=\"ab\">\n"
        "\t<MaybeList>\n\t\t<Maybe Maybe=\"1\" />\n\t</MaybeList>\n"
        "\t<MaybeItems>\n\t\t<FxItem V=\"2\" />\n\t</MaybeItems>\n</Shape>\n",
        write<FxShapeXml>(s, "Shape"));
    s.setMaybe({});
    s.setMaybeItems({});
    FxShape copy(s);
    EXPECT_EQ("h", copy.getHidden());
    EXPECT_EQ(9030, copy.getTypeId());
    // A missing attribute resets to zero, not to the constructor's default.
    Node n = make("Shape");
    FxShapeXml xml;
    ASSERT_TRUE(xml.parseDomainXmlNode(n, s));
    EXPECT_EQ(0, s.getB());
    EXPECT_FALSE(s.getOn());
    EXPECT_STREQ("", s.getTag());
    // Hidden has no place in the XML, so the read leaves it alone, while B, On and Tag, whose
    // attributes are missing, lose their values.
    EXPECT_EQ("h", s.getHidden());
}

TEST(DomainEngine, ListItemsAreNamedByTheClassNameAlsoWhereTheRegisteredNameDiffers)
{
    DomainVectorContainer<FxShape> list;
    list.elements.resize(2);
    Node n = make("ShapeList");
    FxShapeXml xml;
    ASSERT_TRUE(xml.createDomainXmlNode(list, n));
    std::vector<Node> children;
    n->getChildNodesByName("FxShape", children);
    EXPECT_EQ(2u, children.size());
    EXPECT_STREQ("Shape", FxShape::domainDesc().elementName);

    FxShapes shapes;
    shapes.setWrapped({FxShape()});
    shapes.setLoose({FxShape(), FxShape()});
    const std::string text = write<FxShapesXml>(shapes);
    EXPECT_NE(std::string::npos, text.find("<Wrapped>\n\t\t<FxShape B=\"-1\"")) << text;
    EXPECT_EQ(std::string::npos, text.find("<Shape ")) << text;
    FxShapes back;
    Node read = parse(text);
    FxShapesXml shapesXml;
    ASSERT_TRUE(shapesXml.parseDomainXmlNode(read, back));
    EXPECT_EQ(1u, back.getWrapped().size());
    EXPECT_EQ(2u, back.getLoose().size());  // unwrapped items found by the class name
}

// A member named TypeId would hide the type id getter; DOMAIN_MEMBERS refuses
// to compile such a class with this test.
struct FxHidesTypeId : BaseDomain {
    // A pointer to this getter belongs to FxHidesTypeId, whereas a pointer to an inherited getter
    // belongs to the class that declares it, BaseDomain. The two have different types, so a hiding
    // member can be refused before anything runs.
    int getTypeId() const { return 0; }
};
static_assert(!dom::isBaseTypeIdGetter(&FxHidesTypeId::getTypeId), "a hiding getter is told apart");
static_assert(dom::isBaseTypeIdGetter(&FxShape::getTypeId), "described classes keep the base getter");
static_assert(dom::isBaseTypeIdGetter(&FxDerived::getTypeId), "also through a described base");

// ---- nested objects ----------------------------------------------------------------

TEST(DomainEngine, NestedObjectPolicies)
{
    // The numbers are V of P, Z and W after the read. A missing or unreadable P keeps its old
    // item, whereas Z goes back to V 0 in both cases. W is passed over unless P is there; in the
    // third row an empty P is enough for that.
    struct Case {
        const char* xml;
        int p, z, w;
    } cases[] = {
        {"<E/>", 1, 0, 3},  // P kept, Z reset, W kept (no sibling)
        {"<E><P V=\"5\"/><Z V=\"6\"/><W V=\"7\"/></E>", 5, 6, 7},
        {"<E><P/><Z/><W V=\"7\"/></E>", 1, 0, 7},  // failed nested reads: P kept, Z reset
        {"<E><W V=\"7\"/></E>", 1, 0, 3},          // W read only beside a P
    };
    for (const Case& c : cases) {
        FxHolder h;
        h.setP(item(1));
        h.setZ(item(2));
        h.setW(item(3));
        Node n = parse(c.xml);
        FxHolderXml xml;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(xml.parseDomainXmlNode(n, h)) << c.xml;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.p, h.getP().getV()) << c.xml;
        EXPECT_EQ(c.z, h.getZ().getV()) << c.xml;
        EXPECT_EQ(c.w, h.getW().getV()) << c.xml;
    }
}

TEST(DomainEngine, RequiredChildrenFailTheRead)
{
    // Row by row the read gets further: Must is missing, Must lacks its V, the list is missing,
    // the list has a bad item, Tol is missing, NeedList is missing. An unreadable Tol is tolerated
    // as long as its element is there, and keeps 9. An empty ReqList is a valid list and replaces
    // the old item; an empty NeedList satisfies Need.
    struct Case {
        const char* xml;
        bool ok;
        int before, must, req, tol;
    } cases[] = {
        {"<E Before=\"1\"/>", false, 1, 9, 1, 9},
        {"<E Before=\"1\"><Must/></E>", false, 1, 9, 1, 9},
        {"<E Before=\"1\"><Must V=\"2\"/></E>", false, 1, 2, 1, 9},
        {"<E Before=\"1\"><Must V=\"2\"/><ReqList><A V=\"3\"/><B/></ReqList></E>", false, 1, 2, 1, 9},
        {"<E Before=\"1\"><Must V=\"2\"/><ReqList><A V=\"3\"/></ReqList></E>", false, 1, 2, 1, 9},
        {"<E Before=\"1\"><Must V=\"2\"/><ReqList><A V=\"3\"/></ReqList><Tol/></E>", false, 1, 2, 1, 9},
        {"<E Before=\"1\"><Must V=\"2\"/><ReqList><A V=\"3\"/></ReqList><Tol/><NeedList/></E>", true, 1, 2, 1,
         9},
        {"<E Before=\"1\"><Must V=\"2\"/><ReqList/><Tol V=\"4\"/><NeedList/></E>", true, 1, 2, 0, 4},
    };
    for (const Case& c : cases) {
        FxRequired r;
        r.setMust(item(9));
        r.setReq({item(8)});
        r.setTol(item(9));
        Node n = parse(c.xml);
        FxRequiredXml xml;
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.ok, xml.parseDomainXmlNode(n, r)) << c.xml;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.before, r.getBefore()) << c.xml;
        EXPECT_EQ(c.must, r.getMust().getV()) << c.xml;
        // A 1 in the req column stands for two outcomes with one item: the list still holds the
        // old 8, or it was replaced by the item with V 3. The item's V decides which check
        // applies; 0 means an empty list.
        if (c.req == 1 && !r.getReq().empty() && r.getReq()[0].getV() == 3) {
            EXPECT_EQ(1u, r.getReq().size());
        } else if (c.req == 0) {
            EXPECT_TRUE(r.getReq().empty()) << c.xml;
        } else {
            ASSERT_EQ(1u, r.getReq().size()) << c.xml;
            EXPECT_EQ(8, r.getReq()[0].getV()) << c.xml;
        }
        EXPECT_EQ(c.tol, r.getTol().getV()) << c.xml;
    }
}

TEST(DomainEngine, StrictValueListFailsOnAnItemWithoutItsValueAndKeepsTheList)
{
    // In row two the read succeeds but an empty container stores nothing, so the old values stay.
    // X in row three is passed over for its name, so its missing value does no harm. In row four
    // the 2 read before the bad item is dropped. In row five Major is stored before Word fails,
    // which leaves the object partly updated, with After still 5.
    struct Case {
        const char* xml;
        bool ok;
        std::vector<int> major;
        std::vector<std::string> word;
        int after;
    } const cases[] = {
        {"<E After=\"1\"/>", false, {9}, {"w"}, 5},
        {"<E After=\"1\"><MajorList/><WordList/></E>", true, {9}, {"w"}, 1},
        {"<E After=\"1\"><MajorList><X/><Major Major=\"2\"/><Major Major=\"3\"/></MajorList>"
         "<WordList><Word Word=\"a\"/></WordList></E>",
         true,
         {2, 3},
         {"a"},
         1},
        {"<E After=\"1\"><MajorList><Major Major=\"2\"/><Major/></MajorList><WordList/></E>",
         false,
         {9},
         {"w"},
         5},
        {"<E After=\"1\"><MajorList><Major Major=\"2\"/></MajorList><WordList><Word/></WordList></E>",
         false,
         {2},
         {"w"},
         5},
        {"<E After=\"1\"><MajorList><Major Major=\"2\"/></MajorList></E>", false, {2}, {"w"}, 5},
    };
    for (const Case& c : cases) {
        FxStrictValues v;
        v.setMajor({9});
        v.setWord({"w"});
        v.setAfter(5);
        Node n = parse(c.xml);
        FxStrictValuesXml xml;
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.ok, xml.parseDomainXmlNode(n, v)) << c.xml;
        // Strict value lists fail without printing a line, so a caller learns of it from the
        // answer alone.
        EXPECT_EQ("", testing::internal::GetCapturedStdout()) << c.xml;
        EXPECT_EQ(c.major, v.getMajor()) << c.xml;
        EXPECT_EQ(c.word, v.getWord()) << c.xml;
        EXPECT_EQ(c.after, v.getAfter()) << c.xml;
    }
}

TEST(DomainEngine, ReplacedValueListTakesWhatIsReadEvenNothing)
{
    // The X item has the right attribute but the wrong name and is skipped, which leaves Num
    // empty. A Tag or Num without its attribute still counts, as an empty text or 0, where Strict
    // would fail. The set drops the second b.
    struct Case {
        const char* xml;
        std::set<std::string> tag;
        std::vector<int> num;
    } const cases[] = {
        {"<E After=\"1\"/>", {}, {}},
        {"<E After=\"1\"><TagList/><NumList><X Num=\"4\"/></NumList></E>", {}, {}},
        {"<E After=\"1\"><TagList><Tag Tag=\"b\"/><Tag Tag=\"a\"/><Tag Tag=\"b\"/><Tag/></TagList>"
         "<NumList><Num Num=\"2\"/><Num/></NumList></E>",
         {"", "a", "b"},
         {2, 0}},
    };
    for (const Case& c : cases) {
        FxReplacedValues v;
        v.setTag({"old"});
        v.setNum({9});
        Node n = parse(c.xml);
        FxReplacedValuesXml xml;
        EXPECT_TRUE(xml.parseDomainXmlNode(n, v)) << c.xml;
        EXPECT_EQ(c.tag, v.getTag()) << c.xml;
        EXPECT_EQ(c.num, v.getNum()) << c.xml;
        EXPECT_EQ(1, v.getAfter()) << c.xml;
    }
}

TEST(DomainEngine, BaseClassPartInTheSameElementOrItsOwnChild)
{
    // On a shared element the base fields come first. With a child of its own the base part is
    // printed after E, since attributes belong to the opening tag.
    FxDerived d;
    d.setV(1);
    d.setE(2);
    EXPECT_EQ("<E V=\"1\" E=\"2\" />\n", write<FxDerivedXml>(d));
    FxBoxed b;
    b.setV(1);
    b.setE(2);
    EXPECT_EQ("<E E=\"2\">\n\t<Base V=\"1\" />\n</E>\n", write<FxBoxedXml>(b));
    FxBoxed r;
    Node n = parse("<E E=\"5\"><Base V=\"6\"/></E>");
    FxBoxedXml xml;
    ASSERT_TRUE(xml.parseDomainXmlNode(n, r));
    EXPECT_EQ(5, r.getE());
    EXPECT_EQ(6, r.getV());
    // A base-class list keeps only the base part of a subclass object.
    std::vector<FxItem> bases{d};
    // Copying d into an FxItem slices it, so the copy has to report 9010; with the id of FxDerived
    // it would claim members it does not have.
    EXPECT_EQ(9010, bases[0].getTypeId());
}

TEST(DomainEngine, DerivedClassStartsBaseMembersFromItsOwnValues)
{
    // Constructors run from the base down: FxPreset puts 7, seven and 2.5 over the values of
    // FxScalars and starts Own at 3, then FxPresetChild sets B and turns the 3 into 4.
    const FxPresetChild child;
    EXPECT_EQ(7, child.getI());  // from the parent's constructor
    EXPECT_EQ("seven", child.getS());
    EXPECT_EQ(2.5, child.getD());
    EXPECT_TRUE(child.getB());
    EXPECT_EQ(4, child.getOwn());
    EXPECT_EQ(9041, child.getTypeId());
    EXPECT_EQ(0, FxScalars().getI());  // the base keeps its own defaults

    // Copies take the source's values; only the default constructor presets.
    FxPreset source;
    // -2 and the empty text differ from the presets 7 and seven, so a copy that ran the presets
    // again would be noticed.
    source.setI(-2);
    source.setS("");
    EXPECT_EQ(-2, FxPreset(source).getI());
    EXPECT_EQ("", FxPreset(source).getS());
    FxPreset assigned;
    assigned = source;
    EXPECT_EQ(-2, assigned.getI());

    // A missing attribute follows the base member's own read rule.
    FxPresetChild read;
    Node n = parse("<E Extra=\"1\" />");
    FxPresetChildXml xml;
    ASSERT_TRUE(xml.parseDomainXmlNode(n, read));
    EXPECT_EQ(0, read.getI());
    EXPECT_EQ("", read.getS());
    EXPECT_FALSE(read.getB());
    EXPECT_EQ(0, read.getOwn());
    EXPECT_EQ(1, read.getExtra());
}

// ---- nested lists ---------------------------------------------------------------------

TEST(DomainEngine, NestedListPolicies)
{
    // Without containers Items is emptied, while When and Opt keep their one old item; an empty
    // OptList does empty Opt. In row two the last two lines come from items of WhenList and
    // OptList. Items alone adds a line about the list itself, because of .listMessages().
    struct Case {
        const char* xml;
        size_t items, when, opt;
        const char* out;
    } cases[] = {
        {"<E/>", 0, 1, 1,
         "getConfigNode NODE_FX_ITEM_LIST failed\nparseDomainXmlNode objFxItemList failed\n"},
        {"<E><FxItemList><a V=\"1\"/><b/><c V=\"3\"/></FxItemList><WhenList><x V=\"1\"/><y/></WhenList>"
         "<OptList><x/></OptList></E>",
         1, 1, 1,
         "FxItemXml::parseDomainXmlNode get V failed \nparseDomainXmlNode objFxItemList failed\n"
         "FxItemXml::parseDomainXmlNode get V failed \nFxItemXml::parseDomainXmlNode get V failed \n"},
        {"<E><FxItemList/><WhenList><x V=\"1\"/><y V=\"2\"/></WhenList><OptList/></E>", 0, 2, 0, ""},
    };
    for (const Case& c : cases) {
        FxHolder h;
        h.setItems({item(7)});
        h.setWhen({item(7)});
        h.setOpt({item(7)});
        Node n = parse(c.xml);
        FxHolderXml xml;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(xml.parseDomainXmlNode(n, h)) << c.xml;
        EXPECT_EQ(c.out, testing::internal::GetCapturedStdout()) << c.xml;
        EXPECT_EQ(c.items, h.getItems().size()) << c.xml;
        EXPECT_EQ(c.when, h.getWhen().size()) << c.xml;
        EXPECT_EQ(c.opt, h.getOpt().size()) << c.xml;
    }
}

TEST(DomainEngine, ListNamesUnwrappedItemsAndValueLists)
{
    FxHolder h;
    h.setBare({item(1), item(2)});
    h.setRenamed({item(3)});
    h.setNum({4, 5});
    h.setWord({"a"});
    h.setFix({1});
    h.setArr({{6, 7}});
    h.setIo({{1, 2, 255}});
    // A std::set is sorted, so y is written before z although z is put in first.
    h.setTag({"z", "y"});
    std::string text = write<FxHolderXml>(h);
    EXPECT_NE(std::string::npos, text.find("\t<Entry V=\"1\" />\n\t<Entry V=\"2\" />\n"));
    EXPECT_NE(std::string::npos, text.find("<Renamed>\n\t\t<It V=\"3\" />\n\t</Renamed>"));
    EXPECT_NE(std::string::npos, text.find("<NumList>\n\t\t<Num Num=\"4\" />\n\t\t<Num Num=\"5\" />"));
    EXPECT_NE(std::string::npos, text.find("<Words>\n\t\t<Word Word=\"a\" />\n\t</Words>"));
    EXPECT_NE(std::string::npos, text.find("<ArrList>\n\t\t<Arr Arr=\"6\" />\n\t\t<Arr Arr=\"7\" />"));
    EXPECT_NE(std::string::npos,
              text.find("<IoList>\n\t\t<Io Io=\"1\" />\n\t\t<Io Io=\"2\" />\n\t\t<Io Io=\"255\" />"));
    EXPECT_NE(std::string::npos, text.find("<TagList>\n\t\t<Tag Tag=\"y\" />\n\t\t<Tag Tag=\"z\" />"));

    FxHolder r;
    r.setNum({9});
    r.setWord({"keep"});
    // Entry items are found by name around the foreign Other. In IoList the item without an
    // attribute still takes the first place as 0, 257 is cut to 1, -1 becomes 255, and the fourth
    // item finds no room in an array of three. In Words, by contrast, the item without a value is
    // skipped.
    Node n = parse(
        "<E><Entry V=\"8\"/><Other V=\"1\"/><Entry V=\"9\"/><NumList><Other Num=\"1\"/></NumList>"
        "<Words><Word/><Word Word=\"b\"/></Words><FixList><Fix Fix=\"1\"/></FixList>"
        "<ArrList><Arr Arr=\"3\"/></ArrList><TagList><Tag Tag=\"q\"/><Tag Tag=\"q\"/></TagList>"
        "<IoList><Io/><Io Io=\"257\"/><Io Io=\"-1\"/><Io Io=\"4\"/></IoList></E>");
    FxHolderXml xml;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(xml.parseDomainXmlNode(n, r));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(2u, r.getBare().size());
    EXPECT_EQ(9, r.getBare()[1].getV());
    EXPECT_EQ(std::vector<int>{9}, r.getNum());  // no "Num" item: kept
    EXPECT_EQ(std::vector<std::string>{"b"}, r.getWord());
    // A short list is filled up with zeros to its fixed length: one value read gives 1, 0, 0.
    EXPECT_EQ((std::vector<int>{1, 0, 0}), r.getFix());
    EXPECT_EQ((std::array<int, 2>{{3, 0}}), r.getArr());
    EXPECT_EQ(std::set<std::string>{"q"}, r.getTag());
    EXPECT_EQ((std::array<unsigned char, 3>{{0, 1, 255}}), r.getIo());
    // Fixed counts are replaced every time: no container gives zeros.
    Node bare = parse("<E/>");
    testing::internal::CaptureStdout();
    xml.parseDomainXmlNode(bare, r);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ((std::array<int, 2>{{0, 0}}), r.getArr());
    EXPECT_EQ((std::vector<int>{0, 0, 0}), r.getFix());
    EXPECT_EQ((std::array<unsigned char, 3>{{0, 0, 0}}), r.getIo());
}

TEST(DomainEngine, GuardedListWriteStopsTheWrite)
{
    // Loose writes its good item, prints a line for the bad one, and the write goes on. Tight then
    // meets its bad item: the whole TightList is left out, without a line, and the write ends
    // before Last, so E has no Last attribute.
    FxGuarded g;
    g.setLoose({item(1), item(-1)});
    g.setTight({item(2), item(-2)});
    g.setLast(3);
    Node n = make("E");
    FxGuardedXml xml;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(xml.createDomainXmlNode(g, n));
    EXPECT_EQ("createDomainXmlNode LooseList failed \n", testing::internal::GetCapturedStdout());
    EXPECT_EQ("<E>\n\t<LooseList>\n\t\t<FxItem V=\"1\" />\n\t</LooseList>\n</E>\n", print(n));
}

TEST(DomainEngine, StrictWriteStopsAtAFailedNestedWrite)
{
    // The refused child is not attached, but A, written before it, stays. After a false answer the
    // element therefore holds only part of the object.
    FxStrictWrite w;
    w.setA(1);
    w.setChild(item(-1));
    w.setB(2);
    Node n = make("E");
    EXPECT_FALSE(FxStrictWriteXml().createDomainXmlNode(w, n));
    EXPECT_EQ("<E A=\"1\" />\n", print(n));
    w.setChild(item(5));
    Node ok = make("E");
    EXPECT_TRUE(FxStrictWriteXml().createDomainXmlNode(w, ok));
    EXPECT_EQ("<E A=\"1\" B=\"2\">\n\t<Child V=\"5\" />\n</E>\n", print(ok));
}

// ---- entry points, type checks, copies ---------------------------------------------

TEST(DomainEngine, EntryPointsCheckTheTypeOfObjectsAndLists)
{
    FxItem i = item(1);
    FxShape other;
    DomainVectorContainer<FxItem> items;
    DomainVectorContainer<FxShape> others;
    FxItemXml xml;
    Node n = make("E");
    // Objects and lists of different classes go through the same interface calls, so a wrong class
    // cannot be caught by the compiler and has to be answered with false at run time.
    IDomainXml& entry = xml;
    EXPECT_TRUE(entry.createDomainXmlNode(i, n));
    EXPECT_FALSE(entry.createDomainXmlNode(other, n));
    EXPECT_FALSE(entry.createDomainXmlNode(others, n));
    EXPECT_TRUE(entry.createDomainXmlNode(items, n));
    // Still the content of the first write: the refused calls added nothing, and an empty list is
    // a valid write without items.
    EXPECT_EQ("<E V=\"1\" />\n", print(n));
    EXPECT_FALSE(entry.parseDomainXmlNode(n, other));
    EXPECT_FALSE(entry.parseDomainXmlNode(n, others));
    Node empty;
    EXPECT_FALSE(entry.createDomainXmlNode(i, empty));
    EXPECT_FALSE(entry.parseDomainXmlNode(empty, i));
    EXPECT_FALSE(xml.createDomainXmlNodeList(items.elements, empty));
    EXPECT_FALSE(xml.parseDomainXmlNodeList(empty, items.elements));
}

TEST(DomainEngine, ListEntryReadIsAllOrNothing)
{
    DomainVectorContainer<FxItem> list;
    list.elements = {item(1)};
    FxItemXml xml;
    // The first item is good and the second has no V, which separates the two kinds of read: the
    // container keeps its old item 1, while the plain list ends with its old item and the one with
    // V 2.
    Node bad = parse("<L><a V=\"2\"/><b/></L>");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(xml.parseDomainXmlNode(bad, list));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(1u, list.elements.size());
    EXPECT_EQ(1, list.elements[0].getV());
    // The plain list read appends and keeps what it read before a failure.
    std::vector<FxItem> plain{item(0)};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(xml.parseDomainXmlNodeList(bad, plain));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(2u, plain.size());
    // Text is no item, so an empty list is read; that succeeds and replaces the old content.
    Node none = parse("<L>text</L>");
    EXPECT_TRUE(xml.parseDomainXmlNode(none, list));
    EXPECT_TRUE(list.elements.empty());
}

TEST(DomainEngine, CopiesKeepTheirOwnTypeIdAndListsCannotBeCopied)
{
    FxDerived d;
    d.setV(5);
    // Both FxItem objects take V from d but report their own id 9010; E is lost with the rest of
    // FxDerived.
    FxItem base(d);
    EXPECT_EQ(9010, base.getTypeId());
    EXPECT_EQ(5, base.getV());
    FxItem target = item(1);
    target = d;
    EXPECT_EQ(9010, target.getTypeId());
    EXPECT_TRUE(target == base);
    FxItem& self = target;
    target = self;
    EXPECT_EQ(5, target.getV());
    FxDerived source;
    source.setE(3);
    FxDerived moved(std::move(source));
    EXPECT_EQ(9020, moved.getTypeId());
    EXPECT_EQ(3, moved.getE());
    FxItem movedInto;
    // Moving follows the same rule as copying: an FxDerived moved into an FxItem does not bring
    // its id 9020 along.
    movedInto = std::move(moved);
    EXPECT_EQ(9010, movedInto.getTypeId());
    // A growing std::vector moves its elements if their move cannot throw and otherwise copies
    // them where it can, so losing noexcept would turn the growth of a list of holders into deep
    // copies.
    static_assert(std::is_nothrow_move_constructible<FxHolder>::value, "vectors of data objects move");
    static_assert(!std::is_copy_constructible<DomainVectorContainer<FxItem> >::value, "no list copies");
    static_assert(!std::is_copy_assignable<DomainVectorContainer<FxItem> >::value, "no list copies");
    DomainVectorContainer<FxDerived> list;
    // The list object reports an id different from that of its element class; what it holds is
    // told by getElementTypeId.
    EXPECT_EQ(99999, list.getTypeId());
    EXPECT_EQ(9020, list.getElementTypeId());
}

}  // namespace
