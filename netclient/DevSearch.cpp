/*
 * Finds devices on the local networks by broadcast and multicast datagrams, and sends them
 * configuration, stream and keep-alive requests the same way. StartReceive opens the sockets and
 * starts up to two reader threads, whose datagrams end in the On...Reply handlers. A search
 * gathers replies in found_ until its time is up, and a collector thread then hands them to the
 * callback. Config and stream requests instead arm the single pending_ slot and block until a
 * matching reply or the deadline. Search does not start the readers itself, so StartReceive or one
 * of those exchanges must have run before it. requestMutex_ keeps exchanges apart, receiveMutex_
 * guards the sockets and replyMutex_ guards pending_.
 */
#include "netclient/DevSearch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "netclient/ChannelBase.h"
#include "netclient/DevlinkApi.h"
#include "netclient/NetLog.h"
#include "netclient/Scramble.h"
#include "netclient/base/NetClock.h"
#include "netclient/base/ThreadCache.h"
#include "netclient/base/UdpConnection.h"

namespace devlink {

namespace {

constexpr int kReceiveBufferBytes = 204800;
constexpr int kSocketTimeoutMs = 3000;
constexpr size_t kDatagramBytes = 2048;
constexpr int kReadsPerWake = 64;  // then the other sockets get their turn
constexpr uint32_t kRetryPauseMs = 100;
constexpr uint32_t kRefusedResult = 10;
constexpr int kNoSocket = -1;  // a socket that could not be made
constexpr int kNotSent = -1;   // a datagram that did not go out

// The result is dropped on purpose of the callers: an option the system refuses does not stop the
// socket from being opened.
void SetOption(int fd, int level, int name, int value)
{
    setsockopt(fd, level, name, &value, sizeof value);
}

// A datagram socket with the options every search socket shares: address
// reuse, a large receive buffer, bounded blocking, broadcast on, no copy of
// our own multicast (the devices are always other hosts), and only the
// groups it joined itself.
int OpenSocket(uint32_t address, uint16_t port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kNoSocket;
    // Has to be set before bind: there is one group socket per interface, all bound to the same
    // reply port, and without address reuse the second bind would fail.
    SetOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
    SetOption(fd, SOL_SOCKET, SO_RCVBUF, kReceiveBufferBytes);
    SetOption(fd, SOL_SOCKET, SO_BROADCAST, 1);
    SetOption(fd, IPPROTO_IP, IP_MULTICAST_LOOP, 0);
    SetOption(fd, IPPROTO_IP, IP_MULTICAST_ALL, 0);
    timeval limit{kSocketTimeoutMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The address is already in network order, while the port arrives in host order and is
    // converted.
    local.sin_addr.s_addr = address;
    local.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        return kNoSocket;
    }
    return fd;
}

// A send socket of one interface: group requests leave by that interface.
int OpenInterfaceSocket(uint32_t address)
{
    // Port 0 lets the system pick a free port. Devices that answer the sender directly reach that
    // port, so UnicastLoop reads this socket as well.
    int fd = OpenSocket(address, 0);
    if (fd < 0)
        return kNoSocket;
    in_addr interface {
    };
    interface.s_addr = address;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface);
    return fd;
}

// A group socket for one interface: bound to the any-address on the reply
// port (a socket bound to an interface address gets no group datagrams) and
// joined on that interface only, so that it hears the replies that arrive
// there and no others.
int OpenGroupSocket(uint32_t interfaceAddress)
{
    int fd = OpenSocket(INADDR_ANY, kSearchReplyPort);
    if (fd < 0)
        return kNoSocket;
    ip_mreq request{};
    request.imr_multiaddr.s_addr = htonl(kSearchGroupAddress);
    request.imr_interface.s_addr = interfaceAddress;
    // Without the membership the socket would hear no group replies, so it is closed here and the
    // caller has nothing to release.
    if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0) {
        close(fd);
        return kNoSocket;
    }
    return fd;
}

