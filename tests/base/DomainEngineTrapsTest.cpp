// The engine's guards against descriptions that would silently misbehave.

#include "base/DomainEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/ConsoleSink.h"
#include "base/DomainImpl.h"
#include "tests/support/DomainTestUtil.h"

// A described class with a hand-written data member beside its fields.
#define FxHandWritten_FIELDS(F) F(Int, V, "V", .msg(dom::Msg::Property)) F(String, S, "S")
// The copy tests read this id back through getTypeId(), so it has to differ from the child's 9302
// for them to tell which class an object was built as.
DOMAIN_FIXTURE_TYPE_ID(FxHandWritten, 9301)
class FxHandWritten : public BaseDomain {
    DOMAIN_MEMBERS(FxHandWritten, BaseDomain)
    std::string note = "fresh";
    // Members declared here are not in the field list, so they get no entry in the look-up that
    // domainHasMember() uses and are set directly rather than through a setter. The non-empty
    // default of note lets a test tell a copied value from a freshly initialised one.
    int count = 0;
};
DOMAIN_XML_CLASS(FxHandWritten)

#define FxHandWrittenChild_FIELDS(F) F(Int, W, "W")
DOMAIN_FIXTURE_TYPE_ID(FxHandWrittenChild, 9302)
class FxHandWrittenChild : public FxHandWritten {
    // Naming FxHandWritten as the base makes its described members count as this class's own in
    // look-ups: V is found here although only W is listed.
    DOMAIN_MEMBERS(FxHandWrittenChild, FxHandWritten)
    int own = 0;
};
DOMAIN_XML_CLASS(FxHandWrittenChild)

// A class whose hand-written part is a console hook: it records the steps.
void fxTracedConsole(dom::Step step, const BaseDomain* object, std::size_t index);
#define FxTraced_FIELDS(F) F(Int, V, "V")
DOMAIN_FIXTURE_TYPE_ID(FxTraced, 9303)
class FxTraced : public BaseDomain {
    // The hook belongs to the item class, not to its holder. FxTracedHolder registers none, so its
    // own steps print nothing, while the list steps around FxTraced items still arrive here.
    DOMAIN_MEMBERS(FxTraced, BaseDomain, .consoleHook(&fxTracedConsole))
};
DOMAIN_XML_CLASS(FxTraced)

#define FxTracedHolder_FIELDS(F) F(Obj<FxTraced>, One, "One") F(List<FxTraced>, Many, "Many")
DOMAIN_FIXTURE_TYPE_ID(FxTracedHolder, 9304)
class FxTracedHolder : public BaseDomain {
    DOMAIN_MEMBERS(FxTracedHolder, BaseDomain)
};
DOMAIN_XML_CLASS(FxTracedHolder)

DOMAIN_CLASS_IMPL(FxHandWritten)
DOMAIN_CLASS_IMPL(FxHandWrittenChild)
DOMAIN_CLASS_IMPL(FxTraced)
DOMAIN_CLASS_IMPL(FxTracedHolder)

void fxTracedConsole(dom::Step step, const BaseDomain* object, std::size_t index)
{
    // Indexed by the numeric value of dom::Step, so the order must match that enumeration. A step
    // added or moved there needs its name at the same position here, or the traces name the wrong
    // step.
    static const char* const names[] = {"write-no-element",
                                        "write",
                                        "read-no-element",
                                        "read",
                                        "field",
                                        "list-write-no-element",
                                        "list-write",
                                        "list-written",
                                        "list-read-no-element",
                                        "list-read",
                                        "item"};
    consolePrintf("%s", names[int(step)]);
    // The value is read back from the object, so the trace also shows that the field is already
    // stored when the hook runs: V="3" gives "field0=3". The cast relies on the hook being
    // registered for FxTraced alone.
    if (step == dom::Step::FieldRead) {
        consolePrintf("%d=%d", int(index), static_cast<const FxTraced*>(object)->getV());
    }
    if (step == dom::Step::ListItemRead)
        consolePrintf("%d", int(index));
    // For this step the index carries the number of items about to be written, not a position: a
    // list of two prints "list-write2".
    if (step == dom::Step::ListWrite)
        consolePrintf("%d", int(index));
    // Each step ends in a space, which is why the expected traces below have a trailing one.
    consolePrintf(" ");
}

