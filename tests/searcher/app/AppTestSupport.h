/*
 * Gives dialog tests a configuration to read and a device layer that needs no network. TempConfig
 * writes a text such as sampleConfig's to disk, and its path goes to the code under test.
 * FakeDeviceAccess answers from public fields that a test sets beforehand, and adds a line to
 * calls for each login, session or network request, so a test can compare both their order and
 * their arguments.
 */
#pragma once

// Shared pieces of the dialog tests: a configuration file of the test's own
// and a device access that records what the dialog asked for.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "searcher/app/DeviceAccess.h"

// A file in the test's temporary folder, removed at the end.
class TempConfig {
public:
    explicit TempConfig(const std::string& text)
    {
        // The process id keeps test programs that run side by side apart, and the counter
        // separates the files within one program.
        path = ::testing::TempDir() + "lanscout_" + std::to_string(getpid()) + "_" +
               std::to_string(counter()++) + ".ini";
        // The stream is closed when the constructor ends, so the whole text is on disk before the
        // path is used.
        std::ofstream file(path, std::ios::binary);
        file << text;
    }
    ~TempConfig() { std::remove(path.c_str()); }
    std::string path;

private:
    // A static inside the function needs no definition in a source file, and all files that
    // include this header share the one count.
    static int& counter()
    {
        static int value = 0;
        return value;
    }
};

// The shipped file's layout with test wording.
inline std::string sampleConfig()
{
    // language=1 selects UI_1, so the caption reads Scout; Zweite would show that the wrong
    // section was taken. label_Note is present but empty.
    return "[LANGUAGE]\nlanguage=1\n"
           "[DEFAULT]\nSubnetMask=255.255.0.0\nGateway=10.0.0.1\nPrimaryDNSIp=10.0.0.2\nSpareDNSIp=10.0.0.3\n"
           "UserName=admin\nPassword=quorv\n"
           "[UI_1]\nAppCaption=Scout\nTab_MuticastSearch=Multicast\nTab_ActiveSearch=Active\n"
           "listctrl_DeviceID=ID\nlistctrl_DevicePort=Port\nlistctrl_DeviceIP=IP\nlistctrl_ProductModel="
           "Model\n"
           "listctrl_SoftwareVer=Version\nmsg_motifySuccess=changed\nmsg_DeviceIPNull=no ip\n"
           "msg_DeviceSubnetMaskNull=no mask\nmsg_NoDeviceSelected=pick "
           "one\nbutton_Start=Go\nbutton_Stop=Halt\n"
           "label_Note=\n"
           "[UI_2]\nAppCaption=Zweite\n"
           "[LOGO]\nisSupport=FALSE\n";
}

class FakeDeviceAccess : public IDeviceAccess {
public:
    int loginDevice(const DeviceInfoEx& info, int timeoutMs, int* handle) override
    {
        calls.push_back("login " + info.getDeviceAddr().getIP() + ":" +
                        std::to_string(info.getDeviceAddr().getPORT()) + " v" +
                        std::to_string(info.getDeviceAddr().getIPProtoVer()) + " " + info.getUserID() + " " +
                        std::to_string(timeoutMs));
        // The handle is written only on success, so after a failed login the caller's value is
        // unchanged.
        if (loginCode == 0)
            *handle = 42;
        return loginCode;
    }
    int logoutDevice(int handle) override
    {
        calls.push_back("logout " + std::to_string(handle));
        return 0;
    }
    bool bindSession(int handle) override
    {
        calls.push_back("bind " + std::to_string(handle));
        return bindOk;
    }
    int getHostNetwork(std::vector<HostNetwork>& out) override
    {
        calls.push_back("get");
        // A failed read leaves the caller's list as it was.
        if (getCode == 0)
            out = networks;
        return getCode;
    }
    int setHostNetwork(const std::vector<HostNetwork>& in) override
    {
        calls.push_back("set");
        // Kept even when setCode reports a failure, so a test can see what was attempted. A later
        // call replaces it.
        written = in;
        return setCode;
    }
    int multicastSetHostNetwork(const InetAddr& local, const HostNetwork& network, const User&,
                                const DeviceId& deviceId, const std::string& cardName) override
    {
        calls.push_back("sdk " + cardName + " " + local.getIP() + " " + deviceId.getId() + " " +
                        network.getLocalIp() + (network.getDHCP() ? " dhcp" : ""));
        return multicastCode;
    }
    int oldMulticastSetHostNetwork(InetAddr& local, DeviceNetwork& network,
                                   const std::string& cardName) override
    {
        calls.push_back("old " + cardName + " " + local.getIP() + " " + network.getDeviceId() + " " +
                        network.getLocalIp());
        return multicastCode;
    }
    void getNetworkCardNameList(std::vector<std::string>& names) override
    {
        // Appends to the caller's list. The two card queries are not recorded in calls.
        names.insert(names.end(), cards.begin(), cards.end());
    }
    void getNetworkCardIPList(const std::string& card, std::vector<std::string>& ips) override
    {
        // Only eth0 has an address; eth1 stands for a card without one.
        if (card == "eth0")
            ips.push_back("10.0.0.9");
    }

    std::vector<std::string> calls;
    std::vector<std::string> cards = {"eth0", "eth1"};
    int loginCode = 0;
    bool bindOk = true;
    int getCode = 0;
    int setCode = 0;
    // Returned by both multicast methods. Unlike the other codes it does not start at 0.
    int multicastCode = -213;
    std::vector<HostNetwork> networks;
    std::vector<HostNetwork> written;
};
