/*
 * Plays the device side of the protocol over loopback TCP, with one accepting thread and one
 * detached thread for each connection. A serving thread reads the open request, answers it as
 * scripted, then either runs the session of the open command, drains the socket, or closes. mutex_
 * guards the connection list, the recordings and the counters, and the Push methods use it to
 * write on connections other threads are serving. Where both locks are needed, mutex_ is taken
 * before a connection's sendMutex. Waiters sleep on changed_, which is notified after the state
 * they test has changed.
 */
#include "tools/commdev/CommDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/common/SocketIo.h"

using commwire::Head;

// The sessions by open command. A connection of a command without a row
// has its packets recorded and nothing more.
const CommDevice::SessionRow CommDevice::kSessions[] = {
    {commwire::kOpenLogin, nullptr, &CommDevice::OnLoginPacket},
    {commwire::kOpenTalk, nullptr, &CommDevice::OnTalkPacket},
    {commwire::kOpenStream, &CommDevice::OnStreamOpened, nullptr},
    {commwire::kOpenPicture, nullptr, &CommDevice::OnPicturePacket},
    {commwire::kOpenRecord, nullptr, &CommDevice::OnRecordPacket},
};

bool CommDevice::Connection::Send(const void* data, size_t length)
{
    // Held for the whole buffer, so that bytes from a pushing thread and from the serving thread
    // can't interleave inside a packet. A caller that already holds sendMutex must write directly,
    // since the mutex is not recursive.
    std::lock_guard<std::mutex> guard(sendMutex);
    return toolwire::writeAll(fd, data, length);
}

CommDevice::CommDevice(Script script) : script_(std::move(script)) {}

CommDevice::~CommDevice()
{
    // A std::thread that is still joinable ends the process when destroyed, and the detached
    // serving threads use this object, so both have to be finished before the members go.
    Stop();
}

bool CommDevice::Start(uint16_t port)
{
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return false;
    const int on = 1;
    // Lets a fixed port be bound again while connections of an earlier run still linger in
    // TIME_WAIT.
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = htons(port);
    socklen_t length = sizeof local;
    // getsockname overwrites local with the address really bound, which is how the port picked by
    // the kernel becomes known when port is 0.
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        listen(listenFd_, 64) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    port_ = ntohs(local.sin_port);
    // Started last, because the loop reads listenFd_ without a lock.
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void CommDevice::Stop()
{
    // Set before any socket is shut down, so that threads woken by the shutdown find the flag and
    // don't count the end as the peer's.
    stopping_ = true;
    {
        // A connection left unread waits for the stop.
        std::lock_guard<std::mutex> guard(mutex_);
        // The lock matters although stopping_ is atomic: a waiter tests the flag under mutex_, so
        // it either sees it set or is already asleep when this notification comes. Without the
        // lock the wakeup could fall between its test and its sleep.
        NoteChange();
    }
    // Shutting the sockets down wakes the accept and every blocked read.
    if (listenFd_ >= 0)
        shutdown(listenFd_, SHUT_RDWR);
    // Joined before the connections are walked, so that no connection can be added behind the
    // walk. mutex_ must be free here, as the acceptor takes it for each new connection.
    if (acceptor_.joinable())
        acceptor_.join();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (const auto& connection : connections_)
            shutdown(connection->fd, SHUT_RDWR);
        // The wait releases mutex_, which the serving threads need to remove their connections and
        // lower the count.
        workersDone_.wait(lock, [&] { return liveWorkers_ == 0; });
    }
    // Closed only after the join, since the descriptor number could otherwise be reused while the
    // acceptor still calls accept on it.
    if (listenFd_ >= 0)
        close(listenFd_);
    // Makes a second call harmless, such as the destructor's after an explicit Stop.
    listenFd_ = -1;
}

std::vector<CommDevice::Seen> CommDevice::Requests()
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Returns a copy made under the lock, as serving threads may append while the caller reads its
    // result.
    return seen_;
}

std::vector<CommDevice::Packet> CommDevice::Packets()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return packets_;
}

std::vector<CommDevice::DecoderPacket> CommDevice::DecoderPackets()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return decoderPackets_;
}

bool CommDevice::WaitForDecoderPackets(size_t count, int realTimeoutMs)
{
    std::unique_lock<std::mutex> guard(mutex_);
    // Gives the condition's value at the end, so false means the time ran out. A count of 0 is met
    // at once.
    return changed_.wait_for(guard, std::chrono::milliseconds(realTimeoutMs),
                             [&] { return decoderPackets_.size() >= count; });
}

