/*
 * Collects the registry rows of the whole device area in one constant table and passes them to the
 * domain factory. Each group header supplies its own class list, so a class added to such a list
 * gets its row here without an edit, while a new group needs both its include and a line in the
 * table. The lists of unregistered classes, such as COMConfigItem's, are left out on purpose. The
 * first five groups are also the ones modelDeviceClasses returns.
 */
#include "model/device/DeviceDomains.h"

#include "base/DomainImpl.h"
#include "model/device/Customisation.h"
#include "model/device/DeviceBaseInfo.h"
#include "model/device/DeviceIdentity.h"
#include "model/device/ExternInterfaces.h"
#include "model/device/HardwareRecords.h"
#include "model/device/LanguagesModes.h"
#include "model/device/LoginSessions.h"
#include "model/device/Logs.h"
#include "model/device/MachineIdentity.h"
#include "model/device/RebootSchedules.h"
#include "model/device/Schedule.h"
#include "model/device/SerialPorts.h"
#include "model/device/SoftwareUpgrade.h"
#include "model/device/TimeClasses.h"
#include "model/device/TimeZones.h"
#include "model/device/UserPrivilege.h"
#include "model/device/WorkState.h"
#include "model/registry/DomainFactory.h"

namespace {

// One line per group header of this area.
const DomainClassInfo kClasses[] = {
    DEVICE_IDENTITY_CLASSES(DOMAIN_CLASS_INFO) DEVICE_BASE_INFO_CLASSES(DOMAIN_CLASS_INFO)
        USER_PRIVILEGE_CLASSES(DOMAIN_CLASS_INFO) TIME_CLASSES(DOMAIN_CLASS_INFO)
            SCHEDULE_CLASSES(DOMAIN_CLASS_INFO) DEVICE_WORK_STATE_CLASSES(DOMAIN_CLASS_INFO)
                DEVICE_SELF_CHECK_CLASSES(DOMAIN_CLASS_INFO) DEVICE_LOG_CLASSES(DOMAIN_CLASS_INFO)
                    DEVICE_SERIAL_PORT_CLASSES(DOMAIN_CLASS_INFO) DEVICE_EXTERN_INTERFACE_CLASSES(
                        DOMAIN_CLASS_INFO) DEVICE_LOGIN_SESSION_CLASSES(DOMAIN_CLASS_INFO)
                        DEVICE_TIME_ZONE_CLASSES(DOMAIN_CLASS_INFO) DEVICE_REBOOT_CLASSES(DOMAIN_CLASS_INFO)
                            DEVICE_MACHINE_CLASSES(DOMAIN_CLASS_INFO)
                                DEVICE_UPGRADE_CLASSES(DOMAIN_CLASS_INFO)
                                    DEVICE_LANGUAGE_MODE_CLASSES(DOMAIN_CLASS_INFO)
                                        DEVICE_CUSTOM_CLASSES(DOMAIN_CLASS_INFO)
                                            DEVICE_HARDWARE_CLASSES(DOMAIN_CLASS_INFO)};

}  // namespace

// The table alone registers nothing; its rows reach the factory through this call.
bool registerDeviceDomains()
{
    // The factory's answer is passed on unchanged, so the caller has to check it.
    return DomainFactory::registerClasses(kClasses);
}
