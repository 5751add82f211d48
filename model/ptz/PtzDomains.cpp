#include "model/ptz/PtzDomains.h"

#include "base/DomainImpl.h"
#include "model/ptz/PtzKeyboard.h"
#include "model/ptz/PtzPortProtocol.h"
#include "model/ptz/PtzPositions.h"
#include "model/registry/DomainFactory.h"

namespace {

// One line per group header of this library.
const DomainClassInfo kClasses[] = {PTZ_PORT_CLASSES(DOMAIN_CLASS_INFO) PTZ_KEYBOARD_CLASSES(
    DOMAIN_CLASS_INFO) PTZ_POSITION_CLASSES(DOMAIN_CLASS_INFO)};

}  // namespace

bool registerPtzDomains()
{
    return DomainFactory::registerClasses(kClasses);
}
