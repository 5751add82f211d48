/*
 * Expands DOMAIN_CLASS_IMPL over the header's picture, channel and display classes.
 */
#include "model/video/ResolutionVideoSystem.h"

#include "base/DomainImpl.h"

VIDEO_CHANNEL_STATE_CLASSES(DOMAIN_CLASS_IMPL)
