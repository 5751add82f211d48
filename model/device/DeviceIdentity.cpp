#include "model/device/DeviceIdentity.h"

#include "base/DomainImpl.h"
#include "base/IPTool.h"

DEVICE_IDENTITY_CLASSES(DOMAIN_CLASS_IMPL)

InetAddr DeviceInfoEx::getConnectAddr() const
{
    InetAddr result;
    IPTool tool;
    // The tool's answer is not needed: an unknown text leaves the IP empty.
    if (m_RouterMappingEnableFlag) {
        tool.getInetAddr(m_RouterAddr.c_str(), result);
        result.setPORT(m_RouterMappingControlPort);
    } else {
        tool.getInetAddr(m_DeviceAddr.getIP().c_str(), result);
        result.setPORT(m_DeviceAddr.getPORT());
    }
    result.setIPProtoVer(m_DeviceAddr.getIPProtoVer());
    return result;
}
