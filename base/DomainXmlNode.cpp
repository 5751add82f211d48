#include "base/DomainXmlNode.h"

#include <tinyxml.h>
#include <cstring>

#include "base/HoldNew.h"
#include "base/XmlTextOut.h"
#include "base/XmlValue.h"

DomainXmlNode::DomainXmlNode(const std::string& name) : element_(new TiXmlElement(name.c_str())) {}

DomainXmlNode::DomainXmlNode(const TiXmlElement& element) : element_(new TiXmlElement(element)) {}

DomainXmlNode::DomainXmlNode(TiXmlElement& element, Borrow) : element_(&element), borrowed_(true) {}

DomainXmlNode::DomainXmlNode(const DomainXmlNode& other)
    : element_(other.element_ ? new TiXmlElement(*other.element_) : nullptr)
{
}

DomainXmlNode::DomainXmlNode(TiXmlDocument* document, TiXmlElement* root)
    : element_(root), document_(document)
{
}

DomainXmlNode::~DomainXmlNode()
{
    if (borrowed_)
        return;
    if (document_) {
        delete document_;
        return;
    }
    delete element_;
}

namespace {

// ---- printing -------------------------------------------------------------
// The data layer's trees hold elements and attributes only. Such a tree is
// printed here, in exactly TinyXML's printed form (tab indentation, "\n"
// line ends, " />" for an element without children, an attribute value in
// single quotes when it holds a double quote), without the printer's two
// temporary strings per attribute. Text that needs escaping goes through
// TinyXML's own escaping; a tree with any other kind of node goes to
// TinyXML's printer.

// Prints an element and its subtree; false, with a part printed, as soon as
// a node other than an element turns up.
bool printElementsOnly(const TiXmlElement& element, unsigned depth, XmlTextOut& out)
{
    out.openElement(element.Value(), depth);
    for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next())
        out.attribute(a->NameTStr(), a->ValueStr());
    if (element.FirstChild() == nullptr) {
        out.endEmptyElement();
        return true;
    }
    out.endStartTag();
    for (const TiXmlNode* c = element.FirstChild(); c; c = c->NextSibling()) {
        const TiXmlElement* child = c->ToElement();
        if (child == nullptr || !printElementsOnly(*child, depth + 1, out))
            return false;
    }
    out.closeElement(element.Value(), depth);
    return true;
}

// TinyXML's printer, every line moved depth tabs to the right.
void printAnyTree(const TiXmlElement& element, unsigned depth, std::string& out)
{
    TiXmlPrinter printer;
    printer.SetIndent("\t");
    // The printer's visit of a lone element prints exactly what it prints for
    // a document holding a copy of it, without the copy.
    element.Accept(&printer);
    const char* printed = printer.CStr();
    const size_t size = printer.Size();
    if (depth == 0) {
        out.append(printed, size);
        return;
    }
    size_t line = 0;
    while (line < size) {
        const void* lineEnd = std::memchr(printed + line, '\n', size - line);
        const size_t end = lineEnd ? size_t(static_cast<const char*>(lineEnd) - printed) + 1 : size;
        out.append(depth, '\t');
        out.append(printed + line, end - line);
        line = end;
    }
}

void printElement(const TiXmlElement& element, unsigned depth, std::string& out)
{
    const size_t start = out.size();
    bool printed = false;
    {
        XmlTextOut text(out);
        printed = printElementsOnly(element, depth, text);
    }
    if (printed)
        return;
    out.resize(start);
    printAnyTree(element, depth, out);
}

}  // namespace

bool DomainXmlNode::getName(std::string& name) const
{
    if (element_ == nullptr)
        return false;
    name = element_->Value();
    return true;
}

bool DomainXmlNode::setIntAttribute(const std::string& name, int value)
{
    if (element_ == nullptr)
        return false;
    char text[16];
    element_->SetAttribute(name.c_str(), xmlvalue::formatInt(value, text));
    return true;
}

bool DomainXmlNode::setBoolAttribute(const std::string& name, bool value)
{
    if (element_ == nullptr)
        return false;
    element_->SetAttribute(name.c_str(), value ? "true" : "false");
    return true;
}

bool DomainXmlNode::setFloatAttribute(const std::string& name, float value)
{
    return setDoubleAttribute(name, double(value));
}

bool DomainXmlNode::setDoubleAttribute(const std::string& name, double value)
{
    if (element_ == nullptr)
        return false;
    element_->SetAttribute(name.c_str(), xmlvalue::formatDouble(value).c_str());
    return true;
}

bool DomainXmlNode::setStringAttribute(const std::string& name, const std::string& value)
{
    return setStringAttribute(name, value.c_str());
}

