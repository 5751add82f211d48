/*
 * Applies DOMAIN_CLASS_IMPL to each class the device body list names.
 */
#include "protocol/bodies_xml/EtDeviceBodies.h"

#include "base/DomainImpl.h"

ET_DEVICE_BODY_CLASSES(DOMAIN_CLASS_IMPL)
