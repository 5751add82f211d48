/*
 * Runs command bodies through SDKNormalXmlBodyParser in both directions: object lists to exact XML
 * text, and XML text back to object lists. The fixture registers the test's domain types first,
 * because elements are matched to types by name, and its write and read helpers wrap the
 * ByteBuffer handling. Later tests push the limits on elements, objects and nesting depth. Those
 * also watch SafePointerRegistry, whose limited records are shared by the whole process, so a
 * refused body must give back what it took.
 */
#include "protocol/SDKNormalXmlBodyParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/ByteBuffer.h"
#include "base/HoldNew.h"
#include "protocol/XmlTextLimits.h"
#include "tests/protocol/BodyFixtures.h"

namespace {

// 40 bytes with its line break; the expected body sizes of 67 and 100 below include them.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

class XmlBody : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(registerFixtureDomains()); }

    std::string write(const CommandBodyList& objects)
    {
        ByteBuffer out;
        EXPECT_TRUE(parser.createCommandBody(objects, out));
        // Takes just the payload, getLength() bytes from the read position, so the zero padding
        // behind it never shows up in the compared text.
        return std::string(reinterpret_cast<const char*>(out.getReadPosition()), out.getLength());
    }

    bool read(const std::string& text, CommandBodyList& objects)
    {
        ByteBuffer in;
        // As the protocol parser hands it over: one zero byte after the text.
        EXPECT_TRUE(in.reserve(static_cast<int>(text.size() + 1)));
        // An empty text skips assign and leaves the buffer reserved but without content; the
        // parser must refuse that too.
        if (!text.empty()) {
            EXPECT_TRUE(in.assign(text.data(), static_cast<unsigned>(text.size())));
        }
        return parser.parseCommandBody(in, objects);
    }

    SDKNormalXmlBodyParser parser;
};

TEST_F(XmlBody, EmptyListGivesTheSixtySevenByteBody)
{
    const std::string text = write(CommandBodyList());
    EXPECT_EQ(text, kDeclaration + "<Parameters Version=\"1\" />\n");
    // 40 bytes of declaration plus 27 for the empty root and its newline.
    EXPECT_EQ(text.size(), 67u);
}

TEST_F(XmlBody, OneResultGivesTheHundredByteBody)
{
    CommandBodyList objects;
    addBodyObject(objects, FixtureResult());
    const std::string text = write(objects);
    EXPECT_EQ(text, kDeclaration +
                        "<Parameters Version=\"1\">\n"
                        "\t<Result Code=\"0\" />\n"
                        "</Parameters>\n");
    // 40 bytes of declaration, 25 for the opening root line, 21 for the Result line with its tab,
    // and 14 for the closing line.
    EXPECT_EQ(text.size(), 100u);
}

TEST_F(XmlBody, TheZeroPaddingStaysOutsideThePayload)
{
    ByteBuffer out;
    ASSERT_TRUE(parser.createCommandBody(CommandBodyList(), out));
    EXPECT_EQ(out.getLength(), 67u);
    EXPECT_EQ(out.getCapacity(), 67u + kXmlTextPadding);
    // The padding is counted in the capacity but not in the length, so it has to be looked at
    // through the raw storage.
    for (size_t i = 67; i < out.getCapacity(); ++i)
        EXPECT_EQ(out.getStorage()[i], 0) << i;
}

TEST_F(XmlBody, ResultIsNamedByTheParsersOwnTable)
{
    CommandBodyList objects;
    addBodyObject(objects, FixtureResult());
    std::string name;
    ASSERT_TRUE(parser.getDomainElementName(objects[0], name));
    // The element is called Result although the class is FixtureResult, so the name cannot simply
    // be the class name.
    EXPECT_EQ(name, "Result");
}

TEST_F(XmlBody, TwoObjectsKeepTheirOrderBothWays)
{
    CommandBodyList objects;
    addBodyObject(objects, QKInterger(42));
    FixtureResult result;
    result.setCode(-7);
    addBodyObject(objects, result);
    const std::string text = write(objects);
    EXPECT_LT(text.find("<QKInterger Value=\"42\" />"), text.find("<Result Code=\"-7\" />"));

    CommandBodyList back;
    ASSERT_TRUE(read(text, back));
    // ASSERT rather than EXPECT: the lines below index the list, and going on with a shorter one
    // would read past its end.
    ASSERT_EQ(back.size(), 2u);
    // The unary plus passes the constant by value. EXPECT_EQ takes references, and binding one to
    // a static constant could require a separate definition of it.
    EXPECT_EQ(back[0]->getTypeId(), +QKInterger::TYPE_ID);
    EXPECT_EQ(static_cast<QKInterger&>(*back[0]).getValue(), 42);
    EXPECT_EQ(back[1]->getTypeId(), +FixtureResult::TYPE_ID);
    EXPECT_EQ(static_cast<FixtureResult&>(*back[1]).getCode(), -7);
}

