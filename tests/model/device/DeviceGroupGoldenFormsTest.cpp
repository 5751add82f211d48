// Every registered class of the area's groups that has no table of its own: its
// golden forms and a round trip through the registry.

#include <gtest/gtest.h>

#include "model/device/DeviceBaseInfo.h"
#include "model/device/DeviceIdentity.h"
#include "model/device/ExternInterfaces.h"
#include "model/device/Logs.h"
#include "model/device/Schedule.h"
#include "model/device/SerialPorts.h"
#include "model/device/TimeClasses.h"
#include "model/device/UserPrivilege.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

const domaintest::ClassRow kRows[] = { DEVICE_IDENTITY_CLASSES(DOMAIN_TEST_ROW) DEVICE_BASE_INFO_CLASSES(DOMAIN_TEST_ROW) USER_PRIVILEGE_CLASSES(DOMAIN_TEST_ROW) TIME_CLASSES(DOMAIN_TEST_ROW) SCHEDULE_CLASSES(DOMAIN_TEST_ROW) DEVICE_SERIAL_PORT_CLASSES(DOMAIN_TEST_ROW) DEVICE_EXTERN_INTERFACE_CLASSES(DOMAIN_TEST_ROW) DEVICE_LOG_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(DeviceGroupClasses, DeviceGroupRoundTrip, kRows, 5);

}  // namespace
