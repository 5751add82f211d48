#pragma once

#include <gtest/gtest.h>
#include <string>

#include "base/DomainXmlNode.h"

namespace modeltest {

typedef SafePointer<DomainXmlNode> Node;

inline Node make(const char* name)
{
    return Node(new DomainXmlNode(std::string(name)));
}

inline Node parse(const std::string& text)
{
    Node node;
    EXPECT_TRUE(loadDomainXmlNode(text, node)) << text;
    return node;
}

inline std::string print(const Node& node)
{
    std::string text;
    printDomainXmlNode(node, text);
    return text;
}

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
