#include "model/network/NetworkDomains.h"

#include "base/DomainImpl.h"
#include "model/network/DevicePortsAccess.h"
#include "model/network/FtpUploadAction.h"
#include "model/network/HostNetwork.h"
#include "model/network/NetworkCards.h"
#include "model/network/NetworkServices.h"
#include "model/network/PortMappingRemote.h"
#include "model/registry/DomainFactory.h"

namespace {

// One line per group header of this area.
const DomainClassInfo kClasses[] = {
    HOST_NETWORK_CLASSES(DOMAIN_CLASS_INFO)
    NETWORK_ACCESS_CLASSES(DOMAIN_CLASS_INFO)
    NETWORK_SERVICE_CLASSES(DOMAIN_CLASS_INFO)
    FTP_UPLOAD_CLASSES(DOMAIN_CLASS_INFO)
    NETWORK_CARD_CLASSES(DOMAIN_CLASS_INFO)
    PORT_MAPPING_CLASSES(DOMAIN_CLASS_INFO)
};

}  // namespace

bool registerNetworkDomains()
{
    return DomainFactory::registerClasses(kClasses);
}
