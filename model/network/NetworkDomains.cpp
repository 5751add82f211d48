/*
 * Gathers the class rows of the network settings groups into one constant table and hands it to
 * the domain factory. Each group header supplies a list macro, which is expanded here with
 * DOMAIN_CLASS_INFO, so a class added to such a list gets its row without an edit here. The lists
 * stand side by side with no commas between them, so each row has to bring its own.
 */
#include "model/network/NetworkDomains.h"

#include "base/DomainImpl.h"
#include "model/network/DevicePortsAccess.h"
#include "model/network/FtpUploadAction.h"
#include "model/network/HostNetwork.h"
#include "model/network/MobileNetwork.h"
#include "model/network/NetworkCards.h"
#include "model/network/NetworkServices.h"
#include "model/network/PlatformRegistration.h"
#include "model/network/PlatformsServers.h"
#include "model/network/PortMappingRemote.h"
#include "model/network/PppoeDdns.h"
#include "model/network/ProtocolConfig.h"
#include "model/network/RecorderSearch.h"
#include "model/network/SecurityFilter.h"
#include "model/network/Wifi.h"
#include "model/registry/DomainFactory.h"

namespace {

// One line per group header of this area.
const DomainClassInfo kClasses[] = {
    HOST_NETWORK_CLASSES(DOMAIN_CLASS_INFO) NETWORK_ACCESS_CLASSES(DOMAIN_CLASS_INFO)
        NETWORK_SERVICE_CLASSES(DOMAIN_CLASS_INFO) FTP_UPLOAD_CLASSES(DOMAIN_CLASS_INFO)
            NETWORK_CARD_CLASSES(DOMAIN_CLASS_INFO) PORT_MAPPING_CLASSES(DOMAIN_CLASS_INFO)
                RECORDER_SEARCH_CLASSES(DOMAIN_CLASS_INFO) WIFI_CLASSES(DOMAIN_CLASS_INFO)
                    PLATFORM_SERVER_CLASSES(DOMAIN_CLASS_INFO) MOBILE_NETWORK_CLASSES(DOMAIN_CLASS_INFO)
                        PROTOCOL_CONFIG_CLASSES(DOMAIN_CLASS_INFO) PPPOE_DDNS_CLASSES(DOMAIN_CLASS_INFO)
                            PLATFORM_REGISTRATION_CLASSES(DOMAIN_CLASS_INFO)
                                SECURITY_FILTER_CLASSES(DOMAIN_CLASS_INFO)};

}  // namespace

// Nothing is registered until this runs; the factory's result goes back to the caller unchanged.
bool registerNetworkDomains()
{
    return DomainFactory::registerClasses(kClasses);
}
