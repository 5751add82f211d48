#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "netclient/ChannelBase.h"
#include "netclient/DevlinkTypes.h"
#include "netclient/Login.h"
#include "netclient/MediaFrames.h"
#include "netclient/ObjectBase.h"
#include "platform/winmsg/WindowMessages.h"

class ClientTCP;

// A record file on a device over a connection of its own. File mode
// (NET_OpenRecFile): requests one at a time, each answered by the device.
// Stream mode (NET_OpenRecFileEx): the device pushes the file as media
// packets (command 55, put together into frames as a live preview does) and
// raw data (command 56), which reach the data callback on the receive thread
// under the receive lock; the caller steers with seek, speed and step.
class CRecordFile : public CObjectBase, private MediaFrameBuilder::Sink {
public:
    static constexpr uint32_t kFrameAnswerCapacity = 1259520;

    CRecordFile(ClientTCP* channel, WinHandle noticeWindow);
    ~CRecordFile() override;

    Kind OwnerKind() const override { return kRecordFile; }
    bool IsKindOf(ObjectKind kind) const override { return kind == ObjectKind::recordFile; }

    // The opens: 0, 100, 1 (no frame buffer), 998, 103, 102, 996, 10 or the
    // device's result; the connection is closed on failure.
    int OpenFile(const char* address, uint16_t port, const char* idText, const char* user,
                 const char* password, _REC_FILE_OPEN_S& record);
    int OpenStream(const char* address, uint16_t port, const char* idText, const char* user,
                   const char* password, const _REC_STREAM_OPEN_S& record);
    // The file open on a connection the device opened to the library
    // (center mode): the same request and results as OpenFile without the
    // connect; the connection is closed on failure.
    int OpenFileOnChannel(_REC_FILE_OPEN_S& record);
    // NET_CloseRecFile: in file mode the device is told first, and its answer
    // waited for unless its last request went unanswered (time-out, send
    // failure, lost connection) or the connection is gone; a forked child's
    // close of the parent's file tells it nothing (Inherited). No notice.
    void Close();

    // The requests: the device's result, 100 (a stream request in file
    // mode), 103 (send failed or answered by another command), 102, 996, 1.
    int Read(uint32_t size, uint32_t count, void* buffer, uint32_t& outLength);
    int Write(const void* buffer, uint32_t size, uint32_t count, uint32_t& outResult);
    int Seek(uint32_t first, uint32_t second);
    int SeekStream(uint32_t first, uint32_t second);
    int SetSpeed(uint32_t first, uint32_t second, uint32_t third);
    int SetStep(uint32_t first, uint32_t second);
    int Tell(uint32_t& position);
    int Eof(uint32_t& flag);
    int GetFrame(bool head, void* buffer, uint32_t& outLength, long& outValue);

    bool StreamMode() const { return streamMode_; }
    int32_t WaitMs() const { return waitMs_; }

    NoticeRecord* GetCloseMsg() override;
    void SetReceiving(int value) override;
    int IsReceiving() override;
    bool OnRecordFileData(const COMM_HEAD& head, const unsigned char* body, uint32_t length,
                          int media) override;

private:
    int Connect(const char* address, uint16_t port, const char* idText, const char* user,
                const char* password);
    // One request: the device's result, or 103, 102, 996. answerLength gets
    // the answer body's length.
    int Request(uint32_t command, const std::vector<ChannelBase::Piece>& body, void* answer,
                uint32_t capacity, uint32_t* answerLength = nullptr, bool sameCommand = true);
    void FillHead(unsigned char* head, uint32_t command, uint32_t bodyLength);
    // Sends a bare request without waiting for an answer.
    void SendWithoutWait(uint32_t command);
    void OnVideoFrame(const unsigned char* frame, uint32_t length) override;
    void OnAudio(const unsigned char* payload, uint32_t length) override;
    void Deliver(const unsigned char* data, uint32_t kind, uint32_t length);

    ClientTCP* channel_;
    WinHandle noticeWindow_;
    int32_t waitMs_ = 5000;
    uint32_t fileValue_ = 0;
    unsigned char openHead_[kCommHeadSize] = {};
    std::atomic<bool> streamMode_{true};
    _REC_STREAM_OPEN_S stream_{};
    std::mutex fileLock_;
    NoticeLock receiveLock_;
    std::atomic<int> receiving_{0};
    // Under stateLock_ (never held across a callback, so the end of a
    // stream open does not wait for data delivered right behind its answer):
    // a stream open waits for its answer, and the connection was lost during
    // that wait. stream_ is written under both locks, before receiving is on.
    std::mutex stateLock_;
    bool openingStream_ = false;
    bool lostWhileOpening_ = false;
    uint32_t packetLength_ = 0;  // the media packet being fed
    // The last request went unanswered or the connection is gone.
    std::atomic<bool> deviceSilent_{false};
    MediaFrameBuilder frames_{MediaFrameBuilder::kConnection};
};
