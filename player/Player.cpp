#include "player/Player.h"

#include <cstring>
#include <new>

#include "player/DirectXIni.h"
#include "player/FilePlayback.h"
#include "player/Library.h"
#include "player/PlayClock.h"
#include "player/StreamPacket.h"

namespace vidplay {
namespace {

constexpr uint32_t kFirstWidth = 352;
constexpr uint32_t kFirstHeight = 288;
constexpr size_t kVideoQueueLimit = 50;
constexpr size_t kAudioQueueLimit = 100;
constexpr uint16_t kAudioTypeSteps32 = 8;
// Pictures wait for display while the decode loop holds more than this.
constexpr size_t kDecodedWaiting = 1;
// Shown pictures kept for reuse: the decode and display loops never hold
// more than four pictures between them.
constexpr size_t kFreePictures = 4;
// Picture sides beyond this are refused before a renderer or buffer is made.
constexpr uint32_t kMaxPictureSide = 8192;
// Spare bytes behind a picture, and its rows rounded up to whole 16-line
// rows, which some decoders write.
constexpr size_t kPictureSpare = 100;

}  // namespace

Player::Player(int port, std::unique_ptr<FrameDecoder> decoder)
    : port_(static_cast<uint16_t>(port)),
      maker_(thisProcess()),
      decoder_(decoder ? std::move(decoder) : makeFrameDecoder())
{
    audioDecoder_ = audio::createCodecBank();
    DisplaySettings settings = loadDisplaySettings();
    autoDetect_ = settings.autoDetect;
    videoMemory_ = settings.videoMemory;
    videoQueueLimitBytes_ = settings.videoQueueBytes;
    audioQueueLimitBytes_ = settings.audioQueueBytes;
    library().d1Width = settings.d1Width;
}

void Player::SelectH264(int implementation)
{
    h264Implementation_ = implementation;
    decoder_->SelectH264(implementation == 2 ? 1 : 0);
}

void Player::SetStreamMode(uint8_t mode)
{
    streamMode_ = mode;
    Notify(kDecode);
}

void Player::SetSpeed(int level)
{
    speed_ = level;
    Notify(kDisplay);
}

void Player::SetQueueBytes(size_t video, size_t audio)
{
    std::lock_guard<std::recursive_mutex> lock(LifecycleLock());
    videoQueueLimitBytes_ = video;
    audioQueueLimitBytes_ = audio;
}

Player::~Player()
{
    files_.reset();
    Stop();
}

bool Player::KeyFrameSeen()
{
    std::lock_guard<std::recursive_mutex> lock(LifecycleLock());
    return keyFrameSeen_;
}

bool Player::HasRenderer()
{
    HostRenderLock lock(*this);
    return renderer_ != nullptr;
}

std::unique_ptr<Renderer> Player::MakeRenderer()
{
    auto renderer = std::make_unique<Renderer>(library().displayDevices, library().fonts);
    renderer->SetAutoDetect(autoDetect_);
    renderer->SetVideoMemory(videoMemory_);
    renderer->SetPort(port_);
    renderer->SetRendererMode(rendererMode_);
    renderer->SetDrawCallback(drawCallback_, drawUser_);
    return renderer;
}

void Player::ReleaseRenderer()
{
    HostRenderLock lock(*this);
    if (renderer_)
        renderer_->ReleaseSurfaces();
    renderer_.reset();
}

int Player::Init(uintptr_t window)
{
    SelectH264(1);
    int result;
    uint32_t pitch = 0;
    uint32_t format = 0;
    {
        HostRenderLock lock(*this);
        renderer_ = MakeRenderer();
        result = renderer_->Init(window, kFirstWidth, kFirstHeight, &pitch, &format);
    }
    if (result != 0) {
        Release();
        return kSetupFailed;
    }
    // A pitch of 0 (devices that disagree) still makes a renderer; the first
    // picture's format change then decides whether it can be used.
    lineSize_ = pitch;
    pixelFormat_ = format;
    window_ = window;
    if (audioDecoder_)
        audio::releaseDecoder(*audioDecoder_);
    return 0;
}

int Player::RecreateRenderer(uint32_t width, uint32_t height, bool keepDrawing)
{
    int result;
    uint32_t pitch = 0;
    uint32_t format = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(renderLock_);
        std::unique_ptr<Renderer> old = std::move(renderer_);
        if (old)
            old->ReleaseSurfaces();
        resync_ = true;
        renderer_ = MakeRenderer();
        partWindow_ = 0;  // a new renderer has no part display
        if (old && keepDrawing)
            renderer_->Drawing().TakeOver(old->Drawing());
        old.reset();
        result = renderer_->Init(window_, width, height, &pitch, &format);
    }
    watchLibraryEnd();  // the renderer may have loaded the display's libraries
    if (result != 0) {
        Release();
        return kSetupFailed;
    }
    width_ = static_cast<int32_t>(width);
    height_ = static_cast<int32_t>(height);
    lineSize_ = pitch;
    pixelFormat_ = format;
    return 0;
}

