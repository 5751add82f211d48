/*
 * Gathers the registry rows of five device class groups into one table and hands out its address
 * and length.
 */
#include "model/device/DeviceClasses.h"

#include "base/DomainImpl.h"
#include "model/device/DeviceBaseInfo.h"
#include "model/device/DeviceIdentity.h"
#include "model/device/Schedule.h"
#include "model/device/TimeDomains.h"
#include "model/device/UserPrivilege.h"

// Writes count unconditionally, so it must not be null.
const DomainClassInfo* modelDeviceClasses(std::size_t* count)
{
    // Static, so the returned pointer outlives the call.
    static const DomainClassInfo classes[] = {
        DEVICE_IDENTITY_CLASSES(DOMAIN_CLASS_INFO)
        DEVICE_BASE_INFO_CLASSES(DOMAIN_CLASS_INFO)
        USER_PRIVILEGE_CLASSES(DOMAIN_CLASS_INFO)
        TIME_CLASSES(DOMAIN_CLASS_INFO)
        SCHEDULE_CLASSES(DOMAIN_CLASS_INFO)
    };
    *count = sizeof(classes) / sizeof(classes[0]);
    return classes;
}