// Takes the address in host order, unlike the socket openers above. A missing socket gives -1, the
// same as a failed sendto, so callers can pass sendSocket_ unchecked; otherwise the result is the
// number of bytes sent.
int SendDatagram(int fd, uint32_t hostAddress, uint16_t port, const std::vector<uint8_t>& bytes)
{
    if (fd < 0)
        return kNotSent;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(hostAddress);
    to.sin_port = htons(port);
    return int(
        sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to));
}

void CloseAll(std::vector<int>& fds)
{
    for (int fd : fds)
        close(fd);
    fds.clear();
}

std::string Dotted(const uint8_t* networkOrder)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, networkOrder, text, sizeof text);
    return text;
}

// Reads the low byte first: the bytes 34 12 (hex) give 0x1234.
uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t U32(const uint8_t* p)
{
    // Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One found device to the caller; the texts live for the call only.
void Deliver(NET_FINDDEV_CALLBACK callback, const FoundRecord& r, uint32_t count)
{
    // One byte longer than the 64 copied, so an ID that fills its whole field still ends in a
    // zero.
    char id[65] = {};
    std::memcpy(id, r.data() + 40, 64);
    const std::string address = Dotted(r.data() + kBlockAddressOffset);
    const std::string second = Dotted(r.data() + 120), third = Dotted(r.data() + 124);
    const std::string fourth = Dotted(r.data() + 128), fifth = Dotted(r.data() + 132);
    callback(U32(r.data() + 36), id, address.c_str(), r.data() + kBlockMacOffset, U16(r.data() + 114),
             U16(r.data() + 116), second.c_str(), third.c_str(), fourth.c_str(), fifth.c_str(),
             U16(r.data() + 136), U32(r.data() + 140), count, r.data() + kDeviceBlockSize);
}

}  // namespace

// State of one search run, shared by the search object and the collector thread, so it lives until
// the later of the two lets go. The mutex guards stop, keptThread and ended; the timeout, callback
// and start time are set before the thread starts and do not change afterwards.
struct CDevSearch::Collector {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    uint32_t timeoutMs = 0;
    NET_FINDDEV_CALLBACK callback = nullptr;
    uint64_t startMs = 0;
    void* keptThread = nullptr;  // the thread cache's name of the thread it runs on
    bool ended = false;          // its work has returned (but for the last return)

    // Takes the mutex itself, so it must not be called with the mutex held.
    bool Stopped()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return stop;
    }
};

// What the reply of the running request must match, and what it brought.
struct CDevSearch::Pending {
    // While this is none nobody is waiting, and the reply handlers drop whatever comes in.
    enum Kind { none, config, stream } kind = none;
    uint8_t mac[kMacSize] = {};
    uint32_t device = 0;  // network order
    bool arrived = false;
    uint32_t result = 0;
    std::array<uint8_t, kStreamRecordSize> record{};
    // The words of the last unicast open-stream reply; a reply by the group
    // leaves them as they were.
    uint32_t a = 0, b = 0, c = 0;
};

CDevSearch::CDevSearch(SearchSettings settings) : settings_(std::move(settings)), pending_(new Pending)
{
    // Nothing else can use the object yet; the lock keeps to the rule that OpenSendSocket runs
    // under receiveMutex_.
    std::lock_guard<std::mutex> guard(receiveMutex_);
    OpenSendSocket(settings_.defaultAddress);
}

CDevSearch::~CDevSearch()
{
    // The unicast reader polls sendSocket_, so the readers have to be gone before it is closed.
    StopReceive();
    if (sendSocket_ >= 0)
        close(sendSocket_);
}

void CDevSearch::OpenSendSocket(uint32_t address)
{
    if (sendSocket_ >= 0)
        close(sendSocket_);
    sendSocket_ = OpenSocket(address, 0);
    // Recorded even when the open failed; StartReceive therefore tests the descriptor as well as
    // the address and tries again.
    sendAddress_ = address;
    if (sendSocket_ < 0)
        LogPrint(6, "device search: no send socket on %s",
                 Dotted(reinterpret_cast<uint8_t*>(&address)).c_str());
}

