/*
 * Applies DOMAIN_CLASS_IMPL to the motion settings classes of both generations.
 */
#include "model/alarm/MotionDetection.h"

#include "base/DomainImpl.h"

ALARM_MOTION_CLASSES(DOMAIN_CLASS_IMPL)
