#pragma once

// Reads of a literal element with the console lines they print, and a check
// that nothing reached standard output beside them.

#include <gtest/gtest.h>

#include <string>

#include "base/ConsoleSink.h"
#include "base/DomainEngine.h"
#include "tests/support/DomainTestUtil.h"

namespace devicetest {

struct ReadOutcome {
    bool answer;
    std::string console;  // the console lines, in order
};

// Mapping's per-object read (or, for a list object passed as BaseDomain, its
// entry read) of text into object.
template <class Mapping, class Object>
ReadOutcome readCaptured(const std::string& text, Object& object)
{
    domaintest::Node node = domaintest::parse(text);
    testing::internal::CaptureStdout();
    ReadOutcome outcome{false, std::string()};
    {
        ScopedConsoleCapture console;
        outcome.answer = Mapping().parseDomainXmlNode(node, object);
        outcome.console = console.take();
    }
    EXPECT_EQ("", testing::internal::GetCapturedStdout()) << text;
    return outcome;
}

// The printed element that Mapping's write (per-object, or list when given a
// vector) makes in a fresh element named element.
template <class Mapping, class Object>
std::string writtenAs(const char* element, const Object& object)
{
    domaintest::Node node = domaintest::make(element);
    EXPECT_TRUE(Mapping().createDomainXmlNode(object, node));
    return domaintest::print(node);
}

}  // namespace devicetest
