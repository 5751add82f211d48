#pragma once

// Registers BaseDomain and the generic value classes once, for the fuzz
// targets that read XML bodies. The model libraries are left out to keep the
// fuzz build short; the mapping engine that every class shares is the same.
#include <cstddef>

#include "base/ValueDomains.h"
#include "model/registry/BaseDomains.h"
#include "model/registry/DomainFactory.h"

inline void registerFuzzDomains() {
    static const bool done = [] {
        std::size_t count = 0;
        const DomainClassInfo* values = baseValueClasses(&count);
        return registerBaseDomains() && DomainFactory::registerClasses(values, count);
    }();
    (void)done;
}
