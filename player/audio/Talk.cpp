/*
 * Runs two-way voice: a capture thread takes fixed frames from a DirectSound ring, encodes them
 * into packets and hands these to a callback, while Play decodes incoming data into a SoundOutput.
 * Open creates the devices and the thread, Start selects the types and begins capturing, Stop ends
 * both directions but leaves the thread waiting, and Release takes everything down. captureLock_
 * guards the capture buffer, callbackLock_ the callback and playLock_ the decode buffer. Callers
 * reach objects through a table of handles that shares ownership, so an object in use outlives its
 * removal.
 */
#include "player/audio/Talk.h"

#include <cstring>
#include <map>
#include <new>

namespace vidplay {
namespace {

// One counter for every Talk object, so packets of different objects draw from the same sequence.
// It starts at 0 and wraps at 32 bits.
std::atomic<uint32_t> g_sequence{0};

// Guards both tables below. It must not be held while a Talk is destroyed, since that waits for a
// capture thread whose callback may itself look up a handle.
std::mutex g_talkLock;
using TalkTable = std::map<uintptr_t, std::shared_ptr<Talk>>;
// Never destroyed: a destructor registered at the first use would run at
// the exit before the library's end, while calls and threads may still use
// the table; the end empties it instead. In the library's own storage, so
// that an unload leaves nothing of it behind.
TalkTable& talkTable()
{
    alignas(TalkTable) static unsigned char storage[sizeof(TalkTable)];
    static TalkTable* const table = new (storage) TalkTable;
    return *table;
}
// The objects a forked child inherited: kept, never used nor freed.
TalkTable& inheritedTalks()
{
    alignas(TalkTable) static unsigned char storage[sizeof(TalkTable)];
    static TalkTable* const table = new (storage) TalkTable;
    return *table;
}

// These helpers work byte by byte, least significant first, so the packet layout depends neither
// on the host's byte order nor on alignment.
void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

// A frame is 40 ms of 16-bit mono from 8000 Hz up: 1280 bytes at 16000 Hz, 2560 at 32000. Lower
// rates keep 640 bytes, so their frames last longer.
int Talk::FrameBytes(uint32_t rate)
{
    return rate <= 8000 ? 640 : static_cast<int>(rate * 640ULL / 8000);
}

uint32_t Talk::NextSequence()
{
    return g_sequence.fetch_add(1);
}
void Talk::ResetSequenceForTests()
{
    g_sequence.store(0);
}

Talk::Talk(CodecBankProvider banks) : banks_(banks) {}

Talk::~Talk()
{
    Release();
}

bool Talk::Open(ds::Window window)
{
    Release();
    notifyEvent_ = std::make_unique<ds::Event>(false);
    if (ds::DirectSoundCaptureCreate(nullptr, &capture_) != ds::DS_OK) {
        Release();
        return false;
    }
    // run_, the stop event and captureEnded_ must be in place before the thread exists: its loop
    // leaves at once when run_ is 0, and it waits on both events.
    run_ = 1;
    stopEvent_ = std::make_unique<ds::Event>(true);
    {
        std::lock_guard<std::mutex> lock(endLock_);
        captureEnded_ = false;
    }
    try {
        thread_ = std::thread(&Talk::captureLoop, this);
    } catch (const std::system_error&) {
        run_ = 0;
        Release();
        return false;
    }
    window_ = window;
    sound_ = std::make_unique<SoundOutput>();
    // The result does not decide the answer of Open, so capture can work without a playback
    // device.
    sound_->Open(window);
    return true;
}

bool Talk::OnCaptureThread() const
{
    return thread_.get_id() == std::this_thread::get_id();
}

int Talk::SetCallback(TalkCaptureCallback callback, uint32_t user1, uint32_t user2)
{
    // Held by ProcessCapture while the callback runs. Another thread therefore returns from here
    // only when the old callback is no longer running, while a callback can replace itself because
    // the lock is recursive.
    std::lock_guard<std::recursive_mutex> lock(callbackLock_);
    callback_ = callback;
    user1_ = user1;
    user2_ = user2;
    return 0;
}

int Talk::Start(const uint16_t* decodeType, const TalkCaptureFormat* format)
{
    if (capture_ == nullptr)
        return -1;
    // Stop releases the previous capture buffer first. It takes captureLock_ itself and lets it go
    // again before this method locks.
    Stop();
    std::lock_guard<std::recursive_mutex> lock(captureLock_);
    decodeType_ = 0;
    captureType_ = 0;
    captureRate_ = 0;
    if (decodeType != nullptr)
        decodeType_ = *decodeType;
    if (format == nullptr)
        return 0;
    // A frame must fit the frame buffer: 2560 bytes at 32000 Hz at most.
    if (format->sampleRate > kMaxCaptureRate)
        return -1;
    captureType_ = format->audioType;
    captureRate_ = format->sampleRate;
    ds::WaveFormat wave{};
    wave.formatTag = ds::WAVE_FORMAT_PCM;
    wave.channels = 1;
    wave.bitsPerSample = 16;
    wave.blockAlign = 2;
    wave.samplesPerSec = captureRate_;
    wave.avgBytesPerSec = 2 * captureRate_;
    frameBytes_ = static_cast<uint32_t>(FrameBytes(captureRate_));
    bufferBytes_ = kNotifyCount * frameBytes_;
    ds::CaptureBufferDesc desc{};
    desc.size = sizeof(desc);
    desc.bufferBytes = bufferBytes_;
    desc.format = &wave;
    if (capture_->CreateCaptureBuffer(&desc, &buffer_) != ds::DS_OK)
        return -1;
    readOffset_ = 0;
    ds::NotifyPosition positions[kNotifyCount];
    // Each event fires on the last byte of a frame: offsets 639, 1279 and so on for 640-byte
    // frames.
    for (int i = 0; i < kNotifyCount; ++i)
        positions[i] = {(i + 1) * frameBytes_ - 1, notifyEvent_.get()};
    // Notifications have to be set before capture starts; DirectSound does not accept them on a
    // running buffer.
    if (buffer_->SetNotificationPositions(kNotifyCount, positions) != ds::DS_OK)
        return -1;
    if (buffer_->Start(ds::DSCBSTART_LOOPING) != ds::DS_OK)
        return -1;
    // Set last. After a failed step above, buffer_ may exist while capturing_ is false, and the
    // next Stop then releases it without trying to stop it.
    capturing_ = true;
    return 0;
}

int Talk::Stop()
{
    if (capture_ == nullptr)
        return -1;
    {
        // Waits for a frame being processed, including its callback, unless called from that
        // callback, where the recursive lock lets it through. The block ends before the sound
        // output is stopped, so captureLock_ is not held across that call.
        std::lock_guard<std::recursive_mutex> lock(captureLock_);
        if (capturing_ && buffer_ != nullptr && buffer_->Stop() != ds::DS_OK)
            return -1;
        if (buffer_ != nullptr)
            buffer_->Release();
        buffer_ = nullptr;
        capturing_ = false;
    }
    if (sound_)
        sound_->Stop();
    return 0;
}

void Talk::captureLoop()
{
    try {
        while (run_ != 0) {
            ds::Event* events[2] = {notifyEvent_.get(), stopEvent_.get()};
            int which = ds::WaitForEvents(events, 2, ds::kInfinite);
            if (which == 1)
                break;
            // A negative answer means the device failed and ends the loop. An answer of 1, for a
            // type without a packet, keeps the thread waiting for the next frame.
            if (which == 0 && ProcessCapture() < 0)
                run_ = 0;
        }
    } catch (...) {
        // A failure ends the thread; the object stays until it is released.
    }
    // Reached on normal and failed endings alike. The flag changes under endLock_ so that
    // AwaitCaptureEnd cannot miss the wake-up; the thread still has to be joined afterwards.
    std::lock_guard<std::mutex> lock(endLock_);
    captureEnded_ = true;
    ended_.notify_all();
}

// Empties the ring of whole frames after one wake-up, because several notifications may have
// merged into one. Answers 0 when done, 1 for a type without a packet, and -1 when the device
// fails.
int Talk::ProcessCapture()
{
    std::lock_guard<std::recursive_mutex> lock(captureLock_);
    if (buffer_ == nullptr)
        return 0;
    // Every pass takes one frame out of the ring, so at most a ring's worth.
    for (int pass = 0; pass <= kNotifyCount; ++pass) {
        uint32_t captured = 0, readable = 0;
        if (buffer_->GetCurrentPosition(&captured, &readable) != ds::DS_OK)
            return -1;
        // Signed, so that a wrapped read position shows as negative. In a ring of 5120 bytes,
        // readable 320 with readOffset_ 4480 gives -4160, corrected to 960: one frame of 640 and
        // 320 left for later. Equal positions count as empty.
        int64_t available = static_cast<int64_t>(readable) - readOffset_;
        if (available < 0)
            available += bufferBytes_;
        if (available < frameBytes_)
            return 0;
        void* p1 = nullptr;
        void* p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        if (buffer_->Lock(readOffset_, frameBytes_, &p1, &n1, &p2, &n2, 0) != ds::DS_OK)
            return -1;
        bool whole = n1 + n2 == frameBytes_;
        if (whole) {
            std::memcpy(frame_, p1, n1);
            if (n2 > 0)
                std::memcpy(frame_ + n1, p2, n2);
            // Advanced in two steps modulo the ring, and only when the frame came out whole;
            // otherwise the next pass asks for the same place again.
            readOffset_ = (readOffset_ + n1) % bufferBytes_;
            readOffset_ = (readOffset_ + n2) % bufferBytes_;
        }
        buffer_->Unlock(p1, n1, p2, n2);
        if (!whole)
            continue;
        int length = encodeFrame();
        if (length < 0)
            return 1;
        {
            std::lock_guard<std::recursive_mutex> cb(callbackLock_);
            // A length of 0, as from a missing codec bank, is not reported. packet_ is reused for
            // the next frame, so the callback must copy what it wants to keep.
            if (callback_ != nullptr && static_cast<uint16_t>(length) != 0)
                callback_(packet_, length, user1_, user2_);
        }
        // The callback may have stopped talk, or the library's end come.
        if (buffer_ == nullptr || run_ == 0)
            return 0;
    }
    return 0;
}

// Encodes the frame buffer into the packet buffer by the capture type;
// answers the packet length, or -1 for a type that has no packet.
int Talk::encodeFrame()
{
    // Clears leftovers of the previous packet, including the head bytes that are not set below,
    // such as 8-11 and 26-27.
    std::memset(packet_, 0, sizeof(packet_));
    std::shared_ptr<AudioCodecBank> bank;
    int n = 0;
    switch (captureType_) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7: {
        // The shared pointer keeps the bank alive during the encoding. Without a bank n stays 0
        // and the packet is a head with no payload, which is still delivered, unlike the two cases
        // further down.
        bank = banks_ != nullptr ? banks_(3) : nullptr;
        if (bank != nullptr)
            bank->Encode(frame_, static_cast<int>(frameBytes_), packet_ + kPacketHeadBytes, &n,
                         {static_cast<int32_t>(captureType_), 16000}, kPacketBufferBytes - kPacketHeadBytes);
        packet_[2] = 1;
        packet_[3] = 0x0D;
        // The 32 are the head bytes from offset 12 to 43; a payload of 120 bytes gives 152.
        put32(packet_ + 4, static_cast<uint32_t>(n) + 32);
        put32(packet_ + 12, 0x06070809);
        put16(packet_ + 16, 16);
        put16(packet_ + 18, 32);
        put16(packet_ + 20, static_cast<uint16_t>(captureType_));
        // Channels, bits and sample rate at offsets 22, 24 and 28 are what Play reads to set the
        // output format, once it has recognised the two markers at 12 and 40.
        put16(packet_ + 22, 1);
        put16(packet_ + 24, 16);
        put32(packet_ + 28, captureRate_);
        put32(packet_ + 32, 16000);
        put32(packet_ + 36, NextSequence());
        put32(packet_ + 40, 0x0A0B0C0D);
        return n + kPacketHeadBytes;
    }
    case 1280:
        bank = banks_ != nullptr ? banks_(2) : nullptr;
        if (bank != nullptr)
            bank->Encode(frame_, static_cast<int>(frameBytes_), packet_, &n, {1280, 16000},
                         kPacketBufferBytes);
        return n;
    case 256:
        bank = banks_ != nullptr ? banks_(1) : nullptr;
        if (bank != nullptr)
            bank->Encode(frame_, static_cast<int>(frameBytes_), packet_, &n, {2, 16000}, kPacketBufferBytes);
        return n;
    // Type 6 is the captured PCM itself, without head or codec.
    case 6: std::memcpy(packet_, frame_, frameBytes_); return static_cast<int>(frameBytes_);
    default: return -1;
    }
}

int Talk::Play(const uint8_t* data, int length)
{
    // Read once, so that the whole call works with a single type.
    uint32_t type = decodeType_;
    if (type == 0)
        return -1;
    // PCM goes straight to the output in its current format. decoded_ is not used, so playLock_ is
    // not needed.
    if (type == 6) {
        if (!sound_ || data == nullptr || length <= 0)
            return -1;
        sound_->Write(data, static_cast<uint32_t>(length), 0);
        return 0;
    }
    std::lock_guard<std::mutex> lock(playLock_);
    AudioTypeRecord record{static_cast<int32_t>(type), 16000};
    int bankIndex = 3;
    if (type == 1280) {
        bankIndex = 2;
        record = {1280, 0};
    } else if (type == 256) {
        bankIndex = 1;
        record = {2, 0};
    } else if (sound_ && data != nullptr) {
        // The length is tested before the markers because reading them goes up to byte 43. Data
        // without them is taken as 8000 Hz, 16-bit mono. SetFormat reopens the output only when
        // the format differs, so a steady stream is not interrupted.
        if (length > kPacketHeadBytes && get32(data + 12) == 0x06070809 && get32(data + 40) == 0x0A0B0C0D) {
            sound_->SetFormat(get16(data + 22), get16(data + 24), static_cast<int>(get32(data + 28)));
        } else {
            sound_->SetFormat(1, 16, 8000);
        }
    }
    // decoded_ has a fixed size, so input that could expand beyond it is refused before anything
    // is decoded.
    if (AudioCodecBank::DecodedBound(data, length, &record) > kDecodeBufferBytes)
        return -1;
    const std::shared_ptr<AudioCodecBank> bank = banks_ != nullptr ? banks_(bankIndex) : nullptr;
    int n = 0;
    if (bank != nullptr)
        bank->Decode(data, length, decoded_, &n, &record, kDecodeBufferBytes);
    if (sound_ && n > 0)
        sound_->Write(decoded_, static_cast<uint32_t>(n), 0);
    // Also the answer when there was no bank or nothing came out of the decoder.
    return 0;
}

int Talk::SetVolume(long volume)
{
    return sound_ && sound_->SetVolume(volume) ? 0 : -1;
}

int Talk::GetVolume(int* volume)
{
    return sound_ && sound_->GetVolume(volume) ? 0 : -1;
}

// Must not run on the capture thread, which cannot join itself. The stop event is destroyed only
// after the join because the loop waits on it.
void Talk::stopThread()
{
    run_ = 0;
    if (stopEvent_)
        stopEvent_->Set();
    if (thread_.joinable())
        thread_.join();
    stopEvent_.reset();
}

// Signals without joining, so it does not block. With AwaitCaptureEnd, several objects can be told
// first and then waited for under one deadline.
void Talk::AskCaptureToStop()
{
    run_ = 0;
    if (stopEvent_)
        stopEvent_->Set();
}

bool Talk::AwaitCaptureEnd(std::chrono::steady_clock::time_point deadline)
{
    if (!thread_.joinable())
        return true;
    // Waits for the flag rather than joining, since a join has no time limit. False means that the
    // deadline passed with the thread still running.
    std::unique_lock<std::mutex> lock(endLock_);
    const auto ended = [this] { return captureEnded_; };
    // The largest time point means no limit; a plain wait keeps that extreme value out of clock
    // arithmetic.
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        ended_.wait(lock, ended);
        return true;
    }
    return ended_.wait_until(lock, deadline, ended);
}