// Open sockets are not touched: new addresses take effect at the next StartReceive that finds the
// readers stopped, while the reply wait is read afresh for each exchange.
void CDevSearch::SetSettings(const SearchSettings& settings)
{
    std::lock_guard<std::mutex> guard(settingsMutex_);
    settings_ = settings;
}

bool CDevSearch::RawCopyOpen()
{
    std::lock_guard<std::mutex> guard(receiveMutex_);
    return rawSocket_ != nullptr;
}

// Returns true when the readers already run, otherwise whether the first interface's group was
// joined. False can thus mean either that nothing was started or that the readers run without that
// group. The settings are copied first so that settingsMutex_ and receiveMutex_ are not held
// together.
bool CDevSearch::StartReceive()
{
    SearchSettings settings;
    {
        std::lock_guard<std::mutex> guard(settingsMutex_);
        settings = settings_;
    }
    std::lock_guard<std::mutex> guard(receiveMutex_);
    if (stopFd_ >= 0)
        return true;  // running already
    if (settings.defaultAddress != sendAddress_ || sendSocket_ < 0)
        OpenSendSocket(settings.defaultAddress);
    // The default interface's group socket first. Without it the group
    // replies are lost, but the unicast replies still count.
    uint32_t first = settings.defaultAddress;
    // The any-address names no interface, so the first listed one stands in. With interfaces A and
    // B and no fixed default, A's group socket is opened here; the loop below opens send sockets
    // for A and B but a group socket only for B.
    if (first == INADDR_ANY && !settings.interfaces.empty())
        first = settings.interfaces.front();
    const int firstGroup = OpenGroupSocket(first);
    if (firstGroup >= 0)
        groupSockets_.push_back(firstGroup);
    else
        LogPrint(6, "device search: cannot join the group on %s",
                 Dotted(reinterpret_cast<uint8_t*>(&first)).c_str());
    for (uint32_t address : settings.interfaces) {
        if (int fd = OpenInterfaceSocket(address); fd >= 0)
            interfaceSockets_.push_back(fd);
        if (address == first)
            continue;
        if (int fd = OpenGroupSocket(address); fd >= 0)
            groupSockets_.push_back(fd);
    }
    auto raw = std::make_unique<CUdpSocket>(nullptr);
    CUdpSocketConfig rawConfig;
    rawConfig.address = ntohl(settings.defaultAddress);
    rawConfig.rawSocket = true;
    // The raw socket is optional: if it cannot be opened, rawSocket_ stays null and SendRequest
    // leaves the raw copy out.
    if (raw->Init(true) == 0 && raw->Open(&rawConfig) == 0)
        rawSocket_ = std::move(raw);
    // Set before the threads start, because the group reader checks datagrams against this list
    // without taking a lock.
    receiveInterfaces_ = settings.interfaces;
    // One write to this descriptor stops both readers: neither of them reads it, so it stays
    // readable for each poll. A value of 0 or more also marks the readers as running.
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        CloseAll(groupSockets_);
        CloseAll(interfaceSockets_);
        rawSocket_.reset();
        return false;
    }
    // With no group joined there is nothing for this thread to read; the unicast reader starts in
    // either case.
    if (!groupSockets_.empty())
        groupThread_ = std::thread(&CDevSearch::GroupLoop, this, stopFd_);
    unicastThread_ = std::thread(&CDevSearch::UnicastLoop, this, stopFd_);
    return firstGroup >= 0;
}

void CDevSearch::EnsureReceiving()
{
    {
        // Released before StartReceive, which takes the same mutex. If another thread starts the
        // readers in between, StartReceive finds them running and returns.
        std::lock_guard<std::mutex> guard(receiveMutex_);
        if (stopFd_ >= 0)
            return;
    }
    StartReceive();
}

