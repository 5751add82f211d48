#pragma once

// Element-tree helpers shared by the tests of described classes: a fresh
// element of a given name, a parsed literal, and the printed form of a tree.

#include <gtest/gtest.h>

#include <string>

#include "base/DomainXmlNode.h"

namespace domaintest {

typedef SafePointer<DomainXmlNode> Node;

// A new element named name, without attributes or children.
inline Node make(const char* name)
{
    return Node(new DomainXmlNode(std::string(name)));
}

// The tree of a literal text; a text that does not load fails the test and
// gives an empty pointer.
inline Node parse(const std::string& text)
{
    Node node;
    EXPECT_TRUE(loadDomainXmlNode(text, node)) << text;
    return node;
}

// The printed text of node (empty for an empty pointer).
inline std::string print(const Node& node)
{
    std::string text;
    printDomainXmlNode(node, text);
    return text;
}

}  // namespace domaintest
