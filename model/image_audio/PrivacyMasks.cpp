/*
 * Implements the privacy mask classes; one missing from PRIVACY_MASK_CLASSES gets no expansion
 * here.
 */
#include "model/image_audio/PrivacyMasks.h"

#include "base/DomainImpl.h"

PRIVACY_MASK_CLASSES(DOMAIN_CLASS_IMPL)