bool DomainXmlNode::setStringAttribute(const std::string& name, const char* value)
{
    if (element_ == nullptr || value == nullptr)
        return false;
    element_->SetAttribute(name.c_str(), value);
    return true;
}

bool DomainXmlNode::getIntAttribute(const std::string& name, int* value) const
{
    const char* text = element_ ? element_->Attribute(name.c_str()) : nullptr;
    if (text == nullptr) {
        if (value)
            *value = 0;
        return false;
    }
    if (value)
        *value = xmlvalue::parseInt(text);
    return true;
}

bool DomainXmlNode::getBoolAttribute(const std::string& name, bool* value) const
{
    const char* text = element_ ? element_->Attribute(name.c_str()) : nullptr;
    if (text == nullptr)
        return false;
    bool parsed = false;
    if (value && xmlvalue::parseBool(text, &parsed))
        *value = parsed;
    return true;
}

bool DomainXmlNode::getFloatAttribute(const std::string& name, float* value) const
{
    const char* text = element_ ? element_->Attribute(name.c_str()) : nullptr;
    if (text == nullptr)
        return false;
    if (value)
        xmlvalue::parseFloat(text, value);
    return true;
}

bool DomainXmlNode::getDoubleAttribute(const std::string& name, double* value) const
{
    const char* text = element_ ? element_->Attribute(name.c_str()) : nullptr;
    if (text == nullptr)
        return false;
    if (value)
        xmlvalue::parseDouble(text, value);
    return true;
}

bool DomainXmlNode::getStringAttribute(const std::string& name, std::string& value) const
{
    const char* text = element_ ? element_->Attribute(name.c_str()) : nullptr;
    if (text == nullptr)
        return false;
    value = text;
    return true;
}

bool DomainXmlNode::getConfigNode(const std::string& name, SafePointer<DomainXmlNode>& child) const
{
    if (element_ == nullptr)
        return false;
    for (const TiXmlElement* e = element_->FirstChildElement(name.c_str()); e; e = e->NextSiblingElement()) {
        if (name == e->Value()) {
            child = holdNew<DomainXmlNode>(std::make_unique<DomainXmlNode>(*e));
            return true;
        }
    }
    return false;
}

bool DomainXmlNode::getChildNodesByName(const std::string& name,
                                        std::vector<SafePointer<DomainXmlNode> >& children) const
{
    if (element_ == nullptr)
        return false;
    bool found = false;
    for (const TiXmlElement* e = element_->FirstChildElement(name.c_str()); e; e = e->NextSiblingElement()) {
        if (name != e->Value())
            continue;
        children.push_back(holdNew<DomainXmlNode>(std::make_unique<DomainXmlNode>(*e)));
        found = true;
    }
    return found;
}

bool DomainXmlNode::getChildNodes(std::vector<SafePointer<DomainXmlNode> >& children) const
{
    if (element_ == nullptr)
        return false;
    bool found = false;
    for (const TiXmlElement* e = element_->FirstChildElement(); e; e = e->NextSiblingElement()) {
        children.push_back(holdNew<DomainXmlNode>(std::make_unique<DomainXmlNode>(*e)));
        found = true;
    }
    return found;
}

void DomainXmlNode::addChildNode(const SafePointer<DomainXmlNode>& child)
{
    // Copy first: a node appended to itself gains its subtree as it was.
    const TiXmlElement* source = child->element_;
    if (element_ == nullptr || source == nullptr)
        return;
    element_->LinkEndChild(new TiXmlElement(*source));
}

bool printDomainXmlNode(const SafePointer<DomainXmlNode>& node, std::string& text)
{
    const DomainXmlNode& n = *node;
    if (n.element() == nullptr)
        return false;
    std::string printed;
    printElement(*n.element(), 0, printed);
    text.swap(printed);
    return true;
}

bool appendDomainXmlNodeText(const SafePointer<DomainXmlNode>& node, unsigned depth, std::string& text)
{
    const DomainXmlNode& n = *node;
    if (n.element() == nullptr)
        return false;
    printElement(*n.element(), depth, text);
    return true;
}

