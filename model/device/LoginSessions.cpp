/*
 * Applies DOMAIN_CLASS_IMPL to the three session and user classes listed in the header.
 */
#include "model/device/LoginSessions.h"

#include "base/DomainImpl.h"

DEVICE_LOGIN_SESSION_CLASSES(DOMAIN_CLASS_IMPL)
