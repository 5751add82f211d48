#include "model/device/DeviceDomains.h"

#include "base/DomainImpl.h"
#include "model/device/DeviceClasses.h"
#include "model/device/ExternInterfaces.h"
#include "model/device/Logs.h"
#include "model/device/SerialPorts.h"
#include "model/device/WorkState.h"
#include "model/registry/DomainFactory.h"

namespace {

// One line per group header of this library.
const DomainClassInfo kClasses[] = {
    DEVICE_WORK_STATE_CLASSES(DOMAIN_CLASS_INFO)
    DEVICE_SELF_CHECK_CLASSES(DOMAIN_CLASS_INFO)
    DEVICE_LOG_CLASSES(DOMAIN_CLASS_INFO)
    DEVICE_SERIAL_PORT_CLASSES(DOMAIN_CLASS_INFO)
    DEVICE_EXTERN_INTERFACE_CLASSES(DOMAIN_CLASS_INFO)
};

}  // namespace

bool registerDeviceDomains()
{
    std::size_t count = 0;
    const DomainClassInfo* rows = modelDeviceClasses(&count);
    const bool tableOk = DomainFactory::registerClasses(rows, count);
    return DomainFactory::registerClasses(kClasses) && tableOk;
}
