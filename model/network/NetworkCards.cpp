/*
 * Applies DOMAIN_CLASS_IMPL to each network card class in the header's list.
 */
#include "model/network/NetworkCards.h"

#include "base/DomainImpl.h"

NETWORK_CARD_CLASSES(DOMAIN_CLASS_IMPL)
