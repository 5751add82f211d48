/*
 * Applies DOMAIN_CLASS_IMPL to the registered and the unregistered audio ability classes alike.
 */
#include "model/image_audio/AudioAbilities.h"

#include "base/DomainImpl.h"

AUDIO_ABILITY_CLASSES(DOMAIN_CLASS_IMPL)
AUDIO_ABILITY_UNREGISTERED_CLASSES(DOMAIN_CLASS_IMPL)
