/*
 * Plays a network device over UDP with hand-laid byte offsets. Announcements are built from the
 * identity and sent to the multicast group on the caller's thread. Configure commands arrive on a
 * second socket, where one background thread parses each datagram, takes the next scripted answer,
 * replies to the sender and then records the command. A mutex guards the script, the recorded
 * commands and the count of foreign datagrams, which tests read from their own threads. The
 * destructor wakes the thread through a pipe and joins it before closing the descriptors.
 */
#include "tools/olddevice/OldDevice.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "tools/common/WireBytes.h"
#include "tools/common/XmlAttr.h"

namespace olddevice {

namespace {

// The caller supplies a zero-filled buffer with at + width inside it. Shorter text is therefore
// zero-padded, while text of width bytes or more is cut and gets no terminator.
void putText(Bytes& out, size_t at, size_t width, const std::string& text)
{
    std::memcpy(out.data() + at, text.data(), std::min(width, text.size()));
}

// Reads up to the first zero byte, or the full width when there is none. The bounds are the
// caller's duty: parseConfigure checks the datagram size first.
std::string getText(const Bytes& in, size_t at, size_t width)
{
    size_t n = 0;
    while (n < width && in[at + n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(in.data() + at), n);
}

using toolwire::getU32;
using toolwire::putU16;
using toolwire::putU32;
using toolxml::attr;

// Packet head, command head and body.
Bytes frame(uint32_t code, const Bytes& body)
{
    // The body starts at 100, after a packet head of 24 bytes and a command head of 76.
    Bytes out(24 + 76 + body.size(), 0);
    out[0] = 0xFF;
    out[1] = 1;
    putU32(out.data() + 2, 1);
    putU32(out.data() + 6, 1);
    // This length leaves out the 24-byte packet head, while the one at 96 counts the body alone.
    // For a 12-byte body they are 88 and 12.
    putU32(out.data() + 20, static_cast<uint32_t>(76 + body.size()));
    putU32(out.data() + 24, code);
    out[28] = 1;
    putU32(out.data() + 96, static_cast<uint32_t>(body.size()));
    std::memcpy(out.data() + 100, body.data(), body.size());
    return out;
}

Bytes textBody(const std::string& text)
{
    Bytes body(text.begin(), text.end());
    // The terminating zero travels with the text and is counted in both lengths.
    body.push_back(0);
    return body;
}

Bytes broadcastBody(const Identity& id)
{
    // The fixed layout ends exactly with the address field: 162 + 48 = 210. Bytes not written
    // below stay zero.
    Bytes body(210, 0);
    putText(body, 0, 32, id.deviceId);
    putText(body, 32, 32, id.manufacturerId);
    putU32(body.data() + 64, static_cast<uint32_t>(id.deviceType));
    putText(body, 68, 32, id.manufacturerName);
    for (int i = 0; i < 3; ++i) {
        putU32(body.data() + 100 + 4 * i, 1);
        putU32(body.data() + 144 + 4 * i, 1);
    }
    putText(body, 112, 16, id.hardwareVer);
    putText(body, 128, 16, id.softwareVer);
    putU16(body.data() + 156, id.controlPort);
    putU16(body.data() + 160, 80);
    putText(body, 162, 48, id.ip);
    return body;
}

std::string baseInfoText(const Identity& id)
{
    return "<DeviceBaseInfo" + attr("DeviceID", id.deviceId) +
           attr("DeviceType", std::to_string(id.deviceType)) + attr("DeviceIP", id.ip) +
           attr("DevicePort", std::to_string(id.controlPort)) + attr("ManufacturerId", id.manufacturerId) +
           attr("ProductModel", id.productModel) + ">\n" + "\t<Version" +
           attr("HardwareVer", id.hardwareVer) + attr("SoftwareVer", id.softwareVer) +
           " />\n\t<CameraDevcieList />\n</DeviceBaseInfo>\n";
}

// Unlike baseInfoText, this carries the manufacturer's name instead of its id, and calls the port
// ControlPort instead of DevicePort.
std::string deviceInfoText(const Identity& id)
{
    return "<DeviceInfo" + attr("DeviceID", id.deviceId) + attr("DeviceType", std::to_string(id.deviceType)) +
           attr("ManufacturerName", id.manufacturerName) + attr("ProductModel", id.productModel) +
           attr("HardwareVer", id.hardwareVer) + attr("SoftwareVer", id.softwareVer) +
           attr("DeviceIP", id.ip) + attr("ControlPort", std::to_string(id.controlPort)) + " />\n";
}

bool toAddress(const std::string& text, in_addr& out)
{
    return inet_pton(AF_INET, text.c_str(), &out) == 1;
}

int openUdp()
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    // Has to be set before bind to let sockets share the configure port.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    return fd;
}

}  // namespace

Bytes announcementDatagram(const Identity& identity, int code)
{
    switch (code) {
    case 16: return frame(16, broadcastBody(identity));
    case 20: return frame(20, textBody(baseInfoText(identity)));
    case 23: return frame(23, textBody(deviceInfoText(identity)));
    // Any other code still gives a well-formed frame, with 210 zero bytes as its body.
    default: return frame(static_cast<uint32_t>(code), Bytes(210, 0));
    }
}

Bytes responseDatagram(const Answer& answer)
{
    Bytes body(12, 0);
    putU32(body.data(), static_cast<uint32_t>(answer.answeredCode));
    putU32(body.data() + 4, static_cast<uint32_t>(answer.result));
    putU32(body.data() + 8, static_cast<uint32_t>(answer.error));
    return frame(5, body);
}

// False can also come after out has been filled, when just the configure type differs, so callers
// must go by the result.
bool parseConfigure(const Bytes& in, ReceivedConfigure& out)
{
    // The minimum is 24 + 187 + 292 = 503 bytes: packet head, command head with a 111-byte
    // configure record, then the host network record. The last read below ends at offset 503, so
    // this check keeps every fixed offset inside the datagram. The length field must also match
    // the bytes received.
    if (in.size() < 24 + 187 + 292 || in[0] != 0xFF || getU32(in.data() + 20) != in.size() - 24 ||
        getU32(in.data() + 24) != 401)
        return false;
    const size_t body = 100;
    out.datagramSize = in.size();
    out.bodyLength = getU32(in.data() + 96);
    out.recordDeviceId = getText(in, body, 32);
    out.recordIPProtoVer = static_cast<int>(getU32(in.data() + body + 52));
    out.operatorType = in[body + 108];
    // High byte first: the bytes 0 and 12 give 12.
    out.configType = (in[body + 109] << 8) | in[body + 110];
    const size_t record = body + 111;
    out.deviceId = getText(in, record, 32);
    out.autoGetIp = in[record + 36] != 0;
    out.localIp = getText(in, record + 37, 48);
    out.subnetMask = getText(in, record + 85, 48);
    out.gateway = getText(in, record + 133, 48);
    out.autoGetDNS = in[record + 181] != 0;
    out.primaryDns = getText(in, record + 182, 48);
    out.spareDns = getText(in, record + 230, 48);
    out.ipProtoVer = static_cast<int>(getU32(in.data() + record + 284));
    out.adapterType = static_cast<int>(getU32(in.data() + record + 288));
    return out.configType == 12;
}

OldDevice::OldDevice(const Identity& id) : identity(id)
{
    // Created before any listener starts, because serve polls the read end to learn when to stop.
    if (pipe2(stopPipe, O_CLOEXEC) != 0)
        stopPipe[0] = stopPipe[1] = -1;
}

OldDevice::~OldDevice()
{
    // The thread exists only once a listener has started. The byte ends its endless poll, and the
    // join comes before the closes because the thread uses these descriptors until it returns.
    if (server.joinable()) {
        char one = 1;
        ssize_t written = write(stopPipe[1], &one, 1);
        (void)written;
        server.join();
    }
    for (int fd : {announceSocket, configSocket, stopPipe[0], stopPipe[1]}) {
        if (fd >= 0)
            close(fd);
    }
}

bool OldDevice::openAnnouncer(const std::string& cardAddress)
{
    in_addr card{};
    if (!toAddress(cardAddress, card))
        return false;
    announceSocket = openUdp();
    if (announceSocket < 0)
        return false;
    // One hop keeps the announcements on the local network.
    unsigned char ttl = 1;
    setsockopt(announceSocket, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    // Selects the card that multicast leaves by, rather than leaving the choice to the routing
    // table.
    return setsockopt(announceSocket, IPPROTO_IP, IP_MULTICAST_IF, &card, sizeof card) == 0;
}

bool OldDevice::announce(int code)
{
    return sendRaw(announcementDatagram(identity, code));
}

bool OldDevice::sendRaw(const Bytes& bytes)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kAnnouncePort);
    toAddress(kGroup, to.sin_addr);
    ssize_t sent =
        sendto(announceSocket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // Also false when openAnnouncer has not run, since sending on descriptor -1 fails.
    return sent == static_cast<ssize_t>(bytes.size());
}

bool OldDevice::startConfigListener(const std::string& cardAddress, uint16_t port)
{
    ip_mreq join{};
    if (!toAddress(cardAddress, join.imr_interface) || !toAddress(kGroup, join.imr_multiaddr))
        return false;
    configSocket = openUdp();
    if (configSocket < 0)
        return false;
    // The zeroed address means any local address, so unicast datagrams arrive as well as those to
    // the group. The card matters only for the membership below.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    if (bind(configSocket, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0)
        return false;
    if (setsockopt(configSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0)
        return false;
    // Started last, when the socket is ready. Start one listener per device, IPv4 or IPv6:
    // assigning to a std::thread that is still joinable terminates the program.
    server = std::thread([this] { serve(); });
    return true;
}

bool OldDevice::startConfigListenerV6(const std::string& cardName, uint16_t port)
{
    ipv6_mreq join{};
    // An IPv6 membership names its card by index; 0 means there is no card of that name.
    join.ipv6mr_interface = if_nametoindex(cardName.c_str());
    if (join.ipv6mr_interface == 0 || inet_pton(AF_INET6, "ff12::1", &join.ipv6mr_multiaddr) != 1)
        return false;
    configSocket = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (configSocket < 0)
        return false;
    int on = 1;
    setsockopt(configSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Keeps this socket off IPv4, so an IPv4 socket can hold the same port number.
    setsockopt(configSocket, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_port = htons(port);
    if (bind(configSocket, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0)
        return false;
    if (setsockopt(configSocket, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &join, sizeof join) != 0)
        return false;
    server = std::thread([this] { serve(); });
    return true;
}

void OldDevice::scriptAnswers(const std::vector<Answer>& answers)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Replaces answers not yet used instead of adding to them.
    script.assign(answers.begin(), answers.end());
}

bool OldDevice::waitForConfigures(size_t count, int realTimeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    // The count runs from the device's creation, as received is never cleared: after two commands,
    // waiting for a third needs count 3. Returns at once if enough have already come.
    return changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                            [&] { return received.size() >= count; });
}

std::vector<ReceivedConfigure> OldDevice::configures()
{
    std::lock_guard<std::mutex> lock(mutex);
    return received;
}

// Includes configure commands whose type is not 12, as parseConfigure refuses those too.
size_t OldDevice::foreignDatagrams()
{
    std::lock_guard<std::mutex> lock(mutex);
    return foreign;
}

void OldDevice::serve()
{
    for (;;) {
        pollfd fds[2] = {{configSocket, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        // Checked before the socket, so a stop wins over datagrams still waiting.
        if (fds[1].revents != 0)
            return;
        // Larger than any UDP payload, so nothing is cut off and the length check in
        // parseConfigure sees the true size.
        Bytes datagram(65536);
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        ssize_t n = recvfrom(configSocket, datagram.data(), datagram.size(), 0,
                             reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0)
            continue;
        datagram.resize(static_cast<size_t>(n));
        ReceivedConfigure config;
        Answer answer;
        {
            // Held for parsing and the script but released before sending, so test threads are not
            // blocked by the socket.
            std::lock_guard<std::mutex> lock(mutex);
            // A foreign datagram gets no reply and uses up no scripted answer.
            if (!parseConfigure(datagram, config)) {
                ++foreign;
                continue;
            }
            // With the script empty, answer keeps its defaults, which report success for code 401.
            if (!script.empty()) {
                answer = script.front();
                script.pop_front();
            }
        }
        if (answer.junkFirst) {
            const char junk[] = "NOTIFY * HTTP/1.1\r\n\r\n";
            // The size less one leaves out the string's terminating zero.
            sendto(configSocket, junk, sizeof junk - 1, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
        // A silent answer still reaches the recording below, so a test can wait for a command that
        // got no reply. With junkFirst also set, the junk is all that is sent.
        if (!answer.silent) {
            Bytes reply = responseDatagram(answer);
            sendto(configSocket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                   fromLength);
        }
        // Recorded after the answer went out, so that a test waiting for the
        // command also sees its answer on the way.
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back(config);
        changed.notify_all();
    }
}

}  // namespace olddevice
