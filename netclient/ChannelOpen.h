#pragma once

#include <cstdint>

#include "netclient/CommHead.h"

class ClientTCP;
class CObjectBase;

// Library-wide time settings every channel open uses: the connect time-out
// (-1: none of its own), the send time-out and thread stop time-out of
// "kernnet.ini" (TIMEOUT/SEND 2000, TIMEOUT/ENDTHREAD 30000). The reply wait
// is ChannelBase::ReplyWaitMs.
struct ChannelTimes {
    static void Set(int32_t connectTimeoutMs, int32_t sendTimeoutMs, int32_t threadStopTimeoutMs);
    static int32_t ConnectTimeoutMs();
    static int32_t SendTimeoutMs();
    static int32_t ThreadStopTimeoutMs();
};

// What one opener asks for.
struct OpenSpec {
    uint32_t address = 0;  // host order, already resolved
    uint16_t port = 0;
    int channelType = 0;
    uint32_t command = 0;
    uint32_t selector = 0;
    const char* user = nullptr;
    const char* password = nullptr;
    const char* idText = nullptr;
    // A failed send answers its error minus 10000 (login, TCP live stream)
    // instead of 103 (every other channel).
    bool sendErrorAsCode = false;
    int32_t keepAliveTimeMs = 5000;
    int32_t keepAliveIntervalMs = 1000;
    // The wait for the open's reply (-1: the library's reply wait).
    int32_t replyWaitMs = -1;
    // Bytes sent right behind the request in the same gathered write.
    const void* extra = nullptr;
    uint32_t extraLength = 0;
    // Socket buffer sizes (0: the defaults).
    int32_t socketBufferBytes = 0;
};

// The spec of an open of a channel of channelType by command at address (a
// name or dotted text) and port, with the caller's texts; every other field
// keeps its default. False when the address does not resolve (the opener
// answers 100).
bool MakeOpenSpec(const char* address, uint16_t port, int channelType, uint32_t command, const char* user,
                  const char* password, const char* idText, OpenSpec& spec);

// The reply of a successful open.
struct OpenReply {
    unsigned char head[kCommHeadSize] = {};
    uint32_t bodyLength = 0;
    bool scramblerB = true;  // false after the fall-back to scrambler A
};

// The room every opener gives the open answer's body: the largest answer a
// device sends to an open.
constexpr uint32_t kOpenReplyCapacity = 1024;

// The channel open handshake: connect (raw), send the 112-byte request with
// the texts scrambled by B, wait for the reply; a refusal (10) is retried
// once with A after 100 ms on the same channel, so a device that kept the
// connection open makes that connect fail (998), and that connection is
// closed. Answers 0, 100 (a text too
// long for its field), 998, send error - 10000 or 103, 102, 996, 10 or the
// device's own result; every failure leaves the connection closed, without
// waiting for the channel's receive thread (ClientTCP::DisconnectWithoutWait):
// the data behind an answer too long for the body, which turned receiving
// on, may be in a callback. The caller holds a reference on the channel
// throughout.
int RunChannelOpen(CObjectBase& owner, ClientTCP& channel, const OpenSpec& spec, unsigned char* body,
                   uint32_t capacity, OpenReply& reply);
