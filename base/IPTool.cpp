/*
 * Lists the addresses of the machine's network cards, checks address texts and resolves host names
 * into an InetAddr. enumIPList refills ipList and enumIPNum from the card source; getEnumIP and
 * getEnumIPNum read what the last run left, and getLocalIP starts a new run, so indexes from
 * before it no longer hold. The text checks do not use this list. The object takes no lock, so
 * threads sharing one must take turns.
 */
#include "base/IPTool.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/InetAddr.h"
#include "base/NetworkCards.h"

namespace {

// The leading decimal digits of text (with an optional sign) as a number,
// held to the int range: what atoi reads, without its overflow.
long leadingNumber(const char* text)
{
    // Yields 0 when there are no digits and stops at the first other character.
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return value;
}

bool isLoopbackV6(const sockaddr_storage& address)
{
    return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr);
}

// A 3-character field is checked by its characters: the first three numbers
// go up to 255, the fourth up to 254.
bool threeDigitFieldFits(const char* field, bool fourth)
{
    if (field[0] > '2')
        return false;
    if (field[0] != '2')
        return true;
    if (field[1] > '5')
        return false;
    if (field[1] != '5')
        return true;
    if (field[2] > '5')
        return false;
    // Reached only for "250" to "255": "254" fits everywhere, while "255" is refused as the fourth
    // number.
    return !(fourth && field[2] == '5');
}

}  // namespace

IPTool::IPTool() : IPTool(systemNetworkCards()) {}

// Only the address of source is kept, and copies share it, so the source must outlive this object
// and its copies.
IPTool::IPTool(const NetworkCardSource& source) : enumIPNum(0), cardSource(&source)
{
    std::memset(ipList, 0, sizeof ipList);
}

IPTool::~IPTool() {}

IPTool::IPTool(const IPTool& other) : enumIPNum(other.enumIPNum), cardSource(other.cardSource)
{
    std::memcpy(ipList, other.ipList, sizeof ipList);
}

IPTool& IPTool::operator=(const IPTool& other)
{
    // Without this, memcpy would get the same block as source and target, which it does not allow.
    if (this == &other)
        return *this;
    std::memcpy(ipList, other.ipList, sizeof ipList);
    enumIPNum = other.enumIPNum;
    cardSource = other.cardSource;
    return *this;
}

void IPTool::addEntry(const char* text)
{
    if (enumIPNum >= kMaxAddresses)
        return;
    size_t length = std::strlen(text);
    // A slot holds the terminator too, so the longest text that fits has kAddressSize - 1
    // characters. Longer ones are dropped, as are entries beyond kMaxAddresses.
    if (length >= static_cast<size_t>(kAddressSize))
        return;
    std::memcpy(ipList[enumIPNum], text, length + 1);
    ++enumIPNum;
}

bool IPTool::enumIPList(int type)
{
    // Reset first, so a failed listing leaves an empty list and not the previous one. A failure
    // further down keeps the entries added up to then.
    enumIPNum = 0;
    std::vector<NetworkCard> cards;
    if (!cardSource->listCards(cards))
        return false;
    int family = type == 1 ? AF_INET : AF_INET6;
    for (const NetworkCard& card : cards) {
        if (!card.up || card.loopback)
            continue;
        for (const sockaddr_storage& address : card.addresses) {
            if (address.ss_family != family)
                continue;
            if (family == AF_INET) {
                char text[INET_ADDRSTRLEN] = {0};
                inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text,
                          sizeof text);
                addEntry(text);
                continue;
            }
            if (isLoopbackV6(address))
                continue;
            char host[128] = {0};
            char service[20] = {0};
            // The numeric flags avoid any name lookup. Unlike inet_ntop, getnameinfo also adds the
            // scope of a link-local address, as in "fe80::1%eth0".
            int code = getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof(sockaddr_in6), host,
                                   sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
            if (code != 0) {
                // An EAI_ code, not a system error number; gai_strerror gives its text.
                errno = code;
                return false;
            }
            // A scoped text too long for a slot keeps its address without
            // the scope.
            char* scope = std::strchr(host, '%');
            if (scope != nullptr && std::strlen(host) >= static_cast<size_t>(kAddressSize))
                *scope = '\0';
            addEntry(host);
        }
    }
    return true;
}

int IPTool::getEnumIPNum()
{
    return enumIPNum;
}

bool IPTool::getEnumIP(int index, char* ip)
{
    if (index < 0 || index >= enumIPNum || ip == nullptr)
        return false;
    // The caller's buffer size is not known here; kAddressSize bytes are enough for any entry.
    std::memcpy(ip, ipList[index], std::strlen(ipList[index]) + 1);
    return true;
}

bool IPTool::getLocalIP(int type, char* ip)
{
    if (!enumIPList(type))
        return false;
    if (type == 1) {
        // Takes the last address found, whereas type 2 takes the first. With an empty list the
        // index is -1, getEnumIP refuses it and ip stays unchanged although the answer is true, so
        // getEnumIPNum has to be asked as well.
        getEnumIP(enumIPNum - 1, ip);
        return true;
    }
    if (type != 2)
        return false;
    if (enumIPNum > 0 && ip != nullptr)
        std::memcpy(ip, ipList[0], std::strlen(ipList[0]) + 1);
    return true;
}