TEST_F(XmlBody, TextsWithLineBreaksAndMarkupCharactersComeBackUnchanged)
{
    QKString text;
    text.setString("one\ntwo\r\n\tthree <&> \"four\"");
    CommandBodyList objects;
    addBodyObject(objects, text);
    // The four newlines end the declaration, the opening root tag, the QKString element and the
    // closing root tag. A raw newline from the text would make it more.
    const std::string written = write(objects);
    // One line per element: no line break inside the attribute value.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 4) << written;
    CommandBodyList back;
    ASSERT_TRUE(read(written, back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(static_cast<QKString&>(*back[0]).getString(), text.getString());
}

TEST_F(XmlBody, ListObjectsTravelUnderTheirListName)
{
    auto* list = new DomainVectorContainer<QKInterger>();
    list->elements.push_back(QKInterger(1));
    list->elements.push_back(QKInterger(2));
    CommandBodyList objects;
    objects.push_back(SafePointer<BaseDomain>(list));
    const std::string text = write(objects);
    EXPECT_NE(text.find("<QKIntergerList>"), std::string::npos) << text;
    CommandBodyList back;
    ASSERT_TRUE(read(text, back));
    ASSERT_EQ(back.size(), 1u);
    // Must hold before the cast below, which is unchecked and would misread an object that is not
    // a list.
    ASSERT_EQ(back[0]->getTypeId(), DOMAIN_LIST_TYPE_ID);
    const auto& elements = static_cast<DomainVectorContainer<QKInterger>&>(*back[0]).elements;
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[1].getValue(), 2);
}

TEST_F(XmlBody, AnObjectTheRegistryCannotNameIsLeftOut)
{
    CommandBodyList objects;
    addBodyObject(objects, QKInterger(1));
    addBodyObject(objects, FixtureUnnamed());
    addBodyObject(objects, QKInterger(2));
    // The unnamed object vanishes without a gap or an error: write still expects createCommandBody
    // to succeed, and its neighbours keep their order.
    EXPECT_EQ(write(objects), kDeclaration +
                                  "<Parameters Version=\"1\">\n"
                                  "\t<QKInterger Value=\"1\" />\n"
                                  "\t<QKInterger Value=\"2\" />\n"
                                  "</Parameters>\n");
}

// Received texts and what they read as: the number of objects, or -1 for a
// refused body.
TEST_F(XmlBody, ReceivedTexts)
{
    // An unknown element is skipped together with its children, so the Result inside NoSuchThing
    // does not count and that case gives 2. A known element that cannot be read is different:
    // ChannelId without an Id refuses the whole body, even though the Result before it was fine.
    // Names in the wrong case are treated as unknown, which leaves an accepted body with 0
    // objects.
    const struct Case {
        const char* name;
        std::string text;
        int objects;
    } cases[] = {
        {"any root name", "<Answer><QKInterger Value=\"3\" /></Answer>", 1},
        {"no declaration, no version", "<Parameters><Result Code=\"1\"/></Parameters>", 1},
        {"unknown element between two known",
         "<Parameters><Result/><NoSuchThing A=\"1\"><Result/></NoSuchThing><QKBool/></Parameters>", 2},
        {"root without children", kDeclaration + "<Parameters Version=\"1\" />\n", 0},
        {"only the declaration", kDeclaration, -1},
        {"empty text", "", -1},
        {"not XML", "hello", -1},
        {"missing end tag", "<Parameters><Result Code=\"1\">", -1},
        {"element its mapping refuses", "<Parameters><Result/><ChannelId/></Parameters>", -1},
        {"element its mapping reads", "<Parameters><ChannelId Id=\"4\"/></Parameters>", 1},
        {"element names are case-sensitive", "<Parameters><result/><RESULT/></Parameters>", 0},
    };
    for (const Case& c : cases) {
        CommandBodyList objects;
        const bool ok = read(c.text, objects);
        EXPECT_EQ(ok, c.objects >= 0) << c.name;
        // What a refused body leaves in the list is not checked here, only that it is refused.
        if (ok) {
            EXPECT_EQ(static_cast<int>(objects.size()), c.objects) << c.name;
        }
    }
}

// The declaration decides how a character reference is read: as UTF-8
// when it names UTF-8 or no encoding, as one byte when it names another
// encoding or is missing. Our own declaration is taken in one step, and the
// byte-order marks that UTF-8 skips still pass after it.
TEST_F(XmlBody, CharacterReferencesFollowTheDeclaration)
{
    // Character 233 is two bytes in UTF-8, c3 a9, but the single byte e9 otherwise. Character 0x41
    // is A under both readings and shows that parsing goes on properly after the first reference.
    const std::string body = "<Parameters><QKString String=\"&#233;&#x41;\" /></Parameters>";
    const struct Case {
        const char* name;
        std::string text;
        // The expected strings are split before the A because a hex escape takes every hex digit
        // that follows; written together, the A would become part of the escape.
        const char* read;
    } cases[] = {
        {"ours", kDeclaration + body,
         "\xc3\xa9"
         "A"},
        {"ours without its line break", kDeclaration.substr(0, kDeclaration.size() - 2) + body,
         "\xc3\xa9"
         "A"},
        {"ours, then a byte-order mark", kDeclaration + "\xef\xbb\xbf" + body,
         "\xc3\xa9"
         "A"},
        {"ours twice", kDeclaration + kDeclaration + body,
         "\xc3\xa9"
         "A"},
        {"UTF-8 in other words", "<?xml version='1.0' encoding='utf-8' ?>" + body,
         "\xc3\xa9"
         "A"},
        {"no encoding named", "<?xml version=\"1.0\"?>" + body,
         "\xc3\xa9"
         "A"},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body,
         "\xe9"
         "A"},
        {"no declaration", body,
         "\xe9"
         "A"},
        {"ours after a space", " " + kDeclaration + body,
         "\xc3\xa9"
         "A"},
    };
    for (const Case& c : cases) {
        CommandBodyList objects;
        ASSERT_TRUE(read(c.text, objects)) << c.name;
        ASSERT_EQ(objects.size(), 1u) << c.name;
        EXPECT_EQ(static_cast<QKString&>(*objects[0]).getString(), c.read) << c.name;
    }
}

