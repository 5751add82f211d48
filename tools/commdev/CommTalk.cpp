// Talk and voice broadcast on the simulated device: both open with command 2
// (a talk with selector 0, a broadcast with selector 1) and send audio as
// command-3 packets, recorded as they arrive; a broadcast ends with command 4.
// A talk device sends its own audio in the framing of its type.

#include "tools/commdev/CommDevice.h"

using commwire::Head;

std::vector<uint8_t> CommDevice::TalkFrame(const std::vector<uint8_t>& block) const
{
    return commwire::frameTalk(script_.deviceType, block);
}

bool CommDevice::OnTalkPacket(Connection& connection, const Head& head, const std::vector<uint8_t>& body)
{
    if (script_.echoTalk && connection.selector == commwire::kSelectorTalk &&
        head.command == commwire::kTalkData)
        connection.Send(TalkFrame(body));
    return true;
}
