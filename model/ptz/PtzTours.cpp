/*
 * Expands DOMAIN_CLASS_IMPL for the tour, scan and track classes.
 */
#include "model/ptz/PtzTours.h"

#include "base/DomainImpl.h"

PTZ_TOUR_CLASSES(DOMAIN_CLASS_IMPL)
