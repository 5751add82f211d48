/*
 * Implements both PTZ ability records by expanding the header's class list.
 */
#include "model/ptz/PtzAbilities.h"

#include "base/DomainImpl.h"

PTZ_ABILITY_CLASSES(DOMAIN_CLASS_IMPL)
