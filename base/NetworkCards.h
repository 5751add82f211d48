#pragma once

#include <sys/socket.h>

#include <string>
#include <vector>

// One network interface of the machine as the kernel lists it.
struct NetworkCard {
    std::string name;  // the kernel's interface name, e.g. "eth0"
    bool up = false;   // administratively up
    bool loopback = false;
    bool wireless = false;  // the kernel shows wireless extensions for it
    int hardwareType = 0;   // ARPHRD_* number (1 for Ethernet)
    // Its IPv4 and IPv6 addresses in the kernel's order.
    std::vector<sockaddr_storage> addresses;
};

// Where the card list comes from: the kernel, or a fixed list in tests.
class NetworkCardSource {
public:
    virtual ~NetworkCardSource() {}
    // Fills cards (cleared first) in the kernel's order. False when the
    // system query failed.
    virtual bool listCards(std::vector<NetworkCard>& cards) const = 0;
};

// The kernel's card list (getifaddrs, with type and wireless flag from
// /sys/class/net). Lives for the whole process.
const NetworkCardSource& systemNetworkCards();

// True for the cards that count as Ethernet cards: up, not loopback, not
// wireless, of Ethernet hardware type, with at least one IPv4 address.
bool isEthernetCard(const NetworkCard& card);

// Appends the names of the Ethernet cards in the system's order; never
// clears names. A failed query appends nothing.
void getNetworkCardNameList(std::vector<std::string>& names);
void getNetworkCardNameList(const NetworkCardSource& source, std::vector<std::string>& names);

// Appends the IPv4 address texts of the first Ethernet card whose name equals
// cardName exactly, in the system's order. No such card or a failed query
// appends nothing; ips is never cleared.
void getNetworkCardIPList(const std::string& cardName, std::vector<std::string>& ips);
void getNetworkCardIPList(const NetworkCardSource& source, const std::string& cardName,
                          std::vector<std::string>& ips);
