/*
 * Applies DOMAIN_CLASS_IMPL to each playback and stream control class listed in
 * STORAGE_PLAYBACK_CLASSES.
 */
#include "model/storage/RecordPlayback.h"

#include "base/DomainImpl.h"

STORAGE_PLAYBACK_CLASSES(DOMAIN_CLASS_IMPL)
