/*
 * Implements the layout and decoding ability classes, nested item classes included.
 */
#include "model/display/DecodingAbilities.h"

#include "base/DomainImpl.h"

DISPLAY_DECODING_CLASSES(DOMAIN_CLASS_IMPL)
