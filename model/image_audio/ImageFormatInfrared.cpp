/*
 * Expands DOMAIN_CLASS_IMPL once per class listed in IMAGE_FORMAT_IR_CLASSES.
 */
#include "model/image_audio/ImageFormatInfrared.h"

#include "base/DomainImpl.h"

IMAGE_FORMAT_IR_CLASSES(DOMAIN_CLASS_IMPL)
