/*
 * Implements the decoder request, virtual channel and play error classes.
 */
#include "model/display/DecoderChannels.h"

#include "base/DomainImpl.h"

DISPLAY_DECODER_CHANNEL_CLASSES(DOMAIN_CLASS_IMPL)
