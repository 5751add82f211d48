#include "base/DomainXmlNode.h"

#include <cstring>
#include <tinyxml.h>

#include "base/XmlValue.h"

DomainXmlNode::DomainXmlNode(const std::string& name) : element_(new TiXmlElement(name.c_str())) {}

DomainXmlNode::DomainXmlNode(const TiXmlElement& element) : element_(new TiXmlElement(element)) {}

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
    if (document_) {
        delete document_;
        return;
    }
    delete element_;
}

bool DomainXmlNode::getName(std::string& name) const
{
    if (element_ == nullptr) return false;
    name = element_->Value();
    return true;
}

bool DomainXmlNode::setIntAttribute(const std::string& name, int value)
{
    if (element_ == nullptr) return false;
    char text[16];
    element_->SetAttribute(name.c_str(), xmlvalue::formatInt(value, text));
    return true;
}

bool DomainXmlNode::setBoolAttribute(const std::string& name, bool value)
{
    if (element_ == nullptr) return false;
    element_->SetAttribute(name.c_str(), value ? "true" : "false");
    return true;
}

bool DomainXmlNode::setFloatAttribute(const std::string& name, float value)
{
    return setDoubleAttribute(name, double(value));
}

bool DomainXmlNode::setDoubleAttribute(const std::string& name, double value)
{
    if (element_ == nullptr) return false;
    element_->SetAttribute(name.c_str(), xmlvalue::formatDouble(value).c_str());
    return true;
}

bool DomainXmlNode::setStringAttribute(const std::string& name, const std::string& value)
{
    return setStringAttribute(name, value.c_str());
}

bool DomainXmlNode::setStringAttribute(const std::string& name, const char* value)
{
    if (element_ == nullptr || value == nullptr) return false;
    element_->SetAttribute(name.c_str(), value);
    return true;
}

bool DomainXmlNode::getIntAttribute(const std::string& name, int* value) const
{
    const char* text = element_ ? element_->Attribute(name.c_str()) : nullptr;
    if (text == nullptr) {
        if (value) *value = 0;
        return false;
    }
    if (value) *value = xmlvalue::parseInt(text);
    return true;
}

bool DomainXmlNode::getBoolAttribute(const std::string& name, bool* value) const
{
    const char* text = element_ ? element_->Attribute(name.c_str()) : nullptr;
    if (text == nullptr) return false;
    bool parsed = false;
    if (value && xmlvalue::parseBool(text, &parsed)) *value = parsed;
    return true;
}

bool DomainXmlNode::getFloatAttribute(const std::string& name, float* value) const
{
    const char* text = element_ ? element_->Attribute(name.c_str()) : nullptr;
    if (text == nullptr) return false;
    if (value) xmlvalue::parseFloat(text, value);
    return true;
}

bool DomainXmlNode::getDoubleAttribute(const std::string& name, double* value) const
{
    const char* text = element_ ? element_->Attribute(name.c_str()) : nullptr;
    if (text == nullptr) return false;
    if (value) xmlvalue::parseDouble(text, value);
    return true;
}

bool DomainXmlNode::getStringAttribute(const std::string& name, std::string& value) const
{
    const char* text = element_ ? element_->Attribute(name.c_str()) : nullptr;
    if (text == nullptr) return false;
    value = text;
    return true;
}

bool DomainXmlNode::getConfigNode(const std::string& name, SafePointer<DomainXmlNode>& child) const
{
    if (element_ == nullptr) return false;
    for (const TiXmlElement* e = element_->FirstChildElement(name.c_str()); e;
         e = e->NextSiblingElement()) {
        if (name == e->Value()) {
            child = SafePointer<DomainXmlNode>(new DomainXmlNode(*e));
            return true;
        }
    }
    return false;
}

bool DomainXmlNode::getChildNodesByName(const std::string& name,
                                        std::vector<SafePointer<DomainXmlNode> >& children) const
{
    if (element_ == nullptr) return false;
    bool found = false;
    for (const TiXmlElement* e = element_->FirstChildElement(name.c_str()); e;
         e = e->NextSiblingElement()) {
        if (name != e->Value()) continue;
        children.push_back(SafePointer<DomainXmlNode>(new DomainXmlNode(*e)));
        found = true;
    }
    return found;
}

bool DomainXmlNode::getChildNodes(std::vector<SafePointer<DomainXmlNode> >& children) const
{
    if (element_ == nullptr) return false;
    bool found = false;
    for (const TiXmlElement* e = element_->FirstChildElement(); e; e = e->NextSiblingElement()) {
        children.push_back(SafePointer<DomainXmlNode>(new DomainXmlNode(*e)));
        found = true;
    }
    return found;
}

void DomainXmlNode::addChildNode(const SafePointer<DomainXmlNode>& child)
{
    // Copy first: a node appended to itself gains its subtree as it was.
    const TiXmlElement* source = child->element_;
    if (element_ == nullptr || source == nullptr) return;
    element_->LinkEndChild(new TiXmlElement(*source));
}

bool printDomainXmlNode(const SafePointer<DomainXmlNode>& node, std::string& text)
{
    const DomainXmlNode& n = *node;
    if (n.element() == nullptr) return false;
    TiXmlPrinter printer;
    printer.SetIndent("\t");
    // The printer's visit of a lone element prints exactly what it prints for
    // a document holding a copy of it, without the copy.
    n.element()->Accept(&printer);
    text.assign(printer.CStr(), printer.Size());
    return true;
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
    node = SafePointer<DomainXmlNode>(new DomainXmlNode(document, root));
    return true;
}

namespace {

bool load(const std::string& text, const char* name, SafePointer<DomainXmlNode>& node)
{
    TiXmlDocument* document = new TiXmlDocument();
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
