// The data layer's own printing and attribute appending give exactly what
// TinyXML's printer and SetAttribute give; a borrowed node works in place.

#include "base/DomainXmlNode.h"

#include <gtest/gtest.h>
#include <tinyxml.h>
#include <memory>
#include <random>
#include <string>

#include "base/ConsoleSink.h"
#include "base/DomainEngine.h"
#include "base/DomainImpl.h"
#include "tests/support/DirectText.h"
#include "tests/support/DomainWalk.h"

// ---- fixtures: attribute names written more than once into one element ---------
#define FxTwice_FIELDS(F) F(Int, A, "A") F(String, B, "B") F(Int, AAgain, "A")
// A and AAgain share the attribute name "A", so the second write must find the first attribute
// instead of adding a duplicate.
DOMAIN_FIXTURE_TYPE_ID(FxTwice, 9101)
class FxTwice : public BaseDomain {
    DOMAIN_MEMBERS(FxTwice, BaseDomain)
};
DOMAIN_XML_CLASS(FxTwice)

bool fxHookedWriteHook(const BaseDomain&, TiXmlElement& element);
#define FxHooked_FIELDS(F) F(Int, P, "P")
DOMAIN_FIXTURE_TYPE_ID(FxHooked, 9102)
class FxHooked : public BaseDomain {
    // The macro takes the hook's address, so the function is declared ahead of the class and
    // defined after it.
    DOMAIN_MEMBERS(FxHooked, BaseDomain, .writeHook(&fxHookedWriteHook))
};
DOMAIN_XML_CLASS(FxHooked)
bool fxHookedWriteHook(const BaseDomain&, TiXmlElement& element)
{
    // The hook works on a TinyXML element, so a class that has one needs a tree to be written
    // into.
    element.SetAttribute("Q", "hook");
    return true;
}

// The base's hook sets "Q" before the derived part writes it again; "P" is
// written by both parts.
#define FxOverHook_FIELDS(F) F(Int, Q, "Q") F(Int, P2, "P") F(Int, R, "R")
DOMAIN_FIXTURE_TYPE_ID(FxOverHook, 9103)
class FxOverHook : public FxHooked {
    DOMAIN_MEMBERS(FxOverHook, FxHooked)
};
DOMAIN_XML_CLASS(FxOverHook)

#define FxPairs_FIELDS(F) F(StrMap, Same, "Same", .item("I").keyValue("K", "K")) F(Int, N, "N")
DOMAIN_FIXTURE_TYPE_ID(FxPairs, 9104)
class FxPairs : public BaseDomain {
    // Key and value of an item are both written to "K". The value comes second and replaces the
    // key, so the pair k, v prints as K="v".
    DOMAIN_MEMBERS(FxPairs, BaseDomain)
};
DOMAIN_XML_CLASS(FxPairs)

// ---- fixtures: every form the direct printing of a class takes --------------------
#define FxLeaf_FIELDS(F) F(Int, V, "V") F(String, S, "S", .onlyNonEmpty())
DOMAIN_FIXTURE_TYPE_ID(FxLeaf, 9105)
class FxLeaf : public BaseDomain {
    DOMAIN_MEMBERS(FxLeaf, BaseDomain, .listItem("Leaf"))
};
DOMAIN_XML_CLASS(FxLeaf)

void fxCountedHook(dom::Step step, const BaseDomain*, std::size_t index);
#define FxCounted_FIELDS(F) F(Int, C, "C")
DOMAIN_FIXTURE_TYPE_ID(FxCounted, 9106)
class FxCounted : public BaseDomain {
    // The hook prints the step and the index it is called with, so a printing path that calls it
    // in another order or a different number of times shows up in the console output.
    DOMAIN_MEMBERS(FxCounted, BaseDomain, .consoleHook(&fxCountedHook))
};
DOMAIN_XML_CLASS(FxCounted)
void fxCountedHook(dom::Step step, const BaseDomain*, std::size_t index)
{
    consolePrintf("step %d %zu\n", int(step), index);
}