void CDevSearch::StopReceive()
{
    // Has to come before receiveMutex_ is taken: the collector may be about to send again, which
    // needs that mutex, and waiting for it with the mutex held would deadlock.
    StopCollector();
    std::lock_guard<std::mutex> guard(receiveMutex_);
    if (stopFd_ < 0)
        return;
    const uint64_t one = 1;
    if (write(stopFd_, &one, sizeof one) < 0)
        LogPrint(6, "device search: the stop signal failed");
    // The threads are joined with receiveMutex_ held, so nothing a reader calls may take that
    // mutex. The sockets are closed only after the joins, when no poll can be using them.
    // sendSocket_ stays open, and requests can still be sent through it.
    if (groupThread_.joinable())
        groupThread_.join();
    if (unicastThread_.joinable())
        unicastThread_.join();
    close(stopFd_);
    stopFd_ = -1;
    CloseAll(groupSockets_);
    CloseAll(interfaceSockets_);
    rawSocket_.reset();
}

// Meant for a child process after a fork. It takes no lock and joins no thread: only the forking
// thread exists in the child, so a mutex held by another thread would stay locked there.
void CDevSearch::LeaveToParent()
{
    // The stop descriptor is the parent's too: a write to it would end the
    // parent's reply readers. The raw socket stays open (its lock may be held).
    CloseAll(groupSockets_);
    CloseAll(interfaceSockets_);
    if (stopFd_ >= 0)
        close(stopFd_);
    stopFd_ = -1;
    if (sendSocket_ >= 0)
        close(sendSocket_);
    sendSocket_ = -1;
    rawSocket_.release();
}

void CDevSearch::StopCollector()
{
    std::shared_ptr<Collector> run;
    {
        std::lock_guard<std::mutex> guard(collectorMutex_);
        // Taking the run out of collector_ means a second stop finds null and returns.
        run = std::move(collector_);
        if (run == nullptr)
            return;
        {
            std::lock_guard<std::mutex> runGuard(run->mutex);
            run->stop = true;
        }
        run->wake.notify_all();
        // The flag is cleared here for the collector, which leaves it alone once stop is set.
        // Otherwise an old run ending late could clear the flag of a newer search.
        searching_.store(false);
    }
    // Waited for without the lock: its callback may itself start a search.
    AwaitCollector(*run);
}

// Blocks until the run has ended, unless called from the run's own thread. The caller must not
// hold run.mutex.
void CDevSearch::AwaitCollector(Collector& run)
{
    std::unique_lock<std::mutex> lock(run.mutex);
    // A callback that starts the next search cannot wait for itself: its
    // collector ends when the callback returns, touching nothing of ours,
    // and the library's unload waits for it instead.
    if (run.keptThread != nullptr && run.keptThread == threadcache::Self()) {
        threadcache::Unowned(run.keptThread);
        return;
    }
    // The condition is checked under the mutex that guards ended, so a run that ended before this
    // call returns at once and its wake-up cannot be missed.
    run.wake.wait(lock, [&] { return run.ended; });
}

int CDevSearch::Search(uint32_t timeoutMs, NET_FINDDEV_CALLBACK callback)
{
    if (timeoutMs == 0 || callback == nullptr)
        return ERR_BAD_ARGUMENT;
    bool idle = false;
    // The exchange lets exactly one caller turn the flag from clear to set; a search that is still
    // running makes this one return ERR_FAILURE.
    if (!searching_.compare_exchange_strong(idle, true))
        return ERR_FAILURE;
    std::lock_guard<std::mutex> guard(collectorMutex_);
    if (collector_ != nullptr)
        AwaitCollector(*collector_);  // it has ended its search: searching was clear
    found_.Clear();
    auto run = std::make_shared<Collector>();
    run->timeoutMs = timeoutMs;
    run->callback = callback;
    // Taken before the request goes out, so the time spent sending counts towards the timeout.
    run->startMs = NetClock().NowMs();
    {
        std::lock_guard<std::mutex> request(requestMutex_);
        SendSearch();
    }
    CFoundList* found = &found_;
    std::atomic<bool>* searching = &searching_;
    threadcache::Run([run, found, searching, this] {
        {
            std::lock_guard<std::mutex> runGuard(run->mutex);
            // Recorded before the loop can reach the callback, so that AwaitCollector recognises a
            // call made from inside it and does not wait for itself.
            run->keptThread = threadcache::Self();
        }
        CollectorLoop(run, found, searching, this);
        // Whoever waits for the end may go on to unload the library: from
        // here on the thread only returns.
        threadcache::Returning();
        std::lock_guard<std::mutex> runGuard(run->mutex);
        run->ended = true;
        run->wake.notify_all();
    });
    // The collector may be running already, but collectorMutex_ is held until this return, so a
    // stop cannot look for the run before it is stored.
    collector_ = run;
    return 0;
}

