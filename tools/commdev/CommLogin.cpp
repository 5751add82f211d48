// The login session of the simulated device: configuration blocks read and
// written by type (command type + 1000), and the firmware upgrade's packets
// (command 2), answered with the upgrade state once the end packet arrived.

#include <algorithm>
#include <cstring>

#include "tools/commdev/CommDevice.h"

using commwire::Head;

namespace {

constexpr uint32_t kFirstConfigCommand = 1000;
constexpr uint32_t kUpgradeCommand = 2;
constexpr uint32_t kUpgradeEnd = 0xFFFF;
constexpr uint32_t kRenameType = 4;
constexpr uint32_t kPiecedType = 42;
constexpr uint32_t kPiece = 1024;
constexpr size_t kNameField = 32;
// The command of an answer that belongs to no request of the session.
constexpr uint32_t kForeignReply = 1999;

}  // namespace

bool CommDevice::OnLoginPacket(Connection& connection, const Head& head, const std::vector<uint8_t>& body)
{
    if (head.command >= kFirstConfigCommand)
        return OnConfig(connection, head, body);
    if (head.command == kUpgradeCommand)
        return OnUpgradePacket(connection, head, body);
    return true;  // keep-alives and the like: recorded only
}

bool CommDevice::OnConfig(Connection& connection, const Head& head, const std::vector<uint8_t>& body)
{
    const uint32_t type = head.command - kFirstConfigCommand;
    ConfigRow row;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ConfigRow& kept = script_.config[type];
        if (!body.empty() && kept.answer == ConfigRow::Answer::reply && kept.result == 0) {
            kept.block = body;
            // A written name is what later open answers carry.
            if (type == kRenameType) {
                const auto end = std::find(body.begin(), body.begin() + std::min(body.size(), kNameField), 0);
                script_.name.assign(body.begin(), end);
            }
        }
        row = kept;
    }
    if (row.answer == ConfigRow::Answer::silent)
        return true;
    if (row.answer == ConfigRow::Answer::close)
        return false;
    Head answer;
    answer.command = row.answer == ConfigRow::Answer::otherCommand ? kForeignReply : head.command;
    answer.param = row.param;
    answer.result = row.result;
    const bool read = body.empty();
    if (!read || row.result != 0)
        return connection.Send(commwire::makePacket(answer));
    const uint32_t piece = row.pieceBytes > 0 ? row.pieceBytes : type == kPiecedType ? kPiece : 0;
    if (piece == 0)
        return connection.Send(commwire::makePacket(answer, row.block));
    // Pieces addressed by their byte offset (word +8) with the total in word +12.
    answer.version = static_cast<uint32_t>(row.block.size());
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(piece, row.block.size() - at);
        answer.sequence = static_cast<uint32_t>(at);
        if (!connection.Send(commwire::makePacket(answer, row.block.data() + at, n)))
            return false;
        at += n;
    } while (at < row.block.size());
    return true;
}

bool CommDevice::OnUpgradePacket(Connection& connection, const Head& head, const std::vector<uint8_t>& body)
{
    int32_t state = 0;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Upgrade& upgrade = upgrade_;
        if (head.sequence == 0) {
            upgrade = Upgrade();
            const auto end = std::find(body.begin(), body.end(), 0);
            upgrade.path.assign(body.begin(), end);
            upgrade.fileLength = head.param;
            return true;
        }
        if (head.sequence != kUpgradeEnd) {
            // Data grows with the bytes that arrive, never with what the start announced.
            const bool inOrder = head.sequence == upgrade.sequences.size() + 1 &&
                                 head.param == upgrade.data.size() &&
                                 uint64_t(head.param) + body.size() <= upgrade.fileLength;
            upgrade.sequences.push_back(head.sequence);
            upgrade.offsets.push_back(head.param);
            if (!inOrder)
                upgrade.broken = true;
            else
                upgrade.data.insert(upgrade.data.end(), body.begin(), body.end());
            return true;
        }
        upgrade.type = head.param;
        upgrade.endCount = body.size() >= 4 ? commwire::getLe32(body.data()) : 0;
        upgrade.ended = true;
        state = script_.upgradeState;
    }
    NoteChange();
    if (state == 0)
        return true;
    Head answer;
    answer.command = kUpgradeCommand;
    answer.param = static_cast<uint32_t>(state);
    return connection.Send(commwire::makePacket(answer));
}
