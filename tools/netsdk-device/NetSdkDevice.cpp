/*
 * Simulates a device behind a TCP port, with switches that make it misbehave on purpose. One
 * worker thread runs serve(), which alone touches the client connections: a client says hello,
 * logs in with a proof made from the nonce it got, then reads or writes channel records. Other
 * threads reach the flags, records and counts under the mutex, and changed() wakes the worker when
 * it has an order to carry out. start() opens the port before the thread begins, and stop() joins
 * the thread before closing the descriptors.
 */
#include "tools/netsdk-device/NetSdkDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "channeltool/UserNameTransform.h"

using netsdk::Frame;

// Belongs to the worker thread, so it needs no lock. Nothing here closes fd: serve() does so
// before it lets a connection go. held keeps encoded answers until they are released.
struct NetSdkDevice::Connection {
    int fd = -1;
    netsdk::FrameReader reader;
    bool loggedIn = false;
    bool greeted = false;
    std::array<uint8_t, netsdk::kNonceSize> nonce{};
    std::vector<std::vector<uint8_t>> held;
};

namespace {

bool writeAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the program.
        ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        return false;
    }
    return true;
}

void putField(std::vector<uint8_t>& record, int stream, int fps, int resolution, int bitRate)
{
    // Each stream's fields lie 24 bytes after those of the stream before. The bit rate is low byte
    // first: 4096 for stream 0 puts 0x00 in byte 42 and 0x10 in byte 43.
    size_t at = 24 * static_cast<size_t>(stream);
    record[38 + at] = static_cast<uint8_t>(fps);
    record[40 + at] = static_cast<uint8_t>(resolution);
    record[42 + at] = static_cast<uint8_t>(bitRate & 0xFF);
    record[43 + at] = static_cast<uint8_t>(bitRate >> 8);
    record[56 + at] = static_cast<uint8_t>(2 * fps);
}

}  // namespace

NetSdkDevice::NetSdkDevice() : NetSdkDevice(Options()) {}

NetSdkDevice::NetSdkDevice(Options value) : options(std::move(value))
{
    for (int channel = 0; channel < options.channels; ++channel)
        records[channel] = fixtureRecord(channel);
}

NetSdkDevice::~NetSdkDevice()
{
    stop();
}

std::vector<uint8_t> NetSdkDevice::fixtureRecord(int channel)
{
    std::vector<uint8_t> record(kRecordSize);
    // The pattern shifts by 3 per channel, so mixed-up records show: byte 0 is 11 for channel 0
    // and 14 for channel 1.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(i * 7 + 11 + channel * 3);
    putField(record, 0, 25, 18, 4096);
    putField(record, 1, 15, 18, 2048);
    putField(record, 2, 10, 18, 3000);
    return record;
}

// A short name has its first kUserNameShortLength bytes shifted, zero padding included; a longer
// one only its first byte. The result ends at the first zero byte. A name over the limit gives an
// empty string, for which handle() refuses every login.
std::string NetSdkDevice::expectedUser(const std::string& user)
{
    if (user.size() > kUserNameMaxLength)
        return std::string();
    unsigned char bytes[kUserNameOutputSize] = {};
    std::memcpy(bytes, user.data(), user.size());
    size_t shifted = user.size() <= kUserNameShortLength ? kUserNameShortLength : 1;
    for (size_t i = 0; i < shifted; ++i)
        bytes[i] = static_cast<unsigned char>(bytes[i] + kUserNameShift);
    return std::string(reinterpret_cast<const char*>(bytes),
                       strnlen(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

bool NetSdkDevice::start(const std::string& host, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        return false;
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t length = sizeof address;
    // This also catches a failed socket(). getsockname() reads back the port the system chose when
    // 0 was asked for.
    if (listenFd < 0 || bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd, 16) != 0 ||
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listenFd >= 0)
            close(listenFd);
        listenFd = -1;
        return false;
    }
    boundPort = ntohs(address.sin_port);
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    worker = std::thread([this] { serve(); });
    return true;
}

void NetSdkDevice::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    // The worker sleeps in poll() without a time limit and would not see the flag unless woken. It
    // uses the descriptors until it ends, so they are closed after the join.
    changed();
    if (worker.joinable())
        worker.join();
    if (listenFd >= 0)
        close(listenFd);
    if (wakeFd >= 0)
        close(wakeFd);
    listenFd = wakeFd = -1;
}

// Wakes both sides: threads in waitFor() through the condition variable, the worker's poll()
// through the eventfd, where several wakes before a read merge into one.
void NetSdkDevice::changed()
{
    stateChanged.notify_all();
    if (wakeFd >= 0) {
        uint64_t one = 1;
        ssize_t written = write(wakeFd, &one, sizeof one);
        (void)written;
    }
}

