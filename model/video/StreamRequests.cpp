/*
 * Applies DOMAIN_CLASS_IMPL once to each class named in VIDEO_STREAM_REQUEST_CLASSES.
 */
#include "model/video/StreamRequests.h"

#include "base/DomainImpl.h"

VIDEO_STREAM_REQUEST_CLASSES(DOMAIN_CLASS_IMPL)
