#include "netclient/Ddns.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "netclient/NetManager.h"
#include "netclient/Scramble.h"

namespace devlink {

namespace {

constexpr char kRequestFormat[] =
    "POST /goform/%s HTTP/1.1\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "*/*\r\nReferer: "
    "http://%s/forms.asp\r\nContent-Type: application/x-www-form-urlencoded\r\nAccept-Encoding: gzip, "
    "deflate\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)\r\nHost: "
    "%s\r\nContent-Length: "
    "%d\r\nConnection: Keep-Alive\r\n\r\n%s\r\n";
constexpr int kAnswerFields = 5;
constexpr int kMaxIoCalls = 100000;  // bounds the loops; each call moves a byte or waits ioMs

bool FieldFits(const std::string& text)
{
    return text.size() < kDdnsFieldLimit;
}

bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool HasControl(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// A text that goes into a header line verbatim: no spaces or control characters.
bool HeaderSafe(const std::string& text)
{
    if (text.empty() || !FieldFits(text))
        return false;
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7f)
            return false;
    return true;
}

DdnsStatus BuildRequest(const char* form, const std::string& host, const std::string& body, std::string& out)
{
    if (!HeaderSafe(host))
        return DdnsStatus::BadArgument;
    std::vector<char> text(kDdnsMaxRequest + 1);
    int n = std::snprintf(text.data(), text.size(), kRequestFormat, form, host.c_str(), host.c_str(),
                          static_cast<int>(body.size()), body.c_str());
    if (n < 0 || static_cast<size_t>(n) > kDdnsMaxRequest)
        return DdnsStatus::BadArgument;
    out.assign(text.data(), static_cast<size_t>(n));
    return DdnsStatus::Ok;
}

bool WaitFor(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, ms);
    return r == 1 && (p.revents & (events | POLLERR | POLLHUP)) != 0;
}

bool SendAll(int fd, const std::string& data, int ioMs)
{
    size_t sent = 0;
    for (int call = 0; call < kMaxIoCalls && sent < data.size(); ++call) {
        if (!WaitFor(fd, POLLOUT, ioMs))
            return false;
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<size_t>(n);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
    }
    return sent == data.size();
}

bool ReceiveExactly(int fd, char* out, size_t count, int ioMs)
{
    size_t got = 0;
    for (int call = 0; call < kMaxIoCalls && got < count; ++call) {
        if (!WaitFor(fd, POLLIN, ioMs))
            return false;
        ssize_t n = recv(fd, out + got, count - got, 0);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
    }
    return got == count;
}

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }
    int Release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

}  // namespace

const char* DdnsStatusText(DdnsStatus status)
{
    switch (status) {
    case DdnsStatus::Ok: return "ok";
    case DdnsStatus::BadArgument: return "bad argument";
    case DdnsStatus::ConnectFailed: return "connect failed";
    case DdnsStatus::SendFailed: return "request not sent";
    case DdnsStatus::ShortAnswer: return "answer incomplete";
    case DdnsStatus::BadLength: return "answer length not 1 to 2048";
    case DdnsStatus::NotOk: return "server refused";
    case DdnsStatus::BadField: return "malformed answer field";
    case DdnsStatus::AddressTooLong: return "address longer than the buffer";
    }
    return "unknown";
}

std::string UrlEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

DdnsStatus BuildDdnsQuery(const std::string& server, const std::string& name, std::string& out)
{
    if (name.empty() || name.size() > kDdnsNameLimit)
        return DdnsStatus::BadArgument;
    return BuildRequest("formQuery", server, "name=" + UrlEncode(name), out);
}

DdnsStatus BuildDdnsRegister(const std::string& localAddress, const std::string& name,
                             const std::string& address, uint16_t port, uint16_t dport, std::string& out)
{
    const std::string portText = std::to_string(port), dportText = std::to_string(dport);
    static const char comment[] = "nvsddns";
    if (name.empty() ||
        name.size() + address.size() + portText.size() + dportText.size() + sizeof comment - 1 >
            kDdnsNameLimit)
        return DdnsStatus::BadArgument;
    std::string body = "name=" + UrlEncode(name) + "&address=" + UrlEncode(address) + "&port=" + portText +
                       "&dport=" + dportText + "&comment=" + comment;
    return BuildRequest("formAdd", localAddress, body, out);
}

bool ParseDdnsPort(const std::string& text, uint16_t& port)
{
    size_t at = 0;
    while (at < text.size() && IsSpace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    uint32_t value = 0;
    // Past 65535 the value only has to stay too large.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value > 0xFFFF ? value : value * 10 + uint32_t(text[at] - '0');
    if (value > 0xFFFF || (negative && value != 0))
        return false;
    port = uint16_t(value);
    return true;
}

int ParseDdnsLength(const char* four)
{
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        if (four[i] < '0' || four[i] > '9')
            return kBadDdnsLength;
        value = value * 10 + (four[i] - '0');
    }
    return value >= 1 && value <= static_cast<int>(kDdnsMaxAnswer) ? value : kBadDdnsLength;
}

DdnsStatus ParseDdnsAnswer(const std::string& scrambled, DdnsAnswer& out)
{
    // Scrambling never makes a zero byte, so one inside is a forged answer.
    if (scrambled.empty() || scrambled.size() > kDdnsMaxAnswer || scrambled.find('\0') != std::string::npos)
        return DdnsStatus::BadField;
    std::string text = scrambled;
    ScrambleA(&text[0]);
    if (text.compare(0, 3, "ook") != 0)
        return DdnsStatus::NotOk;
    std::string fields[kAnswerFields];
    size_t from = 0;
    for (auto& field : fields) {
        size_t open = text.find('<', from);
        if (open == std::string::npos)
            break;
        size_t close = text.find('>', open + 1);
        if (close == std::string::npos)
            break;
        field = text.substr(open + 1, close - open - 1);
        from = open + 1;
        if (!FieldFits(field))
            return DdnsStatus::BadField;
    }
    // The address goes to the caller as a text; the unread fields may hold anything.
    if (HasControl(fields[1]))
        return DdnsStatus::BadField;
    DdnsAnswer answer;
    answer.address = fields[1];
    if (!ParseDdnsPort(fields[2], answer.port) || !ParseDdnsPort(fields[3], answer.port2))
        return DdnsStatus::BadField;
    out = answer;
    return DdnsStatus::Ok;
}

int ConnectDDNS(const char* server, int port, const DdnsTimeouts& timeouts)
{
    if (server == nullptr || port <= 0 || port > 0xFFFF)
        return kNoDdnsSocket;
    uint32_t address = ResolveAddress(server);
    if (address == 0)
        return kNoDdnsSocket;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kNoDdnsSocket;
    Socket guard(fd);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = CNetManager::Instance().LocalBindAddress();
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return kNoDdnsSocket;
    int on = 1;
    int sendBuffer = 102400;
    linger noLinger{0, 0};
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = address;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 && errno != EINPROGRESS)
        return kNoDdnsSocket;
    if (!WaitFor(fd, POLLOUT, timeouts.connectMs))
        return kNoDdnsSocket;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return kNoDdnsSocket;
    return guard.Release();
}

DdnsStatus ParseByDDNS(const char* server, int serverPort, const char* name, char* outAddress, size_t outSize,
                       uint16_t* outPort, uint16_t* outPort2, const DdnsTimeouts& timeouts)
{
    if (server == nullptr || name == nullptr || outAddress == nullptr || outPort == nullptr ||
        outPort2 == nullptr)
        return DdnsStatus::BadArgument;
    std::string request;
    DdnsStatus built = BuildDdnsQuery(server, name, request);
    if (built != DdnsStatus::Ok)
        return built;
    Socket socket(ConnectDDNS(server, serverPort, timeouts));
    if (socket.fd() < 0)
        return DdnsStatus::ConnectFailed;
    if (!SendAll(socket.fd(), request, timeouts.ioMs))
        return DdnsStatus::SendFailed;
    char lengthText[4];
    if (!ReceiveExactly(socket.fd(), lengthText, sizeof lengthText, timeouts.ioMs))
        return DdnsStatus::ShortAnswer;
    int length = ParseDdnsLength(lengthText);
    if (length < 0)
        return DdnsStatus::BadLength;
    std::string scrambled(static_cast<size_t>(length), '\0');
    if (!ReceiveExactly(socket.fd(), &scrambled[0], scrambled.size(), timeouts.ioMs))
        return DdnsStatus::ShortAnswer;
    DdnsAnswer answer;
    DdnsStatus parsed = ParseDdnsAnswer(scrambled, answer);
    if (parsed != DdnsStatus::Ok)
        return parsed;
    if (answer.address.size() + 1 > outSize)
        return DdnsStatus::AddressTooLong;
    std::memcpy(outAddress, answer.address.c_str(), answer.address.size() + 1);
    *outPort = answer.port;
    *outPort2 = answer.port2;
    return DdnsStatus::Ok;
}

DdnsStatus RegisterDDNS(const char* server, int serverPort, const char* name, const char* address,
                        uint16_t port, uint16_t dport, const DdnsTimeouts& timeouts)
{
    if (server == nullptr || name == nullptr || address == nullptr)
        return DdnsStatus::BadArgument;
    std::string request;
    DdnsStatus built =
        BuildDdnsRegister(CNetManager::Instance().LocalAddressText(), name, address, port, dport, request);
    if (built != DdnsStatus::Ok)
        return built;
    Socket socket(ConnectDDNS(server, serverPort, timeouts));
    if (socket.fd() < 0)
        return DdnsStatus::ConnectFailed;
    return SendAll(socket.fd(), request, timeouts.ioMs) ? DdnsStatus::Ok : DdnsStatus::SendFailed;
}

}  // namespace devlink