void NetSdkDevice::serve()
{
    std::map<int, Connection> connections;
    for (;;) {
        bool closeAll = false;
        bool flush = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                break;
            // The orders are copied and cleared under the lock, then carried out without it, so
            // socket writes do not hold up other threads. When both are set, dropping comes first
            // and the held answers are lost.
            closeAll = dropAll;
            flush = flushHeld;
            dropAll = flushHeld = false;
        }
        if (closeAll) {
            for (auto& entry : connections)
                close(entry.first);
            connections.clear();
        }
        if (flush)
            for (auto& entry : connections) {
                for (const auto& bytes : entry.second.held)
                    writeAll(entry.first, bytes);
                entry.second.held.clear();
            }
        {
            // Published once a round, so an answer held by handle() shows in the count only when
            // the worker comes round again.
            std::lock_guard<std::mutex> lock(mutex);
            stats.connections = static_cast<int>(connections.size());
            stats.held = 0;
            for (auto& entry : connections)
                stats.held += static_cast<int>(entry.second.held.size());
        }
        stateChanged.notify_all();

        std::vector<pollfd> watched{{wakeFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
        for (auto& entry : connections)
            watched.push_back({entry.first, POLLIN, 0});
        // An interrupted poll() goes on with every revents still 0, so nothing is handled and the
        // loop starts over.
        if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
            break;
        if (watched[0].revents & POLLIN) {
            uint64_t count = 0;
            ssize_t got = read(wakeFd, &count, sizeof count);
            (void)got;
        }
        if (watched[1].revents & POLLIN) {
            int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                connections[fd].fd = fd;
        }
        // Clients start at 2, after the wake and listening descriptors; one accepted just now
        // waits for the next round.
        for (size_t i = 2; i < watched.size(); ++i) {
            if (watched[i].revents == 0)
                continue;
            Connection& connection = connections[watched[i].fd];
            uint8_t buffer[4096];
            ssize_t got = recv(connection.fd, buffer, sizeof buffer, 0);
            // A closed or broken connection gives 0 or -1 and is dropped below. One read may bring
            // several frames, so the loop runs until next() has none.
            bool keep = got > 0 && connection.reader.feed(buffer, static_cast<size_t>(got));
            Frame frame;
            while (keep && connection.reader.next(frame))
                keep = handle(connection, frame);
            if (!keep || connection.reader.failed()) {
                // Closed before the erase, which destroys the object that connection refers to.
                close(connection.fd);
                connections.erase(watched[i].fd);
            }
        }
    }
    for (auto& entry : connections)
        close(entry.first);
    std::lock_guard<std::mutex> lock(mutex);
    stats.connections = 0;
    stateChanged.notify_all();
}

void NetSdkDevice::send(Connection& connection, const Frame& answer, bool holdable)
{
    bool hold = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        hold = holdable && holdAnswers;
    }
    // Switching holding off does not send what is queued: later answers go out at once, ahead of
    // the held ones, until releaseHeld().
    if (hold)
        connection.held.push_back(netsdk::encodeFrame(answer));
    else
        writeAll(connection.fd, netsdk::encodeFrame(answer));
}

