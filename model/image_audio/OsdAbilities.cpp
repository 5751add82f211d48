/*
 * Implements the OSD ability classes by expanding their header's class list.
 */
#include "model/image_audio/OsdAbilities.h"

#include "base/DomainImpl.h"

OSD_ABILITY_CLASSES(DOMAIN_CLASS_IMPL)
