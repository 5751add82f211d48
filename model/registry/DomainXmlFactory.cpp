#include <memory>

#include "base/DomainEngine.h"
#include "base/DomainXmlNode.h"
#include "base/HoldNew.h"
#include "model/registry/DomainFactory.h"
#include "model/registry/DomainSlots.h"
#include "model/registry/DomainTable.h"

IDomainXml* DomainXmlFactory::createDomainXmlByType(int typeId)
{
    fillDomainRegistry();
    const int index = findDomainByTypeId(typeId);
    CreateXmlFn create = index < 0 ? nullptr : domainSlot(static_cast<std::size_t>(index)).createXml.load();
    if (create == nullptr) {
        domainLog(3, "DomainXmlFactory not have DomainXml(%d)!! \n", typeId);
        return nullptr;
    }
    return create();
}

namespace {

// The description of the class that maps object when the engine maps it
// (then no mapping object is needed), else null.
const dom::ClassDesc* engineDescOf(const BaseDomain& object)
{
    fillDomainRegistry();
    const int index = findDomainByTypeId(domainMappingTypeId(object));
    DescFn desc = index < 0 ? nullptr : domainSlot(static_cast<std::size_t>(index)).desc.load();
    return desc != nullptr ? &desc() : nullptr;
}

}  // namespace

// The mapping object lives only for one conversion; a unique_ptr deletes it on
// every path, exceptions included, without a trip through the owning-pointer
// registry.
bool parseDomainXml(SafePointer<DomainXmlNode>& node, std::string& name, BaseDomain* object)
{
    if (object == nullptr) {
        return false;
    }
    std::unique_ptr<IDomainXml> xml(DomainXmlFactory::createDomainXmlByType(domainMappingTypeId(*object)));
    if (!xml) {
        return false;
    }
    // An empty handle throws here, after the owning pointer's report.
    if (!node->getName(name)) {
        return false;
    }
    return xml->parseDomainXmlNode(node, *object);
}

bool parseDomainXmlElement(TiXmlElement& element, BaseDomain* object)
{
    if (object == nullptr) {
        return false;
    }
    if (const dom::ClassDesc* desc = engineDescOf(*object)) {
        return dom::entryReadElement(*desc, element, *object);
    }
    std::unique_ptr<IDomainXml> xml(DomainXmlFactory::createDomainXmlByType(domainMappingTypeId(*object)));
    return xml && xml->parseDomainXmlElement(element, *object);
}

bool createDomainXml(const std::string& name, const BaseDomain* object, SafePointer<DomainXmlNode>& node)
{
    if (object == nullptr) {
        return false;
    }
    std::unique_ptr<IDomainXml> xml(DomainXmlFactory::createDomainXmlByType(domainMappingTypeId(*object)));
    if (!xml) {
        return false;
    }
    node = holdNew<DomainXmlNode>(std::make_unique<DomainXmlNode>(name));
    return xml->createDomainXmlNode(*object, node);
}

bool appendDomainXmlText(const std::string& name, const BaseDomain* object, unsigned depth, std::string& text)
{
    if (object == nullptr) {
        return false;
    }
    const dom::ClassDesc* desc = engineDescOf(*object);
    if (desc != nullptr && dom::textWritable(*desc)) {
        // Text unchanged on failure.
        return dom::entryWriteText(*desc, *object, name.c_str(), depth, text);
    }
    std::unique_ptr<IDomainXml> xml(DomainXmlFactory::createDomainXmlByType(domainMappingTypeId(*object)));
    if (!xml) {
        return false;
    }
    const std::size_t start = text.size();
    if (xml->appendDomainXmlText(*object, name, depth, text)) {
        return true;
    }
    text.resize(start);
    return false;
}
