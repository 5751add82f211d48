#pragma once

#include <gtest/gtest.h>
#include <string>

#include "base/DomainXmlNode.h"
#include "tests/support/DomainTestUtil.h"

namespace modeltest {

using domaintest::make;
using domaintest::Node;
using domaintest::parse;
using domaintest::print;

// Writes object through mapping X's entry point into an element named name.
template <class X, class T>
std::string write(const T& object, const char* name)
{
    Node node = make(name);
    X xml;
    IDomainXml& entry = xml;
    EXPECT_TRUE(entry.createDomainXmlNode(object, node));
    return print(node);
}

// Reads text through mapping X's entry point; returns what was printed.
template <class X, class T>
std::string read(const std::string& text, T& object, bool expected = true)
{
    Node node = parse(text);
    X xml;
    IDomainXml& entry = xml;
    testing::internal::CaptureStdout();
    EXPECT_EQ(expected, entry.parseDomainXmlNode(node, object)) << text;
    return testing::internal::GetCapturedStdout();
}

}  // namespace modeltest
