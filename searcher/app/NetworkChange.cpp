// The network change of the main dialog: the multicast command of the
// selected device's protocol generation first, a logged-in session when that
// fails or is skipped.

#include "searcher/app/Resource.h"
#include "searcher/app/ScoutdemoDlg.h"

namespace {

// Devices of this type are changed through a session only.
constexpr int kSessionOnlyDeviceType = 5;

}  // namespace

void CScoutdemoDlg::OnMotify()
{
    UpdateData(TRUE);
    bool automatic = IsDlgButtonChecked(IDC_USE_IP) == 0;
    if (!automatic && deviceIp.empty()) {
        message(texts.get("msg_DeviceIPNull"));
        return;
    }
    if (!automatic && subnetMask.empty()) {
        message(texts.get("msg_DeviceSubnetMaskNull"));
        return;
    }
    // Without a clicked device there is nothing to address the command to.
    if (selectedDevice.deviceId.empty()) {
        message(texts.getOr("msg_NoDeviceSelected", kNoDeviceSelectedText));
        return;
    }
    SearchDeviceInfo record = selectedDevice;
    if (record.deviceType != kSessionOnlyDeviceType) {
        HostNetwork network;
        network.setDHCP(automatic);
        network.setIPProtoVer(1);
        network.setNetId(1);
        network.setLocalIp(deviceIp);
        network.setLocalSubnetMask(subnetMask);
        network.setGateway(gateway);
        network.setPrimaryDNSIp(primaryDns);
        network.setSpareDNSIp(spareDns);
        User user;
        user.setUserName(userName);
        user.setPassword(password);
        DeviceId deviceId;
        deviceId.setId(record.deviceId);
        int code = isSdkVersion(record.version.getSoftwareVer()) ? modifyByMulticast(network, user, deviceId)
                                                                 : modifyByOldMulticast(network, user, deviceId);
        if (code == 0) {
            message(texts.get("msg_motifySuccess"));
            return;
        }
    }
    int code = changeHostNetworkBySession(makeLoginRecord(record));
    if (code != 0) {
        message(code == kWrongAccountCode ? kWrongAccountText : kOtherGatewayText);
        return;
    }
    record.ipAddress = deviceIp;
    selectedDevice = record;
    updateDeviceRow(selectedDevice);
    message(texts.get("msg_motifySuccess"));
}

InetAddr CScoutdemoDlg::localMulticastAddress()
{
    InetAddr local;
    int choice = ipVersionChoice.GetCurSel();
    int version = choice < 0 ? 1 : static_cast<int>(ipVersionChoice.GetItemData(choice));
    if (version == 1) {
        local.setIP("0.0.0.0");
        local.setPORT(31001);
        local.setIPProtoVer(1);
        return local;
    }
    local.setIP("0::0");
    local.setPORT(30003);
    local.setIPProtoVer(version);
    return local;
}

int CScoutdemoDlg::modifyByMulticast(const HostNetwork& network, const User& user, const DeviceId& deviceId)
{
    UpdateData(TRUE);
    InetAddr local = localMulticastAddress();
    return changeOnEachCard([&](const std::string& card) {
        std::vector<std::string> ips;
        access->getNetworkCardIPList(card, ips);
        if (!ips.empty())
            local.setIP(ips.front());
        return access->multicastSetHostNetwork(local, network, user, deviceId, card);
    });
}

int CScoutdemoDlg::modifyByOldMulticast(const HostNetwork& network, const User&, const DeviceId& deviceId)
{
    UpdateData(TRUE);
    InetAddr local = localMulticastAddress();
    DeviceNetwork record;
    record.setDeviceId(deviceId.getId().c_str());
    record.setAutoGetIpFlag(network.getDHCP());
    record.setAutoGetDNSFlag(network.getDHCP());
    record.setIPProtoVer(network.getIPProtoVer());
    record.setLocalIp(network.getLocalIp().c_str());
    record.setLocalSubnetMask(network.getLocalSubnetMask().c_str());
    record.setGateway(network.getGateway().c_str());
    record.setPrimaryDNSIp(network.getPrimaryDNSIp().c_str());
    record.setSpareDNSIp(network.getSpareDNSIp().c_str());
    return changeOnEachCard(
        [&](const std::string& card) { return access->oldMulticastSetHostNetwork(local, record, card); });
}

int CScoutdemoDlg::changeOnEachCard(const std::function<int(const std::string& card)>& change)
{
    std::vector<std::string> cards;
    access->getNetworkCardNameList(cards);
    if (cards.empty())
        return -6;
    int code = -6;
    for (const std::string& card : cards) {
        code = change(card);
        if (code == 0) {
            selectedDevice.ipAddress = deviceIp;
            return 0;
        }
    }
    return code;
}

int CScoutdemoDlg::changeHostNetworkBySession(const DeviceInfoEx& login)
{
    int handle = 0;
    std::vector<HostNetwork> networks;
    int code = openHostNetworkSession(login, handle, networks);
    if (code != 0)
        return code;
    bool automatic = IsDlgButtonChecked(IDC_USE_IP) == 0;
    HostNetwork* entry = nullptr;
    for (HostNetwork& network : networks)
        if (network.getLocalIp() == login.getDeviceAddr().getIP()) {
            entry = &network;
            break;
        }
    if (entry == nullptr)
        return logoutAfter(handle, -16);
    entry->setDHCP(automatic);
    entry->setGateway(gateway);
    entry->setLocalIp(deviceIp);
    entry->setLocalSubnetMask(subnetMask);
    entry->setPrimaryDNSIp(primaryDns);
    entry->setSpareDNSIp(spareDns);
    code = access->setHostNetwork(networks);
    if (code != 0)
        return logoutAfter(handle, code);
    return access->logoutDevice(handle);
}