void Player::Release()
{
    stopSoundIfAudioPort(port_);
    Stop();
    decoder_->Close();
    if (audioDecoder_)
        audio::releaseDecoder(*audioDecoder_);
    ReleaseRenderer();
    {
        std::lock_guard<std::mutex> lock(lastPictureLock_);
        captureBuffer_ = std::vector<uint8_t>();
        lastPicture_ = std::vector<uint8_t>();
        lastGeometry_ = PictureGeometry();
    }
    std::lock_guard<std::recursive_mutex> lifecycle(LifecycleLock());
    buffer_.Release();
}

void Player::ClearDecoded()
{
    decoded_.Clear();
    resync_ = true;
    needBuffering_ = true;
    Notify(kDecode);  // room for pictures again
}

void Player::Stop()
{
    // A display thread may wait for the X server under the render lock: the
    // stop waits on the server then.
    const ddraw::HostCall call;
    const ddraw::HostWait wait;
    PlayerThreads::StopThreads();
    ClearDecoded();
    freePictures_.Clear();
    audio_.Clear();
    videoInput_.Clear();
}

int Player::PutStreamData(const uint8_t* data, int length, int formatCode, bool fromInfo, int infoCode)
{
    if (length < 0 || (data == nullptr && length > 0))
        return StreamBuffer::kBadInput;
    if (isWholeVideoPacket(data, static_cast<size_t>(length))) {
        int code = fromInfo ? infoCode : formatCode;
        if (hasMediaHeader(data, static_cast<size_t>(length)))
            code = mediaCodecType(data);
        AcceptPacket(data, static_cast<uint32_t>(length), data[3], code);
        return 0;
    }
    // The buffer's content survives stops; the lifecycle lock keeps it whole
    // against a release from the decode thread.
    std::lock_guard<std::recursive_mutex> lock(LifecycleLock());
    return buffer_.Append(data, length, formatCode, *this);
}

void Player::onPacket(const uint8_t* packet, uint32_t length, uint8_t type, int formatCode)
{
    AcceptPacket(packet, length, type, formatCode);
}

