/*
 * Finds the host's usable wired Ethernet cards and their IPv4 addresses. A NetworkCardSource fills
 * a list of card records, the system one from getifaddrs and sysfs; isEthernetCard then filters
 * them, and the query functions append names or address texts to the caller's list. The overloads
 * without a source use the system one, while the others run the same filter over any source. No
 * card list is kept between calls, so each query sees the current state.
 */
#include "base/NetworkCards.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

namespace {

// An unreadable or missing file gives 0, which differs from ARPHRD_ETHER, so such a card is never
// taken for Ethernet.
int readHardwareType(const std::string& name)
{
    std::ifstream file("/sys/class/net/" + name + "/type");
    int type = 0;
    if (!(file >> type))
        return 0;
    return type;
}

// Needed besides the hardware type because wireless cards commonly report the Ethernet type as
// well.
bool hasWirelessExtensions(const std::string& name)
{
    struct stat info;
    return stat(("/sys/class/net/" + name + "/wireless").c_str(), &info) == 0;
}

// The returned pointer is valid only until the next card is added, since the vector may then move
// its elements.
NetworkCard* findOrAdd(std::vector<NetworkCard>& cards, const char* name)
{
    for (NetworkCard& card : cards) {
        if (card.name == name)
            return &card;
    }
    cards.emplace_back();
    cards.back().name = name;
    return &cards.back();
}

class SystemNetworkCards final : public NetworkCardSource {
public:
    bool listCards(std::vector<NetworkCard>& cards) const override
    {
        cards.clear();
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return false;
        for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            if (entry->ifa_name == nullptr)
                continue;
            // getifaddrs gives one entry per address, so a card's name repeats. An eth0 with one
            // IPv4 and one IPv6 address becomes a single card with two addresses.
            NetworkCard* card = findOrAdd(cards, entry->ifa_name);
            card->up = (entry->ifa_flags & IFF_UP) != 0;
            card->loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
            // The card is already listed by now, so one without an IP address still appears, with
            // an empty address list.
            if (entry->ifa_addr == nullptr)
                continue;
            int family = entry->ifa_addr->sa_family;
            if (family != AF_INET && family != AF_INET6)
                continue;
            sockaddr_storage address{};
            std::memcpy(&address, entry->ifa_addr,
                        family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
            card->addresses.push_back(address);
        }
        // Names and addresses were copied, so nothing in cards points into the freed list.
        freeifaddrs(list);
        for (NetworkCard& card : cards) {
            card.hardwareType = readHardwareType(card.name);
            card.wireless = hasWirelessExtensions(card.name);
        }
        return true;
    }
};

bool hasIPv4(const NetworkCard& card)
{
    for (const sockaddr_storage& address : card.addresses) {
        if (address.ss_family == AF_INET)
            return true;
    }
    return false;
}

}  // namespace

const NetworkCardSource& systemNetworkCards()
{
    static const SystemNetworkCards source;
    return source;
}

// Requiring an IPv4 address means that a listed name also yields at least one address from
// getNetworkCardIPList while the cards stay unchanged.
bool isEthernetCard(const NetworkCard& card)
{
    return card.up && !card.loopback && !card.wireless && card.hardwareType == ARPHRD_ETHER && hasIPv4(card);
}

void getNetworkCardNameList(std::vector<std::string>& names)
{
    getNetworkCardNameList(systemNetworkCards(), names);
}

void getNetworkCardNameList(const NetworkCardSource& source, std::vector<std::string>& names)
{
    std::vector<NetworkCard> cards;
    // On failure names stays untouched; on success names are appended, and earlier entries are
    // kept.
    if (!source.listCards(cards))
        return;
    for (const NetworkCard& card : cards) {
        if (isEthernetCard(card))
            names.push_back(card.name);
    }
}

void getNetworkCardIPList(const std::string& cardName, std::vector<std::string>& ips)
{
    getNetworkCardIPList(systemNetworkCards(), cardName, ips);
}

void getNetworkCardIPList(const NetworkCardSource& source, const std::string& cardName,
                          std::vector<std::string>& ips)
{
    std::vector<NetworkCard> cards;
    if (!source.listCards(cards))
        return;
    for (const NetworkCard& card : cards) {
        // The filter applies here too: asking for the loopback or a wireless card by name yields
        // nothing.
        if (!isEthernetCard(card) || card.name != cardName)
            continue;
        for (const sockaddr_storage& address : card.addresses) {
            if (address.ss_family != AF_INET)
                continue;
            char text[INET_ADDRSTRLEN] = {0};
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text, sizeof text);
            ips.push_back(text);
        }
        // The first match ends the search, as the system source lists each name once.
        return;
    }
}
