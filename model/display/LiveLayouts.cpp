/*
 * Implements the classes in DISPLAY_LAYOUT_CLASSES; PartionalDevice belongs to a separate list.
 */
#include "model/display/LiveLayouts.h"

#include "base/DomainImpl.h"

DISPLAY_LAYOUT_CLASSES(DOMAIN_CLASS_IMPL)
