/*
 * Implements the camera and cycle group classes straight from their header's list.
 */
#include "model/display/CameraGroups.h"

#include "base/DomainImpl.h"

DISPLAY_CAMERA_GROUP_CLASSES(DOMAIN_CLASS_IMPL)
