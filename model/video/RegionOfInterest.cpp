/*
 * Expands DOMAIN_CLASS_IMPL for each region-of-interest class its header lists.
 */
#include "model/video/RegionOfInterest.h"

#include "base/DomainImpl.h"

VIDEO_ROI_CLASSES(DOMAIN_CLASS_IMPL)
