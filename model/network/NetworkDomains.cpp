#include "model/network/NetworkDomains.h"

#include "base/DomainImpl.h"
#include "model/network/NetworkClasses.h"
#include "model/network/DevicePortsAccess.h"
#include "model/network/FtpUploadAction.h"
#include "model/network/NetworkServices.h"
#include "model/registry/DomainFactory.h"

namespace {

// One line per group header of this library.
const DomainClassInfo kClasses[] = {
    NETWORK_ACCESS_CLASSES(DOMAIN_CLASS_INFO)
    NETWORK_SERVICE_CLASSES(DOMAIN_CLASS_INFO)
    FTP_UPLOAD_CLASSES(DOMAIN_CLASS_INFO)
};

}  // namespace

bool registerNetworkDomains()
{
    std::size_t count = 0;
    const DomainClassInfo* rows = modelNetworkClasses(&count);
    const bool tableOk = DomainFactory::registerClasses(rows, count);
    return DomainFactory::registerClasses(kClasses) && tableOk;
}
