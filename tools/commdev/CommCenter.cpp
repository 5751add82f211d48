/*
 * Plays a device that dials a center port on loopback, registers itself, and serves the requests
 * that come back on the same connection. Connect starts one reader thread for that connection; for
 * a request it answers, this thread dials a further connection and gives it a reader thread of its
 * own. The readers record what arrives in lists under one mutex and signal one condition variable,
 * on which the Wait methods sleep. Connect has to come first, as it sets the port for every later
 * dial, and Stop ends sockets and threads in a fixed order.
 */
#include "tools/commdev/CommCenter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>

#include "tools/common/SocketIo.h"

using commwire::Head;

namespace {

constexpr uint32_t kRegister = 14;
constexpr uint32_t kOpenFile = 23;
constexpr uint32_t kPreview = 16;
constexpr uint32_t kTalk = 17;
constexpr uint32_t kUdpProtocol = 1;  // word 3 of a live-stream request

CommUdpDevice::Script UdpScript(const CenterDevice::Script& s)
{
    CommUdpDevice::Script udp;
    udp.user = s.user;
    udp.password = s.password;
    udp.deviceId = s.deviceId;
    udp.deviceType = s.deviceType;
    return udp;
}

// The three parts lie back to back: open request, device record, then the 152-byte talk record at
// 380, which ends at 532 where the extra bytes begin.
std::vector<uint8_t> RegistrationBody(const CenterDevice::Script& s)
{
    std::vector<uint8_t> body(532 + s.extra.size(), 0);
    commwire::OpenTexts texts;
    texts.user = s.user;
    texts.password = s.password;
    texts.idText = s.idText;
    commwire::writeOpenRequest(texts, s.keyA, body.data());
    if (s.idText.size() >= commwire::kIdWidth) {
        // A field without its zero: every one of the 66 bytes is text.
        std::memcpy(body.data() + commwire::kIdAt, s.idText.data(), commwire::kIdWidth);
        // The copy above put plain text over the field, so these bytes need their own pass with
        // key A.
        commwire::scramble(body.data() + commwire::kIdAt, commwire::kIdWidth, s.keyA);
    }
    commwire::DeviceRecord record;
    record.name = "center";
    record.deviceId = s.deviceId;
    record.deviceType = s.deviceType;
    commwire::packDeviceInfo(record, body.data() + commwire::kOpenRequestSize);
    commwire::packTalkRecord("center-talk", s.deviceType, s.audioSelector, body.data() + 380);
    std::copy(s.extra.begin(), s.extra.end(), body.begin() + 532);
    // Only a bodyLength below 532 cuts, and it drops the extra bytes too: with 8 extra bytes, a
    // bodyLength of 100 sends 100 bytes, while 532 or more sends all 540.
    body.resize(std::min(body.size(), s.bodyLength < 532 ? s.bodyLength : body.size()));
    return body;
}

// Reads a head, then as many body bytes as it announces. False covers a failed read as well as a
// length above 1 MiB (1048576), which is refused before memory is taken for it; callers treat
// either as the end of the connection.
bool ReadPacket(int fd, Head& head, std::vector<uint8_t>& body)
{
    uint8_t bytes[commwire::kHeadSize];
    if (!toolwire::readExact(fd, bytes, sizeof bytes))
        return false;
    head = commwire::unpackHead(bytes);
    if (head.length > (1u << 20))
        return false;
    body.resize(head.length);
    return head.length == 0 || toolwire::readExact(fd, body.data(), body.size());
}

}  // namespace

// udp_ is built from the member script_, not from the parameter, which has been moved from by
// then; this relies on script_ being declared before udp_.
CenterDevice::CenterDevice(Script script) : script_(std::move(script)), udp_(UdpScript(script_)) {}

CenterDevice::~CenterDevice()
{
    Stop();
}