// Attribute fields stand between and after the lists, so a printer that follows this order must
// still put them into the start tag, ahead of the child elements. The last attribute name holds
// markup characters and needs escaping just as values do.
#define FxForms_FIELDS(F)                                      \
    F(Int, I, "I")                                             \
    F(List<FxLeaf>, Leaves, "LeafList")                        \
    F(Bool, B, "B")                                            \
    F(List<FxLeaf>, Named, "Named", .item("N"))                \
    F(List<FxLeaf>, Loose, "Loose", .unwrapped())              \
    F(List<FxLeaf>, Shown, "Shown", .onlyNonEmpty())           \
    F(List<FxLeaf>, Hollow, "Hollow", .emptyContainer())       \
    F(List<FxCounted>, Counted, "CountedList")                 \
    F(Obj<FxCounted>, One, "One")                              \
    F(IntList, Num, "Num")                                     \
    F(StrList, Word, "Word", .wrapper("Words").onlyNonEmpty()) \
    F(IntArr<2>, Arr, "Arr")                                   \
    F(U8Arr<3>, Io, "Io")                                      \
    F(StrSet, Tag, "Tag")                                      \
    F(StrMap, Pairs, "Pairs", .item("P").keyValue("K", "V"))   \
    F(IntCsv, Csv, "Csv", .onlyNonEmpty())                     \
    F(CharArr<5>, Code, "Code")                                \
    F(Float, Fl, "Fl")                                         \
    F(Double, D, "D")                                          \
    F(U8, Small, "Small")                                      \
    F(U16, Port, "Port")                                       \
    F(I64Low32, Low, "Low")                                    \
    F(I64Text, Big, "Big")                                     \
    F(BoolInt, Flag, "Flag")                                   \
    F(FloatAsInt, Level, "Level")                              \
    F(String, Odd, "Odd<\"'&>")
DOMAIN_FIXTURE_TYPE_ID(FxForms, 9107)
class FxForms : public BaseDomain {
    DOMAIN_MEMBERS(FxForms, BaseDomain)
};
DOMAIN_XML_CLASS(FxForms)

// The base part in a child of its own, then in the same element.
#define FxFormsBoxed_FIELDS(F) F(Int, E, "E") F(Obj<FxForms>, Inner, "Inner")
DOMAIN_FIXTURE_TYPE_ID(FxFormsBoxed, 9108)
class FxFormsBoxed : public FxForms {
    DOMAIN_MEMBERS(FxFormsBoxed, FxForms, .baseChild("Base"))
};
DOMAIN_XML_CLASS(FxFormsBoxed)

#define FxFormsDerived_FIELDS(F) F(Int, E2, "E2")
DOMAIN_FIXTURE_TYPE_ID(FxFormsDerived, 9109)
class FxFormsDerived : public FxFormsBoxed {
    DOMAIN_MEMBERS(FxFormsDerived, FxFormsBoxed)
};
DOMAIN_XML_CLASS(FxFormsDerived)

// Bytes can fail to write, so their class goes through a tree.
#define FxBlob_FIELDS(F) F(Int, A, "A") F(Bytes, Data, "Data") F(List<FxLeaf>, Leaves, "LeafList")
DOMAIN_FIXTURE_TYPE_ID(FxBlob, 9110)
class FxBlob : public BaseDomain {
    DOMAIN_MEMBERS(FxBlob, BaseDomain)
};
DOMAIN_XML_CLASS(FxBlob)

// Holds a class with a hook: printed through a tree as a whole.
#define FxHoldsHooked_FIELDS(F) F(Int, A, "A") F(Obj<FxHooked>, H, "H")
DOMAIN_FIXTURE_TYPE_ID(FxHoldsHooked, 9111)
class FxHoldsHooked : public BaseDomain {
    DOMAIN_MEMBERS(FxHoldsHooked, BaseDomain)
};
DOMAIN_XML_CLASS(FxHoldsHooked)

// clang-format off
#define FX_TEXT_CLASSES(X) X(FxTwice) X(FxHooked) X(FxOverHook) X(FxPairs) X(FxLeaf) X(FxCounted) \
    X(FxForms) X(FxFormsBoxed) X(FxFormsDerived) X(FxBlob) X(FxHoldsHooked)
// clang-format on
FX_TEXT_CLASSES(DOMAIN_CLASS_IMPL)

