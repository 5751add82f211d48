/*
 * Implements the canvas, register and camera OSD classes from USER_OSD_CLASSES.
 */
#include "model/image_audio/UserOsdRegisters.h"

#include "base/DomainImpl.h"

USER_OSD_CLASSES(DOMAIN_CLASS_IMPL)
