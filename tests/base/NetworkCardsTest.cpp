/*
 * Checks how network cards are filtered and turned into names and IPv4 texts, without depending on
 * the machine's own network set-up. Small builders make cards, FixedCards hands them to
 * getNetworkCardNameList and getNetworkCardIPList in place of the kernel's list, and the tests
 * compare the filled vectors. Both functions append to the caller's vector, so two tests seed it
 * with an entry that must survive. The last test alone asks the real system.
 */
#include "base/NetworkCards.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if_arp.h>
#include <netinet/in.h>

#include <string>
#include <vector>

namespace {

sockaddr_storage ipv4(const char* text)
{
    sockaddr_storage storage{};
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    in4->sin_family = AF_INET;
    inet_pton(AF_INET, text, &in4->sin_addr);
    return storage;
}

sockaddr_storage ipv6(const char* text)
{
    sockaddr_storage storage{};
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    inet_pton(AF_INET6, text, &in6->sin6_addr);
    return storage;
}

// Starts from an up Ethernet card, so a test has to spoil only the property it wants rejected. The
// wireless and loopback flags keep their defaults.
NetworkCard card(const char* name, std::vector<sockaddr_storage> addresses)
{
    NetworkCard c;
    c.name = name;
    c.up = true;
    c.hardwareType = ARPHRD_ETHER;
    c.addresses = std::move(addresses);
    return c;
}

class FixedCards : public NetworkCardSource {
public:
    bool listCards(std::vector<NetworkCard>& out) const override
    {
        // The list is filled even when ok is false, so a caller that ignored the result would be
        // caught appending names or addresses.
        out = cards;
        return ok;
    }
    std::vector<NetworkCard> cards;
    bool ok = true;
};

TEST(NetworkCards, EthernetCardsAreListedInTheSystemOrder)
{
    FixedCards source;
    // eth1 stands before eth0 so that sorting would show, and eth2 has its IPv6 address first so
    // that a look at the first address alone would drop the card.
    source.cards = {card("eth1", {ipv4("10.0.0.2")}), card("eth0", {ipv4("192.168.1.2")}),
                    card("eth2", {ipv6("fe80::1"), ipv4("172.16.0.1")})};
    std::vector<std::string> names{"kept"};
    getNetworkCardNameList(source, names);
    EXPECT_EQ((std::vector<std::string>{"kept", "eth1", "eth0", "eth2"}), names);
}

TEST(NetworkCards, OnlyUpWiredEthernetCardsWithIPv4Count)
{
    struct Case {
        const char* what;
        NetworkCard card;
    };
    NetworkCard wireless = card("wlan0", {ipv4("10.0.0.3")});
    wireless.wireless = true;
    NetworkCard loopback = card("lo", {ipv4("127.0.0.1")});
    loopback.loopback = true;
    loopback.hardwareType = ARPHRD_LOOPBACK;
    NetworkCard down = card("eth3", {ipv4("10.0.0.4")});
    down.up = false;
    NetworkCard ppp = card("ppp0", {ipv4("10.0.0.5")});
    ppp.hardwareType = ARPHRD_PPP;
    Case cases[] = {
        {"wireless", wireless},
        {"loopback", loopback},
        {"down", down},
        {"point-to-point", ppp},
        {"IPv6 only", card("eth4", {ipv6("2001:db8::1")})},
        {"no address", card("eth5", {})},
    };
    for (const Case& c : cases) {
        FixedCards source;
        source.cards = {c.card};
        std::vector<std::string> names;
        getNetworkCardNameList(source, names);
        EXPECT_TRUE(names.empty()) << c.what;
        std::vector<std::string> ips;
        // The exact name of the card is asked for, so the empty list comes from the filter and not
        // from a name mismatch.
        getNetworkCardIPList(source, c.card.name, ips);
        EXPECT_TRUE(ips.empty()) << c.what;
    }
}

TEST(NetworkCards, IPListOfANamedCardAppendsItsIPv4AddressesInOrder)
{
    FixedCards source;
    source.cards = {card("eth0", {ipv4("192.168.1.2"), ipv6("fe80::2"), ipv4("192.168.2.2")}),
                    card("eth1", {ipv4("10.0.0.2")})};
    std::vector<std::string> ips{"kept"};
    getNetworkCardIPList(source, "eth0", ips);
    EXPECT_EQ((std::vector<std::string>{"kept", "192.168.1.2", "192.168.2.2"}), ips);
}

TEST(NetworkCards, IPListNeedsTheExactName)
{
    FixedCards source;
    source.cards = {card("eth0", {ipv4("192.168.1.2")})};
    // A prefix, a longer name, another letter case and the empty string must all miss eth0.
    for (const char* name : {"eth", "eth00", "ETH0", ""}) {
        std::vector<std::string> ips;
        getNetworkCardIPList(source, name, ips);
        EXPECT_TRUE(ips.empty()) << name;
    }
}

TEST(NetworkCards, FailedQueryAppendsNothing)
{
    FixedCards source;
    source.cards = {card("eth0", {ipv4("192.168.1.2")})};
    source.ok = false;
    std::vector<std::string> names;
    getNetworkCardNameList(source, names);
    std::vector<std::string> ips;
    getNetworkCardIPList(source, "eth0", ips);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(ips.empty());
}

TEST(NetworkCards, KernelListShowsTheLoopbackCardAndNeverCountsIt)
{
    std::vector<NetworkCard> cards;
    ASSERT_TRUE(systemNetworkCards().listCards(cards));
    bool sawLoopback = false;
    for (const NetworkCard& c : cards) {
        if (!c.loopback)
            continue;
        sawLoopback = true;
        EXPECT_EQ(ARPHRD_LOOPBACK, c.hardwareType) << c.name;
        EXPECT_FALSE(isEthernetCard(c));
    }
    // Without this check a list lacking any loopback card would skip every expectation in the loop
    // and still pass.
    EXPECT_TRUE(sawLoopback);
    std::vector<std::string> names;
    getNetworkCardNameList(names);
    for (const std::string& name : names)
        EXPECT_NE("lo", name);
}

}  // namespace
