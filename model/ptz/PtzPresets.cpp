/*
 * Expands DOMAIN_CLASS_IMPL for the preset classes and copies alarm I/O states between caller
 * buffers and the three-slot array.
 */
#include "model/ptz/PtzPresets.h"

#include <cstring>

#include "base/DomainImpl.h"

PTZ_PRESET_CLASSES(DOMAIN_CLASS_IMPL)

bool PTZOperationInfo::setAlarmIOState(const unsigned char* values, int count)
{
    if (values == nullptr || count < 0 || count > kAlarmIOStates)
        return false;
    // With count 2, slots 0 and 1 change and slot 2 stays.
    std::memcpy(m_AlarmIOState.data(), values, std::size_t(count));
    return true;
}

bool PTZOperationInfo::getAlarmIOState(unsigned char* buffer, int size) const
{
    if (buffer == nullptr || size < kAlarmIOStates)
        return false;
    std::memcpy(buffer, m_AlarmIOState.data(), std::size_t(kAlarmIOStates));
    return true;
}
