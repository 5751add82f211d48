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

// Adds a whole packet to out instead of sending it, so that a caller can gather several answers
// and hand them to one Send.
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

// Search questions come first, then the scripted files, then the scripted replies. A false from
// ServeFile means that it sent nothing and the request still needs its answer; sent has a meaning
// just when it returns true.
bool CommDevice::OnRecordPacket(Connection& connection, const Head& head, const std::vector<uint8_t>& body)
{
    if (IsSearchQuestion(head.command))
        return AnswerSearch(connection, head);
    bool sent = false;
    if (ServeFile(connection, head, body, sent))
        return sent;
    return AnswerFileRequest(connection, head);
}

// Acts as a small remote file whose state, connection.file and connection.position, lasts from one
// request to the next. The return value tells whether the request was handled here, sent whether
// its packet went out.
bool CommDevice::ServeFile(Connection& connection, const Head& head, const std::vector<uint8_t>& body,
                           bool& sent)
{
    if (script_.recordFiles.empty())
        return false;
    std::vector<uint8_t> out;
    if (head.command == commwire::kOpenFile) {
        const size_t nameEnd = std::find(body.begin(), body.end(), 0) - body.begin();
        const auto file = script_.recordFiles.find(std::string(body.begin(), body.begin() + nameEnd));
        // Points into script_.recordFiles, not at a copy, so the entry has to stay in place while
        // the file is open. A failed open also drops the file that was open before.
        connection.file = file == script_.recordFiles.end() ? nullptr : &file->second;
        connection.position = 0;
        Append(out, head.command, connection.file == nullptr ? kNoSuchFile : 0,
               connection.file == nullptr ? std::vector<uint8_t>{}
                                          : std::vector<uint8_t>(commwire::kFileAnswerSize, 0));
        sent = connection.Send(out);
        return true;
    }
    const std::vector<uint8_t>* file = connection.file;
    if (file == nullptr)
        return false;
    const size_t size = file->size();
    std::vector<uint8_t> answer;
    switch (head.command) {
    case commwire::kCloseFile: connection.file = nullptr; break;
    case commwire::kReadFile: {
        // The two words are multiplied in 64 bits: 65536 times 65536 would wrap to 0 in 32. A body
        // under 8 bytes asks for nothing and gets an empty answer.
        const uint64_t asked =
            body.size() >= 8 ? uint64_t(commwire::getLe32(body.data())) * commwire::getLe32(body.data() + 4)
                             : 0;
        // The position never passes size, since reads stop at the end and seeks are clamped, so
        // the subtraction cannot wrap. With size 100 and position 90, a request for 40 bytes gets
        // at most 10.
        const size_t length = size_t(std::min<uint64_t>({asked, kReadMax, size - connection.position}));
        answer.assign(file->begin() + connection.position, file->begin() + connection.position + length);
        connection.position += length;
        break;
    }
    case commwire::kSeekFile: {
        if (body.size() < 8)
            return false;
        // The cast makes the offset signed: 0xFFFFFFF6 becomes -10, which from origin 2 in a file
        // of 100 bytes leads to position 90. An origin other than 1 or 2 counts from the start.
        const int64_t offset = int32_t(commwire::getLe32(body.data()));
        const uint32_t origin = commwire::getLe32(body.data() + 4);
        const int64_t base = origin == 1 ? int64_t(connection.position) : origin == 2 ? int64_t(size) : 0;
        connection.position = size_t(std::clamp<int64_t>(base + offset, 0, int64_t(size)));
        break;
    }
    case commwire::kTellFile:
    case commwire::kEofFile: {
        answer.resize(4);
        const uint32_t value = head.command == commwire::kTellFile ? uint32_t(connection.position)
                                                                   : (connection.position >= size ? 1 : 0);
        commwire::putLe32(answer.data(), value);
        break;
    }
    default: return false;
    }
    Append(out, head.command, 0, answer);
    sent = connection.Send(out);
    return true;
}

bool CommDevice::AnswerSearch(Connection& connection, const Head& head)
{
    size_t index;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The count belongs to the device, not to the connection, and the last reply repeats: with
        // three scripted, the fifth search has index 4 and gets entry 2.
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
        // Counted per command and before the silent check, so a silent reply uses up its turn as
        // well.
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
    // The stream's data follows its opening answer in the same Send, whatever result that answer
    // carries.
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
        // A failed read counts as the peer's closing unless the device itself is stopping.
        if (!toolwire::readExact(connection.fd, headBytes, sizeof headBytes))
            return !stopping_;
        DecoderPacket packet{commwire::unpackMediaHead(headBytes), {}};
        // Checked before the resize, so that the length field cannot ask for more than
        // kDecoderPieceMax bytes.
        if (packet.head.magic != commwire::kMagic || packet.head.length > commwire::kDecoderPieceMax)
            return false;
        packet.payload.resize(packet.head.length);
        if (!toolwire::readExact(connection.fd, packet.payload.data(), packet.payload.size()))
            return !stopping_;
        {
            // Locked after both reads, so that a slow peer does not hold up other users of mutex_.
            std::lock_guard<std::mutex> guard(mutex_);
            decoderPackets_.push_back(std::move(packet));
        }
        NoteChange();
    }
}
