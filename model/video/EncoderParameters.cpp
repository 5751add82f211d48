/*
 * Expands DOMAIN_CLASS_IMPL for registered and unregistered encoder classes alike.
 */
#include "model/video/EncoderParameters.h"

#include "base/DomainImpl.h"

VIDEO_ENCODER_CLASSES(DOMAIN_CLASS_IMPL)
VIDEO_ENCODER_UNREGISTERED_CLASSES(DOMAIN_CLASS_IMPL)
