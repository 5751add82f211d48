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

struct Printed {
    bool ok = false;
    std::string text;
    std::string console;
};

// Through the registry: createDomainXml + appendDomainXmlNodeText against
// appendDomainXmlText, one level down as a command body prints its objects.
inline void expectRegistryTextMatchesTree(const std::string& name, const BaseDomain& object)
{
    Printed tree;
    Printed direct;
    {
        ScopedConsoleCapture console;
        SafePointer<DomainXmlNode> node;
        tree.ok = createDomainXml(name, &object, node) && appendDomainXmlNodeText(node, 1, tree.text);
        tree.console = console.take();
    }
    {
        ScopedConsoleCapture console;
        direct.text = "kept";
        direct.ok = appendDomainXmlText(name, &object, 1, direct.text);
        direct.console = console.take();
    }
    EXPECT_EQ(tree.ok, direct.ok) << name;
    EXPECT_EQ(tree.ok ? "kept" + tree.text : "kept", direct.text) << name;
    EXPECT_EQ(tree.console, direct.console) << name;
}

// Through the class's own description, where it can print directly.
inline void expectEntryTextMatchesTree(const dom::ClassDesc& desc, const std::string& name,
                                       const BaseDomain& object)
{
    if (!dom::textWritable(desc))
        return;
    Printed tree;
    Printed direct;
    {
        ScopedConsoleCapture console;
        SafePointer<DomainXmlNode> node(new DomainXmlNode(name));
        tree.ok = dom::entryWrite(desc, object, node) && appendDomainXmlNodeText(node, 2, tree.text);
        tree.console = console.take();
    }
    {
        ScopedConsoleCapture console;
        direct.ok = dom::entryWriteText(desc, object, name.c_str(), 2, direct.text);
        direct.console = console.take();
    }
    EXPECT_EQ(tree.ok, direct.ok) << name;
    EXPECT_EQ(tree.text, direct.text) << name;
    EXPECT_EQ(tree.console, direct.console) << name;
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
