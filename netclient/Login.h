#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "netclient/DevlinkTypes.h"
#include "netclient/ObjectBase.h"
#include "netclient/Upgrade.h"
#include "platform/winmsg/WindowMessages.h"

class ClientTCP;

// The session's notice lock: a mutex whose taking may be given a time limit
// on the library clock. A media channel takes it for every packet, so an
// uncontended take and release are one atomic operation each; only a taker
// that finds it held waits on the condition. It is held around every
// delivery to a user callback, so a caller's export never waits for it
// without a limit: what an export reads lives under a lock of its own.
class NoticeLock {
public:
    void lock();
    void unlock();
    // Whether it was taken within timeoutMs.
    bool TryLockFor(uint32_t timeoutMs);
    // Whether the calling thread holds it: a callback that runs under it and
    // calls back into the library (closing its own channel).
    bool HeldByThisThread() const { return holder_.load() == std::this_thread::get_id(); }

private:
    bool TryTake();

    std::atomic<bool> held_{false};
    std::atomic<std::thread::id> holder_{};
    std::atomic<int> waiters_{0};
    std::mutex mutex_;
    std::condition_variable released_;
};

// A channel owner's receiving switch, read by the receive thread under the
// owner's receive lock. Setting it waits at most a second for that lock (a
// callback on another thread holds it as long as it runs) and writes the
// switch even when the wait gives up: hence an atomic. A callback that sets
// its own channel's switch (a close from inside it) holds the lock and
// writes at once, and switching on a switch that is on does not wait.
void SetReceivingSwitch(NoticeLock& lock, std::atomic<int>& receiving, int value);
int ReadReceivingSwitch(NoticeLock& lock, const std::atomic<int>& receiving);

// A login session: the handle of NET_Login. Its connection carries the
// device's server messages, which reach the caller as notices: a callback
// gets a record that lives in a ring of four inside the session (valid until
// four later notices of the same ring reuse it), a notice window a message
// that carries its own copy of the record (valid while the window handles it).
class CLogin : public CObjectBase {
public:
    // The pieced data of command 20 lands in a bounded buffer per ring entry.
    static constexpr uint32_t kDataCapacity = 65536;

    // Binds itself to the channel as its owner.
    CLogin(ClientTCP* channel, WinHandle noticeWindow);
    ~CLogin() override;

    Kind OwnerKind() const override { return kLogin; }
    bool IsKindOf(ObjectKind kind) const override { return kind == ObjectKind::login; }

    // The login of NET_Login: 0, 100, 998, send error - 10000, 102, 996, 10
    // or the device's result. Texts too long for their fields give 100.
    int Login(const char* address, uint16_t port, const char* idText, const char* user, const char* password,
              uintptr_t userValue, WinHandle noticeWindow);
    // A session a center-mode device opened to the library: takes the
    // login information and the device record as a login reply would give
    // them; open and receiving.
    void AdoptCenter(const _SERVER_INFO_S& info, const unsigned char* deviceInfo);
    // NET_Logout: raises no notice.
    void Logout();
    // NET_QueryServerInfo: a copy taken under a lock of its own, so it does
    // not wait for a running notice callback.
    _SERVER_INFO_S ServerInfo();
    bool OpenedWithScramblerB() const { return scramblerB_; }

    // NET_GetSerCfgMsg: reads the block of a type into buffer (its size in
    // *sizeInOut, which receives the bytes received); paramInOut (may be
    // null) gives the request's parameter and receives the reply's word +16.
    // The device's result, 100 (null buffer or size), 105 (a size above
    // 12270 with a type other than 42), 18 (another request of the session
    // waits), 103, 102, or 1 for a reply of another command or none.
    int GetSerCfgMsg(uint32_t type, void* buffer, uint32_t* sizeInOut, uint32_t* paramInOut);
    // NET_SetSerCfgMsg: writes length bytes as the block of a type. The
    // device's result, 100 (null data with a length), 105 (above 12270), 18,
    // 103, 102, or 19 for a reply of another command or none. A type-4 write
    // the device accepts renames the device in the login information.
    int SetSerCfgMsg(uint32_t type, const void* data, uint32_t length, uint32_t param);
    // NET_UpgradeFile: checks the file and starts sending it on the upgrade
    // worker. 0 started; 100 a null path or one of 256 characters or more;
    // 106 a device whose version word is below 3 (the file is not opened);
    // 110 the file fails its check; 1 an upgrade already runs or no worker
    // could be started. Progress comes as notice 4, the device's state as 5.
    int UpgradeFile(uint32_t type, const char* path);
    // The upgrade sender, run once by the worker: 1 after the end packet, -1
    // when the file or a send failed (no notice then).
    int SendUpgrade();
    bool UpgradeBusy() const { return upgradeBusy_.load(); }

    NoticeRecord* GetCloseMsg() override;
    void SetReceiving(int value) override;
    int IsReceiving() override;
    void OnServerMessage(const COMM_HEAD& head, const unsigned char* body, uint32_t length) override;
    void OnUpgradeState(const COMM_HEAD& head, const unsigned char* body, uint32_t length) override;

private:
    template <typename Record>
    void PostRing(Record (&ring)[4], uint32_t& position, const unsigned char* body, uint32_t length,
                  int code);
    void FillHead(_SERVER_MSG_HEAD_S& head);
    void OnDataPiece(const COMM_HEAD& head, const unsigned char* body, uint32_t length);
    void PostDataNotice(_SERVER_MSG_DATA_S& entry);
    bool TakeConfigTurn();
    int AwaitConfigReply(ChannelBase& channel, int sent, int failedSend);
    void Rename(const void* data, uint32_t length);
    int SendUpgradeFile(ChannelBase& channel, int fd, uint32_t fileLength, uint32_t type, const char* path);
    void PostUpgradeProgress(int32_t progress);

    ClientTCP* channel_;
    bool scramblerB_ = true;
    WinHandle noticeWindow_;
    uint32_t address_ = 0;  // network order
    uint32_t port_ = 0;
    // The login information (and the device record a rename changes), under
    // infoLock_: never held across a callback, so the exports that read it
    // do not wait for a notice being delivered.
    std::mutex infoLock_;
    unsigned char deviceInfo_[268] = {};
    _SERVER_INFO_S serverInfo_{};
    // Under noticeLock_: what the notices carry.
    _UPGRADE_STATE_S upgradeState_{};
    uintptr_t userValue_ = 0;
    _SERVER_MSG_SHORT_S ringA_[4]{};
    uint32_t positionA_ = 0;
    _SERVER_MSG_LONG_S ringB_[4]{};
    uint32_t positionB_ = 0;
    _SERVER_MSG_DATA_S ringC_[4]{};
    uint32_t positionC_ = 0;
    std::unique_ptr<unsigned char[]> ringCData_;
    _SERVER_MSG_BLOCK_S ringD_[4]{};
    uint32_t positionD_ = 0;
    _SERVER_MSG_EXTRA_S extra_{};
    std::atomic<int> receiving_{0};
    NoticeLock noticeLock_;
    std::atomic<bool> configBusy_{false};
    std::atomic<bool> upgradeBusy_{false};
    uint32_t upgradeType_ = 0;
    char upgradePath_[kUpgradePathField] = {};
    // The channel reference the running upgrade holds, handed over at its start.
    ChannelBase* upgradeChannel_ = nullptr;
    // Whether an upgrade worker runs; it holds a channel reference, so the
    // session stays until it has ended.
    std::atomic<bool> upgradeRunning_{false};
};
