// Picture, record and decoder connections on the simulated device: a capture
// request is answered with the scripted pictures in media pieces, record
// questions and file requests with their scripted replies, and a decoder's
// media packets are read, checked and kept.

#include <algorithm>

#include "tools/commdev/CommDevice.h"
#include "tools/common/SocketIo.h"

using commwire::Head;

namespace {

bool IsSearchQuestion(uint32_t command)
{
    return command == commwire::kFindRecNvs || command == commwire::kFindRecFile ||
           command == commwire::kFindRecFileEx;
}

void Append(std::vector<uint8_t>& out, uint32_t command, uint32_t result, const std::vector<uint8_t>& body)
{
    Head head;
    head.command = command;
    head.result = result;
    const std::vector<uint8_t> packet = commwire::makePacket(head, body);
    out.insert(out.end(), packet.begin(), packet.end());
}

}  // namespace

bool CommDevice::OnPicturePacket(Connection& connection, const Head& head, const std::vector<uint8_t>&)
{
    if (head.command != commwire::kCapture)
        return true;
    std::vector<uint8_t> pieces;
    for (const MediaStep& picture : script_.pictures) {
        const std::vector<uint8_t> bytes = MediaBytes(picture);
        pieces.insert(pieces.end(), bytes.begin(), bytes.end());
    }
    return pieces.empty() || connection.Send(pieces);
}

bool CommDevice::OnRecordPacket(Connection& connection, const Head& head, const std::vector<uint8_t>&)
{
    return IsSearchQuestion(head.command) ? AnswerSearch(connection, head)
                                          : AnswerFileRequest(connection, head);
}

bool CommDevice::AnswerSearch(Connection& connection, const Head& head)
{
    size_t index;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        index = searchesAnswered_++;
    }
    SearchReply reply;
    if (!script_.searches.empty())
        reply = script_.searches[std::min(index, script_.searches.size() - 1)];
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& answer : reply.answers)
        Append(out, head.command, 0, answer);
    if (reply.end)
        Append(out, head.command, reply.endResult, {});
    return out.empty() || connection.Send(out);
}

bool CommDevice::AnswerFileRequest(Connection& connection, const Head& head)
{
    size_t index;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        index = fileRequests_[head.command]++;
    }
    Reply reply;
    const auto row = script_.fileReplies.find(head.command);
    if (row != script_.fileReplies.end() && !row->second.empty())
        reply = row->second[std::min(index, row->second.size() - 1)];
    if (reply.silent)
        return true;
    std::vector<uint8_t> out;
    Append(out, reply.command == 0 ? head.command : reply.command, reply.result, reply.body);
    if (head.command == commwire::kOpenFileStream) {
        for (const Reply& data : script_.streamData)
            Append(out, data.command, data.result, data.body);
    }
    return connection.Send(out);
}

// A decoder connection carries media packets only: a 32-byte media head
// and at most 1024 payload bytes. Another magic or a longer payload ends the
// connection. Whether the peer closed it.
bool CommDevice::RunDecoderSession(Connection& connection)
{
    uint8_t headBytes[commwire::kMediaHeadSize];
    for (;;) {
        if (!toolwire::readExact(connection.fd, headBytes, sizeof headBytes))
            return !stopping_;
        DecoderPacket packet{commwire::unpackMediaHead(headBytes), {}};
        if (packet.head.magic != commwire::kMagic || packet.head.length > commwire::kDecoderPieceMax)
            return false;
        packet.payload.resize(packet.head.length);
        if (!toolwire::readExact(connection.fd, packet.payload.data(), packet.payload.size()))
            return !stopping_;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            decoderPackets_.push_back(std::move(packet));
        }
        NoteChange();
    }
}
