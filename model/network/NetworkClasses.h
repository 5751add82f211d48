#pragma once

#include <cstddef>

#include "base/BaseDomain.h"

// The registry rows of the network settings model built so far. count
// receives their number; the table lives for the process.
const DomainClassInfo* modelNetworkClasses(std::size_t* count);
