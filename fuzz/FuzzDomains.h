#pragma once

// Registers every data class once, so that the fuzz targets that read XML
// bodies reach the real mappings of the command bodies and model classes.
#include "registration/AllDomains.h"

inline void registerFuzzDomains()
{
    static const bool done = registerAllDomains();
    (void)done;
}
