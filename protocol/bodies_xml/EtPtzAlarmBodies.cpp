#include "protocol/bodies_xml/EtPtzAlarmBodies.h"

#include <string>

#include "base/ConsoleSink.h"
#include "base/DomainImpl.h"
#include "base/DomainXmlNode.h"

ET_PTZ_ALARM_BODY_CLASSES(DOMAIN_CLASS_IMPL)

EtCOMWriteData& EtCOMWriteData::operator=(const EtCOMWriteData& other)
{
    if (this == &other) return *this;
    m_Param1 = other.m_Param1;
    m_Param2 = other.m_Param2;
    m_Data = other.m_Data;
    return *this;
}

EtCOMWriteData::~EtCOMWriteData() {}

// ---- EtPTZOperationXml ------------------------------------------------------------

namespace {

const char* const kPtzTraceSource = ".\\EtPTZOperationXml";

void ptzTrace(int point)
{
    consolePrintf("%s%d ###########   EtPTZOperationXml    ########### \n", kPtzTraceSource, point);
}

// A PTZ number: the attribute's value, or 1 with a line when it is missing.
int readPtzNumber(const DomainXmlNode& node, const char* name)
{
    int value = 0;
    if (node.getIntAttribute(name, &value)) return value;
    consolePrintf("getProperty get %s failed \n", name);
    return 1;
}

std::string readPtzText(const DomainXmlNode& node, const char* name)
{
    std::string value;
    if (!node.getStringAttribute(name, value)) {
        consolePrintf("getProperty get %s failed \n", name);
        value.clear();
    }
    return value;
}

}  // namespace

bool EtPTZOperationXml::createDomainXmlNode(const BaseDomain& object, SafePointer<DomainXmlNode>& node)
{
    bool isList = false;
    if (!checkDomainType(object, EtPTZOperation::TYPE_ID, isList)) return false;
    if (isList) {
        return setPropertyList(static_cast<const DomainVectorContainer<EtPTZOperation>&>(object).elements, node);
    }
    return setProperty(static_cast<const EtPTZOperation&>(object), node);
}

bool EtPTZOperationXml::parseDomainXmlNode(SafePointer<DomainXmlNode>& node, BaseDomain& object)
{
    bool isList = false;
    if (!checkDomainType(object, EtPTZOperation::TYPE_ID, isList)) return false;
    if (!isList) return getProperty(node, static_cast<EtPTZOperation&>(object));
    std::vector<EtPTZOperation> fresh;
    if (!getPropertyList(node, fresh)) return false;
    static_cast<DomainVectorContainer<EtPTZOperation>&>(object).elements.swap(fresh);
    return true;
}

bool EtPTZOperationXml::setProperty(const EtPTZOperation& object, SafePointer<DomainXmlNode>& node)
{
    ptzTrace(22);
    if (node.isNull()) return false;
    ptzTrace(28);
    consolePrintf("setProperty get nCameraID =%d  \n", object.getCameraId());
    node->setIntAttribute("CameraId", object.getCameraId());
    consolePrintf("setProperty get nPTZId =%d  \n", object.getPTZId());
    node->setIntAttribute("PTZId", object.getPTZId());
    node->setStringAttribute("PTZOperation", object.getPTZOperation());
    node->setStringAttribute("Name", object.getName());
    return true;
}

bool EtPTZOperationXml::getProperty(SafePointer<DomainXmlNode>& node, EtPTZOperation& object)
{
    ptzTrace(53);
    if (node.isNull()) return false;
    ptzTrace(59);
    const DomainXmlNode& n = *node.get();
    int cameraId = readPtzNumber(n, "CameraId");
    consolePrintf("getProperty get nCameraID =%d  \n", cameraId);
    object.setCameraId(cameraId);
    int ptzId = readPtzNumber(n, "PTZId");
    consolePrintf("getProperty get nPTZId =%d  \n", ptzId);
    object.setPTZId(ptzId);
    object.setPTZOperation(readPtzText(n, "PTZOperation"));
    object.setName(readPtzText(n, "Name"));
    return true;
}

bool EtPTZOperationXml::setPropertyList(const std::vector<EtPTZOperation>& list, SafePointer<DomainXmlNode>& node)
{
    ptzTrace(102);
    if (node.isNull()) return false;
    ptzTrace(107);
    for (const EtPTZOperation& item : list) {
        SafePointer<DomainXmlNode> child(new DomainXmlNode("EtPTZOperation"));
        if (!setProperty(item, child)) return false;
        node->addChildNode(child);
    }
    ptzTrace(116);
    return true;
}

bool EtPTZOperationXml::getPropertyList(SafePointer<DomainXmlNode>& node, std::vector<EtPTZOperation>& list)
{
    ptzTrace(123);
    if (node.isNull()) return false;
    ptzTrace(129);
    std::vector<SafePointer<DomainXmlNode> > children;
    node->getChildNodes(children);
    for (SafePointer<DomainXmlNode>& child : children) {
        EtPTZOperation item;
        if (!getProperty(child, item)) return false;
        list.push_back(item);
    }
    return true;
}

// ---- EtOperatorTypeXml ------------------------------------------------------------

bool EtOperatorTypeXml::parseDomainXmlNode(SafePointer<DomainXmlNode>& node, BaseDomain& object)
{
    bool isList = false;
    if (!checkDomainType(object, EtOperatorType::TYPE_ID, isList)) return false;
    if (!isList) return parseDomainXmlNode(node, static_cast<EtOperatorType&>(object));
    std::vector<EtOperatorType> fresh;
    if (!parseDomainXmlNode(node, fresh)) return false;
    static_cast<DomainVectorContainer<EtOperatorType>&>(object).elements.swap(fresh);
    return true;
}

bool EtOperatorTypeXml::parseDomainXmlNode(SafePointer<DomainXmlNode>& node, std::vector<EtOperatorType>& list)
{
    if (node.isNull()) return false;
    std::vector<SafePointer<DomainXmlNode> > children;
    node->getChildNodes(children);
    for (std::size_t i = 0; i < children.size(); ++i) {
        consolePrintf("   i= %d \n", int(i));
        EtOperatorType item;
        if (!parseDomainXmlNode(children[i], item)) return false;
        list.push_back(item);
    }
    return true;
}
