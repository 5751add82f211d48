/*
 * Implements the keyboard setting class by expanding the header's class list.
 */
#include "model/ptz/PtzKeyboard.h"

#include "base/DomainImpl.h"

PTZ_KEYBOARD_CLASSES(DOMAIN_CLASS_IMPL)