// Sends one broadcast from the default socket and one group request through each interface socket.
// Results are ignored, so one failed path does not hold back the others.
void CDevSearch::SendSearch()
{
    const std::vector<uint8_t> request = BuildSearchRequest({kSearchFind, 0, 0});
    std::lock_guard<std::mutex> guard(receiveMutex_);
    SendDatagram(sendSocket_, 0xFFFFFFFFu, kSearchBroadcastPort, request);
    for (int fd : interfaceSockets_)
        SendDatagram(fd, kSearchGroupAddress, kSearchGroupPort, request);
}

// Asks NextCollectorStep what is due: wait, send the request once more, or finish. A stop ends the
// run at the next check. After the timeout the devices go to the callback one by one, on this
// thread.
void CDevSearch::CollectorLoop(std::shared_ptr<Collector> run, CFoundList* found,
                               std::atomic<bool>* searching, CDevSearch* self)
{
    bool sentAgain = false;
    for (;;) {
        const CollectorStep step =
            NextCollectorStep(run->startMs, run->timeoutMs, sentAgain, NetClock().NowMs());
        if (step.kind == CollectorStep::wait) {
            std::unique_lock<std::mutex> lock(run->mutex);
            // True means the stop flag was set. On a plain timeout the loop goes round and the
            // next step is worked out from the new time.
            if (NetClock().WaitUntil(lock, run->wake, step.untilMs, [&] { return run->stop; }))
                return;
            continue;
        }
        if (run->Stopped())
            return;
        if (step.kind == CollectorStep::sendAgain) {
            self->SendSearch();
            sentAgain = true;
            continue;
        }
        break;
    }
    // Only what was found by the end is handed over, with its count.
    const size_t count = found->Size();
    // An empty search still calls back once, with count 0, null texts and a zeroed MAC, so the
    // caller learns that it is over.
    if (count == 0) {
        static const uint8_t kNoMac[kMacSize] = {};
        run->callback(0, nullptr, nullptr, kNoMac, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
                      nullptr);
    }
    for (size_t i = 0; i < count; ++i) {
        FoundRecord record;
        // Stop is tested first, so a stopped run takes no record from the list, which a newer
        // search may already be filling.
        if (run->Stopped() || !found->TakeFirst(record))
            break;
        Deliver(run->callback, record, uint32_t(count));
    }
    std::lock_guard<std::mutex> guard(run->mutex);
    // Cleared only after the last callback: a Search made from inside the callback returns
    // ERR_FAILURE unless the run was stopped first.
    if (!run->stop)
        searching->store(false);
}

void CDevSearch::UnicastLoop(int stopFd)
{
    // Direct replies come back to the sockets the requests left from. A sendSocket_ of -1 needs no
    // check, since poll ignores negative descriptors.
    std::vector<int> sockets{sendSocket_};
    sockets.insert(sockets.end(), interfaceSockets_.begin(), interfaceSockets_.end());
    ReadLoop(stopFd, sockets, false);
}