// The order matters: the capture buffer goes before the device it came from, and the thread is
// joined before the device and the notify event it uses disappear. Repeated calls are harmless, as
// each part is tested for null. Callback and decode type are kept for a later Open.
void Talk::Release()
{
    if (capture_ != nullptr)
        Stop();
    stopThread();
    if (capture_ != nullptr)
        capture_->Release();
    capture_ = nullptr;
    if (sound_)
        sound_->Close();
    sound_.reset();
    notifyEvent_.reset();
    bufferBytes_ = 0;
    readOffset_ = 0;
    frameBytes_ = 0;
}

uintptr_t RegisterTalk(std::shared_ptr<Talk> talk)
{
    // The handle is the object's address, read before the pointer is moved into the table. It may
    // come up again for a new object once the old one is gone.
    auto handle = reinterpret_cast<uintptr_t>(talk.get());
    std::lock_guard<std::mutex> lock(g_talkLock);
    talkTable()[handle] = std::move(talk);
    return handle;
}

// The returned pointer holds a share, so the object survives an UnregisterTalk on another thread
// until the caller drops it. An unknown handle gives null.
std::shared_ptr<Talk> FindTalk(uintptr_t handle)
{
    std::lock_guard<std::mutex> lock(g_talkLock);
    auto it = talkTable().find(handle);
    return it == talkTable().end() ? nullptr : it->second;
}

