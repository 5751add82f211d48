#include "model/analytics/AnalyticsDomains.h"

#include "base/DomainImpl.h"
#include "model/analytics/AdvancedAnalysis.h"
#include "model/analytics/AnalysisLibrary.h"
#include "model/analytics/LoiterRules.h"
#include "model/analytics/PeopleCounting.h"
#include "model/analytics/PerimeterRules.h"
#include "model/analytics/RecorderIntelligenceAlarms.h"
#include "model/analytics/RuleBase.h"
#include "model/analytics/SpeedRules.h"
#include "model/registry/DomainFactory.h"

namespace {

// One line per group header of this folder.
// clang-format off
const DomainClassInfo kClasses[] = {
    ANALYTICS_BASE_CLASSES(DOMAIN_CLASS_INFO)
    ANALYTICS_PERIMETER_CLASSES(DOMAIN_CLASS_INFO)
    ANALYTICS_LOITER_CLASSES(DOMAIN_CLASS_INFO)
    ANALYTICS_SPEED_CLASSES(DOMAIN_CLASS_INFO)
    ANALYTICS_RECORDER_ALARM_CLASSES(DOMAIN_CLASS_INFO)
    ANALYTICS_LIBRARY_CLASSES(DOMAIN_CLASS_INFO)
    ANALYTICS_PEOPLE_COUNTING_CLASSES(DOMAIN_CLASS_INFO)
    ANALYTICS_ADVANCED_CLASSES(DOMAIN_CLASS_INFO)
};
// clang-format on

}  // namespace

// The rule families and the records of the analysis fill this table group by
// group (one line per group header of this folder).
bool registerAnalyticsDomains()
{
    return DomainFactory::registerClasses(kClasses);
}
