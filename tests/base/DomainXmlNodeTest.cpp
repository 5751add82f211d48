/*
 * Builds nodes by hand or from short texts and checks how they read and write attributes, find and
 * add children, load and print. Children travel as copies, so a change to one that was looked up
 * or added does not reach the tree it came from. A failed lookup or load leaves the caller's
 * handle as it was, while a missing integer attribute sets its target to 0. Layout checks go
 * through print, which compares the whole text with its tabs and line ends.
 */
#include "base/DomainXmlNode.h"

#include <gtest/gtest.h>
#include <clocale>
#include <cstdlib>

#include "tests/support/DomainTestUtil.h"
#include "tests/support/TemporaryFolder.h"

namespace {

using domaintest::make;
using domaintest::Node;
using domaintest::parse;

// The printed text of node; the print itself must succeed.
std::string print(const Node& node)
{
    std::string text;
    EXPECT_TRUE(printDomainXmlNode(node, text));
    return text;
}

TEST(DomainXmlNode, IntAttributeReadsAsAtoiWithSaturation)
{
    // Out-of-range numbers stop at the nearest limit of int instead of wrapping: "2147483648"
    // gives 2147483647. The lowest int is written as -2147483647 - 1 because 2147483648 does not
    // fit an int before the minus is applied.
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {"  -7", -7},
        {"+5", 5},
        {"", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483649", -2147483647 - 1},
        {"99999999999999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"123456789", 123456789},  // nine digits, the unchecked part whole
        {"-999999999", -999999999},
        {"1234567890", 1234567890},
        {"0000000000012", 12},
    };
    for (const Case& c : cases) {
        Node n = make("E");
        n->setStringAttribute("A", c.text);
        // Starting at 99 proves that the call stores a result even for "abc" and the empty text,
        // which both count as present and read as 0.
        int v = 99;
        EXPECT_TRUE(n->getIntAttribute("A", &v)) << c.text;
        EXPECT_EQ(c.value, v) << c.text;
    }
    Node n = make("E");
    int v = 99;
    EXPECT_FALSE(n->getIntAttribute("A", &v));
    // A missing attribute answers false and still overwrites the target with 0, unlike the bool
    // and real reads below, which keep the old value.
    EXPECT_EQ(0, v);
    // The target may be null; the answer then tells just whether the attribute exists.
    EXPECT_FALSE(n->getIntAttribute("A", nullptr));
    n->setIntAttribute("A", 3);
    EXPECT_TRUE(n->getIntAttribute("A", nullptr));
}

TEST(DomainXmlNode, BoolAttributeAcceptsOnlyTrueAndFalseInAnyCase)
{
    // For the accepted words start is the opposite of value, so the read must change it. For "yes"
    // and "1" the two are equal: the text is ignored, the variable keeps its value and the answer
    // is still true.
    struct Case {
        const char* text;
        bool start;
        bool value;
    } cases[] = {
        {"TRUE", false, true},  {"True", false, true}, {"false", true, false},
        {"FaLsE", true, false}, {"yes", true, true},   {"1", false, false},
    };
    for (const Case& c : cases) {
        Node n = make("E");
        n->setStringAttribute("B", c.text);
        bool v = c.start;
        EXPECT_TRUE(n->getBoolAttribute("B", &v)) << c.text;
        EXPECT_EQ(c.value, v) << c.text;
    }
    Node n = make("E");
    bool v = true;
    EXPECT_FALSE(n->getBoolAttribute("B", &v));
    EXPECT_TRUE(v);
}

TEST(DomainXmlNode, RealAttributesKeepValueOnNonNumbers)
{
    Node n = make("E");
    n->setStringAttribute("F", "abc");
    n->setStringAttribute("G", "2.5x");
    float f = 1.25f;
    double d = 4.5;
    // True means that the attribute exists, not that it held a number: "abc" leaves 1.25 and 4.5
    // in place, while "2.5x" gives its leading number 2.5.
    EXPECT_TRUE(n->getFloatAttribute("F", &f));
    EXPECT_TRUE(n->getDoubleAttribute("F", &d));
    EXPECT_EQ(1.25f, f);
    EXPECT_EQ(4.5, d);
    EXPECT_TRUE(n->getFloatAttribute("G", &f));
    EXPECT_TRUE(n->getDoubleAttribute("G", &d));
    EXPECT_EQ(2.5f, f);
    EXPECT_EQ(2.5, d);
    EXPECT_FALSE(n->getDoubleAttribute("missing", &d));
    EXPECT_EQ(2.5, d);
}

TEST(DomainXmlNode, NumberFormats)
{
    // Reals are written with six decimals, so 0.0000001 becomes "0.000000" and cannot be read back
    // as it was.
    Node n = make("E");
    n->setFloatAttribute("a", 1.5f);
    n->setDoubleAttribute("b", 0.0000001);
    n->setBoolAttribute("c", false);
    n->setIntAttribute("d", -7);
    n->setDoubleAttribute("e", 0.1);
    EXPECT_EQ("<E a=\"1.500000\" b=\"0.000000\" c=\"false\" d=\"-7\" e=\"0.100000\" />\n", print(n));
}

TEST(DomainXmlNode, HugeRealsAreFormattedCompletely)
{
    Node n = make("E");
    n->setDoubleAttribute("d", 1e300);
    n->setDoubleAttribute("m", -1.7976931348623157e308);
    std::string text;
    n->getStringAttribute("d", text);
    // 1e300 has 301 digits before the point, and the point with six decimals adds 7, so the text
    // is 308 characters long. A shorter fixed buffer would cut it.
    EXPECT_EQ(301u + 7u, text.size());
    EXPECT_EQ("1", text.substr(0, 1));
    EXPECT_EQ(".000000", text.substr(text.size() - 7));
    n->getStringAttribute("m", text);
    // One character for the minus sign, 309 digits, then the point and six decimals. The largest
    // finite double is a whole number, so this text reads back exactly.
    EXPECT_EQ(1u + 309u + 7u, text.size());
    double back = 0;
    n->getDoubleAttribute("m", &back);
    EXPECT_EQ(-1.7976931348623157e308, back);
}

// Switches the process to a locale whose decimal mark is a comma, compiling
// it into the folder `dir` when the system has none installed.
bool useCommaLocale(const std::string& dir)
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr)
        return true;
    if (dir.empty())
        return false;
    const std::string command = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return false;
    // LOCPATH has to be set before the second setlocale, which then looks for the compiled locale
    // in dir.
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST(DomainXmlNode, NumbersIgnoreTheProcessLocale)
{
    // A locale compiled here (about 3 MB) goes with the folder when the test
    // ends, whatever its checks said.
    const testsupport::TemporaryFolder locales("engine_locales_");
    if (!useCommaLocale(locales.path()))
        GTEST_SKIP() << "no locale with a decimal comma available";
    ASSERT_STREQ(",", std::localeconv()->decimal_point);
    Node n = make("E");
    n->setDoubleAttribute("d", 2.25);
    n->setFloatAttribute("f", 0.5f);
    n->setStringAttribute("t", "3.75");
    double d = 0;
    float f = 0;
    n->getDoubleAttribute("t", &d);
    n->getFloatAttribute("t", &f);
    // The locale and LOCPATH belong to the whole process, so they are put back before the checks.
    // The texts and values compared below were already produced under the comma locale.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    std::string text;
    n->getStringAttribute("d", text);
    EXPECT_EQ("2.250000", text);
    n->getStringAttribute("f", text);
    EXPECT_EQ("0.500000", text);
    EXPECT_EQ(3.75, d);
    EXPECT_EQ(3.75f, f);
}

TEST(DomainXmlNode, SettingAnAttributeTwiceKeepsItsPlace)
{
    Node n = make("E");
    n->setIntAttribute("a", 1);
    n->setIntAttribute("b", 2);
    n->setIntAttribute("a", 3);
    EXPECT_EQ("<E a=\"3\" b=\"2\" />\n", print(n));
}

TEST(DomainXmlNode, LookedUpChildrenAreDetachedCopies)
{
    Node root = parse("<R><C n=\"1\"/><D/><C n=\"2\"/><C n=\"3\"/></R>");
    Node child;
    ASSERT_TRUE(root->getConfigNode("C", child));
    int v = 0;
    child->getIntAttribute("n", &v);
    EXPECT_EQ(1, v);
    // The text taken before the copy is changed to n="42" must match the text afterwards, and a
    // second lookup must again find n="1".
    std::string before = print(root);
    child->setIntAttribute("n", 42);
    EXPECT_EQ(before, print(root));
    Node again;
    root->getConfigNode("C", again);
    again->getIntAttribute("n", &v);
    EXPECT_EQ(1, v);
    // The handle starts with a node named X, so a lookup that fails can be seen to leave it alone.
    Node none = make("X");
    EXPECT_FALSE(root->getConfigNode("Z", none));
    std::string name;
    none->getName(name);
    EXPECT_EQ("X", name);
}

TEST(DomainXmlNode, ChildListsByNameAndAll)
{
    Node root = parse("<R>text<A i=\"1\"/><!-- c --><B/><A i=\"2\"><A i=\"9\"/></A><AB/></R>");
    // Matches are added behind what the list already holds: "keep" plus the two direct A children
    // makes 3, and list[2] is the one with i="2". The nested A with i="9" and the child AB do not
    // match, and the miss on Q leaves the size at 3.
    std::vector<Node> list(1, make("keep"));
    EXPECT_TRUE(root->getChildNodesByName("A", list));
    ASSERT_EQ(3u, list.size());
    int v = 0;
    list[2]->getIntAttribute("i", &v);
    EXPECT_EQ(2, v);
    EXPECT_FALSE(root->getChildNodesByName("Q", list));
    EXPECT_EQ(3u, list.size());
    std::vector<Node> all;
    EXPECT_TRUE(root->getChildNodes(all));
    // A, B, A and AB count; the text and the comment between them do not, which is also why the
    // element with text alone answers false.
    EXPECT_EQ(4u, all.size());
    Node textOnly = parse("<T>only text</T>");
    std::vector<Node> none;
    EXPECT_FALSE(textOnly->getChildNodes(none));
    EXPECT_TRUE(none.empty());
}

TEST(DomainXmlNode, AppendCopiesTheChildAsItIsThen)
{
    Node parent = make("P");
    Node child = make("C");
    child->setIntAttribute("v", 1);
    parent->addChildNode(child);
    child->setIntAttribute("v", 2);
    EXPECT_EQ("<P>\n\t<C v=\"1\" />\n</P>\n", print(parent));
    // A node can be added to itself because the copy is taken before it is linked in: the inner P
    // holds the first C but no further P.
    parent->addChildNode(parent);
    EXPECT_EQ("<P>\n\t<C v=\"1\" />\n\t<P>\n\t\t<C v=\"1\" />\n\t</P>\n</P>\n", print(parent));
}

TEST(DomainXmlNode, EscapedTextSurvivesPrintAndParse)
{
    Node n = make("E");
    const std::string value = "a&b<c>\"d\" 'e'";
    n->setStringAttribute("t", value);
    std::string text = print(n);
    EXPECT_EQ(std::string::npos, text.find("a&b<"));
    Node back = parse(text);
    std::string read;
    EXPECT_TRUE(back->getStringAttribute("t", read));
    EXPECT_EQ(value, read);
}

TEST(DomainXmlNode, LoadRejectsTextWithoutARootElement)
{
    // No root element, a mismatched end tag and an unclosed element are refused alike, and the
    // handle still names Keep afterwards.
    const char* bad[] = {"", "<!-- only -->", "<?xml version=\"1.0\"?>", "<A><B></A>", "<A>"};
    for (const char* text : bad) {
        Node keep = make("Keep");
        EXPECT_FALSE(loadDomainXmlNode(text, keep)) << text;
        std::string name;
        keep->getName(name);
        EXPECT_EQ("Keep", name);
    }
    Node root;
    ASSERT_TRUE(loadDomainXmlNode("<?xml version=\"1.0\"?>\n<!-- c --><Root a=\"1\"/>", root));
    std::string name;
    root->getName(name);
    EXPECT_EQ("Root", name);
}

TEST(DomainXmlNode, EveryTruncatedPrefixIsRefused)
{
    const std::string text =
        "<HostNetworkList a=\"1\"><HostNetwork NetId=\"2\" LocalIp=\"x&amp;y\"/></HostNetworkList>";
    // The prefixes run from the empty text to the one that lacks just the final ">". Cuts inside a
    // name, a quoted value or "&amp;" are covered on the way.
    for (std::size_t n = 0; n < text.size(); ++n) {
        Node keep = make("Keep");
        EXPECT_FALSE(loadDomainXmlNode(text.substr(0, n), keep)) << n;
    }
    Node whole;
    EXPECT_TRUE(loadDomainXmlNode(text, whole));
}

TEST(DomainXmlNode, LoadByNameTakesOnlyThatRoot)
{
    Node node;
    EXPECT_FALSE(loadDomainXmlNodeByName("<Other/>", "Root", node));
    // After a root of another name the handle stays null, so the wrongly named element is not
    // handed out.
    EXPECT_TRUE(node.isNull());
    EXPECT_TRUE(loadDomainXmlNodeByName("<Root/>", "Root", node));
}

TEST(DomainXmlNode, PrintedLayout)
{
    Node leaf = make("Leaf");
    EXPECT_EQ("<Leaf />\n", print(leaf));
    Node parent = make("P");
    parent->addChildNode(leaf);
    std::string text = print(parent);
    EXPECT_EQ("<P>\n\t<Leaf />\n</P>\n", text);
}

TEST(DomainXmlNode, EmptyHandlesRaiseTheOwningPointerReport)
{
    Node parent = make("P");
    Node empty;
    // The report goes to standard output before the exception arrives, so the output is captured
    // around both calls and must contain a report for -> and one for *.
    testing::internal::CaptureStdout();
    EXPECT_THROW(parent->addChildNode(empty), std::exception);
    std::string text;
    EXPECT_THROW(printDomainXmlNode(empty, text), std::exception);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("SafePointer Report:class DomainXmlNode Use NULL pointer ->"));
    EXPECT_NE(std::string::npos, out.find("SafePointer Report:class DomainXmlNode Use NULL pointer *"));
}

}  // namespace
