/*
 * Applies DOMAIN_CLASS_IMPL once to each class named in VIDEO_STREAM_CLASSES.
 */
#include "model/video/StreamParameters.h"

#include "base/DomainImpl.h"

VIDEO_STREAM_CLASSES(DOMAIN_CLASS_IMPL)
