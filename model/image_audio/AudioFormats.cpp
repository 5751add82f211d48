/*
 * Applies DOMAIN_CLASS_IMPL to both audio format lists, registered or not.
 */
#include "model/image_audio/AudioFormats.h"

#include "base/DomainImpl.h"

AUDIO_FORMAT_CLASSES(DOMAIN_CLASS_IMPL)
AUDIO_FORMAT_UNREGISTERED_CLASSES(DOMAIN_CLASS_IMPL)