bool UnregisterTalk(uintptr_t handle)
{
    std::shared_ptr<Talk> talk;
    {
        std::lock_guard<std::mutex> lock(g_talkLock);
        auto it = talkTable().find(handle);
        if (it == talkTable().end())
            return false;
        // Moved out of the table so that the destructor, which waits for the capture thread, runs
        // after g_talkLock is released.
        talk = std::move(it->second);
        talkTable().erase(it);
    }
    // Released from its own capture callback: the capture thread cannot wait
    // for itself, so another thread lets the object go once the callback
    // has returned.
    if (talk.use_count() == 1 && talk->OnCaptureThread())
        std::thread([t = std::move(talk)]() mutable { t.reset(); }).detach();
    return true;  // otherwise the object goes when its last user lets it go
}

// Hands every object to the caller in one step. Their destructors then run when the caller drops
// the list, without g_talkLock held here.
std::vector<std::shared_ptr<Talk>> TakeAllTalks()
{
    std::vector<std::shared_ptr<Talk>> talks;
    std::lock_guard<std::mutex> lock(g_talkLock);
    for (auto& entry : talkTable())
        talks.push_back(std::move(entry.second));
    talkTable().clear();
    return talks;
}

void LockTalksForFork()
{
    // The tables are made here, before the fork, so that the child makes
    // nothing while it moves the parent's objects aside.
    talkTable();
    inheritedTalks();
    // Stays held across the fork, so that no other thread is halfway through a table change when
    // the child's copy is made.
    g_talkLock.lock();
}

// Parent and child each unlock their own copy of the mutex. The child has none of the parent's
// capture threads, so destroying an inherited Talk would wait for one that does not exist; moving
// the entries aside avoids that and leaves the child an empty table.
void UnlockTalksAfterFork(bool inChild)
{
    if (inChild)
        inheritedTalks().merge(talkTable());  // moves the nodes, allocates nothing
    g_talkLock.unlock();
}

}  // namespace vidplay