void Player::AcceptPacket(const uint8_t* packet, uint32_t length, uint8_t type, int formatCode)
{
    if (packet == nullptr || length < kPacketHeadSize)
        return;
    std::lock_guard<std::recursive_mutex> lock(LifecycleLock());
    if (!ThreadsRunning() || formatCode < 0 || formatCode > kMaxFormatCode)
        return;
    if (type == kVideoKeyFrame)
        keyFrameSeen_ = true;
    if (type != kAudioFrame && !keyFrameSeen_)
        return;
    if (RefuseOversized(length, type))
        return;
    // Elements an overflow takes out are freed after the queue's lock.
    std::deque<std::unique_ptr<StreamFrame>> gone;
    auto frame = std::unique_ptr<StreamFrame>(new (std::nothrow) StreamFrame);
    if (!frame)
        return;
    frame->data.reset(new (std::nothrow) uint8_t[length + 1u]);
    if (!frame->data)
        return;
    std::memcpy(frame->data.get(), packet, length);
    frame->data[length] = 0;
    frame->length = length;
    frame->formatCode = formatCode;
    frame->type = type;
    if (type == kAudioFrame) {
        bool steps32 = hasMediaHeader(packet, length) && mediaCodecType(packet) == kAudioTypeSteps32;
        audioFrameFlag_ = steps32 ? 1 : 0;
        audio_.WithLock([&](FrameQueue<StreamFrame>::Items& q) {
            if (q.size() > kAudioQueueLimit || q.bytes() + length > audioQueueLimitBytes_)
                gone = q.take();
            q.push_back(std::move(frame));
            return 0;
        });
        Notify(kAudio);
        return;
    }
    frame->timeStamp = videoTimeStamp(packet, length);
    frame->arrivalTick = playTick();
    videoInput_.WithLock([&](FrameQueue<StreamFrame>::Items& q) {
        if (q.size() > kVideoQueueLimit || q.bytes() + length > videoQueueLimitBytes_) {
            // Overflow: start again at the next key frame; the packet that
            // caused it is still queued.
            keyFrameSeen_ = false;
            gone = q.take();
        }
        q.push_back(std::move(frame));
        return 0;
    });
    Notify(kDecode);
}

bool Player::RefuseOversized(uint32_t length, uint8_t type)
{
    // A packet larger than its whole queue may hold is never copied: the
    // queue is emptied as on an overflow and the packet dropped.
    std::deque<std::unique_ptr<StreamFrame>> gone;
    if (type == kAudioFrame) {
        if (length <= audioQueueLimitBytes_)
            return false;
        audio_.WithLock([&](FrameQueue<StreamFrame>::Items& q) { gone = q.take(); });
        return true;
    }
    if (length <= videoQueueLimitBytes_)
        return false;
    keyFrameSeen_ = false;
    videoInput_.WithLock([&](FrameQueue<StreamFrame>::Items& q) { gone = q.take(); });
    return true;
}

void Player::ClearVideoBuffer()
{
    videoInput_.Clear();
    ClearDecoded();
    freePictures_.Clear();
}

void Player::ClearAudioBuffer()
{
    audio_.Clear();
    if (library().audioPort.load() != port_)
        return;
    if (const SharedSoundOutput output = sharedSoundOutput())
        audio::clearSoundBuffer(*output);
}

int Player::SetWindow(uintptr_t window)
{
    HostRenderLock lock(*this);
    if (!renderer_)
        return kNoRenderer;
    // The renderer's clipper results (-2, -3, -4) are set-up failures here:
    // -4 would read as "no player".
    if (renderer_->SetWindow(window) != 0)
        return kSetupFailed;
    window_ = window;
    return 0;
}

int Player::SetPartDisplay(uintptr_t window, const ddraw::RECT* rect)
{
    HostRenderLock lock(*this);
    if (!renderer_)
        return kNoRenderer;
    const int result = renderer_->SetPartWindow(window, rect);
    partWindow_ = renderer_->PartFlag() ? renderer_->PartWindow() : 0;
    if (result == 0 || result == kBadArgument)
        return result;
    return kSetupFailed;  // a clipper the part window could not get
}

int Player::UpdateBounds()
{
    HostRenderLock lock(*this);
    if (!renderer_)
        return kNoDisplayYet;
    renderer_->UpdateBounds();
    return 0;
}

int Player::UpDateImage()
{
    HostRenderLock lock(*this);
    if (!renderer_)
        return kNoDisplayYet;
    renderer_->Refresh(nullptr);
    return 0;
}

