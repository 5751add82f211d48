// Multicast membership, card selection and arrival information of
// NetSocket, for hosts with several cards.
#include "base/NetSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <string>

namespace {

// The group text (an IPv6 text may carry a scope) as an address of family.
bool groupAddress(int family, const InetAddr& group, sockaddr_storage& out)
{
    // Only numeric text is accepted, so no name lookup can block here, and text of the other IP
    // family fails. A scope such as the one in ff02::1%eth0 ends up in sin6_scope_id. A false
    // result records no error, so bad group text never breaks the socket.
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* info = nullptr;
    if (getaddrinfo(group.getIP().c_str(), nullptr, &hints, &info) != 0)
        return false;
    // The result is shorter than sockaddr_storage (16 bytes for IPv4, 28 for IPv6), so the rest is
    // zeroed first.
    std::memset(&out, 0, sizeof out);
    std::memcpy(&out, info->ai_addr, info->ai_addrlen);
    freeaddrinfo(info);
    return true;
}

}  // namespace

// Joins on the card the socket's own address or the group's scope points to; joinGroupOnInterface
// takes the card by index instead.
bool NetSocket::joinGroup(const InetAddr& group)
{
    if (ipVersion == 1) {
        ip_mreq request{};
        if (inet_pton(AF_INET, group.getIP().c_str(), &request.imr_multiaddr) != 1)
            return false;
        // The IPv4 request names its card by address. The bound local address is used when it can
        // be read and parsed; otherwise INADDR_ANY stays and the kernel picks the card from its
        // routes.
        InetAddr local;
        request.imr_interface.s_addr = htonl(INADDR_ANY);
        if (getLocalAddr(local))
            inet_pton(AF_INET, local.getIP().c_str(), &request.imr_interface);
        // This check comes after getLocalAddr because that call fails at once on a broken socket
        // and may itself have recorded a failure.
        if (isBroken())
            return false;
        if (setsockopt(handle, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0)
            return true;
        reportSocketError("setsockopt");
        return false;
    }
    if (ipVersion != 2)
        return true;
    if (isBroken())
        return false;
    sockaddr_storage storage;
    if (!groupAddress(family, group, storage))
        return false;
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
    ipv6_mreq request{};
    request.ipv6mr_multiaddr = in6->sin6_addr;
    // A group text without a scope gives 0 here, which leaves the choice of card to the kernel.
    request.ipv6mr_interface = in6->sin6_scope_id;
    if (setsockopt(handle, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &request, sizeof request) == 0)
        return true;
    reportSocketError("setsockopt");
    return false;
}

bool NetSocket::bindAndJoinGroup(const InetAddr& group)
{
    // Address reuse has to be set before the bind to have any effect on it; it lets several
    // sockets on the host receive the same group and port. The result is not needed: a failure
    // that breaks a stream socket makes bindAny fail too, and a datagram socket still tries the
    // bind. If only the join fails, the socket stays bound.
    setReuseAddr(true);
    if (!bindAny(group.getPORT()))
        return false;
    return joinGroup(group);
}

// Shared by joining and leaving, which differ only in the option name. A leave has to name the
// same group and card index as its join, or the kernel finds no membership to drop and the failure
// is reported.
bool NetSocket::changeMembership(const InetAddr& group, int interfaceIndex, bool join)
{
    if (isBroken())
        return false;
    sockaddr_storage storage;
    if (!groupAddress(family, group, storage))
        return false;
    int result;
    if (family == AF_INET6) {
        ipv6_mreq request{};
        request.ipv6mr_multiaddr = reinterpret_cast<sockaddr_in6*>(&storage)->sin6_addr;
        // The card comes from the argument alone; a scope in the group text is ignored here,
        // unlike in joinGroup.
        request.ipv6mr_interface = static_cast<unsigned>(interfaceIndex);
        result = setsockopt(handle, IPPROTO_IPV6, join ? IPV6_ADD_MEMBERSHIP : IPV6_DROP_MEMBERSHIP, &request,
                            sizeof request);
    } else {
        // ip_mreqn is used rather than ip_mreq because it can name the card by index. A non-zero
        // index takes precedence over imr_address; with index 0 and INADDR_ANY the kernel chooses.
        ip_mreqn request{};
        request.imr_multiaddr = reinterpret_cast<sockaddr_in*>(&storage)->sin_addr;
        request.imr_address.s_addr = htonl(INADDR_ANY);
        request.imr_ifindex = interfaceIndex;
        result = setsockopt(handle, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &request,
                            sizeof request);
    }
    if (result == 0)
        return true;
    reportSocketError("setsockopt");
    return false;
}

bool NetSocket::joinGroupOnInterface(const InetAddr& group, int interfaceIndex)
{
    return changeMembership(group, interfaceIndex, true);
}

bool NetSocket::leaveGroupOnInterface(const InetAddr& group, int interfaceIndex)
{
    return changeMembership(group, interfaceIndex, false);
}

// When off, the socket receives only the groups it joined itself, not those joined by other
// sockets on the host.
bool NetSocket::setMulticastAll(bool on)
{
    if (family == AF_INET6) {
#ifdef IPV6_MULTICAST_ALL
        return setIntOption(IPPROTO_IPV6, IPV6_MULTICAST_ALL, on ? 1 : 0);
#else
        // Without the option the kernel's default, on, cannot be changed: asking for on succeeds
        // with nothing to do, asking for off fails without recording an error.
        return on;
#endif
    }
    return setIntOption(IPPROTO_IP, IP_MULTICAST_ALL, on ? 1 : 0);
}

bool NetSocket::setMulticastInterface(int interfaceIndex)
{
    if (family == AF_INET6)
        return setIntOption(IPPROTO_IPV6, IPV6_MULTICAST_IF, interfaceIndex);
    if (isBroken())
        return false;
    // IPv6 takes the bare index as an int, while IPv4 needs it inside a structure. Index 0 returns
    // to the kernel's own choice of card.
    ip_mreqn request{};
    request.imr_ifindex = interfaceIndex;
    if (setsockopt(handle, IPPROTO_IP, IP_MULTICAST_IF, &request, sizeof request) == 0)
        return true;
    reportSocketError("setsockopt");
    return false;
}

bool NetSocket::setMulticastLoop(bool on)
{
    if (family == AF_INET6)
        return setIntOption(IPPROTO_IPV6, IPV6_MULTICAST_LOOP, on ? 1 : 0);
    return setIntOption(IPPROTO_IP, IP_MULTICAST_LOOP, on ? 1 : 0);
}

// Limits how many routers a sent group datagram may pass: 1 keeps it on the local network. The
// kernel refuses values above 255, which is then reported like any failed option.
bool NetSocket::setMulticastTtl(int hops)
{
    if (family == AF_INET6)
        return setIntOption(IPPROTO_IPV6, IPV6_MULTICAST_HOPS, hops);
    return setIntOption(IPPROTO_IP, IP_MULTICAST_TTL, hops);
}

// Has to be on before recvFromWithInfo can fill in the local address and card. IPv6 switches it
// with IPV6_RECVPKTINFO, but the arriving item is typed IPV6_PKTINFO.
bool NetSocket::setPacketInfo(bool on)
{
    if (family == AF_INET6)
        return setIntOption(IPPROTO_IPV6, IPV6_RECVPKTINFO, on ? 1 : 0);
    return setIntOption(IPPROTO_IP, IP_PKTINFO, on ? 1 : 0);
}

// Returns the datagram's length, or -1; never 0. If no packet information arrives, the call still
// succeeds with interfaceIndex 0 and local left as the caller passed it.
int NetSocket::recvFromWithInfo(uint8_t* buffer, int size, InetAddr& sender, InetAddr& local,
                                int& interfaceIndex)
{
    interfaceIndex = 0;
    if (isBroken() || buffer == nullptr || size < 0)
        return -1;
    sockaddr_storage from{};
    iovec part{buffer, static_cast<size_t>(size)};
    // The CMSG macros read cmsghdr structures in place, so the buffer needs their alignment.
    alignas(cmsghdr) char control[256];
    msghdr message{};
    message.msg_name = &from;
    // In and out: the kernel replaces the capacity with the sender address's real length, which
    // getnameinfo needs below.
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t count = ::recvmsg(handle, &message, 0);
    if (count < 0) {
        reportSocketError("recvfrom");
        return -1;
    }
    // An empty datagram or one longer than the buffer is refused whole.
    if (count == 0 || (message.msg_flags & MSG_TRUNC) != 0)
        return -1;
    char host[NI_MAXHOST] = {0};
    char service[NI_MAXSERV] = {0};
    if (getnameinfo(reinterpret_cast<sockaddr*>(&from), message.msg_namelen, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return -1;
    setAddress(sender, host, static_cast<uint16_t>(std::atoi(service)));
    for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr; item = CMSG_NXTHDR(&message, item)) {
        char text[INET6_ADDRSTRLEN] = {0};
        if (item->cmsg_level == IPPROTO_IP && item->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            // Copied out because CMSG_DATA is not guaranteed to be aligned for the structure.
            std::memcpy(&info, CMSG_DATA(item), sizeof info);
            interfaceIndex = info.ipi_ifindex;
            // ipi_spec_dst is the host's own address; ipi_addr would be the group for a group
            // datagram. Port 0 is stored since packet information carries none.
            inet_ntop(AF_INET, &info.ipi_spec_dst, text, sizeof text);
            setAddress(local, text, 0);
        } else if (item->cmsg_level == IPPROTO_IPV6 && item->cmsg_type == IPV6_PKTINFO) {
            in6_pktinfo info;
            std::memcpy(&info, CMSG_DATA(item), sizeof info);
            interfaceIndex = static_cast<int>(info.ipi6_ifindex);
            inet_ntop(AF_INET6, &info.ipi6_addr, text, sizeof text);
            setAddress(local, text, 0);
        }
    }
    return static_cast<int>(count);
}
