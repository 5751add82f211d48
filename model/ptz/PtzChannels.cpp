/*
 * Implements the PTZ control path classes, all from the unregistered list.
 */
#include "model/ptz/PtzChannels.h"

#include "base/DomainImpl.h"

PTZ_CHANNEL_UNREGISTERED_CLASSES(DOMAIN_CLASS_IMPL)
