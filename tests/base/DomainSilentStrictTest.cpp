// A strict attribute whose field asks for no message fails the read without
// a word; the class's own message form does not silence it.

#include <gtest/gtest.h>

#include <string>

#include "base/DomainImpl.h"
#include "tests/support/ModelTestUtil.h"

// Reads three elements into a class with two strict attributes and a plain one, and compares the
// answer, the printed text and the field values. Fields are read in the order they are listed and
// a missing strict attribute ends the read, so the fields that still hold their starting value
// show how far it came.
#define FxSilentStrict_FIELDS(F)                      \
    F(Int, Quiet, "Q", .strict().msg(dom::Msg::None)) \
    F(Int, Loud, "L", .strict())                      \
    F(Int, After, "A")
DOMAIN_FIXTURE_TYPE_ID(FxSilentStrict, 9501)
class FxSilentStrict : public BaseDomain {
    DOMAIN_MEMBERS(FxSilentStrict, BaseDomain, .msg(dom::Msg::None))
};
DOMAIN_XML_CLASS(FxSilentStrict)
DOMAIN_CLASS_IMPL(FxSilentStrict)

namespace {

TEST(DomainSilentStrict, OnlyTheFieldsOwnNoneSilencesAStrictRead)
{
    struct Case {
        const char* element;
        bool answer;
        const char* printed;
        int quiet, loud, after;
    } const cases[] = {
        {"<X />", false, "", -1, -1, -1},
        {"<X Q=\"1\" />", false, "FxSilentStrictXml::parseDomainXmlNode get L failed \n", 1, -1, -1},
        {"<X Q=\"1\" L=\"2\" />", true, "", 1, 2, 0},
    };
    for (const Case& c : cases) {
        FxSilentStrict object;
        // -1 marks a field as not reached: with Q="1" alone, Quiet becomes 1 while Loud and After
        // stay at -1. A complete read sets After to 0 although A is absent.
        object.setQuiet(-1);
        object.setLoud(-1);
        object.setAfter(-1);
        EXPECT_EQ(c.printed, modeltest::read<FxSilentStrictXml>(c.element, object, c.answer)) << c.element;
        EXPECT_EQ(c.quiet, object.getQuiet()) << c.element;
        EXPECT_EQ(c.loud, object.getLoud()) << c.element;
        EXPECT_EQ(c.after, object.getAfter()) << c.element;
    }
}

}  // namespace
