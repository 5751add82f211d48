/*
 * Applies DOMAIN_CLASS_IMPL once to each class in the session body list.
 */
#include "protocol/bodies_xml/EtSessionBodies.h"

#include "base/DomainImpl.h"

ET_SESSION_BODY_CLASSES(DOMAIN_CLASS_IMPL)
