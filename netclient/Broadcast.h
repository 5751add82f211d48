#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netclient/DevlinkTypes.h"
#include "netclient/ObjectBase.h"
#include "platform/winmsg/WindowMessages.h"

class ClientTCP;

// One device of the voice broadcast, a handle of NET_AddAudioBroadcastDev:
// its connection carries the caller's audio blocks and nothing back. It is
// opened on a thread of its own; the manager's list keeps a reference on its
// channel, so the object outlives a lost connection and a later add of the
// same device opens it again.
class CVoiceBroadcast : public CObjectBase {
public:
    static constexpr uint32_t kRecordSize = 152;  // the open answer's record kept

    CVoiceBroadcast(ClientTCP* channel, WinHandle noticeWindow);
    ~CVoiceBroadcast() override;

    bool IsKindOf(ObjectKind kind) const override { return kind == ObjectKind::broadcast; }

    // The arguments of an add, used by the next Open.
    void SetTarget(const char* address, uint16_t port, const char* idText, const char* user,
                   const char* password);
    // The channel open with the stored arguments: 0, 100, 998, 103, 102,
    // 996, 10 or the device's result; the connection is closed on failure.
    int Open();
    // A broadcast a device opened to the center-mode server: the texts of
    // its registration and the peer of its connection in place of an add,
    // its 152-byte block in place of an open answer; open afterwards. It is
    // never matched by a later NET_AddAudioBroadcastDev.
    void AdoptCenter(const unsigned char* block, const char* address, uint16_t port, const char* idText,
                     const char* user, const char* password, uint32_t deviceId);
    // Whether the device connected in (center mode) instead of being opened
    // by an add: its connection is one of the center-mode server's.
    bool ConnectedIn() const { return channel_ == nullptr; }
    // Whether the last successful open was of this address, port and ID text.
    bool Matches(const char* address, uint16_t port, const char* idText);
    // The device's audio selector (its open answer's +136; 0 before one).
    uint32_t AudioSelector() const { return selector_.load(); }
    // One block as a command-3 packet in one gathered write: whether it went.
    bool SendBlock(ChannelBase& channel, const void* data, uint32_t length);
    // The stop message (its result ignored; none from a forked child's copy,
    // Inherited), the open flag cleared, the connection closed; no notice
    // follows.
    void Stop(ChannelBase& channel);
    _BROADCAST_DEV_INFO_S Info();

    // Notice 7 when the connection of an open device is lost.
    NoticeRecord* GetCloseMsg() override;
    // Notice 6: the open on the device's thread failed.
    void RaiseOpenFailed();

private:
    ClientTCP* channel_;
    WinHandle noticeWindow_;
    std::mutex mutex_;  // the texts and the record: written by an open, read by the manager
    std::string address_, idText_, user_, password_;
    uint16_t port_ = 0;
    std::string openedAddress_, openedIdText_;
    uint16_t openedPort_ = 0;
    bool everOpened_ = false;
    unsigned char record_[kRecordSize] = {};
    std::atomic<uint32_t> selector_{0};
    // Set by a delete or close-all: an open still running ends closed and
    // tells nothing.
    std::atomic<bool> unlisted_{false};
};

// The voice-broadcast manager: the notice window of NET_StartAudioBroadcast,
// the started flag and the list of broadcast devices, each with a channel
// reference held by the list. Its lock serialises add, delete, info, send
// and close-all; a block goes to the devices one after the other under it.
// Opens run on one short thread per add, without the lock. A forked child has
// a manager of its own, not started (Instance).
class BroadcastManager {
public:
    static constexpr uint32_t kMaxBlock = 1024;
    // The selector that also reaches devices of selector 0.
    static constexpr uint32_t kEverySelector = 0xFFFF;

    static BroadcastManager& Instance();
    // Stores a non-null window and sets the started flag.
    void Start(void* noticeWindow);
    // False when broadcast was not started; else every device is stopped and
    // unlisted and the started flag cleared.
    bool Close();
    bool Started();
    void* NoticeWindow();
    size_t DeviceCount();

    // NET_AddAudioBroadcastDev once its arguments passed: 1 not started,
    // 120 no memory, else 0 with the handle written. A listed device of the
    // same address, port and ID text that is up or opening is handed back as
    // it is; one whose connection was lost is opened again.
    int Add(const char* address, uint16_t port, const char* idText, const char* user, const char* password,
            void** outHandle);
    // Lists a device that connected in (center mode) with a reference on its
    // connection held by the list; false, nothing listed, when broadcast is
    // not started.
    bool AddCenter(CVoiceBroadcast& device, ChannelBase& channel);
    // The connection of a listed device ended: it leaves the list and the
    // list's reference is dropped. Whether it was listed.
    bool TakeOff(CVoiceBroadcast& device);
    // 1 not started; else the device is stopped and unlisted, 0. In a
    // forked child a device the parent added is stopped (the child's copy
    // of its connection let go of, nothing sent) also when not started, 0.
    int Remove(CVoiceBroadcast& device);
    // 1 when the device is not listed.
    int Info(CVoiceBroadcast& device, _BROADCAST_DEV_INFO_S& record);
    // Null buffer: the size of every record; a size too small: the size
    // needed and 105; else the records in list order.
    int AllInfo(_BROADCAST_DEV_INFO_S* buffer, uint32_t& sizeInOut);
    // 1 not started, 105 above 1024 bytes; else the block goes to every
    // open device of the selector (0xFFFF: also those of selector 0), 0.
    int Send(const void* data, uint32_t length, uint32_t selector);
    // The devices whose block selector reaches a device of audio selector.
    static bool SelectorReaches(uint32_t selector, uint32_t audioSelector);

    // Waits at most realTimeoutMs until no open thread runs; whether none does.
    bool WaitForOpens(int realTimeoutMs);

private:
    struct Entry {
        CVoiceBroadcast* device;
        ChannelBase* channel;  // the list holds a reference on it
        ClientTCP* client;     // the same channel when the library opened it; null in center mode
    };
    void StartOpen(const Entry& entry);
    static void StopAndRelease(const std::vector<Entry>& entries);

    std::mutex mutex_;
    std::condition_variable threadsChanged_;
    void* noticeWindow_ = nullptr;
    bool started_ = false;
    std::vector<Entry> devices_;
    // Open threads running: each is detached and counts itself out under the
    // lock as its last step, so none is left to join when the process ends.
    int openThreads_ = 0;
};
