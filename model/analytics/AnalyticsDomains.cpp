#include "model/analytics/AnalyticsDomains.h"

#include "base/DomainImpl.h"
#include "model/registry/DomainFactory.h"

// The rule families and the records of the analysis fill this table group by
// group (one line per group header of this folder).
bool registerAnalyticsDomains()
{
    return true;
}