void CDevSearch::GroupLoop(int stopFd)
{
    // The list is passed by reference, which holds because StopReceive empties it only after
    // joining this thread.
    ReadLoop(stopFd, groupSockets_, true);
}

void CDevSearch::ReadLoop(int stopFd, const std::vector<int>& sockets, bool viaGroup)
{
    std::vector<pollfd> fds{{stopFd, POLLIN, 0}};
    for (int fd : sockets)
        fds.push_back({fd, POLLIN, 0});
    uint8_t buffer[kDatagramBytes];
    for (;;) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The stop descriptor is looked at before any socket, so steady traffic cannot delay the
        // end by more than one round.
        if (fds[0].revents != 0)
            return;
        for (size_t i = 1; i < fds.size(); ++i) {
            // A closed descriptor would make every poll return at once, so the reader ends instead
            // of spinning.
            if ((fds[i].revents & POLLNVAL) != 0)
                return;
            if (fds[i].revents == 0)
                continue;
            // Datagrams left over after 64 reads are not lost: poll reports the socket as readable
            // again straight away.
            for (int n = 0; n < kReadsPerWake; ++n) {
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                // MSG_TRUNC returns the datagram's real length, so one of 3000 bytes reports 3000,
                // exceeds the 2048-byte buffer and is dropped below. MSG_DONTWAIT keeps an empty
                // socket from blocking for the 3-second receive timeout.
                ssize_t got = recvfrom(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;
                if (got < 0 || size_t(got) > sizeof buffer)
                    continue;  // an error report of an earlier send, or a datagram cut short
                HandleDatagram(buffer, size_t(got), from.sin_addr.s_addr, viaGroup);
            }
        }
    }
}

// Runs on a reader thread. A group datagram starts with a prefix that has to name one of our
// interfaces; otherwise it is dropped. The prefix is then skipped for the dispatcher.
void CDevSearch::HandleDatagram(const uint8_t* data, size_t length, uint32_t source, bool viaGroup)
{
    size_t skip = 0;
    if (viaGroup) {
        if (!GroupPrefixNamesUs(data, length, receiveInterfaces_))
            return;
        skip = kGroupPrefixSize;
    }
    DispatchSearchDatagram(data, length, skip, source, viaGroup, *this);
}

void CDevSearch::OnSearchReply(const SearchReply& reply, uint32_t source, bool alternative)
{
    FoundRecord record;
    // Replies that come after the search has ended are dropped, as are bodies that do not make a
    // record.
    if (searching_.load() && BuildFoundRecord(reply.body, reply.bodyLength, source, alternative, record))
        found_.Add(record);
}

void CDevSearch::OnConfigReply(const SearchReply& reply, uint32_t)
{
    std::lock_guard<std::mutex> guard(replyMutex_);
    Pending& p = *pending_;
    // Other devices may answer too, so the reply has to match the MAC the request was made for.
    if (p.kind != Pending::config || !ConfigReplyMatches(reply.body, reply.bodyLength, p.mac))
        return;
    p.result = reply.result;
    p.arrived = true;
    replyArrived_.notify_all();
}

void CDevSearch::OnStreamReply(const SearchReply& reply, uint32_t source, bool alternative)
{
    std::lock_guard<std::mutex> guard(replyMutex_);
    Pending& p = *pending_;
    // An answer too short for its device record is no answer.
    if (p.kind != Pending::stream || source != p.device || reply.bodyLength < kStreamRecordSize)
        return;
    p.result = reply.result;
    std::memcpy(p.record.data(), reply.body, kStreamRecordSize);
    if (!alternative) {
        p.a = reply.word8;
        p.b = reply.word12;
        p.c = reply.word16;
    }
    p.arrived = true;
    replyArrived_.notify_all();
}

