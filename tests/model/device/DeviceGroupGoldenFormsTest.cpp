// Every class of the area's groups that has no table of its own: its golden
// forms and a round trip through the registry; the classes that only their
// holders write and read (no registered name) round-trip through their own
// entry points, default and filled.

#include <gtest/gtest.h>

#include "model/device/Customisation.h"
#include "model/device/DeviceBaseInfo.h"
#include "model/device/DeviceIdentity.h"
#include "model/device/ExternInterfaces.h"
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
#include "tests/support/ClassRoundTrip.h"

namespace {

const domaintest::ClassRow kRows[] = {
    DEVICE_IDENTITY_CLASSES(DOMAIN_TEST_ROW) DEVICE_BASE_INFO_CLASSES(DOMAIN_TEST_ROW) USER_PRIVILEGE_CLASSES(
        DOMAIN_TEST_ROW) TIME_CLASSES(DOMAIN_TEST_ROW) SCHEDULE_CLASSES(DOMAIN_TEST_ROW)
        DEVICE_SERIAL_PORT_CLASSES(DOMAIN_TEST_ROW) DEVICE_EXTERN_INTERFACE_CLASSES(DOMAIN_TEST_ROW)
            DEVICE_LOG_CLASSES(DOMAIN_TEST_ROW) DEVICE_LOGIN_SESSION_CLASSES(DOMAIN_TEST_ROW)
                DEVICE_TIME_ZONE_CLASSES(DOMAIN_TEST_ROW) DEVICE_REBOOT_CLASSES(DOMAIN_TEST_ROW)
                    DEVICE_MACHINE_CLASSES(DOMAIN_TEST_ROW) DEVICE_UPGRADE_CLASSES(DOMAIN_TEST_ROW)
                        DEVICE_LANGUAGE_MODE_CLASSES(DOMAIN_TEST_ROW) DEVICE_CUSTOM_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(DeviceGroupClasses, DeviceGroupRoundTrip, kRows, 5);

const domaintest::ClassRow kUnregistered[] = {DEVICE_SERIAL_PORT_UNREGISTERED_CLASSES(
    DOMAIN_TEST_ROW) DEVICE_EXTERN_INTERFACE_UNREGISTERED_CLASSES(DOMAIN_TEST_ROW)
                                                  DEVICE_REBOOT_UNREGISTERED_CLASSES(DOMAIN_TEST_ROW)};

class DeviceNestedOnlyRoundTrip : public ::testing::TestWithParam<domaintest::ClassRow> {};

// Written by the class's entry point, read into a fresh object and written
// again: the same text, for a default object and a filled one.
TEST_P(DeviceNestedOnlyRoundTrip, DefaultAndFilledFormsReadBackToTheSameText)
{
    domaintest::expectNestedOnlyGoldenRoundTrip(GetParam(), 6);
}

INSTANTIATE_TEST_SUITE_P(DeviceNestedOnly, DeviceNestedOnlyRoundTrip, ::testing::ValuesIn(kUnregistered),
                         domaintest::rowName);

}  // namespace
