#include "model/device/WorkState.h"

#include <tinyxml.h>

#include "base/DomainImpl.h"
#include "base/XmlValue.h"

DEVICE_WORK_STATE_CLASSES(DOMAIN_CLASS_IMPL)

bool readCpuStatusByte(const TiXmlElement& element, BaseDomain& object)
{
    const char* text = element.Attribute("CpuStatus");
    const bool status = text != nullptr && (xmlvalue::parseInt(text) & 0xFF) != 0;
    static_cast<CpuStatistic&>(object).setCpuStatus(status);
    return true;
}