int Player::ClearImage(uint32_t colour)
{
    HostRenderLock lock(*this);
    if (!renderer_)
        return kNoRenderer;
    renderer_->Fill(colour);
    return 0;
}

int Player::SetDrawCallback(DrawCallback callback, uintptr_t user)
{
    HostRenderLock lock(*this);
    drawCallback_ = callback;
    drawUser_ = user;
    if (!renderer_)
        return kNoRenderer;
    renderer_->SetDrawCallback(callback, user);
    return 0;
}

void Player::DecodeLoop()
{
    // Renderer changes wait for the X server as draws do.
    const ddraw::DrawingThread drawing;
    for (;;) {
        DecodeAnswer answer;
        try {
            answer = DecodeStep();
        } catch (...) {
            answer = DecodeAnswer::kDone;  // the packet is lost; go on
        }
        if (answer == DecodeAnswer::kDone) {
            if (!IsRunning(kDecode))
                return;
            continue;
        }
        // No packet the fetch lets go, or two pictures wait: a push, a shown
        // picture, a setting or the stop wakes the loop.
        if (!WaitForWork(kDecode, kNoDeadline))
            return;
    }
}

std::unique_ptr<StreamFrame> Player::FetchVideo(int32_t& duration)
{
    pacing::FetchSettings settings;
    settings.live = streamMode_.load() == 1;
    Library& lib = library();
    return videoInput_.WithLock([&](FrameQueue<StreamFrame>::Items& q) -> std::unique_ptr<StreamFrame> {
        {
            std::lock_guard<std::mutex> lock(lib.settingsLock);
            settings.smoothStart = lib.smoothStart != 0;
            settings.bufferSize = lib.videoBufferSize;
        }
        pacing::FetchDecision d = pacing::fetchRule(q.size(), settings, needBuffering_);
        if (d.clearNeedBuffering)
            needBuffering_ = false;
        if (!d.take)
            return nullptr;
        uint32_t next = q.size() > 1 ? q.at(1).timeStamp : 0;
        duration = pacing::frameDuration(settings.live, q.at(0).timeStamp, next, d.speedUp);
        return q.pop_front();
    });
}

std::unique_ptr<PictureFrame> Player::TakePicture(uint32_t lineSize, uint32_t height)
{
    std::unique_ptr<PictureFrame> picture = freePictures_.Pop();
    if (!picture) {
        picture.reset(new (std::nothrow) PictureFrame);
        if (!picture)
            return nullptr;
    }
    const uint64_t rows = (static_cast<uint64_t>(height) + 15) / 16 * 16;
    const uint64_t need = static_cast<uint64_t>(lineSize) * rows + kPictureSpare;
    if (picture->capacity < need) {
        picture->data.reset(new (std::nothrow) uint8_t[need]);
        if (!picture->data) {
            picture->capacity = 0;
            return nullptr;
        }
        picture->capacity = static_cast<uint32_t>(need);
    }
    picture->lineSize = lineSize;
    picture->height = height;
    return picture;
}

void Player::KeepLastPicture(const PictureFrame& picture)
{
    const size_t bytes = static_cast<size_t>(picture.lineSize) * picture.height;
    std::lock_guard<std::mutex> lock(lastPictureLock_);
    if (lastPicture_.size() < picture.capacity)
        lastPicture_.resize(picture.capacity);
    std::memcpy(lastPicture_.data(), picture.data.get(), bytes);
    lastGeometry_.width = static_cast<uint32_t>(width_.load());
    lastGeometry_.height = picture.height;
    lastGeometry_.lineSize = picture.lineSize;
    lastGeometry_.pixelFormat = pixelFormat_;
}

