/*
 * Expands the stream body list through DOMAIN_CLASS_IMPL, once per listed class.
 */
#include "protocol/bodies_xml/EtStreamBodies.h"

#include "base/DomainImpl.h"

ET_STREAM_BODY_CLASSES(DOMAIN_CLASS_IMPL)