TEST_F(XmlBody, OnlyTheTextBeforeAZeroByteIsRead)
{
    std::string text = "<Parameters><QKInterger Value=\"5\" /></Parameters>";
    // The zero byte is built with a count, since a literal would end at it. The buffer's length
    // still covers the garbage, so the parser has to stop at the zero by itself.
    text += std::string(1, '\0') + "<garbage";
    CommandBodyList objects;
    ASSERT_TRUE(read(text, objects));
    ASSERT_EQ(objects.size(), 1u);
}

TEST_F(XmlBody, ATextEndingInsideAUtf8CharacterIsRefused)
{
    // Each text ends in a lead byte that promises more bytes than follow: d0 starts a two-byte
    // character, e2 a three-byte one and f0 a four-byte one. Only a zero byte comes after the
    // text, so stepping ahead by the promised length would jump over the terminator and out of the
    // buffer.
    const std::string cases[] = {
        kDeclaration + "<Parameters><QKString String=\"a\xd0",
        kDeclaration + "<Parameters><QKString String=\"a\" \xf0",
        kDeclaration + "<Parameters><QKString String=\"a\xff\xff_\xd0",
        kDeclaration + "<Parameters>\xe2",
    };
    for (const std::string& text : cases) {
        CommandBodyList objects;
        EXPECT_FALSE(read(text, objects));
    }
}

TEST_F(XmlBody, ReadingAppendsToWhatTheListHeld)
{
    CommandBodyList objects;
    // An object already in the list must stay at index 0, with the parsed one behind it.
    addBodyObject(objects, QKString());
    ASSERT_TRUE(read("<Parameters><QKBool Bool=\"true\"/></Parameters>", objects));
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[1]->getTypeId(), +QKBool::TYPE_ID);
}

// Builds a body of count elements including the root, so it holds count - 1 QKBool objects: 11
// gives ten.
std::string bodyOfElements(unsigned count)
{
    std::string text = "<Parameters>";
    for (unsigned i = 1; i < count; ++i)
        text += "<QKBool/>";
    return text + "</Parameters>";
}

