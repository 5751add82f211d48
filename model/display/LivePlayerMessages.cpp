/*
 * Implements the player message classes, including the rectangle that two of them nest.
 */
#include "model/display/LivePlayerMessages.h"

#include "base/DomainImpl.h"

DISPLAY_PLAYER_MESSAGE_CLASSES(DOMAIN_CLASS_IMPL)