Player::DecodeAnswer Player::DecodeStep()
{
    if (decoded_.Count() > kDecodedWaiting)
        return DecodeAnswer::kWaitDisplay;
    int32_t duration = 0;
    std::unique_ptr<StreamFrame> packet = FetchVideo(duration);
    if (!packet)
        return DecodeAnswer::kNoPacket;
    uint32_t code = static_cast<uint32_t>(packet->formatCode);
    FrameInfo info;
    if (decoder_->GetFrameInfo(packet->data.get(), packet->length, &code, &info) != 0)
        return DecodeAnswer::kDone;
    if (info.width == 0 || info.height == 0 || info.width > kMaxPictureSide || info.height > kMaxPictureSide)
        return DecodeAnswer::kDone;
    if (info.codecType != codecType_ || info.width != width_ || info.height != height_) {
        decoded_.Clear();
        // The renderer made by Init for no stream yet hands the overlay set
        // up on it to the first picture's; a later change of format starts
        // the new picture size without elements.
        const bool firstFormat = codecType_ == kNoCodecType;
        if (RecreateRenderer(info.width, info.height, firstFormat) != 0)
            return DecodeAnswer::kDone;  // the player was released
        // Pictures are written with the renderer's line size: without one
        // (the devices disagree on it) the packet is dropped and the next
        // one tries a renderer again; the player stays.
        if (lineSize_ == 0)
            return DecodeAnswer::kDone;
        codecType_ = info.codecType;
        decoder_->SetOutputFormat(lineSize_, pixelFormat_);
        resync_ = true;
    }
    const bool badDuration = pacing::durationNeedsResync(duration);
    if (badDuration)
        resync_ = true;
    if (resync_ && packet->type != kVideoKeyFrame)
        return DecodeAnswer::kDone;
    std::unique_ptr<PictureFrame> picture = TakePicture(lineSize_, info.height);
    if (!picture)
        return DecodeAnswer::kDone;
    picture->resync = resync_ || badDuration;
    picture->durationMs = badDuration ? pacing::kDefaultDurationMs : duration;
    picture->arrivalTick = packet->arrivalTick;
    int outSize = 0;
    if (decoder_->Decode(packet->data.get(), packet->length, picture->data.get(), picture->capacity, &outSize,
                         &code) == 0) {
        KeepLastPicture(*picture);
        decoded_.Push(std::move(picture));
        Notify(kDisplay);
    }
    // A failed key frame ends the resync too: the next one starts afresh.
    resync_ = false;
    return DecodeAnswer::kDone;
}

void Player::DisplayLoop()
{
    const ddraw::DrawingThread drawing;
    pacing::ShowState state;
    bool first = true;
    PlayClock& clock = playClock();
    for (;;) {
        uint64_t deadline = kNoDeadline;
        const bool waiting = decoded_.Count() > 0;
        const uint64_t now = waiting ? clock.nowMs() : 0;
        const bool due = waiting && pacing::showDue(state, first, now);
        // A window that lost its picture gets the last one again at once,
        // unless a new one is due now anyway.
        if (showAgain_.exchange(false) && !due) {
            try {
                ShowAgain();
            } catch (...) {
            }
            if (!IsRunning(kDisplay))
                return;
        }
        if (waiting) {
            if (due) {
                try {
                    ShowStep(state, first, now);
                } catch (...) {
                }
                if (!IsRunning(kDisplay))
                    return;
                continue;
            }
            deadline = pacing::showDueAt(state);
        }
        if (!WaitForWork(kDisplay, deadline))
            return;
    }
}

void Player::WindowLostPicture(ddraw::HWND window, void* self)
{
    Player& p = *static_cast<Player*>(self);
    if (window == 0 || (window != p.window_.load() && window != p.partWindow_.load()))
        return;
    p.showAgain_ = true;
    p.Notify(kDisplay);
}

void Player::ShowAgain()
{
    std::lock_guard<std::recursive_mutex> lock(renderLock_);
    if (renderer_)
        renderer_->ShowAgain();
}

