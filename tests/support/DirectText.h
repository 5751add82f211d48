#pragma once

// A mapping that prints straight from its class description must give the
// bytes and console lines of the tree path (a node written by the mapping,
// then printed). Checked for every class the round-trip helpers walk.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/ConsoleSink.h"
#include "base/DomainEngine.h"
#include "base/DomainXmlNode.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/DomainWalk.h"

namespace directtext {

// What one way of printing gave: its answer, the text after what text held
// before (kept as it was on failure) and the console lines.
struct Printed {
    bool ok = false;
    std::string text;
    std::string console;
};

// Runs print(text) on a text that holds a prefix already, with the console
// captured.
template <class Print>
Printed printedBy(Print print)
{
    ScopedConsoleCapture console;
    Printed out;
    out.text = "<R>\n";
    out.ok = print(out.text);
    out.console = console.take();
    return out;
}

// The two ways give the same answer, the same text (the prefix untouched on
// a failure) and the same console lines. Returns the tree path's answer.
template <class Tree, class Direct>
bool expectSamePrinting(Tree tree, Direct direct, const std::string& what)
{
    const Printed viaTree = printedBy(tree);
    const Printed viaText = printedBy(direct);
    EXPECT_EQ(viaTree.ok, viaText.ok) << what;
    EXPECT_EQ(viaTree.ok ? viaTree.text : "<R>\n", viaText.text) << what;
    EXPECT_EQ(viaTree.console, viaText.console) << what;
    return viaTree.ok;
}

// Through a mapping object: createDomainXmlNode into a new node, printed one
// level down, against the mapping's appendDomainXmlText.
inline void expectMappingTextMatchesTree(IDomainXml& xml, const BaseDomain& object, const std::string& what)
{
    const bool written = expectSamePrinting(
        [&](std::string& text) {
            SafePointer<DomainXmlNode> node(new DomainXmlNode(std::string("E")));
            return xml.createDomainXmlNode(object, node) && appendDomainXmlNodeText(node, 1, text);
        },
        [&](std::string& text) { return xml.appendDomainXmlText(object, "E", 1, text); }, what);
    EXPECT_TRUE(written) << what;
}

// Through the registry: createDomainXml + appendDomainXmlNodeText against
// appendDomainXmlText, one level down as a command body prints its objects.
inline void expectRegistryTextMatchesTree(const std::string& name, const BaseDomain& object)
{
    expectSamePrinting(
        [&](std::string& text) {
            SafePointer<DomainXmlNode> node;
            return createDomainXml(name, &object, node) && appendDomainXmlNodeText(node, 1, text);
        },
        [&](std::string& text) { return appendDomainXmlText(name, &object, 1, text); }, name);
}

// Through the class's own description, where it can print directly.
inline void expectEntryTextMatchesTree(const dom::ClassDesc& desc, const std::string& name,
                                       const BaseDomain& object)
{
    if (!dom::textWritable(desc))
        return;
    expectSamePrinting(
        [&](std::string& text) {
            SafePointer<DomainXmlNode> node(new DomainXmlNode(name));
            return dom::entryWrite(desc, object, node) && appendDomainXmlNodeText(node, 2, text);
        },
        [&](std::string& text) { return dom::entryWriteText(desc, object, name.c_str(), 2, text); }, name);
}

// Both, for a default object, one filled from seed, and a list object (made
// by createList, when given) empty and holding those two.
inline void expectDirectTextMatchesTree(const dom::ClassDesc& desc, const std::string& name,
                                        BaseDomain* (*create)(), DomainContainer* (*createList)(), int seed)
{
    std::unique_ptr<BaseDomain> object(create());
    expectRegistryTextMatchesTree(name, *object);
    expectEntryTextMatchesTree(desc, name, *object);
    walk::fill(desc, *object, seed);
    expectRegistryTextMatchesTree(name, *object);
    expectEntryTextMatchesTree(desc, name, *object);
    if (createList == nullptr)
        return;
    std::unique_ptr<DomainContainer> list(createList());
    const std::string listName = name + "List";
    expectEntryTextMatchesTree(desc, listName, *list);
    void* items = desc.listElements(*list);
    desc.vecEmplace(items);
    walk::fill(desc, desc.vecEmplace(items), seed);
    expectEntryTextMatchesTree(desc, listName, *list);
    expectRegistryTextMatchesTree(listName, *list);
}

}  // namespace directtext
