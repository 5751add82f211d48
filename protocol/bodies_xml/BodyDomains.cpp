#include "protocol/bodies_xml/BodyDomains.h"

#include "base/DomainImpl.h"
#include "model/registry/DomainFactory.h"
#include "protocol/bodies_xml/EtDeviceBodies.h"
#include "protocol/bodies_xml/EtPtzAlarmBodies.h"
#include "protocol/bodies_xml/EtRecordBodies.h"
#include "protocol/bodies_xml/EtSessionBodies.h"
#include "protocol/bodies_xml/EtStreamBodies.h"

namespace {

// One line per group header. The registry's table decides which of two rows
// that share a name is found by that name, so the order of these lines does
// not matter.
const DomainClassInfo kClasses[] = {ET_SESSION_BODY_CLASSES(DOMAIN_CLASS_INFO) ET_DEVICE_BODY_CLASSES(
    DOMAIN_CLASS_INFO) ET_STREAM_BODY_CLASSES(DOMAIN_CLASS_INFO) ET_RECORD_BODY_CLASSES(DOMAIN_CLASS_INFO)
                                        ET_PTZ_ALARM_BODY_CLASSES(DOMAIN_CLASS_INFO)};

}  // namespace

bool registerBodyDomains()
{
    static const bool ok = DomainFactory::registerClasses(kClasses);
    return ok;
}