// Returns the result of the last datagram tried: with both broadcast and group set, the group's
// result replaces the broadcast's. The raw copy never counts.
int CDevSearch::SendRequest(const std::vector<uint8_t>& request, bool broadcast, bool group, bool rawCopy)
{
    std::lock_guard<std::mutex> guard(receiveMutex_);
    if (rawCopy && rawSocket_ != nullptr) {
        std::vector<uint8_t> copy(request);
        // The added tail bytes are zeros, and they go only into the raw copy.
        copy.resize(request.size() + kRawCopyTail);
        rawSocket_->SendTo(kSearchGroupAddress, 0, copy.data(), uint32_t(copy.size()));
    }
    int sent = kNotSent;
    if (broadcast)
        sent = SendDatagram(sendSocket_, 0xFFFFFFFFu, kSearchBroadcastPort, request);
    if (group)
        sent = SendDatagram(sendSocket_, kSearchGroupAddress, kSearchGroupPort, request);
    return sent;
}

// Called with replyMutex_ held through lock; the wait gives it up so that a handler can store the
// reply, and holds it again on return. A zero or negative wait setting becomes a deadline of now.
bool CDevSearch::WaitReply(std::unique_lock<std::mutex>& lock)
{
    int32_t waitMs;
    {
        std::lock_guard<std::mutex> guard(settingsMutex_);
        waitMs = settings_.replyWaitMs;
    }
    const uint64_t deadline = NetClock().NowMs() + uint64_t(waitMs > 0 ? waitMs : 0);
    const bool arrived =
        NetClock().WaitUntil(lock, replyArrived_, deadline, [this] { return pending_->arrived; });
    // Disarmed while the lock is still held, so a late reply cannot overwrite the result the
    // caller is about to read.
    pending_->kind = Pending::none;
    return arrived;
}

int CDevSearch::ExchangeConfig(const uint8_t* block, const uint8_t* mac)
{
    EnsureReceiving();
    // Held until the reply or the deadline, because there is only one pending_ slot: a second
    // request would overwrite what the first is waiting for.
    std::lock_guard<std::mutex> request(requestMutex_);
    {
        // Armed before the request leaves, so that a quick answer is not lost.
        std::lock_guard<std::mutex> guard(replyMutex_);
        pending_->kind = Pending::config;
        std::memcpy(pending_->mac, mac, kMacSize);
        pending_->arrived = false;
    }
    SendRequest(BuildSearchRequest({kSearchConfig, 0, 1}, block, kDeviceBlockSize), true, true, true);
    std::unique_lock<std::mutex> lock(replyMutex_);
    if (!WaitReply(lock))
        return ERR_FAILURE;
    return int(pending_->result);
}

// Tries the block scrambled with B first and, only on result 10, pauses 100 ms and tries again
// with A. Other results, including no reply at all, are returned without a second try.
int CDevSearch::ConfigDevice(const ConfigFields& fields)
{
    uint8_t block[kDeviceBlockSize];
    if (!BuildConfigBlock(fields, Scrambler::B, block))
        return ERR_BAD_ARGUMENT;
    int result = ExchangeConfig(block, fields.mac);
    if (result == int(kRefusedResult)) {
        NetSleepMs(kRetryPauseMs);
        BuildConfigBlock(fields, Scrambler::A, block);
        result = ExchangeConfig(block, fields.mac);
    }
    WipeSecret(block, sizeof block);
    return result;
}

// Waits for no reply: 0 means the arguments were accepted and the request was passed to the
// socket, not that a device took it.
int CDevSearch::ConfigDeviceRaw(const char* user, const char* password, const uint8_t* mac, uint32_t value,
                                const uint8_t* data, size_t length)
{
    std::vector<uint8_t> block(kRawConfigBlockSize);
    if (!BuildRawConfigBlock(user, password, mac, value, data, length, block.data()))
        return ERR_BAD_ARGUMENT;
    std::lock_guard<std::mutex> request(requestMutex_);
    SendRequest(BuildSearchRequest({kSearchRawConfig, 0, 1}, block.data(), block.size()), false, true, false);
    WipeSecret(block.data(), block.size());
    return 0;
}

