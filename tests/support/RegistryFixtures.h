/*
 * Builds complete registry entries out of templates on a type id: a data class, a list of it, a
 * mapping, and plain functions that create each. fixtureClass bundles those functions into the row
 * a test registers. The mapping handles single objects and lists alike, and a shared counter shows
 * whether mapping objects are released. LogCapture works apart from these, gathering log lines in
 * one static buffer, so only one should be alive at a time.
 */
#pragma once

// Small stand-in classes for registry tests: a data class of any type id with
// one int field, its mapping (attribute "Value"), and a log sink that keeps
// the registry's lines.

#include <string>
#include <vector>

#include "base/BaseDomain.h"
#include "base/DomainXmlNode.h"
#include "model/registry/DomainFactory.h"

template <int Id>
class FixtureDomain : public BaseDomain {
public:
    FixtureDomain() { typeId = Id; }
    FixtureDomain(const FixtureDomain& other) : BaseDomain(other), value(other.value) { typeId = Id; }
    FixtureDomain& operator=(const FixtureDomain& other)
    {
        // Only value is copied; the base part stays as it was, and the type id is already Id in
        // both objects.
        value = other.value;
        return *this;
    }
    int value = 0;
};

// Number of fixture mapping objects alive, all type ids together.
inline int& liveMappings()
{
    static int live = 0;
    return live;
}

// In both directions checkDomainType runs first, because its answer and isList decide which
// static_cast is valid.
template <int Id>
class FixtureXml : public IDomainXml {
public:
    FixtureXml() { ++liveMappings(); }
    ~FixtureXml() override { --liveMappings(); }
    bool createDomainXmlNode(const BaseDomain& object, SafePointer<DomainXmlNode>& node) override
    {
        bool isList = false;
        if (!checkDomainType(object, Id, isList) || node.isNull()) {
            return false;
        }
        if (!isList) {
            return node->setIntAttribute("Value", static_cast<const FixtureDomain<Id>&>(object).value);
        }
        const auto& list = static_cast<const DomainVectorContainer<FixtureDomain<Id>>&>(object);
        // Each element becomes one child: values 3 and 5 give two Item children with Value 3 and
        // 5. An empty list adds none and still succeeds.
        for (const FixtureDomain<Id>& item : list.elements) {
            SafePointer<DomainXmlNode> child(new DomainXmlNode(itemName));
            child->setIntAttribute("Value", item.value);
            node->addChildNode(child);
        }
        return true;
    }
    bool parseDomainXmlNode(SafePointer<DomainXmlNode>& node, BaseDomain& object) override
    {
        bool isList = false;
        if (!checkDomainType(object, Id, isList) || node.isNull()) {
            return false;
        }
        if (!isList) {
            return node->getIntAttribute("Value", &static_cast<FixtureDomain<Id>&>(object).value);
        }
        std::vector<SafePointer<DomainXmlNode>> children;
        node->getChildNodes(children);
        // Items are collected aside and assigned only after every child was read, so a child
        // without a readable Value leaves the object's list unchanged. Child names are not
        // checked.
        std::vector<FixtureDomain<Id>> items;
        for (SafePointer<DomainXmlNode>& child : children) {
            FixtureDomain<Id> item;
            if (!child->getIntAttribute("Value", &item.value)) {
                return false;
            }
            items.push_back(item);
        }
        static_cast<DomainVectorContainer<FixtureDomain<Id>>&>(object).elements = items;
        return true;
    }
    static constexpr const char* itemName = "Item";
};

// The creators hand over a raw new object, which the caller has to delete.
template <int Id>
BaseDomain* newFixture()
{
    return new FixtureDomain<Id>();
}
template <int Id>
DomainContainer* newFixtureList()
{
    return new DomainVectorContainer<FixtureDomain<Id>>();
}
template <int Id>
IDomainXml* newFixtureXml()
{
    return new FixtureXml<Id>();
}

// A registration of FixtureDomain<Id> under its row's registered name.
template <int Id>
DomainClassInfo fixtureClass(const char* name)
{
    // All three creators use the same Id, so the objects made here match the casts in the mapping.
    return {Id, name, &newFixture<Id>, &newFixtureList<Id>, &newFixtureXml<Id>};
}

// Collects the registry's log lines while it lives.
class LogCapture {
public:
    LogCapture()
    {
        // The buffer outlives each capture, so lines left from an earlier one are dropped before
        // the sink is set.
        lines().clear();
        setDomainLogSink(&keep);
    }
    // Sets the sink to null; a sink installed before this capture is not put back.
    ~LogCapture() { setDomainLogSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines kept since the last take, in order; clears them.
    std::vector<std::string> take()
    {
        std::vector<std::string> kept;
        // The swap empties the shared buffer and moves the lines out without copying them.
        kept.swap(lines());
        return kept;
    }

private:
    static std::vector<std::string>& lines()
    {
        // Static because the sink is a plain function and has no object to reach.
        static std::vector<std::string> kept;
        return kept;
    }
    // Stored as level, colon, text: level 2 with "x" becomes "2:x".
    static void keep(int level, const char* line) { lines().push_back(std::to_string(level) + ":" + line); }
};
