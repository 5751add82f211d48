/*
 * Supplies the default XML mapping steps and the mapping for type id 0. A conversion first
 * compares type ids in checkDomainType, then handles one object or a list through the same
 * per-object functions. The text and element entry points wrap their input in a DomainXmlNode and
 * call the virtual node conversions, so a subclass that overrides just those gets the other two
 * forms as well.
 */
#include "base/BaseDomain.h"

#include <memory>

#include "base/DomainXmlNode.h"
#include "base/HoldNew.h"

BaseDomain::~BaseDomain() {}

DomainContainer::~DomainContainer() {}

IDomainXml::~IDomainXml() {}

bool IDomainXml::createDomainXmlNode(const BaseDomain&, SafePointer<DomainXmlNode>&)
{
    return false;
}

bool IDomainXml::parseDomainXmlNode(SafePointer<DomainXmlNode>&, BaseDomain&)
{
    return false;
}

bool IDomainXml::appendDomainXmlText(const BaseDomain& object, const std::string& name, unsigned depth,
                                     std::string& text)
{
    // The node is new and local to this call, so a failed conversion leaves nothing half-written
    // in text.
    SafePointer<DomainXmlNode> node = holdNew<DomainXmlNode>(std::make_unique<DomainXmlNode>(name));
    if (!createDomainXmlNode(object, node))
        return false;
    return appendDomainXmlNodeText(node, depth, text);
}

bool IDomainXml::parseDomainXmlElement(TiXmlElement& element, BaseDomain& object)
{
    SafePointer<DomainXmlNode> node =
        holdNew<DomainXmlNode>(std::make_unique<DomainXmlNode>(element, DomainXmlNode::Borrow()));
    return parseDomainXmlNode(node, object);
}

bool checkDomainType(const BaseDomain& object, int expectedTypeId, bool& isList)
{
    isList = false;
    int id = object.getTypeId();
    // Both tests must hold before the cast, since a type id can be set by hand through
    // getTypeIdRef but the list flag cannot. For a list the element class's id is compared
    // instead: a list with id 99999 and element id 0 matches an expected 0 and sets isList.
    if (id == DOMAIN_LIST_TYPE_ID && object.isListObject()) {
        id = static_cast<const DomainContainer&>(object).getElementTypeId();
        isList = true;
    }
    return id == expectedTypeId;
}

bool BaseDomainXml::createDomainXmlNode(const BaseDomain& object, SafePointer<DomainXmlNode>& node)
{
    bool isList = false;
    if (!checkDomainType(object, 0, isList))
        return false;
    if (!isList)
        return writeOne(object, node);
    // The cast relies on checkDomainType having found a list whose element id is 0.
    return createDomainXmlNodeList(static_cast<const DomainVectorContainer<BaseDomain>&>(object).elements,
                                   node);
}

bool BaseDomainXml::parseDomainXmlNode(SafePointer<DomainXmlNode>& node, BaseDomain& object)
{
    bool isList = false;
    if (!checkDomainType(object, 0, isList))
        return false;
    if (!isList)
        return readOne(node, object);
    // Elements are gathered aside and swapped in after the last one was read, so a failure halfway
    // cannot disturb the object's list, and success replaces the old elements instead of adding to
    // them.
    std::vector<BaseDomain> fresh;
    if (!parseDomainXmlNodeList(node, fresh))
        return false;
    static_cast<DomainVectorContainer<BaseDomain>&>(object).elements.swap(fresh);
    return true;
}

bool BaseDomainXml::writeOne(const BaseDomain&, SafePointer<DomainXmlNode>& node)
{
    return !node.isNull();
}

bool BaseDomainXml::readOne(SafePointer<DomainXmlNode>& node, BaseDomain&)
{
    return !node.isNull();
}

bool BaseDomainXml::createDomainXmlNodeList(const std::vector<BaseDomain>& list,
                                            SafePointer<DomainXmlNode>& node)
{
    if (node.isNull())
        return false;
    for (const BaseDomain& item : list) {
        SafePointer<DomainXmlNode> child =
            holdNew<DomainXmlNode>(std::make_unique<DomainXmlNode>(std::string("BaseDomain")));
        if (!writeOne(item, child))
            return false;
        node->addChildNode(child);
    }
    return true;
}

bool BaseDomainXml::parseDomainXmlNodeList(SafePointer<DomainXmlNode>& node, std::vector<BaseDomain>& list)
{
    if (node.isNull())
        return false;
    std::vector<SafePointer<DomainXmlNode> > children;
    node->getChildNodes(children);
    for (SafePointer<DomainXmlNode>& child : children) {
        BaseDomain item;
        if (!readOne(child, item))
            return false;
        list.push_back(item);
    }
    return true;
}
