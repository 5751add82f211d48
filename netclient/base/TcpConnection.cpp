/*
 * Carries one already connected socket for an owner. Open takes the descriptor over and, when
 * threaded, makes the send lock and a receive thread object that it does not start; Close disposes
 * of that thread before it closes the socket. Received bytes travel through ReceivePass to the two
 * data hooks, while outgoing data passes SendFrameLocked and ends in SendAll, the one place that
 * writes. In threaded mode the senders and Close share the send lock. Raw mode, time-outs and the
 * buffer pool come from the owner, with fixed fallbacks when there is none.
 */
#include "netclient/base/TcpConnection.h"

#include <new>

#include "netclient/base/NetBaseErrors.h"
#include "netclient/base/SocketUtil.h"

using netbase::Piece;

// A failed allocation leaves buffer_ null: sending still works, but each receive pass then answers
// NB_NO_MEMORY.
CTcpConnection::CTcpConnection(ITcpConnectionOwner* owner)
    : owner_(owner), buffer_(new (std::nothrow) unsigned char[netbase::kMaxFrame])
{
}

CTcpConnection::~CTcpConnection()
{
    // Comes before the delete because receive passes write into buffer_.
    Close();
    delete[] buffer_;
}

int CTcpConnection::AddRef()
{
    return ++refCount_;
}

int CTcpConnection::Release()
{
    // Only counts: reaching zero frees nothing here.
    return --refCount_;
}

void CTcpConnection::OnReuse() {}

void CTcpConnection::OnReceivePass() {}

int CTcpConnection::OnPacket(const unsigned char*, uint32_t)
{
    return 0;
}

int CTcpConnection::OnRawData(const unsigned char*, uint32_t)
{
    return 0;
}

bool CTcpConnection::RawMode() const
{
    return owner_ != nullptr && owner_->IsRawMode();
}

int CTcpConnection::Open(int socket, const CNetEndpoint& peer, bool threaded, int32_t threadStopTimeoutMs)
{
    // On this and the later failures the descriptor is not closed, so it stays the caller's.
    if (open_)
        return NB_TCP_OPEN;
    socket_ = socket;
    threaded_ = threaded;
    peer_ = peer;
    if (threaded) {
        const bool kind = owner_ != nullptr ? owner_->Options().connectionLockKind : true;
        // The lock outlives Close and is re-made only when the owner's lock kind has changed.
        if (sendLock_.IsCreated() && sendLock_.Kind() != kind)
            sendLock_.Destroy();
        if (!sendLock_.IsCreated()) {
            if (int rc = sendLock_.Create(kind)) {
                // Without this reset a later Close would close a descriptor that the caller still
                // holds.
                socket_ = -1;
                return rc;
            }
        }
        // The thread needs the owner's live thread record, so a threaded Open without an owner
        // ends in NB_NO_MEMORY too.
        receiveThread_ = owner_ != nullptr
                             ? new (std::nothrow)
                                   CTcpConnectionThread(this, socket, peer, owner_->LiveThreads())
                             : nullptr;
        if (receiveThread_ == nullptr) {
            socket_ = -1;
            return NB_NO_MEMORY;
        }
        receiveThread_->SetStopTimeout(uint32_t(threadStopTimeoutMs));
    }
    // A reused object must not continue with receive state left by its previous socket.
    state_.Reset();
    open_ = true;
    return NB_OK;
}

int CTcpConnection::Close()
{
    // Done before the send lock is taken, so that a hook on the receive thread can still get that
    // lock for a send. The field is cleared first, so a repeated Close skips this step.
    if (CTcpConnectionThread* thread = receiveThread_) {
        receiveThread_ = nullptr;
        CThreadBase::Dispose(thread);
    }
    // Under the send lock: a sender never writes into a descriptor that has
    // been closed and handed out again.
    CAutoLock guard(&sendLock_, threaded_);
    const int socket = socket_;
    socket_ = -1;
    open_ = false;
    if (socket < 0)
        return -1;
    int fd = socket;
    netbase::CloseSocket(fd);
    return NB_OK;
}

int CTcpConnection::CanReceive(uint16_t)
{
    return 0;
}

int CTcpConnection::Receive(int timeoutMs)
{
    return ReceivePass(timeoutMs, -1);
}

int CTcpConnection::ReceiveOnThread(int, int wakeFd, bool wait, size_t& taken)
{
    // The stop wakes the thread through wakeFd, so an idle connection waits
    // without a time-out; only without that descriptor does it poll.
    if (!wait)
        return ReceivePass(0, wakeFd, &taken);
    return ReceivePass(wakeFd >= 0 ? -1 : ReceivePollMs(), wakeFd, &taken);
}

