#include "protocol/bodies_xml/BodyDomains.h"

#include "base/DomainImpl.h"
#include "model/registry/DomainFactory.h"
#include "protocol/EtDeviceBodies.h"
#include "protocol/EtSessionBodies.h"

// The other body groups join as soon as their headers exist.
#if __has_include("protocol/EtStreamBodies.h")
#include "protocol/EtStreamBodies.h"
#endif
#if __has_include("protocol/EtRecordBodies.h")
#include "protocol/EtRecordBodies.h"
#endif
#if __has_include("protocol/EtPtzAlarmBodies.h")
#include "protocol/EtPtzAlarmBodies.h"
#endif

namespace {

// The registry's table decides which of two rows that share a name is found
// by that name, so the order of these lines does not matter.
const DomainClassInfo kClasses[] = {
    ET_SESSION_BODY_CLASSES(DOMAIN_CLASS_INFO)
    ET_DEVICE_BODY_CLASSES(DOMAIN_CLASS_INFO)
#ifdef ET_STREAM_BODY_CLASSES
    ET_STREAM_BODY_CLASSES(DOMAIN_CLASS_INFO)
#endif
#ifdef ET_RECORD_BODY_CLASSES
    ET_RECORD_BODY_CLASSES(DOMAIN_CLASS_INFO)
#endif
#ifdef ET_PTZ_ALARM_BODY_CLASSES
    ET_PTZ_ALARM_BODY_CLASSES(DOMAIN_CLASS_INFO)
#endif
};

}  // namespace

bool registerBodyDomains()
{
    return DomainFactory::registerClasses(kClasses);
}