int CommDevice::CloseConnections()
{
    std::lock_guard<std::mutex> guard(mutex_);
    int closed = 0;
    for (const auto& connection : connections_) {
        // Connections still in their open exchange, or refused but kept open, are left alone and
        // not counted.
        if (!connection->opened)
            continue;
        // The serving thread sees its read end and closes the socket.
        shutdown(connection->fd, SHUT_RDWR);
        ++closed;
    }
    return closed;
}

CommDevice::Upgrade CommDevice::LastUpgrade()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return upgrade_;
}

std::string CommDevice::Name()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return script_.name;
}

int CommDevice::PeerCloses()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return peerCloses_;
}

bool CommDevice::WaitForPackets(size_t count, int realTimeoutMs)
{
    std::unique_lock<std::mutex> guard(mutex_);
    // Tests handled_ and not the size of packets_, because a packet is recorded before its handler
    // runs and its effects may not be there yet.
    return changed_.wait_for(guard, std::chrono::milliseconds(realTimeoutMs),
                             [&] { return handled_ >= count; });
}

bool CommDevice::WaitForPeerCloses(int count, int realTimeoutMs)
{
    std::unique_lock<std::mutex> guard(mutex_);
    return changed_.wait_for(guard, std::chrono::milliseconds(realTimeoutMs),
                             [&] { return peerCloses_ >= count; });
}

void CommDevice::NoteChange()
{
    changed_.notify_all();
}

int CommDevice::Push(uint32_t command, const std::vector<unsigned char>& body, uint32_t sequence,
                     uint32_t version, uint32_t param, size_t pieceBytes)
{
    Head head;
    head.command = command;
    head.sequence = sequence;
    head.version = version;
    head.param = param;
    const std::vector<uint8_t> packet = commwire::makePacket(head, body);
    // With pieceBytes 40, a packet of 100 bytes goes out in writes of 40, 40 and 20 bytes;
    // std::min shortens the last one.
    const size_t step = pieceBytes == 0 ? packet.size() : pieceBytes;
    std::lock_guard<std::mutex> guard(mutex_);
    int sent = 0;
    for (const auto& connection : connections_) {
        if (!connection->opened)
            continue;
        // Kept over all pieces, so that no other sender's bytes land between them.
        // Connection::Send would lock the same mutex again, hence the direct writes.
        std::lock_guard<std::mutex> sending(connection->sendMutex);
        for (size_t at = 0; at < packet.size(); at += step)
            toolwire::writeAll(connection->fd, packet.data() + at, std::min(step, packet.size() - at));
        ++sent;
    }
    return sent;
}

int CommDevice::PushTalk(const std::vector<unsigned char>& block)
{
    // Framed once, before the lock is taken; the same bytes go to each matching connection.
    const std::vector<uint8_t> frame = TalkFrame(block);
    std::lock_guard<std::mutex> guard(mutex_);
    int sent = 0;
    for (const auto& connection : connections_) {
        // The open command alone is not enough: connections opened with kOpenTalk but another
        // selector get no talk blocks.
        if (!connection->opened || connection->openCommand != commwire::kOpenTalk ||
            connection->selector != commwire::kSelectorTalk)
            continue;
        connection->Send(frame);
        ++sent;
    }
    return sent;
}

int CommDevice::PushBytes(const std::vector<unsigned char>& bytes)
{
    std::lock_guard<std::mutex> guard(mutex_);
    int sent = 0;
    for (const auto& connection : connections_) {
        if (!connection->opened)
            continue;
        connection->Send(bytes.data(), bytes.size());
        ++sent;
    }
    return sent;
}

void CommDevice::AcceptLoop()
{
    while (!stopping_) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // An interrupted call, or a client that gave up while still queued, says nothing about
            // the listening socket, so the loop goes on.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;  // shut down by Stop
        }
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        std::lock_guard<std::mutex> guard(mutex_);
        // Tested again under the lock, as Stop may have begun while accept was returning. The
        // connection is not listed yet, so it is closed right here.
        if (stopping_) {
            close(fd);
            return;
        }
        connections_.push_back(connection);
        // Counted before the thread exists; counted inside it, Stop could see 0 while a thread was
        // about to start.
        ++liveWorkers_;
        // The captured shared_ptr keeps the Connection alive after Serve has taken it off the
        // list.
        std::thread([this, connection] {
            Serve(connection);
            // Notified under the lock: once Stop sees the count at 0 it may
            // destroy the device, and this thread touches nothing of it after.
            std::lock_guard<std::mutex> done(mutex_);
            --liveWorkers_;
            workersDone_.notify_all();
        }).detach();
    }
}

