/*
 * Builds one constant table from the class lists of ten PTZ group headers and hands it to the
 * domain factory. Classes in the separate unregistered lists stay out of the table, so a new class
 * becomes known here only through its header's registered list.
 */
#include "model/ptz/PtzDomains.h"

#include "base/DomainImpl.h"
#include "model/ptz/PtzAbilities.h"
#include "model/ptz/PtzAbilityItems.h"
#include "model/ptz/PtzAccessories.h"
#include "model/ptz/PtzKeyboard.h"
#include "model/ptz/PtzPortProtocol.h"
#include "model/ptz/PtzPositions.h"
#include "model/ptz/PtzPresets.h"
#include "model/ptz/PtzSpeedOptics.h"
#include "model/ptz/PtzTimers.h"
#include "model/ptz/PtzTours.h"
#include "model/registry/DomainFactory.h"

namespace {

// One line per group header of this library.
// clang-format off
const DomainClassInfo kClasses[] = {
    PTZ_PORT_CLASSES(DOMAIN_CLASS_INFO)
    PTZ_KEYBOARD_CLASSES(DOMAIN_CLASS_INFO)
    PTZ_POSITION_CLASSES(DOMAIN_CLASS_INFO)
    PTZ_PRESET_CLASSES(DOMAIN_CLASS_INFO)
    PTZ_TOUR_CLASSES(DOMAIN_CLASS_INFO)
    PTZ_TIMER_CLASSES(DOMAIN_CLASS_INFO)
    PTZ_ABILITY_CLASSES(DOMAIN_CLASS_INFO)
    PTZ_ABILITY_ITEM_CLASSES(DOMAIN_CLASS_INFO)
    PTZ_SPEED_OPTICS_CLASSES(DOMAIN_CLASS_INFO)
    PTZ_ACCESSORY_CLASSES(DOMAIN_CLASS_INFO)
};
// clang-format on

}  // namespace

// Passes the whole table in one call and returns the factory's result unchanged, so the caller
// must check it.
bool registerPtzDomains()
{
    return DomainFactory::registerClasses(kClasses);
}