// The device address is in network order, as the handler compares it with the datagram's source.
// The output pointers may be null. They are filled from any reply that arrives, even a refusal,
// and left alone when none does.
int CDevSearch::ExchangeStream(const uint8_t* block, uint32_t device, uint8_t* record, uint32_t* a,
                               uint32_t* b, uint32_t* c)
{
    EnsureReceiving();
    std::lock_guard<std::mutex> request(requestMutex_);
    {
        std::lock_guard<std::mutex> guard(replyMutex_);
        pending_->kind = Pending::stream;
        pending_->device = device;
        pending_->arrived = false;
    }
    SendRequest(BuildSearchRequest({kSearchOpenStream, 0, 0}, block, kStreamBlockSize), false, true, true);
    std::unique_lock<std::mutex> lock(replyMutex_);
    if (!WaitReply(lock))
        return ERR_FAILURE;
    if (record != nullptr)
        std::memcpy(record, pending_->record.data(), kStreamRecordSize);
    if (a != nullptr)
        *a = pending_->a;
    if (b != nullptr)
        *b = pending_->b;
    if (c != nullptr)
        *c = pending_->c;
    return int(pending_->result);
}

int CDevSearch::OpenMulticastStream(uint32_t device, uint32_t port, const char* idText, const char* user,
                                    const char* password, uint32_t selector, uint8_t* record, uint32_t* a,
                                    uint32_t* b, uint32_t* c)
{
    // The bounded lengths stop one past the limit, so an overlong text is refused without being
    // read to its end: a user name of 16 characters passes and one of 17 does not. Null texts are
    // accepted.
    if ((idText != nullptr && strnlen(idText, 64) > 63) || (user != nullptr && strnlen(user, 17) > 16) ||
        (password != nullptr && strnlen(password, 17) > 16))
        return ERR_BAD_ARGUMENT;
    uint8_t block[kStreamBlockSize];
    BuildStreamBlock(device, port, idText, user, password, selector, Scrambler::B, block);
    int result = ExchangeStream(block, device, record, a, b, c);
    if (result == int(kRefusedResult)) {
        NetSleepMs(kRetryPauseMs);
        BuildStreamBlock(device, port, idText, user, password, selector, Scrambler::A, block);
        result = ExchangeStream(block, device, record, a, b, c);
    }
    // The block was built from the user name and password, so it is wiped once both tries are
    // done.
    WipeSecret(block, sizeof block);
    return result;
}

int CDevSearch::StopMulticastStream(uint32_t device, uint32_t channel)
{
    // The raw copy is a second way to the device, not a condition for the
    // datagram: the stop goes out whether or not a raw socket exists.
    return SendRequest(BuildSearchRequest({kSearchStopStream, device, channel}), false, true, true) > 0 ? 1
                                                                                                        : 0;
}

// Returns the bytes sent or -1, not an error code. Like the stop above it does not take
// requestMutex_, so it can go out while an exchange is waiting for its reply.
int CDevSearch::SendKeepAlive(uint32_t device, uint32_t channel)
{
    return SendRequest(BuildSearchRequest({kSearchKeepAlive, device, channel}), false, true, true);
}

CDevSearch* RunningDevSearch()
{
    // Null when the manager has no search service or one of another type.
    return dynamic_cast<CDevSearch*>(CNetManager::Instance().DeviceSearch());
}

// Opens only the send socket; the readers start later, with StartReceive. The manager's addresses
// are copied now, so later changes reach the object only through SetSettings.
std::unique_ptr<DeviceSearchService> MakeDevSearch()
{
    CNetManager& manager = CNetManager::Instance();
    SearchSettings settings;
    settings.interfaces = manager.LocalAddresses();
    settings.defaultAddress = manager.LocalBindAddress();
    settings.replyWaitMs = ChannelBase::ReplyWaitMs();
    auto search = std::make_unique<CDevSearch>(std::move(settings));
    if (!search->Ok())
        return nullptr;
    return search;
}

}  // namespace devlink
