#pragma once

// Small helpers of the command-body form tests: parse a literal element,
// print a node, and write one body into a fresh element of a given name.

#include <gtest/gtest.h>

#include <string>

#include "base/DomainEngine.h"
#include "base/DomainXmlNode.h"
#include "tests/support/DomainTestUtil.h"

namespace bodytest {

using domaintest::parse;
using domaintest::print;

// The printed element that Mapping's per-object write makes of body.
template <class Mapping, class Body>
std::string written(const char* element, const Body& body)
{
    SafePointer<DomainXmlNode> node(new DomainXmlNode(element));
    EXPECT_TRUE(Mapping().createDomainXmlNode(body, node));
    return print(node);
}

// The data class of a mapping class.
template <class T>
T bodyOf(dom::DomainXmlOf<T>*);
template <class Mapping>
using BodyOf = decltype(bodyOf(static_cast<Mapping*>(nullptr)));

// Body read by Mapping's per-object read from a literal element, starting
// from start.
template <class Mapping, class Body = BodyOf<Mapping> >
Body readFrom(const std::string& text, Body start = Body())
{
    SafePointer<DomainXmlNode> node = parse(text);
    EXPECT_TRUE(Mapping().parseDomainXmlNode(node, start)) << text;
    return start;
}

}  // namespace bodytest
