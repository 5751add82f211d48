/*
 * Applies the implementation macro to each account, password and privilege class listed.
 */
#include "model/device/UserPrivilege.h"

#include "base/DomainImpl.h"

USER_PRIVILEGE_CLASSES(DOMAIN_CLASS_IMPL)
