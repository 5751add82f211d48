#pragma once

// Internal to the registry: the factory slots of the table's rows and the
// registry's log line output.

#include <atomic>
#include <cstddef>

#include "base/BaseDomain.h"

using CreateObjectFn = BaseDomain* (*)();
using CreateListFn = DomainContainer* (*)();
using CreateXmlFn = IDomainXml* (*)();
using DescFn = const dom::ClassDesc& (*)();

// One row's factories; null until the class's library registers them. Atomic
// so that look-ups need no lock while registration runs.
struct DomainSlot {
    std::atomic<CreateObjectFn> createObject{nullptr};
    std::atomic<CreateListFn> createList{nullptr};
    std::atomic<CreateXmlFn> createXml{nullptr};
    std::atomic<DescFn> desc{nullptr};  // set with createXml, for engine-mapped classes
};

// The slot of table row k (0 <= k < domainTableSize()).
DomainSlot& domainSlot(std::size_t k);

// The type id whose row names and maps object: its own, or for a list object
// its element type id.
int domainMappingTypeId(const BaseDomain& object);

// Formats and hands one line to the current log sink.
void domainLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Registers the data model's classes on the first call of the process, unless
// self-filling is off (DomainFactory::setSelfFilling); every look-up calls it.
void fillDomainRegistry();
