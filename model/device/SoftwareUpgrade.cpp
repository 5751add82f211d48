/*
 * Implements the upgrade classes and the two value filters UpdateSoftware's fields use.
 */
#include "model/device/SoftwareUpgrade.h"

#include "base/DomainImpl.h"

// Clamps to the nearest bound: -5 gives 0, 130 gives 100.
int updateSoftwarePercent(int value)
{
    return value <= 0 ? 0 : (value >= 100 ? 100 : value);
}

// Does not clamp: 5 gives 0, not 4.
int updateSoftwareFlag(int value)
{
    return value >= 1 && value <= 4 ? value : 0;
}

DEVICE_UPGRADE_CLASSES(DOMAIN_CLASS_IMPL)