const CommDevice::OpenRow& CommDevice::RowOf(uint32_t openCommand) const
{
    auto it = script_.opens.find(openCommand);
    // Script derives from OpenRow, so the script itself is the fallback row. The reference points
    // into script_ and lives as long as the device.
    return it != script_.opens.end() ? it->second : script_;
}

uint32_t CommDevice::ResultFor(const Seen& seen, size_t index)
{
    const OpenRow& row = RowOf(seen.texts.command);
    // With results {5, 0} the first open of the command gets 5 and the second 0, whatever the
    // credentials; from the third on, matching credentials give 0 and others 10.
    if (index < row.results.size())
        return row.results[index];
    return seen.texts.user == script_.user && seen.texts.password == script_.password ? 0 : 10;
}

// Returns true when a session should follow. On false, keepOpen tells Serve whether to drain the
// connection or close it.
bool CommDevice::AnswerOpen(Connection& connection, const Seen& seen, bool& keepOpen)
{
    size_t index;
    commwire::DeviceRecord record;
    Head head;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Numbers the opens of each command from 0, under the lock because several connections may
        // open at once. Opens that get no answer use up a number too.
        index = opensByCommand_[seen.texts.command]++;
        seen_.push_back(seen);
        record.name = script_.name;
    }
    const OpenRow& row = RowOf(seen.texts.command);
    const uint32_t result = ResultFor(seen, index);
    keepOpen = !row.closeWithoutAnswer;
    // A silent row leaves keepOpen true, so the client waits on a live connection;
    // closeWithoutAnswer wins when both are set.
    if (row.silent || row.closeWithoutAnswer)
        return false;
    record.deviceId = script_.deviceId;
    record.deviceType = script_.deviceType;
    for (size_t i = 0; i < 4; ++i)
        record.streams[i] = script_.streams[i];
    uint8_t body[commwire::kDeviceInfoSize];
    size_t bodyLength = sizeof body;
    const bool talk = seen.texts.command == commwire::kOpenTalk;
    // A record connection's answer carries no body.
    if (seen.texts.command == commwire::kOpenRecord) {
        bodyLength = 0;
    } else if (talk) {
        // Uses the name copied under the lock above, since the device can be renamed while it
        // runs.
        commwire::packTalkRecord(record.name, script_.deviceType, script_.audioSelector, body);
        bodyLength = commwire::kTalkRecordSize;
    } else {
        commwire::packDeviceInfo(record, body);
    }
    head.command = result == 0 ? row.answerCommand : 0;
    head.sequence = script_.replyWord8;
    head.version = script_.version;
    head.param = script_.replyWord16;
    head.result = result;
    std::vector<uint8_t> packet;
    if (result != 0)
        packet = commwire::makePacket(head);
    else if (row.answerBody)
        packet = commwire::makePacket(head, *row.answerBody);
    else
        packet = commwire::makePacket(head, body, bodyLength);
    // Sent in front of refusals as well, whereas the bytes behind the answer go out only on
    // success.
    std::vector<uint8_t> answer = row.beforeAnswer;
    answer.insert(answer.end(), packet.begin(), packet.end());
    if (result == 0)
        answer.insert(answer.end(), row.afterAnswer.begin(), row.afterAnswer.end());
    if (talk && result == 0 && seen.texts.selector == commwire::kSelectorTalk)
        answer.insert(answer.end(), script_.afterTalkAnswer.begin(), script_.afterTalkAnswer.end());
    {
        // Open for pushes from before its answer is out (a client may push
        // at once), yet no push goes out ahead of the answer.
        std::lock_guard<std::mutex> guard(mutex_);
        std::lock_guard<std::mutex> sending(connection.sendMutex);
        connection.opened = result == 0;
        toolwire::writeAll(connection.fd, answer.data(), answer.size());
    }
    keepOpen = result == 0 || !row.closeAfterRefusal;
    return result == 0;
}