namespace {

typedef SafePointer<DomainXmlNode> Node;

// Gives the reference text for the comparisons. The indent is set to a tab because TinyXML's
// printer uses four spaces by default.
std::string tinyXmlPrinted(const TiXmlElement& element)
{
    TiXmlPrinter printer;
    printer.SetIndent("\t");
    element.Accept(&printer);
    return std::string(printer.CStr(), printer.Size());
}

std::string printed(const Node& node)
{
    std::string text;
    EXPECT_TRUE(printDomainXmlNode(node, text));
    return text;
}

// Writes object with the mapping class X and returns the printed element. Each call without a node
// gets a fresh element E; a caller passes its own node to write over attributes that are already
// there.
template <class X, class T>
std::string write(const T& object, Node node = Node(new DomainXmlNode(std::string("E"))))
{
    X xml;
    EXPECT_TRUE(xml.createDomainXmlNode(object, node));
    return printed(node);
}

// Text that TinyXML escapes now and then: markup characters, quotes,
// control characters, bytes above 127 and "&#x" references.
std::string randomText(std::mt19937& random, bool nameLike)
{
    static const char* const pieces[] = {"a",    "Z",    "9",        " ",    "&",  "<",  ">",
                                         "\"",   "'",    "&#x41;",   "&#x",  "\t", "\n", "\x01",
                                         "\x1f", "\x7f", "\xc3\xa9", "\xff", "-",  "."};
    // A name starts with "n" and so is never empty, while a value may be. Zero to five pieces
    // follow, and neighbours can join into new sequences, such as "&#x" followed by "9".
    std::string text = nameLike ? "n" : "";
    const int length = int(random() % 6);
    for (int i = 0; i < length; ++i)
        text += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
    return text;
}

// Returns a tree that the caller must delete; LinkEndChild hands each child to its parent, so
// deleting the root frees the rest. Elements at depth 3 get no children, which ends the recursion
// after four levels.
TiXmlElement* randomTree(std::mt19937& random, int depth)
{
    static const char* const names[] = {"Item", "List", "A", "HostNetwork"};
    TiXmlElement* element = new TiXmlElement(names[random() % 4]);
    const int attributes = int(random() % 5);
    for (int i = 0; i < attributes; ++i) {
        element->SetAttribute(randomText(random, true).c_str(), randomText(random, false).c_str());
    }
    const int children = depth < 3 ? int(random() % 4) : 0;
    for (int i = 0; i < children; ++i)
        element->LinkEndChild(randomTree(random, depth + 1));
    return element;
}

TEST(DomainXmlText, PrintsWhatTinyXmlPrintsForElementTrees)
{
    // The seed is fixed, so the round number in a failure message leads back to the same tree when
    // the test is run again.
    std::mt19937 random(20261214);
    for (int round = 0; round < 400; ++round) {
        TiXmlElement* tree = randomTree(random, 0);
        const std::string expected = tinyXmlPrinted(*tree);
        Node node(new DomainXmlNode(*tree));
        // The tree is deleted before the node is printed, so the node must hold a copy of its own.
        delete tree;
        ASSERT_EQ(expected, printed(node)) << "round " << round;
    }
}

TEST(DomainXmlText, TreesWithOtherNodesGoToTinyXmlsPrinter)
{
    Node node;
    ASSERT_TRUE(loadDomainXmlNode("<R a=\"1\"><T>text</T><!-- note --><E b=\"&amp;\" /></R>", node));
    // The first check compares with TinyXML's printer, the second fixes the exact text: an element
    // with text alone stays on one line, and its siblings get a line each.
    EXPECT_EQ(tinyXmlPrinted(*node->element()), printed(node));
    EXPECT_EQ("<R a=\"1\">\n\t<T>text</T>\n\t<!-- note -->\n\t<E b=\"&amp;\" />\n</R>\n", printed(node));
}

TEST(DomainXmlText, AppendedTextIsIndentedByDepth)
{
    const char* const texts[] = {"<R a=\"1\"><E b=\"2\" /><E /></R>", "<R><T>two\nlines</T></R>", "<R />"};
    for (const char* text : texts) {
        Node node;
        ASSERT_TRUE(loadDomainXmlNode(text, node));
        const std::string flat = printed(node);
        // The expected text is the unindented print with two tabs put before each line. The
        // leading "x" shows that the call appends to out and does not clear it.
        std::string expected = "x";
        for (size_t line = 0; line < flat.size();) {
            size_t end = flat.find('\n', line);
            // A last line without a line end is taken up to the end of the text; otherwise npos +
            // 1 would wrap to 0 and the loop would start over.
            end = end == std::string::npos ? flat.size() : end + 1;
            expected += "\t\t" + flat.substr(line, end - line);
            line = end;
        }
        std::string out = "x";
        EXPECT_TRUE(appendDomainXmlNodeText(node, 2, out));
        EXPECT_EQ(expected, out) << text;
    }
}

TEST(DomainXmlText, AppendedAttributesBehaveAsSetOnes)
{
    TiXmlElement appended("E");
    TiXmlElement set("E");
    const char* const names[] = {"One", "Two", "Three"};
    for (const char* name : names) {
        // The names are all different, as this call adds an attribute at the end, where
        // SetAttribute would look for an existing one first.
        appendNewXmlAttribute(appended, name, name);
        set.SetAttribute(name, name);
    }
    EXPECT_EQ(tinyXmlPrinted(set), tinyXmlPrinted(appended));
    ASSERT_NE(nullptr, appended.Attribute("Two"));
    EXPECT_STREQ("Two", appended.Attribute("Two"));
    // Walking backwards from the last attribute checks the links in that direction too, which
    // printing from the front does not touch.
    EXPECT_STREQ("Three", appended.LastAttribute()->Name());
    EXPECT_STREQ("Two", appended.LastAttribute()->Previous()->Name());
    // A later set finds the appended attribute and keeps its place.
    appended.SetAttribute("Two", "changed");
    // Removing the first attribute and copying the element afterwards show that the appended
    // attributes are fully part of TinyXML's own list.
    appended.RemoveAttribute("One");
    EXPECT_EQ("<E Two=\"changed\" Three=\"Three\" />\n", tinyXmlPrinted(appended));
    TiXmlElement copy(appended);
    EXPECT_EQ(tinyXmlPrinted(appended), tinyXmlPrinted(copy));
}

TEST(DomainXmlText, BorrowedNodeWorksOnTheElementInPlace)
{
    TiXmlDocument document;
    document.Parse("<R><E a=\"1\" /><F /></R>");
    ASSERT_FALSE(document.Error());
    TiXmlElement* e = document.RootElement()->FirstChildElement("E");
    {
        // The node lives for this block alone and the element belongs to the document. The
        // document is used again after the block, so the node must not delete the element when it
        // goes.
        Node node(new DomainXmlNode(*e, DomainXmlNode::Borrow()));
        int a = 0;
        EXPECT_TRUE(node->getIntAttribute("a", &a));
        EXPECT_EQ(1, a);
        EXPECT_TRUE(node->setIntAttribute("b", 2));
        EXPECT_EQ(e, node->element());
        // A copy of a borrowed node owns its own element.
        Node copy(new DomainXmlNode(*node));
        EXPECT_NE(e, copy->element());
    }
    // The attribute set through the node is found in the document itself, and the sibling F is
    // still linked behind it.
    EXPECT_STREQ("2", e->Attribute("b"));
    EXPECT_NE(nullptr, document.RootElement()->FirstChildElement("F"));
}

// ---- the engine's writes ------------------------------------------------------------

TEST(DomainXmlText, NameWrittenAgainTakesItsNewValueInItsOldPlace)
{
    FxTwice twice;
    twice.setA(1);
    twice.setB("b");
    twice.setAAgain(3);
    EXPECT_EQ("<E A=\"3\" B=\"b\" />\n", write<FxTwiceXml>(twice));

    // The base part writes P="1", its hook adds Q="hook", then the derived part puts 2 into Q and
    // 3 into P where they stand and adds R at the end.
    FxOverHook over;
    over.setP(1);
    over.setQ(2);
    over.setP2(3);
    over.setR(4);
    EXPECT_EQ("<E P=\"3\" Q=\"2\" R=\"4\" />\n", write<FxOverHookXml>(over));
    // Writing the same object through the base's mapping shows the state before the derived part:
    // P is still 1 and Q still has the hook's text.
    EXPECT_EQ("<E P=\"1\" Q=\"hook\" />\n", write<FxHookedXml>(static_cast<const FxHooked&>(over)));

    FxPairs pairs;
    pairs.setSame({{"k", "v"}});
    pairs.setN(5);
    // N is listed after the map but is an attribute, so it prints in the start tag of E, before
    // the child Same.
    EXPECT_EQ("<E N=\"5\">\n\t<Same>\n\t\t<I K=\"v\" />\n\t</Same>\n</E>\n", write<FxPairsXml>(pairs));
}

TEST(DomainXmlText, WriteIntoAnElementWithAttributesReplacesThem)
{
    // B and Z are there before the write: B gets its new value in first place, Z is left as it is,
    // and A is added behind them with 7 and then overwritten with 8.
    Node node(new DomainXmlNode(std::string("E")));
    node->setStringAttribute("B", "old");
    node->setStringAttribute("Z", "z");
    FxTwice twice;
    twice.setA(7);
    twice.setB("new");
    twice.setAAgain(8);
    EXPECT_EQ("<E B=\"new\" Z=\"z\" A=\"8\" />\n", write<FxTwiceXml>(twice, node));
}

// ---- printing straight from the description -------------------------------------

struct DirectRow {
    const char* name;
    // Plain function pointers let one loop create and print objects of unrelated classes without
    // knowing their types.
    const dom::ClassDesc& (*desc)();
    BaseDomain* (*create)();
    DomainContainer* (*createList)();
    IDomainXml* (*createXml)();
    bool direct;  // printed without a tree
};

#define FX_DIRECT_ROW(C, direct)                                                                \
    {                                                                                           \
#C, &C::domainDesc, &C::domainCreate, &C::domainCreateList, &C::domainCreateXml, direct \
    }

// The classes marked false need a tree: FxTwice repeats an attribute name, FxHooked has a write
// hook, FxOverHook inherits it, FxBlob holds bytes and FxHoldsHooked contains a hooked class.
// FxPairs stays direct although key and value share a name within its items.
const DirectRow kDirectRows[] = {FX_DIRECT_ROW(FxForms, true),        FX_DIRECT_ROW(FxFormsBoxed, true),
                                 FX_DIRECT_ROW(FxFormsDerived, true), FX_DIRECT_ROW(FxPairs, true),
                                 FX_DIRECT_ROW(FxCounted, true),      FX_DIRECT_ROW(FxTwice, false),
                                 FX_DIRECT_ROW(FxHooked, false),      FX_DIRECT_ROW(FxOverHook, false),
                                 FX_DIRECT_ROW(FxBlob, false),        FX_DIRECT_ROW(FxHoldsHooked, false)};

// Defaults (empty lists, empty strings left out), every field filled, a
// list object empty and with two items: the same bytes and console lines as
// the tree path, whichever path the class takes.
TEST(DomainDirectText, PrintsWhatTheTreePathPrints)
{
    for (const DirectRow& row : kDirectRows) {
        SCOPED_TRACE(row.name);
        const dom::ClassDesc& desc = row.desc();
        // This check comes first because the comparisons below would also pass if a class quietly
        // took the tree path, as the tree would then be compared with itself.
        EXPECT_EQ(row.direct, dom::textWritable(desc));
        std::unique_ptr<IDomainXml> xml(row.createXml());
        std::unique_ptr<BaseDomain> object(row.create());
        directtext::expectMappingTextMatchesTree(*xml, *object, "default");
        walk::fill(desc, *object, 4);
        directtext::expectMappingTextMatchesTree(*xml, *object, "filled");
        std::unique_ptr<DomainContainer> list(row.createList());
        directtext::expectMappingTextMatchesTree(*xml, *list, "empty list");
        void* items = desc.listElements(*list);
        // The first item keeps its defaults and the second is filled, so one list covers both a
        // sparse and a full element.
        desc.vecEmplace(items);
        walk::fill(desc, desc.vecEmplace(items), 5);
        directtext::expectMappingTextMatchesTree(*xml, *list, "list of two");
    }
}

// A zero byte inside a text ends it, in a tree (which keeps C strings) and so
// in the direct printing.
TEST(DomainDirectText, TextsEndAtAZeroByteOnBothPaths)
{
    // The length 5 is needed: without it the constructor would stop at the zero byte and the
    // string would be just "ab".
    const std::string withZero("ab\0cd", 5);
    FxForms forms;
    forms.setOdd(withZero);
    forms.setWord({withZero});
    forms.setTag({withZero});
    // Attribute, list, set and map texts each get the zero byte, the map in both key and value, as
    // each kind could copy its text differently.
    forms.setPairs({{withZero, withZero}});
    FxFormsXml xml;
    directtext::expectMappingTextMatchesTree(xml, forms, "zero bytes");
    std::string text;
    ASSERT_TRUE(xml.appendDomainXmlText(forms, "E", 0, text));
    // Equal output is not enough here, so the direct text is also searched for a zero byte.
    EXPECT_EQ(std::string::npos, text.find('\0'));
}

TEST(DomainDirectText, RefusesAnotherClassAndLeavesTheTextAlone)
{
    FxFormsXml xml;
    FxLeaf other;
    std::string text = "kept";
    // An object and a list of another class are both refused before anything is appended, so text
    // still reads "kept".
    EXPECT_FALSE(xml.appendDomainXmlText(other, "E", 0, text));
    DomainVectorContainer<FxLeaf> others;
    EXPECT_FALSE(xml.appendDomainXmlText(others, "E", 0, text));
    EXPECT_EQ("kept", text);
}

}  // namespace
