#pragma once

// The change of one device's network settings, apart from any dialog: the
// multicast configuration command of the device's protocol generation on
// each network card in turn, and a logged-in session when that fails or the
// device takes sessions only. Also the session read of the settings that
// fills the form. The dialog fills a request and shows the outcome; tests
// drive it with their own device access.

#include <functional>
#include <string>
#include <vector>

#include "searcher/SearchDeviceInfo.h"
#include "searcher/app/DeviceAccess.h"

// True for devices of the device command protocol: false exactly when the
// software version has more than two characters, the first is v, V, t or T
// and the second 1 or 2 (devices of the older protocol).
bool isSdkVersion(const std::string& softwareVersion);

// What the user asked for, and of which device.
struct NetworkChangeRequest {
    SearchDeviceInfo device;
    // Automatic addressing (DHCP); the address fields are sent as they are.
    bool automatic = false;
    // The family of the multicast socket: 1 IPv4, 2 IPv6.
    int localIpVersion = 1;
    // The family of the session's address (the listed address's).
    int sessionIpVersion = 1;
    std::string deviceIp;
    std::string subnetMask;
    std::string gateway;
    std::string primaryDns;
    std::string spareDns;
    std::string userName;
    std::string password;
};

struct NetworkChangeOutcome {
    // 0 when the device took the settings; otherwise the session path's
    // code (kWrongAccountCode for a refused login).
    int code = 0;
    // The change went through a session (the multicast command failed or
    // was skipped).
    bool bySession = false;
};

class NetworkChange {
public:
    // Time-out of each session request.
    static constexpr int kSessionTimeoutMs = 5000;
    // Devices of this type are changed through a session only.
    static constexpr int kSessionOnlyDeviceType = 5;

    // access must outlive this object.
    explicit NetworkChange(IDeviceAccess& access) : access(access) {}

    NetworkChangeOutcome run(const NetworkChangeRequest& request);

    // Reads the host network whose address is the device's listed one
    // through a session: 0, the session's failure code, or -16 when the
    // device has no network of that address.
    int readHostNetwork(const NetworkChangeRequest& request, HostNetwork& out);

    // The login record of the request's device and account.
    static DeviceInfoEx loginRecord(const NetworkChangeRequest& request);

private:
    int byMulticast(const NetworkChangeRequest& request);
    int byOldMulticast(const NetworkChangeRequest& request);
    int bySession(const NetworkChangeRequest& request);
    // Runs change for every network card in turn until one succeeds: 0, -6
    // without cards, or the last card's code.
    int onEachCard(const std::function<int(const std::string& card)>& change);
    InetAddr localMulticastAddress(int ipVersion) const;
    HostNetwork requestedNetwork(const NetworkChangeRequest& request) const;
    // Logs in, binds the session and reads its host networks. 0: the session
    // stays open under handle; otherwise the failure code, logged out.
    int openSession(const DeviceInfoEx& login, int& handle, std::vector<HostNetwork>& networks);
    int logoutAfter(int handle, int code);

    IDeviceAccess& access;
};
