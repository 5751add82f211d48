#pragma once

#include <cstddef>

#include "base/BaseDomain.h"

// The registry rows of the device settings model built so far: type id,
// registered name and factories of each class. count receives their number;
// the table lives for the process.
const DomainClassInfo* modelDeviceClasses(std::size_t* count);
