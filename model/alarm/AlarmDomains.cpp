/*
 * Builds one constant table of the alarm classes and hands it to the factory in a single call. The
 * table is filled by list macros such as ALARM_ACTION_CLASSES, which apply DOMAIN_CLASS_INFO to
 * each class they name. A class added to such a list joins the table without an edit here.
 */
#include "model/alarm/AlarmDomains.h"

#include "base/DomainImpl.h"
#include "model/alarm/AlarmActions.h"
#include "model/alarm/AlarmEvents.h"
#include "model/alarm/AlarmFirstGen.h"
#include "model/alarm/AlarmInputsOutputs.h"
#include "model/alarm/AlarmPolicies.h"
#include "model/alarm/AlarmQueries.h"
#include "model/alarm/AlarmSettings.h"
#include "model/alarm/AlarmTypes.h"
#include "model/alarm/DetectionEvents.h"
#include "model/alarm/DetectionGrids.h"
#include "model/alarm/ManualSystemAlarms.h"
#include "model/alarm/MotionAbilities.h"
#include "model/alarm/MotionDetection.h"
#include "model/registry/DomainFactory.h"

namespace {

// One line per group header of this library.
const DomainClassInfo kClasses[] = {
    ALARM_ACTION_CLASSES(DOMAIN_CLASS_INFO) ALARM_STATE_CLASSES(DOMAIN_CLASS_INFO) ALARM_POLICY_CLASSES(
        DOMAIN_CLASS_INFO) ALARM_QUERY_CLASSES(DOMAIN_CLASS_INFO) ALARM_TYPE_CLASSES(DOMAIN_CLASS_INFO)
        ALARM_MOTION_ABILITY_CLASSES(DOMAIN_CLASS_INFO) ALARM_DETECTION_GRID_CLASSES(DOMAIN_CLASS_INFO)
            ALARM_MOTION_CLASSES(DOMAIN_CLASS_INFO) ALARM_SOURCE_CLASSES(DOMAIN_CLASS_INFO)
                ALARM_EVENT_CLASSES(DOMAIN_CLASS_INFO) ALARM_FIRST_GENERATION_CLASSES(DOMAIN_CLASS_INFO)
                    ALARM_DETECTION_EVENT_CLASSES(DOMAIN_CLASS_INFO) ALARM_SETTING_CLASSES(DOMAIN_CLASS_INFO)
                        ALARM_MANUAL_SYSTEM_CLASSES(DOMAIN_CLASS_INFO)};

}  // namespace

bool registerAlarmDomains()
{
    // The class lists put no commas between their items, so DOMAIN_CLASS_INFO has to supply the
    // separator itself.
    return DomainFactory::registerClasses(kClasses);
}
