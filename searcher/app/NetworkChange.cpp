/*
 * Applies requested network settings to one device, trying multicast before a session. The
 * software version picks the multicast command, which is repeated card by card until one reports
 * success. If that fails, or the device type permits sessions only, the code logs in, edits the
 * matching entry of the device's own network list and writes the list back. Reading settings for
 * the form shares the same login, bind and fetch sequence. Failures travel as return codes, with 0
 * for success.
 */
#include "searcher/app/NetworkChange.h"

bool isSdkVersion(const std::string& softwareVersion)
{
    // Only the first two characters decide, and only in texts longer than two: "V2.4" gives false,
    // "V3.1" gives true, and so do "V2" and an empty version.
    if (softwareVersion.size() <= 2)
        return true;
    char first = softwareVersion[0];
    char second = softwareVersion[1];
    bool olderMark = first == 'v' || first == 'V' || first == 't' || first == 'T';
    return !(olderMark && (second == '1' || second == '2'));
}

NetworkChangeOutcome NetworkChange::run(const NetworkChangeRequest& request)
{
    NetworkChangeOutcome outcome;
    if (request.device.deviceType != kSessionOnlyDeviceType) {
        // A failed multicast code is dropped; the caller then sees the session's code with
        // bySession set.
        int code = isSdkVersion(request.device.version.getSoftwareVer()) ? byMulticast(request)
                                                                         : byOldMulticast(request);
        if (code == 0)
            return outcome;
    }
    outcome.bySession = true;
    outcome.code = bySession(request);
    return outcome;
}

DeviceInfoEx NetworkChange::loginRecord(const NetworkChangeRequest& request)
{
    InetAddr address;
    address.setIP(request.device.ipAddress);
    address.setIPProtoVer(request.sessionIpVersion);
    address.setPORT(request.device.controlPort);
    DeviceInfoEx login;
    login.setDeviceAddr(address);
    login.setUserID(request.userName);
    login.setPassword(request.password);
    return login;
}

InetAddr NetworkChange::localMulticastAddress(int ipVersion) const
{
    InetAddr local;
    if (ipVersion == 1) {
        local.setIP("0.0.0.0");
        local.setPORT(31001);
        local.setIPProtoVer(1);
        return local;
    }
    // Any version other than 1 gets the IPv6 wildcard and port, with the given version passed on.
    local.setIP("0::0");
    local.setPORT(30003);
    local.setIPProtoVer(ipVersion);
    return local;
}

HostNetwork NetworkChange::requestedNetwork(const NetworkChangeRequest& request) const
{
    HostNetwork network;
    network.setDHCP(request.automatic);
    // The requested settings are marked IPv4 here, whichever family the multicast socket uses.
    network.setIPProtoVer(1);
    network.setNetId(1);
    network.setLocalIp(request.deviceIp);
    network.setLocalSubnetMask(request.subnetMask);
    network.setGateway(request.gateway);
    network.setPrimaryDNSIp(request.primaryDns);
    network.setSpareDNSIp(request.spareDns);
    return network;
}

int NetworkChange::byMulticast(const NetworkChangeRequest& request)
{
    const HostNetwork network = requestedNetwork(request);
    User user;
    user.setUserName(request.userName);
    user.setPassword(request.password);
    DeviceId deviceId;
    deviceId.setId(request.device.deviceId);
    InetAddr local = localMulticastAddress(request.localIpVersion);
    return onEachCard([&](const std::string& card) {
        std::vector<std::string> ips;
        access.getNetworkCardIPList(card, ips);
        // The card's first address replaces the one in local before the command is sent.
        if (!ips.empty())
            local.setIP(ips.front());
        return access.multicastSetHostNetwork(local, network, user, deviceId, card);
    });
}

