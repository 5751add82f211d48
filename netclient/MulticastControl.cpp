/*
 * Sends the open, stop and keep-alive requests of a multicast live stream and checks whether a
 * received datagram is a valid answer to an open. Each request is a lambda that WithSearch runs on
 * the device search it picks. Callers pass addresses in host order; they are turned to network
 * order here, just before the search is called.
 */
#include "netclient/MulticastControl.h"

#include <arpa/inet.h>

#include <cstring>

#include "netclient/ChannelBase.h"
#include "netclient/DevSearch.h"
#include "netclient/DevlinkApi.h"

namespace devlink {

namespace {

// The control datagrams go through the device search, which owns the request
// socket, the reply threads and the reply matching: the library's running
// search, or, for a program that did not start the library, one made for
// this request alone.
template <typename Fn>
int WithSearch(Fn&& fn)
{
    if (CDevSearch* running = RunningDevSearch())
        return fn(*running);
    SearchSettings settings;
    settings.replyWaitMs = ChannelBase::ReplyWaitMs();
    CDevSearch own(settings);
    if (!own.Ok())
        return ERR_FAILURE;
    return fn(own);
}

}  // namespace

bool DecodeStreamOpenAnswer(const unsigned char* data, uint32_t length, uint32_t source,
                            uint32_t deviceAddress, StreamOpenAnswer& out)
{
    SearchReply reply;
    // Everything is checked before the first write, so a rejected datagram leaves out as it was. A
    // body longer than the record passes, and only its first 268 bytes are copied.
    if (source != deviceAddress || !ParseSearchReply(data, length, 0, reply) ||
        reply.command != kCmdStreamOpen || reply.bodyLength < kDeviceInfoSize)
        return false;
    out.result = int(reply.result);
    out.a = reply.word8;
    out.b = reply.word12;
    out.c = reply.word16;
    std::memcpy(out.record, reply.body, kDeviceInfoSize);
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
    std::lock_guard<std::mutex> guard(lock_);
    // Clears what an earlier open left in a reused answer, so a failure before the request still
    // reads as result 1.
    answer = StreamOpenAnswer();
    return WithSearch([&](CDevSearch& search) {
        answer.result = search.OpenMulticastStream(htonl(deviceAddress), port, idText, user, password,
                                                   selector, answer.record, &answer.a, &answer.b, &answer.c);
        return answer.result;
    });
}

int MulticastStreamControl::StopMulticastStream(uint32_t deviceAddress, uint32_t channel)
{
    // Does not take lock_, so a stop need not wait for an open that is still waiting for its
    // answer.
    return WithSearch(
        [&](CDevSearch& search) { return search.StopMulticastStream(htonl(deviceAddress), channel); });
}

int MulticastStreamControl::SendKeepAlive(uint32_t deviceAddress, uint32_t channel)
{
    return WithSearch([&](CDevSearch& search) {
        return search.SendKeepAlive(htonl(deviceAddress), channel) > 0 ? 0 : int(ERR_SEND_FAILED);
    });
}

}  // namespace devlink