// Returns false to have serve() close the connection. The lock is given up before each send(),
// which takes the same mutex and would otherwise deadlock.
bool NetSdkDevice::handle(Connection& connection, const Frame& frame)
{
    Frame answer;
    answer.kind = static_cast<uint16_t>(frame.kind | netsdk::KindAnswer);
    answer.sequence = frame.sequence;
    std::unique_lock<std::mutex> lock(mutex);
    // Works once, for a frame of any kind, hello included.
    if (dropOnRequest) {
        dropOnRequest = false;
        return false;
    }
    if (frame.kind == netsdk::KindHello) {
        // A fresh nonce for every hello: a proof seen once is worth nothing.
        if (RAND_bytes(connection.nonce.data(), static_cast<int>(connection.nonce.size())) != 1)
            return false;
        connection.greeted = true;
        answer.body.assign(connection.nonce.begin(), connection.nonce.end());
        lock.unlock();
        send(connection, answer, false);
        return true;
    }
    if (frame.kind == netsdk::KindLogin) {
        std::string user;
        netsdk::LoginProof proof{};
        if (!connection.greeted || !netsdk::decodeLoginBody(frame.body, user, proof)) {
            answer.status = netsdk::StatusMalformed;
        } else {
            lastUser = user;
            std::string expected = expectedUser(options.user);
            if (expected.empty() || user != expected)
                answer.status = netsdk::StatusUserRefused;
            else if (refuseLogin ||
                     !netsdk::sameProof(proof,
                                        netsdk::loginProof(options.password, connection.nonce.data(), user)))
                answer.status = netsdk::StatusPasswordRefused;
        }
        // One hello serves one attempt: after a failure the client needs a new nonce, and an
        // earlier login on this connection has ended too.
        connection.greeted = false;
        connection.loggedIn = answer.status == netsdk::StatusOk;
        if (connection.loggedIn) {
            ++stats.logins;
            answer.body.assign(netsdk::kDeviceInfoSize, 0);
            std::memcpy(answer.body.data(), "NSDK-SIM-0001", 13);
            answer.body[48] = static_cast<uint8_t>(options.channels);
        } else {
            ++stats.refusedLogins;
        }
        lock.unlock();
        send(connection, answer, false);
        changed();
        return true;
    }
    uint32_t command = 0;
    int32_t channel = 0;
    std::vector<uint8_t> data;
    bool isGet = frame.kind == netsdk::KindGetConfig;
    bool isSet = frame.kind == netsdk::KindSetConfig;
    // The first failing test sets the status, so the order matters: a wrong-sized write to an
    // unknown channel reports the channel. The lookup uses find() because records[channel] would
    // create the channel.
    if (!isGet && !isSet)
        answer.status = netsdk::StatusMalformed;
    else if (!netsdk::decodeConfigBody(frame.body, command, channel, &data))
        answer.status = netsdk::StatusMalformed;
    else if (!connection.loggedIn)
        answer.status = netsdk::StatusNotLoggedIn;
    else if (command != kEncodingCommand)
        answer.status = netsdk::StatusUnknownCommand;
    else if (records.find(channel) == records.end())
        answer.status = netsdk::StatusUnknownChannel;
    else if ((isGet && failGet) || (isSet && failSet))
        answer.status = netsdk::StatusRefused;
    else if (isSet && data.size() != kRecordSize)
        answer.status = netsdk::StatusMalformed;
    if (answer.status == netsdk::StatusOk && isGet) {
        answer.body = records[channel];
        // The status stays OK with the cut record; 0, or a length not below the full size, changes
        // nothing.
        if (shortLength > 0 && shortLength < answer.body.size())
            answer.body.resize(shortLength);
    }
    if (answer.status == netsdk::StatusOk && isSet)
        records[channel] = data;
    // Refused requests count too, and before the answer leaves, so a client that has its answer
    // finds the count raised.
    if (isGet)
        ++stats.gets;
    if (isSet)
        ++stats.sets;
    // Works once, after the command took effect: a write is already stored. These bytes also
    // bypass holding.
    if (garbageAnswer) {
        garbageAnswer = false;
        lock.unlock();
        writeAll(connection.fd, std::vector<uint8_t>(netsdk::kHeadSize, 0x5A));
        changed();
        return true;
    }
    lock.unlock();
    send(connection, answer, true);
    changed();
    return true;
}

void NetSdkDevice::setRefuseLogin(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    refuseLogin = on;
}

void NetSdkDevice::setHoldAnswers(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    holdAnswers = on;
}

// Only leaves an order: the worker sends the answers, perhaps after this has returned.
void NetSdkDevice::releaseHeld()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        flushHeld = true;
    }
    changed();
}

void NetSdkDevice::setFailGet(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    failGet = on;
}

void NetSdkDevice::setFailSet(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    failSet = on;
}

void NetSdkDevice::setDropOnRequest(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    dropOnRequest = on;
}

void NetSdkDevice::setShortRecord(size_t length)
{
    std::lock_guard<std::mutex> lock(mutex);
    shortLength = length;
}

void NetSdkDevice::setGarbageAnswer(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    garbageAnswer = on;
}

// The port stays open, so clients can connect again; waitFor() can tell when the connection count
// has fallen.
void NetSdkDevice::dropConnections()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        dropAll = true;
    }
    changed();
}

std::vector<uint8_t> NetSdkDevice::record(int channel) const
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = records.find(channel);
    return it == records.end() ? std::vector<uint8_t>() : it->second;
}

// The length is not checked, and a new channel number becomes one that handle() answers for.
void NetSdkDevice::setRecord(int channel, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex);
    records[channel] = bytes;
}

NetSdkDevice::Counts NetSdkDevice::counts() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return stats;
}

std::string NetSdkDevice::lastUserBytes() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return lastUser;
}

// done runs at once and again after each wake, with the mutex held: it must use the counts it is
// given, as calling counts() inside would deadlock. On timeout the answer is its last result.
bool NetSdkDevice::waitFor(const std::function<bool(const Counts&)>& done, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex);
    return stateChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(stats); });
}