bool IPTool::checkIPAddress(const char* text, int& type)
{
    if (text == nullptr)
        return false;
    if (checkIPv4Address(text)) {
        type = 1;
        return true;
    }
    if (checkIPv6Address(text)) {
        type = 2;
        return true;
    }
    return false;
}

bool IPTool::checkIPv4Address(const char* text)
{
    for (const char* c = text; *c != '\0'; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c)) && *c != '.' && *c != ':')
            return false;
    }
    size_t length = std::strlen(text);
    size_t start = 0;
    size_t fieldEnd = 0;
    for (int field = 1; field <= 4; ++field) {
        if (start > length)
            return false;  // the text ended before this field
        const char* dot = std::strchr(text + start, '.');
        size_t end = dot != nullptr ? static_cast<size_t>(dot - text) : length;
        if (field == 4 && dot == nullptr) {
            const char* colon = std::strchr(text + start, ':');
            if (colon != nullptr) {
                end = static_cast<size_t>(colon - text);
                long port = leadingNumber(colon + 1);
                if (port < 1 || port > 65535)
                    return false;
            }
        }
        size_t fieldLength = end - start;
        if (fieldLength == 0 || fieldLength > 3)
            return false;
        // Shorter fields reach 99 at most and need no range check.
        if (fieldLength == 3 && !threeDigitFieldFits(text + start, field == 4))
            return false;
        fieldEnd = end;
        // After the last dot-free field, start moves past the terminator, so "1.2.3" fails the
        // check at the top of the loop in round four, before strchr could read beyond the text.
        start = dot != nullptr ? end + 1 : length + 1;
    }
    // With "1.2.3.4.5" the fourth field ends at a dot, which is found here and refused.
    return std::strchr(text + fieldEnd, '.') == nullptr;
}

bool IPTool::checkIPv6Address(const char* text)
{
    std::string address(text);
    size_t slash = address.rfind('/');
    if (slash != std::string::npos) {
        // For "fe80::1/64" the prefix is 64, and only "fe80::1" goes on to the group check.
        long prefix = leadingNumber(address.c_str() + slash + 1);
        if (prefix > 128 || prefix < 0)
            return false;
        address.erase(slash);
    }
    for (char c : address) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':')
            return false;
    }
    if (address.empty())
        return true;
    int groups = 0;
    size_t groupStart = 0;
    for (;;) {
        // Empty groups count too: "fe80::1" splits into "fe80", "" and "1", three groups of the
        // eight allowed. The group after the last colon ends the loop.
        size_t colon = address.find(':', groupStart);
        size_t groupEnd = colon == std::string::npos ? address.size() : colon;
        if (groupEnd - groupStart > 4)
            return false;
        if (++groups > 8)
            return false;
        if (colon == std::string::npos)
            return true;
        groupStart = colon + 1;
    }
}

bool IPTool::getInetAddr(const char* text, InetAddr& addr)
{
    if (text == nullptr)
        return getIPbyHostname(nullptr, addr);
    // No text passes both checks, since the IPv4 form needs dots and the IPv6 form refuses them.
    // setIP receives the whole text, including a port or prefix length.
    if (checkIPv4Address(text)) {
        addr.setIP(text);
        addr.setIPProtoVer(1);
        return true;
    }
    if (checkIPv6Address(text)) {
        addr.setIP(text);
        addr.setIPProtoVer(2);
        return true;
    }
    return getIPbyHostname(text, addr);
}

bool IPTool::getIPbyHostname(const char* name, InetAddr& addr)
{
    addrinfo* result = nullptr;
    int code = getaddrinfo(name, nullptr, nullptr, &result);
    if (code != 0) {
        errno = code;
        return false;
    }
    char text[INET6_ADDRSTRLEN] = {0};
    bool ok = true;
    // Only the first result is used, so the resolver's order decides between IPv4 and IPv6.
    if (result->ai_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr, text, sizeof text);
        addr.setIP(text);
        addr.setIPProtoVer(1);
    } else if (result->ai_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(result->ai_addr)->sin6_addr, text, sizeof text);
        addr.setIP(text);
        addr.setIPProtoVer(2);
    } else {
        ok = false;
    }
    // The address was already turned into text, so the list can go; both branches and the unknown
    // family pass here.
    freeaddrinfo(result);
    return ok;
}

bool IPTool::getEthIP(int, char*)
{
    return true;
}

bool IPTool::get3GIP(int, char*)
{
    return true;
}

bool IPTool::getAdslIP(int, char*)
{
    return true;
}

bool IPTool::getMacAddr(char*)
{
    return true;
}

bool IPTool::getIpv6Mask(int&)
{
    return true;
}

// Writes the binary digits of value and returns their count, without a terminator. For 6 the loop
// collects '0', '1', '1', lowest bit first, and the copy reverses them to "110", returning 3. Zero
// writes nothing and returns 0. The largest int needs 31 digits, which digits can hold; out must
// have room for as many.
int IPTool::dtob(int value, char* out)
{
    if (value < 0)
        return -1;
    char digits[32];
    int count = 0;
    for (unsigned rest = static_cast<unsigned>(value); rest != 0; rest >>= 1)
        digits[count++] = static_cast<char>('0' + (rest & 1u));
    for (int i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    return count;
}
