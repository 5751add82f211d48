#include "netclient/MulticastControl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "netclient/ChannelBase.h"
#include "netclient/CommHead.h"
#include "netclient/DevlinkApi.h"
#include "netclient/Scramble.h"
#include "netclient/base/NetClock.h"

namespace devlink {
namespace {

constexpr uint32_t kRetryPauseMs = 100;
constexpr size_t kIdField = 64;
constexpr size_t kCredentialField = 17;
constexpr int kNoSocket = -1;

void PutReplyRecord(unsigned char* out)
{
    PutWord(out, 0, kCommMagic);
    PutWord(out, 4, 20);
    PutWord(out, 8, 10);
    const uint32_t group = htonl(kDeviceGroup);
    std::memcpy(out + 12, &group, 4);
    PutWord(out, 16, kDeviceReplyPort);
}

void PutScrambled(unsigned char* field, size_t width, const char* text, Scrambler scrambler)
{
    std::memset(field, 0, width);
    if (text == nullptr)
        return;
    std::memcpy(field, text, std::strlen(text));
    char* chars = reinterpret_cast<char*>(field);
    if (scrambler == Scrambler::A)
        ScrambleA(chars);
    else
        ScrambleB(chars);
}

size_t LengthOf(const char* text)
{
    return text == nullptr ? 0 : std::strlen(text);
}

// A datagram socket for one request; multicast stays on the link (TTL 1)
// and is not looped back: the device is always another host.
int RequestSocket()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kNoSocket;
    const unsigned char ttl = 1, loop = 0;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    return fd;
}

bool SendToGroup(int fd, const unsigned char* data, size_t length)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(kDeviceGroup);
    to.sin_port = htons(kDeviceRequestPort);
    return sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           ssize_t(length);
}

// Reads datagrams until the device's answer or the deadline of the whole
// wait; other datagrams are passed over.
bool AwaitAnswer(int fd, uint32_t deviceAddress, int32_t waitMs, StreamOpenAnswer& answer)
{
    const uint64_t deadline = NetClock().NowMs() + uint64_t(waitMs < 0 ? 0 : waitMs);
    unsigned char datagram[2048];
    for (int reads = 0; reads < 4096; ++reads) {
        const uint64_t now = NetClock().NowMs();
        if (now >= deadline)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int rc = poll(&p, 1, int(deadline - now));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return false;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got =
            recvfrom(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got <= 0)
            continue;
        if (DecodeStreamOpenAnswer(datagram, uint32_t(got), ntohl(from.sin_addr.s_addr), deviceAddress,
                                   answer))
            return true;
    }
    return false;
}

}  // namespace

bool EncodeStreamOpen(uint32_t deviceAddressNet, uint16_t port, const char* idText, const char* user,
                      const char* password, uint32_t selector, Scrambler scrambler,
                      unsigned char out[kStreamOpenSize])
{
    if (LengthOf(idText) >= kIdField || LengthOf(user) >= kCredentialField ||
        LengthOf(password) >= kCredentialField)
        return false;
    std::memset(out, 0, kStreamOpenSize);
    PutWord(out, 0, kCommMagic);
    PutWord(out, 4, kCmdStreamOpen);
    PutWord(out, 24, kReplyRecordSize + kStreamOpenBlockSize);
    PutReplyRecord(out + 28);
    unsigned char* block = out + 28 + kReplyRecordSize;
    std::memcpy(block, &deviceAddressNet, 4);
    PutWord(block, 4, port);
    PutScrambled(block + 12, kIdField, idText, scrambler);
    PutScrambled(block + 76, kCredentialField, user, scrambler);
    PutScrambled(block + 93, kCredentialField, password, scrambler);
    PutWord(block, 112, selector);
    return true;
}

void EncodeStreamControl(uint32_t command, uint32_t deviceAddressNet, uint32_t channel,
                         unsigned char out[kStreamControlSize])
{
    std::memset(out, 0, kStreamControlSize);
    PutWord(out, 0, kCommMagic);
    PutWord(out, 4, command);
    std::memcpy(out + 8, &deviceAddressNet, 4);
    PutWord(out, 16, channel);
    PutWord(out, 24, kReplyRecordSize);
    PutReplyRecord(out + 28);
}

bool DecodeStreamOpenAnswer(const unsigned char* data, uint32_t length, uint32_t source,
                            uint32_t deviceAddress, StreamOpenAnswer& out)
{
    if (data == nullptr || length < kCommHeadSize || source != deviceAddress)
        return false;
    const COMM_HEAD head = DecodeCommHead(data);
    if (head.magic != kCommMagic || head.command != kCmdStreamOpen)
        return false;
    if (head.length < kDeviceInfoSize || head.length > length - kCommHeadSize)
        return false;
    out.result = int(head.result);
    out.a = head.sequence;
    out.b = head.version;
    out.c = head.param;
    std::memcpy(out.record, data + kCommHeadSize, kDeviceInfoSize);
    return true;
}

MulticastStreamControl& MulticastStreamControl::Instance()
{
    static MulticastStreamControl control;
    return control;
}

int MulticastStreamControl::OpenMulticastStream(uint32_t deviceAddress, uint16_t port, const char* idText,
                                                const char* user, const char* password, uint32_t selector,
                                                StreamOpenAnswer& answer)
{
    const uint32_t deviceNet = htonl(deviceAddress);
    for (int attempt = 0; attempt < 2; ++attempt) {
        unsigned char request[kStreamOpenSize];
        if (!EncodeStreamOpen(deviceNet, port, idText, user, password, selector,
                              attempt == 0 ? Scrambler::B : Scrambler::A, request))
            return ERR_BAD_ARGUMENT;
        std::unique_lock<std::mutex> guard(lock_);
        const int fd = RequestSocket();
        if (fd < 0) {
            WipeSecret(request, sizeof request);
            return ERR_FAILURE;
        }
        const bool sent = SendToGroup(fd, request, sizeof request);
        WipeSecret(request, sizeof request);
        answer = StreamOpenAnswer();
        const bool answered = sent && AwaitAnswer(fd, deviceAddress, ChannelBase::ReplyWaitMs(), answer);
        close(fd);
        if (!answered)
            return ERR_FAILURE;
        if (answer.result != ERR_REFUSED || attempt != 0)
            return answer.result;
        guard.unlock();
        NetSleepMs(kRetryPauseMs);
    }
    return ERR_REFUSED;
}

int MulticastStreamControl::StopMulticastStream(uint32_t deviceAddress, uint32_t channel)
{
    unsigned char request[kStreamControlSize];
    EncodeStreamControl(kCmdStreamStop, htonl(deviceAddress), channel, request);
    const int fd = RequestSocket();
    if (fd < 0)
        return 0;
    const bool sent = SendToGroup(fd, request, sizeof request);
    close(fd);
    return sent ? 1 : 0;
}

int MulticastStreamControl::SendKeepAlive(uint32_t deviceAddress, uint32_t channel)
{
    unsigned char request[kStreamControlSize];
    EncodeStreamControl(kCmdStreamKeepAlive, htonl(deviceAddress), channel, request);
    const int fd = RequestSocket();
    if (fd < 0)
        return ERR_SEND_FAILED;
    const bool sent = SendToGroup(fd, request, sizeof request);
    close(fd);
    return sent ? 0 : ERR_SEND_FAILED;
}

}  // namespace devlink
