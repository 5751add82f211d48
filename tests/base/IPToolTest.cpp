/*
 * Checks how address texts are sorted into IPv4 (1) and IPv6 (2), how host names become addresses,
 * and how the machine's own addresses are listed. The listing tests build a FixedCards object with
 * made-up cards and pass it to the tool's constructor, so their results do not depend on the
 * network of the machine running them. The other tests use a default tool. A listing is state
 * inside the tool: enumIPList or getLocalIP fills it, and getEnumIPNum and getEnumIP then read it.
 */
#include "base/IPTool.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if_arp.h>
#include <netinet/in.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/InetAddr.h"
#include "base/NetworkCards.h"

namespace {

// The storage starts zeroed, so port and scope stay 0 and only family and address are filled. A
// family other than AF_INET is treated as IPv6. The result of inet_pton is not looked at, so
// callers must pass a numeric text of the right family.
sockaddr_storage address(int family, const char* text)
{
    sockaddr_storage storage{};
    if (family == AF_INET) {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        inet_pton(AF_INET, text, &in4->sin_addr);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        inet_pton(AF_INET6, text, &in6->sin6_addr);
    }
    return storage;
}

// A card source whose answer is set by the test. The tool goes on consulting this same object
// after construction (a later change of ok reaches it), so each test declares its cards before the
// tool and they outlive it.
class FixedCards : public NetworkCardSource {
public:
    // The list is handed out even when ok is false. A test that then finds no addresses has shown
    // that the tool itself dropped them.
    bool listCards(std::vector<NetworkCard>& out) const override
    {
        out = cards;
        return ok;
    }
    // Each card is marked up, and the loopback flag and hardware type are set together so that
    // they agree. The order of calls is the order in which the cards are listed, which the first
    // and last address tests rely on.
    void add(const char* name, std::vector<sockaddr_storage> addresses, bool loopback = false)
    {
        NetworkCard card;
        card.name = name;
        card.up = true;
        card.loopback = loopback;
        card.hardwareType = loopback ? ARPHRD_LOOPBACK : ARPHRD_ETHER;
        card.addresses = std::move(addresses);
        cards.push_back(card);
    }
    std::vector<NetworkCard> cards;
    bool ok = true;
};

struct CheckCase {
    const char* text;
    bool ok;
    int type;  // expected type when ok
};

TEST(IPTool, CheckIPAddressTable)
{
    const CheckCase cases[] = {
        // IPv4, with the fourth number up to 254 and an optional port.
        {"192.168.1.10", true, 1},
        {"255.255.255.254", true, 1},
        {"01.002.3.4", true, 1},
        {"1.2.3.4:8080", true, 1},
        {"1.2.3.4:65535", true, 1},
        {"192.168.1.255", false, 0},
        {"192.168.1.256", false, 0},
        {"300.1.1.1", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1..2.3", false, 0},
        {"1.2.3.4:0", false, 0},
        {"1.2.3.4:65536", false, 0},
        {"1.2.3.4:", false, 0},
        {"1.2.3.", false, 0},
        {"1234.1.1.1", false, 0},
        {"1.2.3.4:99999999999999", false, 0},
        // IPv6, with an optional prefix length.
        {"fe80::1", true, 2},
        {"::", true, 2},
        {"2001:db8::1/64", true, 2},
        {"2001:db8::1/128", true, 2},
        {"abc", true, 2},
        {"", true, 2},
        {"2001:db8::1/129", false, 0},
        {"2001:db8::1/-1", false, 0},
        {"abcde::1", false, 0},
        {"1:2:3:4:5:6:7:8:9", false, 0},
        {"1:2:3:4:5:6:7:8", true, 2},
        {"fe80::1%12", false, 0},
        {"host.example", false, 0},
    };
    IPTool tool;
    for (const CheckCase& c : cases) {
        // 77 is neither version number, so finding it afterwards shows that a refused text left
        // the output alone.
        int type = 77;
        EXPECT_EQ(c.ok, tool.checkIPAddress(c.text, type)) << c.text;
        EXPECT_EQ(c.ok ? c.type : 77, type) << c.text;
    }
    int type = 77;
    EXPECT_FALSE(tool.checkIPAddress(nullptr, type));
    EXPECT_EQ(77, type);
}

TEST(IPTool, GetInetAddrKeepsAddressTextsUnresolvedAndThePortUnchanged)
{
    struct Case {
        const char* text;
        int version;
    };
    const Case cases[] = {
        {"1.2.3.4:80", 1},  // the port suffix stays part of the IP text
        {"10.0.0.5", 1},
        {"fe80::1", 2},
        {"cafe", 2},  // hexadecimal letters only: taken as IPv6 text, not resolved
    };
    IPTool tool;
    for (const Case& c : cases) {
        InetAddr addr;
        addr.setPORT(8000);
        ASSERT_TRUE(tool.getInetAddr(c.text, addr)) << c.text;
        EXPECT_EQ(c.text, addr.getIP());
        EXPECT_EQ(c.version, addr.getIPProtoVer()) << c.text;
        EXPECT_EQ(8000, addr.getPORT()) << c.text;
    }
}

// The system may resolve localhost to either loopback address, so both are accepted, but the
// version must match the text that came back.
TEST(IPTool, GetInetAddrResolvesHostNames)
{
    IPTool tool;
    InetAddr addr;
    addr.setPORT(37);
    ASSERT_TRUE(tool.getInetAddr("localhost", addr));
    EXPECT_TRUE((addr.getIP() == "127.0.0.1" && addr.getIPProtoVer() == 1) ||
                (addr.getIP() == "::1" && addr.getIPProtoVer() == 2))
        << addr.getIP();
    EXPECT_EQ(37, addr.getPORT());
}

// The .invalid top-level domain is reserved and never resolves, which makes the lookup fail on a
// working network as well. "keep" is no address, so it cannot be mistaken for a lookup result.
TEST(IPTool, UnresolvableNamesFailAndLeaveTheAddress)
{
    IPTool tool;
    InetAddr addr;
    addr.setIP("keep");
    EXPECT_FALSE(tool.getInetAddr(nullptr, addr));
    EXPECT_FALSE(tool.getIPbyHostname("no-such-host.invalid", addr));
    EXPECT_EQ("keep", addr.getIP());
}

TEST(IPTool, GetLocalIPv4GivesTheLastListedAddress)
{
    FixedCards cards;
    cards.add("lo", {address(AF_INET, "127.0.0.1")}, true);
    cards.add("eth0", {address(AF_INET, "192.168.1.2")});                                 // A
    cards.add("eth1", {address(AF_INET6, "2001:db8::2"), address(AF_INET, "10.0.0.2")});  // B
    IPTool tool(cards);
    char ip[IPTool::kAddressSize] = "unchanged";
    ASSERT_TRUE(tool.getLocalIP(1, ip));
    EXPECT_STREQ("10.0.0.2", ip);
    EXPECT_EQ(2, tool.getEnumIPNum());
    ASSERT_TRUE(tool.getEnumIP(0, ip));
    EXPECT_STREQ("192.168.1.2", ip);
}

// True does not mean that an address was written: with nothing but loopback addresses the buffer
// keeps its old text. A caller has to preset the buffer to tell the cases apart. A version other
// than 1 or 2 is refused.
TEST(IPTool, GetLocalIPWithoutAddressCopiesNothingAndAnswersTrue)
{
    FixedCards cards;
    cards.add("lo", {address(AF_INET, "127.0.0.1"), address(AF_INET6, "::1")}, true);
    IPTool tool(cards);
    char ip[IPTool::kAddressSize] = "unchanged";
    EXPECT_TRUE(tool.getLocalIP(1, ip));
    EXPECT_TRUE(tool.getLocalIP(2, ip));
    EXPECT_STREQ("unchanged", ip);
    EXPECT_TRUE(tool.getLocalIP(1, nullptr));
    EXPECT_FALSE(tool.getLocalIP(3, ip));
}

// This card is not flagged as loopback, so ::1 has to be recognised by its address. For IPv6 the
// first listed address is given, whereas IPv4 gives the last.
TEST(IPTool, IPv6ListSkipsLoopbackAndGetLocalIPGivesTheFirst)
{
    FixedCards cards;
    cards.add("eth0", {address(AF_INET6, "::1"), address(AF_INET6, "2001:db8::5"),
                       address(AF_INET, "10.0.0.1"), address(AF_INET6, "2001:db8::6")});
    IPTool tool(cards);
    ASSERT_TRUE(tool.enumIPList(2));
    EXPECT_EQ(2, tool.getEnumIPNum());
    char ip[IPTool::kAddressSize] = {0};
    ASSERT_TRUE(tool.getLocalIP(2, ip));
    EXPECT_STREQ("2001:db8::5", ip);
}

// Valid indexes run from 0 to the count minus 1. With one address the count itself, 1, is already
// outside, and a null buffer is refused even for a valid index.
TEST(IPTool, GetEnumIPRefusesIndexesOutsideTheList)
{
    FixedCards cards;
    cards.add("eth0", {address(AF_INET, "192.168.1.2")});
    IPTool tool(cards);
    ASSERT_TRUE(tool.enumIPList(1));
    char ip[IPTool::kAddressSize] = {0};
    EXPECT_FALSE(tool.getEnumIP(tool.getEnumIPNum(), ip));
    EXPECT_FALSE(tool.getEnumIP(-1, ip));
    EXPECT_FALSE(tool.getEnumIP(0, nullptr));
    EXPECT_TRUE(tool.getEnumIP(0, ip));
}

TEST(IPTool, EnumerationKeepsAtMostThirtyAddresses)
{
    FixedCards cards;
    std::vector<std::string> texts;
    std::vector<sockaddr_storage> addresses;
    for (int i = 1; i <= 31; ++i)
        addresses.push_back(address(AF_INET, ("10.0.0." + std::to_string(i)).c_str()));
    cards.add("eth0", addresses);
    IPTool tool(cards);
    ASSERT_TRUE(tool.enumIPList(1));
    EXPECT_EQ(IPTool::kMaxAddresses, tool.getEnumIPNum());
    char ip[IPTool::kAddressSize] = {0};
    ASSERT_TRUE(tool.getEnumIP(29, ip));
    EXPECT_STREQ("10.0.0.30", ip);
}

// A successful listing comes first so that there is an old list to lose. After the failure the
// count must be 0, or callers would go on using stale addresses.
TEST(IPTool, FailedQueryAnswersFalseAndEmptiesTheList)
{
    FixedCards cards;
    cards.add("eth0", {address(AF_INET, "192.168.1.2")});
    IPTool tool(cards);
    ASSERT_TRUE(tool.enumIPList(1));
    cards.ok = false;
    EXPECT_FALSE(tool.enumIPList(1));
    EXPECT_EQ(0, tool.getEnumIPNum());
    char ip[IPTool::kAddressSize] = {0};
    EXPECT_FALSE(tool.getLocalIP(1, ip));
}

// No listing is run on the second tool, so the address it returns can only have come with the
// assignment.
TEST(IPTool, CopyKeepsTheListedAddresses)
{
    FixedCards cards;
    cards.add("eth0", {address(AF_INET, "192.168.1.2")});
    IPTool tool(cards);
    ASSERT_TRUE(tool.enumIPList(1));
    IPTool other;
    other = tool;
    char ip[IPTool::kAddressSize] = {0};
    ASSERT_TRUE(other.getEnumIP(0, ip));
    EXPECT_STREQ("192.168.1.2", ip);
}

// The number of digits is the return value and the sole sign of where they end: 5 writes "101" and
// leaves the fourth byte at 'z'. Zero gives no digits at all, a negative number gives -1 and
// writes nothing, and the largest int needs 31 digits, which fits the 40 bytes.
TEST(IPTool, DtobWritesBinaryDigitsWithoutTerminator)
{
    char out[40];
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(3, IPTool::dtob(5, out));
    EXPECT_EQ(0, std::memcmp(out, "101z", 4));
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(0, IPTool::dtob(0, out));
    EXPECT_EQ('z', out[0]);
    EXPECT_EQ(-1, IPTool::dtob(-1, out));
    EXPECT_EQ('z', out[0]);
    EXPECT_EQ(31, IPTool::dtob(0x7fffffff, out));
}

// Only the return values are pinned down; the test says nothing about what the outputs hold
// afterwards.
TEST(IPTool, PlaceholdersAnswerTrue)
{
    IPTool tool;
    char text[IPTool::kAddressSize] = {0};
    int mask = 0;
    EXPECT_TRUE(tool.getEthIP(0, text));
    EXPECT_TRUE(tool.get3GIP(0, text));
    EXPECT_TRUE(tool.getAdslIP(0, text));
    EXPECT_TRUE(tool.getMacAddr(text));
    EXPECT_TRUE(tool.getIpv6Mask(mask));
}

}  // namespace
