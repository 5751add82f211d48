/*
 * Writes a vector of bodies as XML children, reaching its elements through the class description.
 */
#include "protocol/EtBodyXmlOf.h"

#include "base/DomainXmlNode.h"

bool writeBodyItems(const dom::ClassDesc& desc, const void* vec, SafePointer<DomainXmlNode>& node)
{
    if (node.isNull()) return false;
    for (std::size_t i = 0, n = desc.vecSize(vec); i < n; ++i) {
        SafePointer<DomainXmlNode> item(new DomainXmlNode(desc.className));
        if (!dom::writeOne(desc, desc.vecAt(vec, i), item)) return false;
        // Attached only after its own write succeeded.
        node->addChildNode(item);
    }
    return true;
}