TEST_F(XmlBody, ABodyWithTooManyElementsIsRefusedBeforeItIsRead)
{
    // Comparing the registry's use before and after shows that a refused body leaves no records
    // taken.
    const size_t before = SafePointerRegistry::instance().usedCount();
    CommandBodyList objects;
    EXPECT_FALSE(read(bodyOfElements(kMaxXmlBodyElements + 1), objects));
    EXPECT_TRUE(objects.empty());
    EXPECT_EQ(SafePointerRegistry::instance().usedCount(), before);
    // The root counts as one element; nested elements count too.
    std::string nested = "<Parameters><Unknown>";
    // The root and Unknown are already two elements, so starting at 2 brings the total to exactly
    // kMaxXmlBodyElements, the largest body accepted. Inside an unknown element none of them
    // becomes an object, which keeps the object limit out of this check.
    for (unsigned i = 2; i < kMaxXmlBodyElements; ++i)
        nested += "<a/>";
    ASSERT_TRUE(read(nested + "</Unknown></Parameters>", objects));
    EXPECT_TRUE(objects.empty());
}

// One answer may carry at most kMaxXmlBodyObjects objects: two answers kept
// by one session must not leave the registry without records for another
// session's parse.
TEST_F(XmlBody, ABodyWithTooManyObjectsIsRefusedSoKeptAnswersCannotStarveOthers)
{
    const size_t before = SafePointerRegistry::instance().usedCount();
    CommandBodyList objects;
    // The root is no object, so + 2 gives one object too many and + 1 below gives exactly the
    // limit.
    EXPECT_FALSE(read(bodyOfElements(kMaxXmlBodyObjects + 2), objects));
    EXPECT_TRUE(objects.empty());
    EXPECT_EQ(SafePointerRegistry::instance().usedCount(), before);
    ASSERT_TRUE(read(bodyOfElements(kMaxXmlBodyObjects + 1), objects));
    EXPECT_EQ(objects.size(), kMaxXmlBodyObjects);
    // Answers of 8000 objects are refused, so one device cannot keep two of
    // them (16,000 of the registry's 20,096 records) and starve the others.
    CommandBodyList first, second, third;
    EXPECT_FALSE(read(bodyOfElements(8001), first));
    EXPECT_FALSE(read(bodyOfElements(8001), second));
    EXPECT_TRUE(first.empty() && second.empty());
    // The full-sized answer in objects is still held at this point, so this read shows that there
    // are records left beside it.
    EXPECT_TRUE(read(bodyOfElements(kMaxXmlBodyObjects + 1), third));
}

TEST_F(XmlBody, ABodyNestedTooDeeplyIsRefused)
{
    auto nested = [](unsigned depth) {
        std::string open, close;
        for (unsigned i = 0; i < depth; ++i) {
            open += "<a>";
            close += "</a>";
        }
        return open + close;
    };
    CommandBodyList objects;
    // The root is the first level, so a chain of exactly kMaxXmlBodyDepth elements is the deepest
    // one accepted.
    EXPECT_TRUE(read(nested(kMaxXmlBodyDepth), objects));
    EXPECT_FALSE(read(nested(kMaxXmlBodyDepth + 1), objects));
    // Far beyond: refused without recursing into it.
    EXPECT_FALSE(read(nested(200000), objects));
}

TEST_F(XmlBody, RunningOutOfOwningPointersFailsTheBodyInsteadOfThrowing)
{
    std::vector<SafePointer<BaseDomain> > held;
    // Reserved up front so that the vector does not reallocate and shift its pointers while the
    // registry is filling up.
    held.reserve(SafePointerRegistry::kGrowthLimit + SafePointerRegistry::kGrowth);
    try {
        // The loop ends by exception; its bound only keeps the test finite if the registry should
        // grow past its limit, and then FAIL reports it.
        for (size_t i = 0; i < SafePointerRegistry::kGrowthLimit + SafePointerRegistry::kGrowth; ++i)
            held.push_back(holdNew<BaseDomain>(std::make_unique<QKBool>()));
        FAIL() << "the registry never ran out";
    } catch (const QKRuntimeError&) {
        // Full: holdNew deleted the object that found no record.
    }
    held.resize(held.size() - 3);  // room for the root and a child, not for ten objects
    CommandBodyList objects;
    EXPECT_FALSE(read(bodyOfElements(11), objects));
    // Gives the records back, after which the very same body parses: the failure came from the
    // shortage, not from the text.
    held.clear();
    EXPECT_TRUE(read(bodyOfElements(11), objects));
}

}  // namespace
