/*
 * Expands DOMAIN_CLASS_IMPL for each class that PTZ_POSITION_CLASSES lists.
 */
#include "model/ptz/PtzPositions.h"

#include "base/DomainImpl.h"

PTZ_POSITION_CLASSES(DOMAIN_CLASS_IMPL)