uint16_t CTcpConnection::ReceivePollMs() const
{
    return owner_ != nullptr ? uint16_t(owner_->Options().receivePollMs) : 10;
}

void CTcpConnection::ReceiveThreadStarted(const CNetEndpoint& peer, uint32_t threadId)
{
    // No null check is needed: Open makes no thread without an owner.
    owner_->ConnectionThreadStarted(peer, threadId);
}

void CTcpConnection::ReceiveThreadEnded(CThreadBase* thread, const CNetEndpoint& peer, uint32_t threadId,
                                        int result)
{
    owner_->ConnectionThreadEnded(this, thread, peer, threadId, result);
}

int CTcpConnection::ReceivePass(int timeoutMs, int wakeFd, size_t* taken)
{
    if (buffer_ == nullptr)
        return NB_NO_MEMORY;
    if (!open_)
        return NB_TCP_NOT_OPEN;
    netbase::ReceiveSink sink{[this](const unsigned char* d, uint32_t n) { return OnPacket(d, n); },
                              [this](const unsigned char* d, uint32_t n) { return OnRawData(d, n); }};
    return netbase::ReceivePass(socket_, RawMode(), state_, buffer_, timeoutMs, wakeFd, sink, taken);
}

int CTcpConnection::SendPieces(const Piece* pieces, size_t count)
{
    // Held across the whole cut, so frames of concurrent threaded sends do not mix.
    CAutoLock guard(&sendLock_, threaded_);
    CBufferPool* pool = owner_ != nullptr ? &owner_->BufferPool() : nullptr;
    unsigned char* frame = pool != nullptr ? static_cast<unsigned char*>(pool->Pop()) : nullptr;
    if (frame == nullptr)
        frame = new (std::nothrow) unsigned char[netbase::kFrameBufferBytes];
    if (frame == nullptr)
        return NB_NO_MEMORY;
    int rc =
        netbase::CutIntoFrames(pieces, count, frame, [this](unsigned char* f) { return SendFrameLocked(f); });
    // A frame the pool does not take back is freed here, so pooled buffers must come from new[] as
    // well.
    if (pool == nullptr || pool->Push(frame) != NB_OK)
        delete[] frame;
    return rc;
}

int CTcpConnection::Send(const void* data, uint32_t length)
{
    Piece piece{data, length};
    return SendPieces(&piece, 1);
}

int CTcpConnection::SendGather(const std::vector<const void*>& pieces, const std::vector<uint32_t>& lengths)
{
    std::vector<Piece> list;
    // The shorter list decides: three pointers with two lengths send two pieces.
    const size_t count = pieces.size() < lengths.size() ? pieces.size() : lengths.size();
    for (size_t i = 0; i < count; ++i)
        list.push_back(Piece{pieces[i], lengths[i]});
    return SendPieces(list.data(), list.size());
}

int CTcpConnection::SendHeadBody(const void* head, uint32_t headLength, const void* body, uint32_t bodyLength)
{
    Piece pieces[2] = {{head, headLength}, {body, bodyLength}};
    return SendPieces(pieces, 2);
}

int CTcpConnection::SendFrame(const unsigned char* frame)
{
    CAutoLock guard(&sendLock_, threaded_);
    return SendFrameLocked(frame);
}

// The caller holds the send lock; SendAll takes it again on the same thread, so the lock has to
// allow re-entry.
int CTcpConnection::SendFrameLocked(const unsigned char* frame)
{
    if (!open_)
        return NB_TCP_NOT_OPEN;
    if (frame == nullptr)
        return NB_NULL;
    const uint32_t length = netbase::ReadPrefix(frame);
    if (length == 0)
        return NB_OK;
    if (length > netbase::kMaxFrame)
        return NB_TCP_FRAME_TOO_LONG;
    const int timeout = owner_ != nullptr ? owner_->Options().sendTimeoutMs : 500;
    // The prefix counts the payload without its own four bytes. With a prefix of 100, raw mode
    // sends 100 bytes from frame + 4, framed mode 104 from frame.
    if (RawMode())
        return SendAll(frame + 4, length, timeout);
    return SendAll(frame, length + 4, timeout);
}

int CTcpConnection::SendAll(const void* data, uint32_t length, int timeoutMs)
{
    CAutoLock guard(&sendLock_, threaded_);
    if (!open_)
        return NB_TCP_NOT_OPEN;
    if (length == 0)
        return NB_OK;
    if (data == nullptr)
        return NB_NULL;
    // Framed data includes the prefix, hence the four extra bytes allowed.
    if (length > (RawMode() ? netbase::kMaxFrame : netbase::kMaxFrame + 4))
        return NB_TCP_FRAME_TOO_LONG;
    return netbase::SendWhole(socket_, data, length, timeoutMs);
}
