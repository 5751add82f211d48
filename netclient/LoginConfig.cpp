// Configuration exchange and firmware upgrade over a login session.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "netclient/ChannelBase.h"
#include "netclient/ClientTCP.h"
#include "netclient/DevlinkApi.h"
#include "netclient/Login.h"
#include "netclient/NetLog.h"
#include "netclient/Notice.h"
#include "netclient/UpgradeThread.h"
#include "netclient/base/NetClock.h"

namespace {

constexpr uint32_t kPacketPauseMs = 5;
constexpr int32_t kProgressDone = 100;
constexpr size_t kNameChars = 32;

}  // namespace

int UpgradeThread::Run()
{
    return session_.SendUpgrade();
}

// One configuration request of the session at a time: a second one is told
// so at once instead of waiting behind the first.
bool CLogin::TakeConfigTurn()
{
    CAutoLock lock(&ObjectLock());
    bool idle = false;
    return configBusy_.compare_exchange_strong(idle, true);
}

// The wait of an armed request whose send answered sent: 0 when a reply or
// a close ended the wait; failedSend or 102 otherwise, with the slot
// disarmed and the turn given back.
int CLogin::AwaitConfigReply(ChannelBase& channel, int sent, int failedSend)
{
    int rc = 0;
    if (sent != 0)
        rc = failedSend;
    else if (!channel.WaitReply(ChannelBase::ReplyWaitMs()))
        rc = ERR_NO_REPLY;
    if (rc == 0)
        return 0;
    channel.DisarmReply();
    channel.ReplyEvent().Set();
    configBusy_ = false;
    return rc;
}

int CLogin::GetSerCfgMsg(uint32_t type, void* buffer, uint32_t* sizeInOut, uint32_t* paramInOut)
{
    if (buffer == nullptr || sizeInOut == nullptr)
        return ERR_BAD_ARGUMENT;
    if (*sizeInOut > kConfigBlockLimit && type != kPiecedConfigType)
        return ERR_TOO_LARGE;
    ChannelBase* channel = GetChannel();
    if (channel == nullptr)
        return ERR_FAILURE;
    if (!TakeConfigTurn())
        return ERR_BUSY;
    unsigned char head[kCommHeadSize];
    EncodeConfigHead(type, ServerInfo().replyVersion, paramInOut != nullptr ? *paramInOut : 0, 0, head);
    int arrived = 0;
    channel->ReplyEvent().Reset();
    // The reply head lands where the request head was.
    channel->ArmReply(&arrived, head, static_cast<unsigned char*>(buffer), *sizeInOut);
    const int sent = channel->Send(head, kCommHeadSize);
    if (int rc = AwaitConfigReply(*channel, sent, ERR_SEND_FAILED))
        return rc;
    *sizeInOut = channel->DisarmReply();
    const bool answered = arrived != 0 && WordAt(head, 4) == kConfigCommandBase + type;
    if (answered && paramInOut != nullptr)
        *paramInOut = WordAt(head, 16);
    configBusy_ = false;
    return answered ? int(WordAt(head, 20)) : ERR_FAILURE;
}

int CLogin::SetSerCfgMsg(uint32_t type, const void* data, uint32_t length, uint32_t param)
{
    if (data == nullptr && length != 0)
        return ERR_BAD_ARGUMENT;
    if (length > kConfigBlockLimit)
        return ERR_TOO_LARGE;
    ChannelBase* channel = GetChannel();
    if (channel == nullptr)
        return ERR_FAILURE;
    if (!TakeConfigTurn())
        return ERR_BUSY;
    unsigned char head[kCommHeadSize];
    EncodeConfigHead(type, ServerInfo().replyVersion, param, length, head);
    int arrived = 0;
    channel->ReplyEvent().Reset();
    channel->ArmReply(&arrived, head, nullptr, 0);
    std::vector<ChannelBase::Piece> pieces{{head, kCommHeadSize}};
    if (length > 0)
        pieces.push_back({data, length});
    const int sent = channel->SendGather(pieces);
    if (int rc = AwaitConfigReply(*channel, sent, ERR_SEND_FAILED))
        return rc;
    channel->DisarmReply();
    if (arrived == 0 || WordAt(head, 4) != kConfigCommandBase + type) {
        configBusy_ = false;
        return ERR_NOT_ANSWERED;
    }
    const uint32_t result = WordAt(head, 20);
    // Only a name the device took is the device's name.
    if (type == kRenameConfigType && data != nullptr && result == 0)
        Rename(data, length);
    configBusy_ = false;
    return int(result);
}

// The first 32 characters of the written block, never read beyond it.
void CLogin::Rename(const void* data, uint32_t length)
{
    const char* text = static_cast<const char*>(data);
    const size_t chars = strnlen(text, length < kNameChars ? length : kNameChars);
    std::lock_guard<std::mutex> state(infoLock_);
    std::memset(serverInfo_.deviceName, 0, sizeof serverInfo_.deviceName);
    std::memcpy(serverInfo_.deviceName, text, chars);
    std::memset(deviceInfo_ + 4, 0, kNameChars);
    std::memcpy(deviceInfo_ + 4, text, chars);
}