void Player::ShowStep(pacing::ShowState& state, bool& first, uint64_t now)
{
    std::unique_ptr<PictureFrame> picture = decoded_.Pop();
    if (!picture)
        return;
    Notify(kDecode);  // room for the next picture
    pacing::showPicture(state, picture->durationMs, speed_, first || picture->resync, now);
    {
        std::lock_guard<std::recursive_mutex> lock(renderLock_);
        if (renderer_)
            renderer_->Display(picture->data.get(), picture->lineSize, picture->height, nullptr);
    }
    ++shown_;
    first = false;
    freePictures_.WithLock([&](FrameQueue<PictureFrame>::Items& q) {
        if (q.size() < kFreePictures)
            q.push_back(std::move(picture));
        return 0;
    });
}

void Player::AudioLoop()
{
    // Each audio thread decodes into its own buffer, sized by the packet.
    std::vector<uint8_t> pcm;
    int starvation = 0;
    bool found = false;
    PlayClock& clock = playClock();
    uint64_t lastStep = clock.nowMs();
    // While the sound output holds enough sound, the next step is due when
    // it has played its surplus (0: no hold).
    uint64_t holdUntil = 0;
    for (;;) {
        const bool steps32 = audioFrameFlag_ != 0;
        const uint64_t now = clock.nowMs();
        const bool due =
            holdUntil != 0 ? now >= holdUntil : pacing::audioStepDue(found, lastStep, steps32, now);
        if (due) {
            lastStep = now;
            AudioAnswer answer;
            try {
                answer = AudioStep(pcm, starvation);
            } catch (...) {
            }
            found = answer.found;
            holdUntil = answer.holdMs > 0 ? lastStep + answer.holdMs : 0;
            if (found) {
                if (!IsRunning(kAudio))
                    return;
                continue;
            }
        }
        // The next step is due one audio step after the last while packets
        // wait or the audio port still counts its empty steps; otherwise
        // (another port, or the output already stopped) only a packet, or
        // the stop, wakes the loop.
        Library& lib = library();
        const bool counting =
            lib.audioOn.load() != 0 && lib.audioPort.load() == port_ && starvation < pacing::kStarvedSteps;
        uint64_t deadline = kNoDeadline;
        if (holdUntil != 0)
            deadline = holdUntil;
        else if (counting || audio_.Count() > 0)
            deadline = lastStep + pacing::audioStepMs(steps32);
        if (!WaitForWork(kAudio, deadline))
            return;
    }
}

Player::AudioAnswer Player::AudioStep(std::vector<uint8_t>& pcm, int& starvation)
{
    Library& lib = library();
    AudioAnswer answer;
    answer.audioPort = lib.audioOn.load() != 0 && lib.audioPort.load() == port_;
    const SharedSoundOutput output = answer.audioPort ? sharedSoundOutput() : nullptr;
    // A feed faster than real time waits here, in the packet queue, while
    // the output holds enough sound: the ring is never written over.
    if (output) {
        answer.holdMs = pacing::soundHoldMs(audio::soundAheadMs(*output));
        if (answer.holdMs > 0)
            return answer;
    }
    std::unique_ptr<StreamFrame> packet = audio_.Pop();
    if (packet) {
        answer.found = true;
        // Packets of other ports are taken and dropped.
        if (packet->length > 0 && output && audioDecoder_ &&
            audio::playAudioPacket(*audioDecoder_, *output, packet->data.get(), packet->length,
                                   packet->formatCode, audioFrameFlag_, pcm) > 0)
            starvation = 0;
        return answer;
    }
    if (!answer.audioPort)
        return answer;
    // From the 26th empty step the output plays what it holds and then
    // stops; it is asked at each step until it has stopped, and then no
    // more, as further empty steps write nothing.
    const bool wasStarved = starvation >= pacing::kStarvedSteps;
    if (pacing::starvedStep(starvation) && !wasStarved && output && !audio::finishSound(*output))
        starvation = pacing::kStarvedSteps - 1;
    return answer;
}

}  // namespace vidplay
