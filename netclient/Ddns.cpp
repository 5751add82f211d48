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
#include "netclient/base/NetClock.h"
#include "netclient/base/SocketUtil.h"

namespace devlink {

namespace {

constexpr char kRequestFormat[] =
    "POST /goform/%s HTTP/1.1\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "*/*\r\nReferer: "
    "http://%s/forms.asp\r\nContent-Type: application/x-www-form-urlencoded\r\nAccept-Encoding: gzip, "
    "deflate\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)\r\nHost: "
    "%s\r\nContent-Length: "
    "%d\r\nConnection: Keep-Alive\r\n\r\n%s\r\n";
// The answer's five fields: one unread, the address, the port, the second
// port, one unread.
constexpr int kAnswerFields = 5;
constexpr int kAddressField = 1;
constexpr int kPortField = 2;
constexpr int kPort2Field = 3;
constexpr int kMaxIoCalls = 100000;  // bounds the loops; each call moves a byte or waits ioMs

bool FieldFits(const std::string& text)
{
    return text.size() < kDdnsFieldLimit;
}

bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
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

// One exchange with the server: its socket and the deadline of the library's
// clock that the whole exchange has to meet.
struct Exchange {
    int fd;
    uint64_t deadlineMs;
    int ioMs;

    // What is left of the deadline, in milliseconds (0 once it has passed).
    int LeftMs() const
    {
        const uint64_t now = NetClock().NowMs();
        if (now >= deadlineMs)
            return 0;
        const uint64_t left = deadlineMs - now;
        return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
    }
    // The wait for one call: ioMs, or what is left of the deadline when less.
    int WaitMs() const
    {
        const int left = LeftMs();
        return left < ioMs ? left : ioMs;
    }
};

bool SendAll(const Exchange& exchange, const std::string& data)
{
    size_t sent = 0;
    for (int call = 0; call < kMaxIoCalls && sent < data.size(); ++call) {
        const int waitMs = exchange.WaitMs();
        if (waitMs <= 0 || !WaitFor(exchange.fd, POLLOUT, waitMs))
            return false;
        ssize_t n = send(exchange.fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<size_t>(n);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
    }
    return sent == data.size();
}

// Each wait for bytes is one of the library's clock, so that a test can move
// the time a dripping server takes.
bool ReceiveExactly(const Exchange& exchange, char* out, size_t count)
{
    size_t got = 0;
    for (int call = 0; call < kMaxIoCalls && got < count; ++call) {
        const int waitMs = exchange.WaitMs();
        if (waitMs <= 0)
            return false;
        CNetClock& clock = NetClock();
        if (clock.WaitReadableUntil(exchange.fd, -1, clock.NowMs() + uint64_t(waitMs)) !=
            netbase::Wait::ready)
            return false;
        ssize_t n = recv(exchange.fd, out + got, count - got, 0);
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

namespace {

// Reads text[0, size) as the usual decimal conversion reads it: leading
// white space, a sign, then the leading digits (none: 0). Past 65535 the
// value only has to stay too large for a port or a length.
int32_t ReadDecimal(const char* text, size_t size)
{
    size_t at = 0;
    while (at < size && IsSpace(text[at]))
        ++at;
    bool negative = false;
    if (at < size && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    int32_t value = 0;
    for (; at < size && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value > 0xFFFF ? value : value * 10 + (text[at] - '0');
    return negative ? -value : value;
}

}  // namespace

bool ParseDdnsPort(const std::string& text, uint16_t& port)
{
    const int32_t value = ReadDecimal(text.data(), text.size());
    if (value < 0 || value > 0xFFFF)
        return false;
    port = uint16_t(value);
    return true;
}

int ParseDdnsLength(const char* four)
{
    // The four characters need not hold a terminator; a zero byte ends the digits as any other.
    const int32_t value = ReadDecimal(four, strnlen(four, 4));
    return value >= 1 && value <= static_cast<int32_t>(kDdnsMaxAnswer) ? value : kBadDdnsLength;
}

bool IsDdnsAddressText(const std::string& text)
{
    if (!FieldFits(text))
        return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f || c == '<' || c == '>')
            return false;
    return true;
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
    // Each field runs from the next "<" to the next ">" after it, and the
    // next field is looked for just behind that "<".
    std::string fields[kAnswerFields];
    size_t from = 0;
    for (int i = 0; i < kAnswerFields; ++i) {
        const size_t open = text.find('<', from);
        if (open == std::string::npos)
            break;  // this field and the ones after it are missing
        const size_t close = text.find('>', open + 1);
        const bool read = i >= kAddressField && i <= kPort2Field;
        if (close == std::string::npos) {
            // No field closes after this one. An address or port cut here is
            // not what the server meant; an unread field is never looked at.
            if (read)
                return DdnsStatus::BadField;
            break;
        }
        fields[i] = text.substr(open + 1, close - open - 1);
        from = open + 1;
        if (!FieldFits(fields[i]))
            return DdnsStatus::BadField;
        // A field read that holds a "<" had the next one open inside it.
        if (read && fields[i].find('<') != std::string::npos)
            return DdnsStatus::BadField;
    }
    // The address goes to the caller as the server wrote it (a missing or
    // empty one stays empty); the connect that follows decides whether it
    // leads anywhere. The unread fields may hold anything that fits.
    if (!IsDdnsAddressText(fields[kAddressField]))
        return DdnsStatus::BadField;
    DdnsAnswer answer;
    answer.address = fields[kAddressField];
    if (!ParseDdnsPort(fields[kPortField], answer.port) || !ParseDdnsPort(fields[kPort2Field], answer.port2))
        return DdnsStatus::BadField;
    out = answer;
    return DdnsStatus::Ok;
}

namespace {

// The socket connected within timeouts.connectMs, or kNoDdnsSocket.
// deadlineMs: when the whole exchange has to end, set once the server's
// address is known (a name's resolution has the resolver's own waits).
int Connect(const char* server, int port, const DdnsTimeouts& timeouts, uint64_t& deadlineMs)
{
    if (server == nullptr || port <= 0 || port > 0xFFFF)
        return kNoDdnsSocket;
    uint32_t address = ResolveAddress(server);
    if (address == 0)
        return kNoDdnsSocket;
    deadlineMs = NetClock().NowMs() + uint64_t(timeouts.wholeMs > 0 ? timeouts.wholeMs : 0);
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
    const int waitMs = Exchange{fd, deadlineMs, timeouts.connectMs}.WaitMs();
    if (waitMs <= 0 || !WaitFor(fd, POLLOUT, waitMs))
        return kNoDdnsSocket;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return kNoDdnsSocket;
    return guard.Release();
}

}  // namespace

int ConnectDDNS(const char* server, int port, const DdnsTimeouts& timeouts)
{
    uint64_t deadlineMs = 0;
    return Connect(server, port, timeouts, deadlineMs);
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
    uint64_t deadlineMs = 0;
    Socket socket(Connect(server, serverPort, timeouts, deadlineMs));
    if (socket.fd() < 0)
        return DdnsStatus::ConnectFailed;
    const Exchange exchange{socket.fd(), deadlineMs, timeouts.ioMs};
    if (!SendAll(exchange, request))
        return DdnsStatus::SendFailed;
    char lengthText[4];
    if (!ReceiveExactly(exchange, lengthText, sizeof lengthText))
        return DdnsStatus::ShortAnswer;
    int length = ParseDdnsLength(lengthText);
    if (length < 0)
        return DdnsStatus::BadLength;
    std::string scrambled(static_cast<size_t>(length), '\0');
    if (!ReceiveExactly(exchange, &scrambled[0], scrambled.size()))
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
    uint64_t deadlineMs = 0;
    Socket socket(Connect(server, serverPort, timeouts, deadlineMs));
    if (socket.fd() < 0)
        return DdnsStatus::ConnectFailed;
    return SendAll(Exchange{socket.fd(), deadlineMs, timeouts.ioMs}, request) ? DdnsStatus::Ok
                                                                              : DdnsStatus::SendFailed;
}

}  // namespace devlink
