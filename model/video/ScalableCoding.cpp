/*
 * Expands DOMAIN_CLASS_IMPL for the scalable-coding classes, including the unregistered one.
 */
#include "model/video/ScalableCoding.h"

#include "base/DomainImpl.h"

VIDEO_SVC_CLASSES(DOMAIN_CLASS_IMPL)
VIDEO_SVC_UNREGISTERED_CLASSES(DOMAIN_CLASS_IMPL)
