#pragma once

#include <string>
#include <vector>

#include "base/SafePointer.h"

class TiXmlDocument;
class TiXmlElement;
class DomainXmlNode;
SAFE_POINTER_TYPE_NAME(DomainXmlNode);

// One XML element of the data layer, over TinyXML. All data values travel as
// attributes; the wrapper offers no element text.
//
// Copy rule every caller relies on: a node handed out by a look-up, by the
// children lists or by parsing is a new node over a deep copy of the element,
// so it is detached from the tree it came from; addChildNode appends a deep
// copy, so a child must be complete before it is appended.
//
// A node owns its element and subtree, except a node made with Borrow, which
// works on an element of someone else's tree in place. It is created with new
// and held at once by a SafePointer<DomainXmlNode>. No operation logs or
// throws on its own account; every failure is a false result that leaves the
// out argument unchanged (getIntAttribute alone sets 0 when the attribute is
// missing).
//
// Numbers are written and read in the "C" locale whatever the process locale.
// Integer text is read as C atoi reads it (leading blanks, optional sign, the
// leading digits), except that a number beyond the int range saturates to
// INT_MIN or INT_MAX instead of being undefined.
class DomainXmlNode {
public:
    // A new element with that name, no attributes, no children.
    explicit DomainXmlNode(const std::string& name);
    // A new node over a deep copy of element.
    explicit DomainXmlNode(const TiXmlElement& element);
    // A node over element itself: reads see it and writes change it, and the
    // node never deletes it. The element and the tree around it must outlive
    // the node. Meant for reading a parsed document without copying it.
    struct Borrow {};
    DomainXmlNode(TiXmlElement& element, Borrow);
    // A new node over a deep copy of the other node's element.
    DomainXmlNode(const DomainXmlNode& other);
    DomainXmlNode& operator=(const DomainXmlNode&) = delete;
    ~DomainXmlNode();

    // The element's name; true (false only for a node without element).
    bool getName(std::string& name) const;

    // Setters: a new attribute goes after the existing ones; an existing one
    // keeps its place and gets the new value. True unless the node has no
    // element.
    bool setIntAttribute(const std::string& name, int value);
    bool setBoolAttribute(const std::string& name, bool value);      // "true"/"false"
    bool setFloatAttribute(const std::string& name, float value);    // "%f"
    bool setDoubleAttribute(const std::string& name, double value);  // "%lf"
    bool setStringAttribute(const std::string& name, const std::string& value);
    bool setStringAttribute(const std::string& name, const char* value);

    // Getters: false when the attribute is missing.
    // Int: missing sets *value to 0; value may be null to test presence only.
    bool getIntAttribute(const std::string& name, int* value) const;
    // Bool: "true"/"false" in any letter case; other text leaves *value as it
    // was and still answers true.
    bool getBoolAttribute(const std::string& name, bool* value) const;
    // Float/double: a text that holds no number leaves *value as it was and
    // still answers true.
    bool getFloatAttribute(const std::string& name, float* value) const;
    bool getDoubleAttribute(const std::string& name, double* value) const;
    bool getStringAttribute(const std::string& name, std::string& value) const;

    // The first child element with that name, as a new detached node.
    bool getConfigNode(const std::string& name, SafePointer<DomainXmlNode>& child) const;
    // Every child element with that name, appended in document order; true
    // when at least one was appended.
    bool getChildNodesByName(const std::string& name,
                             std::vector<SafePointer<DomainXmlNode> >& children) const;
    // Every child element whatever its name, appended in document order.
    bool getChildNodes(std::vector<SafePointer<DomainXmlNode> >& children) const;
    // Appends a deep copy of the child's element as the last child. An empty
    // handle raises the owning pointer's "Use NULL pointer ->" report.
    void addChildNode(const SafePointer<DomainXmlNode>& child);

    // The element itself, for the mapping engine's copy-free walks; null for a
    // node without element. Valid as long as the node lives.
    TiXmlElement* element() const { return element_; }

private:
    friend bool loadDomainXmlNodeInto(TiXmlDocument* document, const char* name,
                                      SafePointer<DomainXmlNode>& node);
    DomainXmlNode(TiXmlDocument* document, TiXmlElement* root);

    TiXmlElement* element_;
    // Set for the root of parsed text: the node then owns the parsed document
    // and its element lives inside it, which spares a copy of the whole tree.
    TiXmlDocument* document_ = nullptr;
    bool borrowed_ = false;
};

// Replaces text by the printed form of the node's element and subtree: tab
// indentation, "\n" line ends, no XML declaration. True. An empty handle
// raises the owning pointer's "Use NULL pointer *" report.
bool printDomainXmlNode(const SafePointer<DomainXmlNode>& node, std::string& text);
// Appends the printed form of the node's element and subtree with depth more
// tabs in front of every line (as it prints as a child, depth levels down, of
// the tree printDomainXmlNode prints). False (text unchanged) for a node
// without element. An empty handle raises the owning pointer's "Use NULL
// pointer *" report.
bool appendDomainXmlNodeText(const SafePointer<DomainXmlNode>& node, unsigned depth, std::string& text);
// Adds name="value" as the last attribute of element without looking for an
// attribute of that name first, as SetAttribute does: the caller knows that
// element has none (two attributes of one name would both be printed).
void appendNewXmlAttribute(TiXmlElement& element, const char* name, const char* value);
// Parses text; node receives the first document-level element as a new node.
// False (node unchanged) when the text does not parse or holds no element.
bool loadDomainXmlNode(const std::string& text, SafePointer<DomainXmlNode>& node);
// As loadDomainXmlNode, but takes the first document-level element named name.
bool loadDomainXmlNodeByName(const std::string& text, const std::string& name,
                             SafePointer<DomainXmlNode>& node);