// ---- appending attributes ---------------------------------------------------
// TinyXML adds an attribute only through SetAttribute, which first looks for
// one of that name, and its set's Add looks again (the library is built with
// assertions), so an element of n attributes costs n*n name comparisons and
// n temporary strings. An element the mapping engine writes is new and its
// names are distinct, so the new attribute is linked in last directly. The
// set is TinyXML's circular list around a sentinel; its members are reached
// through explicit instantiations, for which access rules do not apply.
namespace {

template <class Tag, typename Tag::Type Member>
struct MemberAccess {
    friend typename Tag::Type memberOf(Tag) { return Member; }
};

struct ElementAttributes {
    typedef TiXmlAttributeSet TiXmlElement::*Type;
    friend Type memberOf(ElementAttributes);
};
struct SetSentinel {
    typedef TiXmlAttribute TiXmlAttributeSet::*Type;
    friend Type memberOf(SetSentinel);
};
struct AttributePrev {
    typedef TiXmlAttribute* TiXmlAttribute::*Type;
    friend Type memberOf(AttributePrev);
};
struct AttributeNext {
    typedef TiXmlAttribute* TiXmlAttribute::*Type;
    friend Type memberOf(AttributeNext);
};

template struct MemberAccess<ElementAttributes, &TiXmlElement::attributeSet>;
template struct MemberAccess<SetSentinel, &TiXmlAttributeSet::sentinel>;
template struct MemberAccess<AttributePrev, &TiXmlAttribute::prev>;
template struct MemberAccess<AttributeNext, &TiXmlAttribute::next>;

}  // namespace

void appendNewXmlAttribute(TiXmlElement& element, const char* name, const char* value)
{
    TiXmlAttribute* attribute = new TiXmlAttribute(name, value);
    TiXmlAttribute& sentinel = element.*memberOf(ElementAttributes()).*memberOf(SetSentinel());
    TiXmlAttribute*& last = sentinel.*memberOf(AttributePrev());
    attribute->*memberOf(AttributeNext()) = &sentinel;
    attribute->*memberOf(AttributePrev()) = last;
    last->*memberOf(AttributeNext()) = attribute;
    last = attribute;
}

// Takes document (parsed, error-free); node receives its first element (of
// that name) as a node that owns the document. False, document deleted, when
// there is no such element.
bool loadDomainXmlNodeInto(TiXmlDocument* document, const char* name, SafePointer<DomainXmlNode>& node)
{
    TiXmlElement* root = name ? document->FirstChildElement(name) : document->FirstChildElement();
    if (root == nullptr) {
        delete document;
        return false;
    }
    node = holdNew<DomainXmlNode>(std::unique_ptr<DomainXmlNode>(new DomainXmlNode(document, root)));
    return true;
}

namespace {

bool load(const std::string& text, const char* name, SafePointer<DomainXmlNode>& node)
{
    TiXmlDocument* document = new TiXmlDocument();
    // Without a tab size the parser does not work out the row and column of
    // every node, which the data layer never reads.
    document->SetTabSize(0);
    document->Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document->Error()) {
        delete document;
        return false;
    }
    return loadDomainXmlNodeInto(document, name, node);
}

}  // namespace

bool loadDomainXmlNode(const std::string& text, SafePointer<DomainXmlNode>& node)
{
    return load(text, nullptr, node);
}

bool loadDomainXmlNodeByName(const std::string& text, const std::string& name,
                             SafePointer<DomainXmlNode>& node)
{
    return load(text, name.c_str(), node);
}

// ---- printed attributes -----------------------------------------------------

namespace {

// Printable ASCII that TinyXML's escaping leaves as it is, by byte value.
struct PlainChars {
    bool plain[256];
    constexpr PlainChars() : plain()
    {
        for (int c = 0x20; c <= 0x7e; ++c)
            plain[c] = true;
        plain[int('&')] = plain[int('<')] = plain[int('>')] = plain[int('"')] = plain[int('\'')] = false;
    }
};
constexpr PlainChars kPlain;

}  // namespace

bool XmlTextOut::allPlain(const char* raw, size_t n)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(raw);
    const unsigned char* end = p + n;
    while (p != end && kPlain.plain[*p])
        ++p;
    return p == end;
}

void XmlTextOut::putEscaped(const char* raw, size_t n)
{
    std::string escaped;
    TiXmlBase::EncodeString(std::string(raw, n), &escaped);
    put(escaped);
}

void XmlTextOut::attribute(const char* name, size_t nameLength, const char* value, size_t valueLength)
{
    const bool plainName = allPlain(name, nameLength);
    if (plainName && putPlainAttribute(name, nameLength, value, valueLength))
        return;
    const bool plainValue = allPlain(value, valueLength);
    put(' ');
    if (plainName) {
        put(name, nameLength);
    } else {
        putEscaped(name, nameLength);
    }
    if (plainValue) {
        put("=\"", 2);
        put(value, valueLength);
        put('"');
        return;
    }
    const char quote = std::memchr(value, '"', valueLength) == nullptr ? '"' : '\'';
    put('=');
    put(quote);
    putEscaped(value, valueLength);
    put(quote);
}
