#pragma once

// Table-driven read cases of this area: a class's object, prepared by a
// start function, reads a literal element through its mapping's entry point;
// each case states the console lines, the answer and the object as it is
// written afterwards (on one line: the printer's line ends and tabs dropped).

#include <gtest/gtest.h>

#include <string>

#include "base/ConsoleSink.h"
#include "base/DomainEngine.h"
#include "tests/support/DomainTestUtil.h"

namespace iatest {

// The printed text without its line ends and indenting tabs.
inline std::string oneLine(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c != '\n' && c != '\t')
            out += c;
    }
    return out;
}

// object written by its class's entry point into an element named name.
inline std::string writtenLine(const dom::ClassDesc& desc, const BaseDomain& object, const char* name)
{
    domaintest::Node node = domaintest::make(name);
    EXPECT_TRUE(dom::entryWrite(desc, object, node));
    return oneLine(domaintest::print(node));
}

struct Outcome {
    std::string lines;  // console lines of the read
    bool answer;
    std::string after;  // the object written afterwards, under the input's name
};

template <class T>
void fresh(T&)
{
}

// Reads input into a T that start prepared.
template <class T, void (*Start)(T&) = &fresh<T> >
Outcome readCase(const char* input)
{
    T object;
    Start(object);
    domaintest::Node node = domaintest::parse(input);
    std::string name;
    node->getName(name);
    Outcome outcome;
    {
        ScopedConsoleCapture console;
        outcome.answer = dom::entryRead(T::domainDesc(), node, object);
        outcome.lines = console.take();
    }
    outcome.after = writtenLine(T::domainDesc(), object, name.c_str());
    return outcome;
}

struct ReadCase {
    const char* what;
    Outcome (*run)(const char* input);
    const char* input;
    const char* lines;
    bool answer;
    const char* after;
};

template <std::size_t N>
void expectCases(const ReadCase (&cases)[N])
{
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = c.run(c.input);
        EXPECT_EQ(c.lines, outcome.lines);
        EXPECT_EQ(c.answer, outcome.answer);
        EXPECT_EQ(c.after, outcome.after);
    }
}

}  // namespace iatest