// Binds the local address before connecting, so the center sees the connection come from `from`;
// the local port stays 0 and the kernel picks one. The caller owns the descriptor returned, or
// gets -1.
int CenterDevice::Dial(const std::string& from)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port_);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool CenterDevice::Connect(uint16_t port)
{
    port_ = port;
    in_addr from{};
    // The datagram side is started before the center hears of the device, with the address in host
    // byte order.
    if (inet_pton(AF_INET, script_.from.c_str(), &from) != 1 || !udp_.Start(ntohl(from.s_addr)))
        return false;
    mainFd_ = Dial(script_.from);
    if (mainFd_ < 0)
        return false;
    Head head;
    head.command = kRegister;
    head.version = script_.version;
    head.param = script_.param;
    const std::vector<uint8_t> packet = commwire::makePacket(head, RegistrationBody(script_));
    if (!toolwire::writeAll(mainFd_, packet.data(), packet.size()))
        return false;
    // The reader starts only after mainFd_ is set and the registration is written, so it can use
    // the descriptor without the lock.
    mainThread_ = std::thread([this] { ReadMain(); });
    return true;
}

void CenterDevice::ReadMain()
{
    Head head;
    std::vector<uint8_t> body;
    // The first packet counts as the registration's answer whatever its command or result, and is
    // not listed among the requests.
    if (ReadPacket(mainFd_, head, body)) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            registered_ = true;
        }
        changed_.notify_all();
        while (ReadPacket(mainFd_, head, body)) {
            {
                std::lock_guard<std::mutex> guard(mutex_);
                // Recorded before it is answered, and also when its command is silent:
                // WaitRequests may thus return before the further connection exists.
                requests_.push_back(head);
            }
            changed_.notify_all();
            if (std::find(script_.silent.begin(), script_.silent.end(), head.command) == script_.silent.end())
                Respond(head);
        }
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        mainClosed_ = true;
    }
    changed_.notify_all();
}

// Runs on the main reader's thread, so requests are answered one after another. When the dial
// fails, the request stays recorded but no answer is listed.
void CenterDevice::Respond(const Head& request)
{
    // Only the opening requests are answered with a connection; a stream's
    // stop (22) is only recorded.
    const uint32_t opening[] = {15, 16, 17, 18, 105, 106};
    if (std::find(std::begin(opening), std::end(opening), request.command) == std::end(opening))
        return;
    // A stream over UDP goes to the port the request named, on the address
    // the device reached the center at.
    if (request.command == kPreview && request.version == kUdpProtocol)
        udp_.SetClient(INADDR_LOOPBACK, uint16_t(request.sequence));
    const int fd = Dial(script_.answerFrom.empty() ? script_.from : script_.answerFrom);
    if (fd < 0)
        return;
    Head first;
    first.command = request.command;
    first.sequence = script_.answerId != 0 ? script_.answerId : script_.deviceId;
    first.version = request.command == kPreview ? request.version : 0;
    first.param = request.param;
    auto result = script_.results.find(request.command);
    first.result = result != script_.results.end() ? result->second : 0;
    size_t index;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Answer answer;
        answer.command = request.command;
        answer.channelWord = request.param;
        answer.fd = fd;
        answers_.push_back(answer);
        // The reader gets an index, not a reference: a later push_back may move the elements,
        // while positions hold because no answer is ever erased.
        index = answers_.size() - 1;
    }
    const std::vector<uint8_t> packet = commwire::makePacket(first);
    toolwire::writeAll(fd, packet.data(), packet.size());
    threads_.emplace_back([this, index] { ReadAnswer(index); });
}

// Collects the packets of one further connection until it ends. The descriptor is copied once
// under the lock and stays valid without it, because Stop closes it only after joining this
// thread.
void CenterDevice::ReadAnswer(size_t index)
{
    int fd;
    uint32_t command;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        fd = answers_[index].fd;
        command = answers_[index].command;
    }
    Head head;
    std::vector<uint8_t> body;
    while (ReadPacket(fd, head, body)) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            answers_[index].packets.push_back(head);
            answers_[index].bodies.push_back(body);
        }
        changed_.notify_all();
        if (command == kTalk && head.command == commwire::kTalkData && script_.echoTalk) {
            const std::vector<uint8_t> echo = commwire::frameTalk(script_.deviceType, body);
            toolwire::writeAll(fd, echo.data(), echo.size());
        }
        if (command == 106 && head.command == kOpenFile) {
            Head reply;
            // A file open (23) is answered with command 1023 and a fixed body of 8 bytes.
            reply.command = kOpenFile + 1000;
            const std::vector<uint8_t> answerBody(8, 0x5A);
            const std::vector<uint8_t> packet = commwire::makePacket(reply, answerBody);
            toolwire::writeAll(fd, packet.data(), packet.size());
        }
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        answers_[index].closedByPeer = true;
    }
    changed_.notify_all();
}

