/*
 * Implements the colour and OSD setting classes from OSD_SETTING_CLASSES.
 */
#include "model/image_audio/OsdSettings.h"

#include "base/DomainImpl.h"

OSD_SETTING_CLASSES(DOMAIN_CLASS_IMPL)
