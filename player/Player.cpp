#include "player/Player.h"

#include <cstring>
#include <new>

#include "player/DirectXIni.h"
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
constexpr uint64_t kIdlePollMs = 5;
constexpr uint64_t kAudioStepMs32 = 32;  // audio of type 8 plays in 32 ms steps
constexpr uint64_t kAudioStepMs40 = 40;
constexpr int kStarvedSteps = 26;

}  // namespace

Player::Player(int port) : port_(static_cast<uint16_t>(port))
{
    audioDecoder_ = audio::createCodecBank();
    DisplaySettings settings = loadDisplaySettings();
    autoDetect_ = settings.autoDetect;
    videoMemory_ = settings.videoMemory;
    library().d1Width = settings.d1Width;
}

Player::~Player()
{
    Stop();
}

bool Player::KeyFrameSeen()
{
    std::lock_guard<std::recursive_mutex> lock(LifecycleLock());
    return keyFrameSeen_;
}

bool Player::HasRenderer()
{
    std::lock_guard<std::recursive_mutex> lock(renderLock_);
    return renderer_ != nullptr;
}

std::unique_ptr<Renderer> Player::MakeRenderer()
{
    auto renderer = std::make_unique<Renderer>(library().displayDevices);
    renderer->SetAutoDetect(autoDetect_);
    renderer->SetVideoMemory(videoMemory_);
    renderer->SetPort(port_);
    renderer->SetRendererMode(rendererMode_);
    renderer->SetDrawCallback(drawCallback_, drawUser_);
    return renderer;
}

void Player::ReleaseRenderer()
{
    std::lock_guard<std::recursive_mutex> lock(renderLock_);
    if (renderer_)
        renderer_->ReleaseSurfaces();
    renderer_.reset();
}

int Player::Init(uintptr_t window)
{
    h264Implementation_ = 1;
    int result;
    uint32_t pitch = 0;
    uint32_t format = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(renderLock_);
        renderer_ = MakeRenderer();
        result = renderer_->Init(window, kFirstWidth, kFirstHeight, &pitch, &format);
    }
    if (result != 0) {
        Release();
        return -2;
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

int Player::RecreateRenderer(uint32_t width, uint32_t height)
{
    int result;
    uint32_t pitch = 0;
    uint32_t format = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(renderLock_);
        if (renderer_)
            renderer_->ReleaseSurfaces();
        renderer_.reset();
        resync_ = true;
        renderer_ = MakeRenderer();
        result = renderer_->Init(window_, width, height, &pitch, &format);
    }
    // Pictures are decoded with the renderer's line size: without one (the
    // devices disagree on it) nothing could be shown.
    if (result != 0 || pitch == 0) {
        Release();
        return -2;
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
    if (audioDecoder_)
        audio::releaseDecoder(*audioDecoder_);
    ReleaseRenderer();
    {
        std::lock_guard<std::mutex> lock(lastPictureLock_);
        captureBuffer_ = std::vector<uint8_t>();
        lastPicture_ = std::vector<uint8_t>();
    }
    std::lock_guard<std::recursive_mutex> lifecycle(LifecycleLock());
    buffer_.Release();
}

void Player::ClearDecoded()
{
    decoded_.Clear();
    resync_ = true;
    needBuffering_ = true;
}

void Player::Stop()
{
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
        audio_.WithLock([&](std::deque<std::unique_ptr<StreamFrame>>& q) {
            if (q.size() > kAudioQueueLimit)
                q.clear();
            q.push_back(std::move(frame));
            return 0;
        });
        return;
    }
    frame->timeStamp = videoTimeStamp(packet, length);
    frame->arrivalTick = playTick();
    videoInput_.WithLock([&](std::deque<std::unique_ptr<StreamFrame>>& q) {
        if (q.size() > kVideoQueueLimit) {
            // Overflow: start again at the next key frame; the packet that
            // caused it is still queued.
            keyFrameSeen_ = false;
            q.clear();
        }
        q.push_back(std::move(frame));
        return 0;
    });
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
    Library& lib = library();
    if (lib.soundOutput && lib.audioPort.load() == port_)
        audio::clearSoundBuffer(*lib.soundOutput);
}

int Player::SetWindow(uintptr_t window)
{
    std::lock_guard<std::recursive_mutex> lock(renderLock_);
    if (!renderer_)
        return -1;
    int result = renderer_->SetWindow(window);
    if (result == 0)
        window_ = window;
    return result;
}

int Player::SetPartDisplay(uintptr_t window, const ddraw::RECT* rect)
{
    std::lock_guard<std::recursive_mutex> lock(renderLock_);
    if (!renderer_)
        return -1;
    return renderer_->SetPartWindow(window, rect);
}

int Player::UpdateBounds()
{
    std::lock_guard<std::recursive_mutex> lock(renderLock_);
    if (!renderer_)
        return -2;
    renderer_->UpdateBounds();
    return 0;
}

int Player::UpDateImage()
{
    std::lock_guard<std::recursive_mutex> lock(renderLock_);
    if (!renderer_)
        return -2;
    renderer_->Refresh(nullptr);
    return 0;
}

int Player::ClearImage(uint32_t colour)
{
    std::lock_guard<std::recursive_mutex> lock(renderLock_);
    if (!renderer_)
        return -1;
    renderer_->Fill(colour);
    return 0;
}

int Player::SetDrawCallback(DrawCallback callback, uintptr_t user)
{
    std::lock_guard<std::recursive_mutex> lock(renderLock_);
    drawCallback_ = callback;
    drawUser_ = user;
    if (!renderer_)
        return -1;
    renderer_->SetDrawCallback(callback, user);
    return 0;
}

void Player::DecodeLoop()
{
    while (WaitWhileRunning(kDecode, kIdlePollMs)) {
    }
}

void Player::DisplayLoop()
{
    while (WaitWhileRunning(kDisplay, kIdlePollMs)) {
    }
}

void Player::AudioLoop()
{
    // Each audio thread decodes into its own buffer, sized by the packet.
    std::vector<uint8_t> pcm;
    int starvation = 0;
    bool idle = false;
    PlayClock& clock = playClock();
    uint64_t lastStep = clock.nowMs();
    for (;;) {
        uint64_t interval = audioFrameFlag_ ? kAudioStepMs32 : kAudioStepMs40;
        if (!idle || clock.nowMs() - lastStep >= interval) {
            lastStep = clock.nowMs();
            try {
                idle = AudioStep(pcm, starvation);
            } catch (...) {
                idle = true;
            }
            if (!idle)
                continue;
        }
        if (!WaitWhileRunning(kAudio, kIdlePollMs))
            return;
    }
}

bool Player::AudioStep(std::vector<uint8_t>& pcm, int& starvation)
{
    Library& lib = library();
    bool audioPort = lib.audioOn.load() != 0 && lib.audioPort.load() == port_;
    std::unique_ptr<StreamFrame> packet = audio_.Pop();
    if (packet) {
        // Packets of other ports are taken and dropped.
        if (packet->length > 0 && audioPort && lib.soundOutput && audioDecoder_ &&
            audio::playAudioPacket(*audioDecoder_, *lib.soundOutput, packet->data.get(), packet->length,
                                   packet->formatCode, audioFrameFlag_, pcm) > 0)
            starvation = 0;
        return false;
    }
    if (!audioPort)
        return true;
    if (starvation < kStarvedSteps)
        ++starvation;
    if (starvation >= kStarvedSteps && lib.soundOutput) {
        audio::stopSound(*lib.soundOutput);
        playClock().sleepMs(1);
        audio::resumeSound(*lib.soundOutput);
    }
    return true;
}

}  // namespace vidplay
