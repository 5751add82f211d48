/*
 * Converts device records to XML text and back by way of a node tree. A writer makes the root
 * node, fills it and prints it; a reader loads the tree, finds the root by name and copies the
 * values out. DeviceBaseInfo leaves its fields to a mapping class, while the attributes of
 * MulticastCommand are listed here by hand. Those names stand in both the writer and the reader,
 * so a change to one list needs the same change in the other.
 */
#include "searcher/older/OldProtocolXml.h"

#include "base/DomainXmlNode.h"
#include "base/HoldNew.h"
#include "searcher/older/OldWire.h"

namespace oldproto {

namespace {

const char kDeviceBaseInfoRoot[] = "DeviceBaseInfo";
const char kDeviceInfoRoot[] = "DeviceInfo";

// Touches the field only when the attribute exists. copyCut then clears the whole array first, so
// no tail of a longer old value remains. The size must be at least 1, since one place is kept for
// the zero: a size of 16 takes 15 characters.
void readText(const DomainXmlNode& node, const char* name, char* field, size_t size)
{
    std::string value;
    if (node.getStringAttribute(name, value))
        wire::copyCut(field, size, value);
}

}  // namespace

bool writeDeviceBaseInfoText(const DeviceBaseInfo& info, std::string& text)
{
    SafePointer<DomainXmlNode> node =
        holdNew<DomainXmlNode>(std::make_unique<DomainXmlNode>(kDeviceBaseInfoRoot));
    DeviceBaseInfoXml mapping;
    if (!mapping.createDomainXmlNode(info, node))
        return false;
    return printDomainXmlNode(node, text);
}

bool readDeviceBaseInfoText(const std::string& text, DeviceBaseInfo& info)
{
    SafePointer<DomainXmlNode> node;
    if (!loadDomainXmlNodeByName(text, kDeviceBaseInfoRoot, node))
        return false;
    // info reaches the mapping only after the root was found, so a text without it leaves info
    // unchanged.
    DeviceBaseInfoXml mapping;
    return mapping.parseDomainXmlNode(node, info);
}

bool writeDeviceInfoText(const MulticastCommand& command, std::string& text)
{
    SafePointer<DomainXmlNode> node =
        holdNew<DomainXmlNode>(std::make_unique<DomainXmlNode>(kDeviceInfoRoot));
    // The chain stops at the first attribute that cannot be set, and nothing is printed then.
    bool ok = node->setStringAttribute("DeviceID", command.DeviceID) &&
              node->setIntAttribute("DeviceType", command.DeviceType) &&
              node->setStringAttribute("ManufacturerName", command.ManufacturerName) &&
              node->setStringAttribute("ProductModel", command.ProductModel) &&
              node->setStringAttribute("MACAddress", command.MACAddress) &&
              node->setStringAttribute("BarCode", command.BarCode) &&
              node->setStringAttribute("HardwareVer", command.HardwareVer) &&
              node->setStringAttribute("SoftwareVer", command.SoftwareVer) &&
              node->setStringAttribute("DeviceIP", command.DeviceIP) &&
              node->setStringAttribute("SubnetMask", command.SubnetMask) &&
              node->setStringAttribute("Gateway", command.Gateway) &&
              node->setStringAttribute("PreferredDNSIP", command.PreferredDNSIP) &&
              node->setIntAttribute("ControlPort", command.ControlPort);
    if (!ok)
        return false;
    return printDomainXmlNode(node, text);
}

bool readDeviceInfoText(const std::string& text, MulticastCommand& command)
{
    SafePointer<DomainXmlNode> handle;
    if (!loadDomainXmlNodeByName(text, kDeviceInfoRoot, handle))
        return false;
    // Refers to the node held by handle, which must stay alive until the last read.
    const DomainXmlNode& node = *handle;
    readText(node, "DeviceID", command.DeviceID, sizeof command.DeviceID);
    // Shared by both integer reads; it is used only after a successful read, so the device type
    // cannot end up as the port.
    int number = 0;
    if (node.getIntAttribute("DeviceType", &number))
        command.DeviceType = number;
    readText(node, "ManufacturerName", command.ManufacturerName, sizeof command.ManufacturerName);
    readText(node, "ProductModel", command.ProductModel, sizeof command.ProductModel);
    readText(node, "MACAddress", command.MACAddress, sizeof command.MACAddress);
    readText(node, "BarCode", command.BarCode, sizeof command.BarCode);
    readText(node, "HardwareVer", command.HardwareVer, sizeof command.HardwareVer);
    readText(node, "SoftwareVer", command.SoftwareVer, sizeof command.SoftwareVer);
    readText(node, "DeviceIP", command.DeviceIP, sizeof command.DeviceIP);
    readText(node, "SubnetMask", command.SubnetMask, sizeof command.SubnetMask);
    readText(node, "Gateway", command.Gateway, sizeof command.Gateway);
    readText(node, "PreferredDNSIP", command.PreferredDNSIP, sizeof command.PreferredDNSIP);
    // The cast drops the high bits: 65616 becomes 80.
    if (node.getIntAttribute("ControlPort", &number))
        command.ControlPort = static_cast<uint16_t>(number);
    return true;
}

}  // namespace oldproto