// `done` runs with mutex_ held, so it may read the shared lists but must not lock again. The
// result is its value at the end, so a condition met right at the timeout still counts.
bool CenterDevice::WaitFor(int realTimeoutMs, const std::function<bool()>& done)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), done);
}

bool CenterDevice::WaitRegistered(int realTimeoutMs)
{
    // The wait also ends when the main connection closes, so its result says nothing about
    // success; registered_ is read again for that.
    WaitFor(realTimeoutMs, [&] { return registered_ || mainClosed_; });
    std::lock_guard<std::mutex> guard(mutex_);
    return registered_;
}

bool CenterDevice::WaitMainClosed(int realTimeoutMs)
{
    return WaitFor(realTimeoutMs, [&] { return mainClosed_; });
}

// Any closed connection of the command is enough, even an earlier one while a newer one is still
// open.
bool CenterDevice::WaitAnswerClosed(uint32_t command, int realTimeoutMs)
{
    return WaitFor(realTimeoutMs, [&] {
        for (const Answer& answer : answers_) {
            if (answer.command == command && answer.closedByPeer)
                return true;
        }
        return false;
    });
}

// Looks only at the newest connection of the command: if an older one carried 3 packets and the
// newest none, a count of 1 keeps waiting. A count of 0 still needs a connection to exist.
bool CenterDevice::WaitAnswerPackets(uint32_t command, size_t count, int realTimeoutMs)
{
    return WaitFor(realTimeoutMs, [&] {
        for (auto it = answers_.rbegin(); it != answers_.rend(); ++it) {
            if (it->command == command)
                return it->packets.size() >= count;
        }
        return false;
    });
}

bool CenterDevice::WaitRequests(size_t count, int realTimeoutMs)
{
    return WaitFor(realTimeoutMs, [&] { return requests_.size() >= count; });
}

std::vector<Head> CenterDevice::Requests()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

std::vector<CenterDevice::Answer> CenterDevice::Answers()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return answers_;
}

// The loop runs on past a match, so the newest connection wins. The lock is released before
// writing, so a slow write does not hold up the readers.
bool CenterDevice::SendOn(uint32_t command, const std::vector<uint8_t>& bytes)
{
    int fd = -1;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const Answer& answer : answers_) {
            if (answer.command == command)
                fd = answer.fd;
        }
    }
    return fd >= 0 && toolwire::writeAll(fd, bytes.data(), bytes.size());
}

// Shuts the connection down but keeps the descriptor open: its reader wakes and ends by itself,
// and the number cannot be reused before Stop closes it.
bool CenterDevice::CloseAnswer(uint32_t command)
{
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = answers_.rbegin(); it != answers_.rend(); ++it) {
        if (it->command == command && it->fd >= 0)
            return shutdown(it->fd, SHUT_RDWR) == 0;
    }
    return false;
}

void CenterDevice::CloseMain()
{
    if (mainFd_ >= 0)
        shutdown(mainFd_, SHUT_RDWR);
}

// Each step wakes a thread by shutdown, joins it, and only then closes its descriptor. The
// recorded requests and answers remain readable afterwards.
void CenterDevice::Stop()
{
    CloseMain();
    // Answers are opened by the main reader only: once it ended, the list
    // of answer threads no longer grows.
    if (mainThread_.joinable())
        mainThread_.join();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const Answer& answer : answers_)
            shutdown(answer.fd, SHUT_RDWR);
    }
    // Joined without the lock, since each reader takes mutex_ once more to mark its answer closed;
    // holding it here would deadlock.
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
    std::lock_guard<std::mutex> guard(mutex_);
    for (Answer& answer : answers_) {
        if (answer.fd >= 0)
            close(answer.fd);
        // With -1 in place, a second Stop, such as the destructor's after an explicit one, does
        // not close a number that may belong to another file by then.
        answer.fd = -1;
    }
    if (mainFd_ >= 0)
        close(mainFd_);
    mainFd_ = -1;
    udp_.Stop();
}