int NetworkChange::byOldMulticast(const NetworkChangeRequest& request)
{
    const HostNetwork network = requestedNetwork(request);
    InetAddr local = localMulticastAddress(request.localIpVersion);
    DeviceNetwork record;
    record.setDeviceId(request.device.deviceId.c_str());
    // The single DHCP choice drives both automatic flags, address and DNS.
    record.setAutoGetIpFlag(network.getDHCP());
    record.setAutoGetDNSFlag(network.getDHCP());
    record.setIPProtoVer(network.getIPProtoVer());
    record.setLocalIp(network.getLocalIp().c_str());
    record.setLocalSubnetMask(network.getLocalSubnetMask().c_str());
    record.setGateway(network.getGateway().c_str());
    record.setPrimaryDNSIp(network.getPrimaryDNSIp().c_str());
    record.setSpareDNSIp(network.getSpareDNSIp().c_str());
    return onEachCard(
        [&](const std::string& card) { return access.oldMulticastSetHostNetwork(local, record, card); });
}

int NetworkChange::onEachCard(const std::function<int(const std::string& card)>& change)
{
    std::vector<std::string> cards;
    access.getNetworkCardNameList(cards);
    // Stays -6 only when the card list is empty. With cards answering -3 and then 0 the result is
    // 0 and later cards are not tried; with -3 and then -7 it is -7.
    int code = -6;
    for (const std::string& card : cards) {
        code = change(card);
        if (code == 0)
            return 0;
    }
    return code;
}

// Drops the logout's own result so that the earlier failure reaches the caller.
int NetworkChange::logoutAfter(int handle, int code)
{
    access.logoutDevice(handle);
    return code;
}

int NetworkChange::openSession(const DeviceInfoEx& login, int& handle, std::vector<HostNetwork>& networks)
{
    int code = access.loginDevice(login, kSessionTimeoutMs, &handle);
    // A failed login returns without a logout. From here on, each failure logs out first, so a
    // caller has a session to close only when the result is 0.
    if (code != 0)
        return code;
    if (!access.bindSession(handle))
        return logoutAfter(handle, -503);
    code = access.getHostNetwork(networks);
    if (code != 0)
        return logoutAfter(handle, code);
    return 0;
}

int NetworkChange::readHostNetwork(const NetworkChangeRequest& request, HostNetwork& out)
{
    const DeviceInfoEx login = loginRecord(request);
    int handle = 0;
    std::vector<HostNetwork> networks;
    int code = openSession(login, handle, networks);
    if (code != 0)
        return code;
    // The list is already held locally, so the session ends before the search. A failed logout is
    // returned as the failure, and out is written only on a match.
    code = access.logoutDevice(handle);
    if (code != 0)
        return code;
    for (const HostNetwork& network : networks)
        if (network.getLocalIp() == login.getDeviceAddr().getIP()) {
            out = network;
            return 0;
        }
    return -16;
}

int NetworkChange::bySession(const NetworkChangeRequest& request)
{
    const DeviceInfoEx login = loginRecord(request);
    int handle = 0;
    std::vector<HostNetwork> networks;
    int code = openSession(login, handle, networks);
    if (code != 0)
        return code;
    HostNetwork* entry = nullptr;
    // Matches the address used for login, which is the device's present one, so this must come
    // before setLocalIp overwrites it. The pointer stays valid because the list is not resized
    // afterwards.
    for (HostNetwork& network : networks)
        if (network.getLocalIp() == login.getDeviceAddr().getIP()) {
            entry = &network;
            break;
        }
    if (entry == nullptr)
        return logoutAfter(handle, -16);
    entry->setDHCP(request.automatic);
    entry->setGateway(request.gateway);
    entry->setLocalIp(request.deviceIp);
    entry->setLocalSubnetMask(request.subnetMask);
    entry->setPrimaryDNSIp(request.primaryDns);
    entry->setSpareDNSIp(request.spareDns);
    // Sends the whole list as read, with one entry changed, so the device's other networks go back
    // with the values it reported.
    code = access.setHostNetwork(networks);
    if (code != 0)
        return logoutAfter(handle, code);
    // The logout's code becomes the result, so 0 means that both the write and the logout
    // succeeded.
    return access.logoutDevice(handle);
}
