#pragma once

// Disk figures that a device reports in its work state.

#include "base/DomainEngine.h"

// Size and status figures of one disk. DiskStatus is one unsigned byte: it is
// written as 0..255 and read as an int whose low 8 bits are kept.
#define DiskStatistic_FIELDS(F)                 \
    F(Int, DiskId, "DiskId")                    \
    F(Int, DiskTotalSize, "DiskTotalSize")      \
    F(Int, DiskFreeSize, "DiskFreeSize")        \
    F(U8, DiskStatus, "DiskStatus")

class DiskStatistic : public BaseDomain {
    DOMAIN_MEMBERS(DiskStatistic, BaseDomain, 127)
};
DOMAIN_XML_CLASS(DiskStatistic)

#define STORAGE_DISK_CLASSES(X) X(DiskStatistic)