void CommDevice::Serve(const std::shared_ptr<Connection>& connection)
{
    uint8_t request[commwire::kOpenRequestSize];
    bool keepOpen = false;
    bool peerClosed = false;
    if (toolwire::readExact(connection->fd, request, sizeof request)) {
        // The reading with key B stands unless key A yields the scripted credentials. When neither
        // does, B's texts are what is recorded and judged.
        Seen seen{
            commwire::readOpenRequest(request, script_.keyB), Key::B, std::chrono::steady_clock::now(), {}};
        if (seen.texts.user != script_.user || seen.texts.password != script_.password) {
            commwire::OpenTexts withA = commwire::readOpenRequest(request, script_.keyA);
            if (withA.user == script_.user && withA.password == script_.password) {
                seen.texts = withA;
                seen.scrambler = Key::A;
            }
        }
        // Filled in before AnswerOpen sets opened, because the pushing threads look at these two
        // fields once opened is true.
        connection->openCommand = seen.texts.command;
        connection->selector = seen.texts.selector;
        bool whole = true;
        if (connection->openCommand == commwire::kOpenStream &&
            connection->selector == commwire::kSelectorDecoder) {
            // The selector's value doubles as the length in bytes of the block behind the request.
            // If the block is cut short, the open is neither recorded nor answered and the
            // connection closes.
            seen.openInfo.resize(commwire::kSelectorDecoder);
            whole = toolwire::readExact(connection->fd, seen.openInfo.data(), seen.openInfo.size());
        }
        if (whole && AnswerOpen(*connection, seen, keepOpen)) {
            peerClosed = RunSession(*connection);
            // Comes before the descriptor is closed below, and before the Connection with its
            // std::thread member can be destroyed.
            StopLive(*connection);
            keepOpen = false;
        }
        NoteChange();
    }
    // Kept open without a session: read and drop until the peer closes.
    uint8_t sink[4096];
    while (keepOpen) {
        const ssize_t n = recv(connection->fd, sink, sizeof sink, 0);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        peerClosed = n == 0 && !stopping_;
        break;
    }
    // Removal and close share one hold of the lock. Push and Stop walk the list under it, so they
    // can't use a descriptor that is closed or already belongs to another connection.
    std::lock_guard<std::mutex> guard(mutex_);
    connections_.erase(std::remove(connections_.begin(), connections_.end(), connection), connections_.end());
    close(connection->fd);
    connection->fd = -1;
    if (peerClosed)
        ++peerCloses_;
    NoteChange();
}

// Reads the packets of an opened connection until the peer closes it, the
// device stops, or the session refuses a packet (bad magic, a body above
// kMaxBody, or its handler's false). Whether the peer closed it.
bool CommDevice::RunSession(Connection& connection)
{
    // Decoder connections share the stream open command and differ only by selector, so they are
    // picked out before the table is searched.
    if (connection.openCommand == commwire::kOpenStream && connection.selector == commwire::kSelectorDecoder)
        return RunDecoderSession(connection);
    const SessionRow* session = nullptr;
    for (const SessionRow& row : kSessions) {
        if (row.openCommand == connection.openCommand)
            session = &row;
    }
    if (session != nullptr && session->opened != nullptr)
        (this->*session->opened)(connection);
    if (script_.leaveTalkUnread && connection.openCommand == commwire::kOpenTalk) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Nothing is read meanwhile; other notifications of changed_ wake this wait, but it goes
        // back to sleep until the stop.
        changed_.wait(lock, [&] { return stopping_.load(); });
        return false;
    }
    uint8_t headBytes[commwire::kHeadSize];
    for (;;) {
        if (!toolwire::readExact(connection.fd, headBytes, sizeof headBytes))
            return !stopping_;
        const Head head = commwire::unpackHead(headBytes);
        // Checked before the buffer grows, so an announced length can't make the device allocate
        // more than kMaxBody for the body.
        if (head.magic != commwire::kMagic || head.length > kMaxBody)
            return false;
        Packet packet{connection.openCommand, head,
                      std::vector<uint8_t>(headBytes, headBytes + sizeof headBytes)};
        packet.bytes.resize(sizeof headBytes + head.length);
        if (!toolwire::readExact(connection.fd, packet.bytes.data() + sizeof headBytes, head.length))
            return !stopping_;
        // Copied out first, because packet is moved into the record before the handler gets the
        // body.
        const std::vector<uint8_t> body(packet.bytes.begin() + sizeof headBytes, packet.bytes.end());
        // Recorded before its answer goes out, so that a client that has the
        // answer finds the packet; counted as handled once its effects are kept.
        {
            std::lock_guard<std::mutex> guard(mutex_);
            packets_.push_back(std::move(packet));
        }
        // Runs without mutex_ held. A command with no row or no packet handler just goes on
        // reading.
        const bool goOn = session == nullptr || session->packet == nullptr ||
                          (this->*session->packet)(connection, head, body);
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // Counts a packet whose handler refused it too, so a waiter still learns of the one
            // that ends the session.
            ++handled_;
        }
        NoteChange();
        if (!goOn)
            return false;
    }
}