namespace {

using domaintest::parse;

TEST(DomainEngineTraps, CopiesAndMovesTakeHandWrittenMembersAsAssignmentDoes)
{
    // Each value set here differs from its default, so a member skipped by a copy would show up as
    // "fresh", 0 or an empty string. Both levels of the hierarchy are covered, described and
    // hand-written.
    FxHandWrittenChild source;
    source.setV(4);
    source.setS("s");
    source.setW(5);
    source.note = "kept";
    source.count = 6;
    source.own = 7;

    FxHandWrittenChild copy(source);
    EXPECT_EQ("kept", copy.note);
    EXPECT_EQ(6, copy.count);
    EXPECT_EQ(7, copy.own);
    EXPECT_EQ(4, copy.getV());
    EXPECT_EQ("s", copy.getS());
    EXPECT_EQ(5, copy.getW());
    EXPECT_EQ(9302, copy.getTypeId());

    // From here on copy has been moved from, and only moved is checked.
    FxHandWrittenChild moved(std::move(copy));
    EXPECT_EQ("kept", moved.note);
    EXPECT_EQ(6, moved.count);
    EXPECT_EQ(7, moved.own);
    EXPECT_EQ("s", moved.getS());
    EXPECT_EQ(9302, moved.getTypeId());

    FxHandWrittenChild assigned;
    assigned = source;
    EXPECT_EQ("kept", assigned.note);
    EXPECT_EQ(7, assigned.own);

    // A base copied from a derived object keeps its own id and takes the
    // base's members, hand-written ones included.
    FxHandWritten base(source);
    EXPECT_EQ(9301, base.getTypeId());
    EXPECT_EQ("kept", base.note);
    EXPECT_EQ(6, base.count);
}

// .after() naming a member the class does not have is refused when the
// class is built (DOMAIN_CLASS_IMPL asserts it); checked here on plain tables.
constexpr dom::FieldDesc kKnownAnchor[] = {
    {"A", "A", dom::Kind::Int, 0, nullptr, nullptr, dom::FieldOpts(), 1, true},
    {"B", "B", dom::Kind::Int, 0, nullptr, nullptr, dom::FieldOpts().after("A"), 1, true},
};
// B points at a name that no entry of the table carries, so the check has to fail for the whole
// table although A is fine.
constexpr dom::FieldDesc kUnknownAnchor[] = {
    {"A", "A", dom::Kind::Int, 0, nullptr, nullptr, dom::FieldOpts(), 1, true},
    {"B", "B", dom::Kind::Int, 0, nullptr, nullptr, dom::FieldOpts().after("Missing"), 1, true},
};
// The name does exist in the table, but only as the field itself, so a plain search by name would
// wrongly accept it.
constexpr dom::FieldDesc kSelfAnchor[] = {
    {"A", "A", dom::Kind::Int, 0, nullptr, nullptr, dom::FieldOpts().after("A"), 1, true},
};
// The second argument is the number of table entries and has to follow the array's size. Being
// constexpr, the tables serve both these compile-time checks and the run-time ones in the test
// below.
static_assert(dom::afterAnchorsKnown(kKnownAnchor, 2), "a known anchor is accepted");
static_assert(!dom::afterAnchorsKnown(kUnknownAnchor, 2), "an unknown anchor is refused");
static_assert(!dom::afterAnchorsKnown(kSelfAnchor, 1), "a field is not its own anchor");

// A .baseDef() naming no member of the base classes is refused when the
// class is built (its constructor asserts it); the member look-up it uses:
static_assert(FxHandWrittenChild::domainHasMember("W"), "an own member");
static_assert(FxHandWrittenChild::domainHasMember("V"), "a member of the described base");
static_assert(!FxHandWrittenChild::domainHasMember("note"), "a hand-written member is no described one");
static_assert(!FxHandWrittenChild::domainHasMember("Missing"), "no such member");

// Repeats the compile-time checks as ordinary calls, so the function is also exercised at run
// time.
TEST(DomainEngineTraps, AfterNamingNoMemberIsRefused)
{
    EXPECT_TRUE(dom::afterAnchorsKnown(kKnownAnchor, 2));
    EXPECT_FALSE(dom::afterAnchorsKnown(kUnknownAnchor, 2));
    EXPECT_FALSE(dom::afterAnchorsKnown(kSelfAnchor, 1));
}

// V is absent from the parsed element and carries a message option, so reading prints a line, yet
// the parse still returns true: a missing attribute is reported but is no failure here.
TEST(DomainEngineTraps, MissingAttributeMessagesGoThroughTheConsoleSink)
{
    FxHandWritten object;
    SafePointer<DomainXmlNode> node = parse("<FxHandWritten S=\"x\" />");
    {
        // Both captures are active at once, to prove that the line reaches the sink and that
        // nothing leaks to standard output as well. The inner block ends the sink's life before
        // the second half runs.
        ScopedConsoleCapture console;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(FxHandWrittenXml().parseDomainXmlNode(node, object));
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
        EXPECT_EQ("getProperty get V failed \n", console.take());
    }
    // Without a sink the lines go to standard output again.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(FxHandWrittenXml().parseDomainXmlNode(node, object));
    EXPECT_EQ("getProperty get V failed \n", testing::internal::GetCapturedStdout());
}

// The one way to add hand-written behaviour is a class hook: it holds
// wherever the class goes, alone, in a list or nested in another class.
TEST(DomainEngineTraps, ClassHooksHoldAloneInListsAndNested)
{
    ScopedConsoleCapture console;
    FxTraced alone;
    alone.setV(3);
    // A pointer holding no node: both directions return false and the hook sees only the
    // "no-element" steps.
    SafePointer<DomainXmlNode> empty;
    EXPECT_FALSE(FxTracedXml().setProperty(alone, empty));
    EXPECT_FALSE(FxTracedXml().getProperty(empty, alone));
    // take() also empties the capture, so each expected trace below holds only the steps since the
    // previous call.
    EXPECT_EQ("write-no-element read-no-element ", console.take());

    SafePointer<DomainXmlNode> node = domaintest::make("FxTraced");
    EXPECT_TRUE(FxTracedXml().setProperty(alone, node));
    EXPECT_TRUE(FxTracedXml().getProperty(node, alone));
    EXPECT_EQ("write read field0=3 ", console.take());

    FxTracedHolder holder;
    FxTracedHolder filled;
    FxTraced item;
    item.setV(5);
    filled.setOne(item);
    filled.setMany(std::vector<FxTraced>(2, item));
    SafePointer<DomainXmlNode> holderNode = domaintest::make("H");
    EXPECT_TRUE(FxTracedHolderXml().createDomainXmlNode(filled, holderNode));
    // The first "write" is the nested One; then the list announces its two items, writes each, and
    // closes with "list-written". Writing reports no single fields.
    EXPECT_EQ("write list-write2 write write list-written ", console.take());
    EXPECT_TRUE(FxTracedHolderXml().parseDomainXmlNode(holderNode, holder));
    // Fields are read in declared order, One before Many. Each list item announces its position
    // first and then goes through the same "read field0=5" as a lone object.
    EXPECT_EQ("read field0=5 list-read item0 read field0=5 item1 read field0=5 ", console.take());
    EXPECT_EQ(2u, holder.getMany().size());
}

TEST(DomainEngineTraps, ConsoleCapturesNestAndRestoreTheirPredecessor)
{
    ScopedConsoleCapture outer;
    consolePrintf("a%d\n", 1);
    {
        ScopedConsoleCapture inner;
        // This text must reach only the inner capture; the final check on outer would show it if
        // it leaked.
        consoleWrite(std::string(300, 'x'));
        EXPECT_EQ(std::string(300, 'x'), inner.take());
    }
    // Formatted output must arrive whole at 400 characters too, and back in outer, behind the "a1"
    // line written before the nesting.
    consolePrintf("%s\n", std::string(400, 'y').c_str());
    EXPECT_EQ("a1\n" + std::string(400, 'y') + "\n", outer.take());
}

}  // namespace
