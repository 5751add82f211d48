/*
 * Opens a client channel to a device by a request and answer exchange, and keeps the process-wide
 * time settings that exchange uses. MakeOpenSpec resolves the address and fills the spec;
 * RunChannelOpen then connects, encodes the request, arms the channel's reply slot, sends, waits
 * and reads the result from the answer's head. The reply slot points at the caller's buffers and
 * at a local flag, so it has to be disarmed before the function leaves or tries again.
 */
#include "netclient/ChannelOpen.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstring>

#include "netclient/ChannelBase.h"
#include "netclient/ClientTCP.h"
#include "netclient/DevlinkApi.h"
#include "netclient/NetManager.h"
#include "netclient/ObjectBase.h"
#include "netclient/OpenRequest.h"
#include "netclient/Scramble.h"
#include "netclient/base/NetClock.h"

namespace {

// Each value is atomic by itself, so opens on other threads can read them while Set runs. An open
// reads them afresh for each connect, so a change applies from the next attempt on.
std::atomic<int32_t> g_connectTimeoutMs{-1};
std::atomic<int32_t> g_sendTimeoutMs{2000};
std::atomic<int32_t> g_threadStopTimeoutMs{30000};

// For example, a send that fails with -1 is answered as -10001, which keeps it apart from the
// positive result codes.
constexpr int kSendErrorOffset = 10000;  // a failed send's error minus this, where the opener asks for it
constexpr uint32_t kRetryPauseMs = 100;

}  // namespace

void ChannelTimes::Set(int32_t connectTimeoutMs, int32_t sendTimeoutMs, int32_t threadStopTimeoutMs)
{
    g_connectTimeoutMs = connectTimeoutMs;
    g_sendTimeoutMs = sendTimeoutMs;
    g_threadStopTimeoutMs = threadStopTimeoutMs;
}

int32_t ChannelTimes::ConnectTimeoutMs()
{
    return g_connectTimeoutMs;
}

int32_t ChannelTimes::SendTimeoutMs()
{
    return g_sendTimeoutMs;
}

int32_t ChannelTimes::ThreadStopTimeoutMs()
{
    return g_threadStopTimeoutMs;
}

bool MakeOpenSpec(const char* address, uint16_t port, int channelType, uint32_t command, const char* user,
                  const char* password, const char* idText, OpenSpec& spec)
{
    // ResolveAddress answers in network order with 0 for failure, while the spec holds host order,
    // hence the ntohl.
    const uint32_t resolved = ResolveAddress(address);
    if (resolved == 0)
        return false;
    spec.address = ntohl(resolved);
    spec.port = port;
    spec.channelType = channelType;
    spec.command = command;
    // The spec keeps these pointers without copying the texts, so the caller's strings must stay
    // valid until RunChannelOpen has returned.
    spec.user = user;
    spec.password = password;
    spec.idText = idText;
    return true;
}

int RunChannelOpen(CObjectBase& owner, ClientTCP& channel, const OpenSpec& spec, unsigned char* body,
                   uint32_t capacity, OpenReply& reply)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Scrambler scrambler = attempt == 0 ? Scrambler::B : Scrambler::A;
        reply.scramblerB = attempt == 0;
        CTcpSocketConfig options;
        options.address = spec.address;
        options.port = spec.port;
        options.sendTimeoutMs = ChannelTimes::SendTimeoutMs();
        options.threadStopTimeoutMs = ChannelTimes::ThreadStopTimeoutMs();
        options.keepAliveTimeMs = spec.keepAliveTimeMs;
        options.keepAliveIntervalMs = spec.keepAliveIntervalMs;
        if (spec.socketBufferBytes > 0) {
            options.sendBufferBytes = spec.socketBufferBytes;
            options.receiveBufferBytes = spec.socketBufferBytes;
        }
        channel.SetType(spec.channelType);
        // The receive thread is set going by the wait for the open's answer,
        // which reads that answer itself.
        if (channel.Connect(options, true, ChannelTimes::ConnectTimeoutMs(), false) != 0) {
            // A device that refused and kept the first connection open makes
            // the second connect fail: that connection, its receive thread and
            // buffers would stay with no handle to close them.
            channel.DisconnectWithoutWait();
            return ERR_CONNECT_FAILED;
        }
        unsigned char request[kOpenRequestSize];
        if (!EncodeOpenRequest(spec.command, spec.selector, spec.user, spec.password, spec.idText, scrambler,
                               request)) {
            channel.DisconnectWithoutWait();
            return ERR_BAD_ARGUMENT;
        }
        // Held from arming until the answer has been read, because the channel has a single reply
        // slot.
        CAutoLock lock(&owner.ObjectLock());
        int arrived = 0;
        // Must come before the send: a set left from an earlier answer or disconnect would end the
        // wait below at once.
        channel.ReplyEvent().Reset();
        channel.ArmReply(&arrived, reply.head, body, capacity);
        const int sent =
            spec.extra == nullptr
                ? channel.Send(request, kOpenRequestSize)
                : channel.SendGather({{request, kOpenRequestSize}, {spec.extra, spec.extraLength}});
        WipeSecret(request, sizeof request);
        if (sent != 0) {
            // The slot still points at the local flag and the caller's buffers; left armed, a late
            // answer would be written into memory that is no longer theirs.
            channel.DisarmReply();
            channel.DisconnectWithoutWait();
            return spec.sendErrorAsCode ? sent - kSendErrorOffset : ERR_SEND_FAILED;
        }
        if (!channel.WaitReply(spec.replyWaitMs >= 0 ? spec.replyWaitMs : ChannelBase::ReplyWaitMs())) {
            channel.DisarmReply();
            channel.DisconnectWithoutWait();
            return ERR_NO_REPLY;
        }
        reply.bodyLength = channel.DisarmReply();
        // The event can also be set without a reply having been copied. The flag is still 0 then,
        // and the head must not be read as a result.
        const uint32_t result = arrived == 0 ? uint32_t(ERR_CONNECTION_LOST) : WordAt(reply.head, 20);
        if (result == 0)
            return 0;
        if (result == ERR_REFUSED && attempt == 0) {
            // The pause runs without the owner's lock, so other threads can use the owner
            // meanwhile. The next attempt takes the lock again after its connect.
            lock.Unlock();
            NetSleepMs(kRetryPauseMs);
            continue;
        }
        channel.DisconnectWithoutWait();
        return int(result);
    }
    return ERR_REFUSED;
}