int CLogin::UpgradeFile(uint32_t type, const char* path)
{
    if (path == nullptr || strnlen(path, kUpgradePathField) >= kUpgradePathField)
        return ERR_BAD_ARGUMENT;
    const _SERVER_INFO_S info = ServerInfo();
    if (info.replyVersion < kUpgradeMinVersion)
        return ERR_DEVICE_TOO_OLD;
    if (!CheckUpgradeFile(type, UpgradeCheckSession{scramblerB_, info.deviceType, info.replyWord16}, path))
        return ERR_FILE_REFUSED;
    // A running upgrade keeps the type and path it started with.
    bool idle = false;
    if (!upgradeRunning_.compare_exchange_strong(idle, true))
        return ERR_FAILURE;
    ChannelBase* channel = GetChannel();
    auto* worker = channel != nullptr ? new (std::nothrow) UpgradeThread(*this) : nullptr;
    if (worker == nullptr) {
        upgradeRunning_ = false;
        return ERR_FAILURE;
    }
    {
        CAutoLock lock(&ObjectLock());
        upgradeType_ = type;
        std::memset(upgradePath_, 0, sizeof upgradePath_);
        std::memcpy(upgradePath_, path, std::strlen(path));
        // The worker holds a reference of its own on the channel until it ends.
        channel->AddRef();
        upgradeChannel_ = channel;
    }
    if (worker->Start(false, true) != 0) {
        delete worker;
        {
            CAutoLock lock(&ObjectLock());
            upgradeChannel_ = nullptr;
        }
        upgradeRunning_ = false;
        channel->Release();
        return ERR_FAILURE;
    }
    return 0;
}

void CLogin::PostUpgradeProgress(int32_t progress)
{
    std::lock_guard<NoticeLock> guard(noticeLock_);
    upgradeState_.handle = this;
    upgradeState_.userValue = userValue_;
    upgradeState_.state = progress;
    PostNotice(kNoticeUpgradeProgress, &upgradeState_, sizeof upgradeState_, noticeWindow_);
}

int CLogin::SendUpgrade()
{
    ChannelBase* channel = nullptr;
    uint32_t type = 0;
    char path[kUpgradePathField];
    {
        CAutoLock lock(&ObjectLock());
        channel = upgradeChannel_;
        upgradeChannel_ = nullptr;
        type = upgradeType_;
        std::memcpy(path, upgradePath_, sizeof path);
    }
    if (channel == nullptr) {
        upgradeRunning_ = false;
        return kUpgradeStopped;
    }
    int rc = kUpgradeStopped;
    // A plain read-only open: others may read the file meanwhile.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat about {};
    bool idle = false;
    if (fd >= 0 && fstat(fd, &about) == 0 && S_ISREG(about.st_mode) &&
        uint64_t(about.st_size) <= kUpgradeMaxFile && upgradeBusy_.compare_exchange_strong(idle, true)) {
        rc = SendUpgradeFile(*channel, fd, uint32_t(about.st_size), type, path);
        if (rc == kUpgradeSent)
            upgradeBusy_ = false;
    }
    if (fd >= 0)
        close(fd);
    upgradeRunning_ = false;
    channel->Release();
    return rc;
}

// Start, data and end packets of one file: 1, or -1 on a failed send or
// read, the busy flag then left for the device's state report to clear.
int CLogin::SendUpgradeFile(ChannelBase& channel, int fd, uint32_t fileLength, uint32_t type,
                            const char* path)
{
    const uint32_t version = ServerInfo().replyVersion;
    unsigned char head[kCommHeadSize];
    const uint32_t pathBytes = uint32_t(std::strlen(path)) + 1;
    EncodeUpgradeStart(version, fileLength, pathBytes, head);
    if (channel.SendGather({{head, kCommHeadSize}, {path, pathBytes}}) != 0)
        return kUpgradeStopped;
    const uint32_t stride = ProgressStride(fileLength);
    const int32_t keptTimeout = channel.GetOptions().sendTimeoutMs;
    channel.SetSendTimeoutMs(-1);
    unsigned char piece[kUpgradePiece];
    uint32_t offset = 0, sequence = 0, sinceNotice = 0;
    int32_t progress = 0;
    while (offset < fileLength) {
        const uint32_t want = fileLength - offset < kUpgradePiece ? fileLength - offset : kUpgradePiece;
        const ssize_t got = pread(fd, piece, want, off_t(offset));
        // A file that shrank or cannot be read ends the transfer.
        if (got <= 0) {
            channel.SetSendTimeoutMs(keptTimeout);
            return kUpgradeStopped;
        }
        EncodeUpgradeData(version, ++sequence, offset, uint32_t(got), head);
        if (channel.SendGather({{head, kCommHeadSize}, {piece, uint32_t(got)}}) != 0) {
            channel.SetSendTimeoutMs(keptTimeout);
            return kUpgradeStopped;
        }
        offset += uint32_t(got);
        if (++sinceNotice > stride) {
            PostUpgradeProgress(++progress);
            sinceNotice = 0;
        }
        NetSleepMs(kPacketPauseMs);
    }
    unsigned char count[4];
    PutWord(count, 0, sequence);
    EncodeUpgradeEnd(version, type, head);
    channel.SendGather({{head, kCommHeadSize}, {count, 4}});
    channel.SetSendTimeoutMs(keptTimeout);
    PostUpgradeProgress(kProgressDone);
    return kUpgradeSent;
}
