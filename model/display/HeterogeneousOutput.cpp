/*
 * Implements HeterlogousOutputParam, the only class in its header's list.
 */
#include "model/display/HeterogeneousOutput.h"

#include "base/DomainImpl.h"

DISPLAY_HETEROGENEOUS_OUTPUT_CLASSES(DOMAIN_CLASS_IMPL)
