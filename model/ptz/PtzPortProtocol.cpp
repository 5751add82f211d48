/*
 * Implements the five port and protocol classes from the header's list.
 */
#include "model/ptz/PtzPortProtocol.h"

#include "base/DomainImpl.h"

PTZ_PORT_CLASSES(DOMAIN_CLASS_IMPL)
