#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "player/AudioHooks.h"
#include "player/FrameDecoder.h"
#include "player/FrameQueue.h"
#include "player/Pacing.h"
#include "player/PlayerThreads.h"
#include "player/Renderer.h"
#include "player/StreamBuffer.h"

namespace vidplay {

class FilePlayback;

// The object behind one port: its renderer, stream buffer, queues and the
// three worker threads. Exports reach it under the port lock; its own locks
// are taken in the order lifecycle lock, one queue lock, settings lock; the
// render lock is taken alone.
class Player final : public PlayerThreads, private PacketSink {
public:
    static constexpr uint32_t kNoCodecType = 0x9999;

    // `decoder` null: the library's own (makeFrameDecoder).
    explicit Player(int port, std::unique_ptr<FrameDecoder> decoder = nullptr);
    ~Player() override;

    // Makes the renderer on `window` for a first 352 x 288 picture. 0, or -2
    // when the renderer cannot be made (the player is then released).
    int Init(uintptr_t window);
    // Replaces the renderer for width x height pictures (the decode thread's
    // answer to a new picture format). The new renderer takes over the old
    // one's drawing elements and pen when `keepDrawing`, else starts with
    // none; the draw callback always goes over. 0, or -2 (the player is
    // released).
    int RecreateRenderer(uint32_t width, uint32_t height, bool keepDrawing = false);
    // Closes the stream and lets go of the renderer and the buffers; the
    // object stays usable. The file playback goes on (a port whose renderer
    // cannot be made still plays its recording): a release of the port stops
    // it first (StopFilePlayback).
    void Release();
    // Stops the threads and empties the queues.
    void Stop();
    void StopThreads() override { Stop(); }

    // Stream input: a whole video packet goes straight to acceptance, any
    // other chunk through the stream buffer. 0, -1, -2 or -5.
    int PutStreamData(const uint8_t* data, int length, int formatCode, bool fromInfo, int infoCode);
    // Queues one whole packet when the threads run and its format code is
    // valid; drops it otherwise. Safe from any thread.
    void AcceptPacket(const uint8_t* packet, uint32_t length, uint8_t type, int formatCode);

    void ClearVideoBuffer();
    void ClearAudioBuffer();
    int StreamFrameCount() { return static_cast<int>(videoInput_.Count()); }
    int AudioFrameCount() { return static_cast<int>(audio_.Count()); }

    // Renderer forwarding, under the render lock. -1 without a renderer;
    // the renderer's set-up failures for a window answer -2.
    int SetWindow(uintptr_t window);
    // 0; -1 for a missing window or rectangle, or one beyond the picture
    // (the part display is then off); -2 when the window cannot be used.
    int SetPartDisplay(uintptr_t window, const ddraw::RECT* rect);
    int UpdateBounds();
    int UpDateImage();
    int ClearImage(uint32_t colour);
    int SetDrawCallback(DrawCallback callback, uintptr_t user);
    // The newest decoded picture as a 24-bit BMP file image in the player's
    // capture buffer: *bmp points at it and *size holds its length, valid
    // until the next capture or the release of the player. 0; -1 (with a
    // null pointer and a size of 0) without a renderer, before the first
    // picture, for a picture the capture cannot read, when no memory can be
    // had, or for a null argument.
    int CaptureOnePicture(uint8_t** bmp, int* size);

    void SetRendererMode(uint8_t mode) { rendererMode_ = mode; }
    // Stores the choice and asks the decoder for the second H.264 kind
    // exactly when it is 2.
    void SelectH264(int implementation);
    void SetStreamMode(uint8_t mode);
    void SetSpeed(int level);
    int Speed() const { return speed_; }
    // The byte bounds of the video and audio queues (from the settings file
    // at construction).
    void SetQueueBytes(size_t video, size_t audio);
    size_t VideoQueueBytes() { return videoInput_.Bytes(); }
    size_t AudioQueueBytes() { return audio_.Bytes(); }
    // Pictures the display loop has shown since construction.
    uint64_t ShownPictures() const { return shown_; }
    // The record file playback of this port, made on first use (callers
    // hold the port lock); it lives until the player is destroyed.
    FilePlayback& Files();
    // Ends the file playback's worker and closes its recording (a program
    // that ends while the port plays a file).
    void StopFilePlayback();
    // Tells the decode loop that the library's fetch settings changed.
    void FetchSettingsChanged() { Notify(kDecode); }

    int Port() const { return port_; }
    // The process that made the player: a forked child inherits its
    // parent's players without their threads.
    pid_t Maker() const { return maker_; }
    bool KeyFrameSeen();
    bool AutoDetect() const { return autoDetect_; }
    bool VideoMemoryFlag() const { return videoMemory_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    uint32_t AudioFrameFlag() const { return audioFrameFlag_; }
    bool HasRenderer();
    uint32_t PixelFormat() const { return pixelFormat_; }
    uint32_t LineSize() const { return lineSize_; }
    const StreamBuffer& Buffer() const { return buffer_; }
    std::recursive_mutex& RenderLock() { return renderLock_; }
    // The render lock as a host's call holds it: a lock that is free is
    // taken without a word to anyone; one that is held (the display thread
    // may wait for the X server under it) is waited for as a host's wait on
    // the server (ddraw::HostWait, which counts on a host's thread only, not
    // on the player's own drawing threads), which the display layer bounds.
    class HostRenderLock {
    public:
        explicit HostRenderLock(Player& player) : lock_(player.renderLock_, std::try_to_lock)
        {
            if (lock_.owns_lock())
                return;
            const ddraw::HostWait wait;
            lock_.lock();
        }

    private:
        std::unique_lock<std::recursive_mutex> lock_;
    };
    // The renderer, for callers that hold the render lock; null when none.
    Renderer* RendererUnderLock() { return renderer_.get(); }

protected:
    void DecodeLoop() override;
    void DisplayLoop() override;
    void AudioLoop() override;
    int ReportPort() const override { return port_; }

private:
    void onPacket(const uint8_t* packet, uint32_t length, uint8_t type, int formatCode) override;
    // Drops a packet larger than its queue's byte bound (true), emptying
    // that queue as an overflow does.
    bool RefuseOversized(uint32_t length, uint8_t type);
    std::unique_ptr<Renderer> MakeRenderer();
    void ReleaseRenderer();
    void ClearDecoded();
    enum class DecodeAnswer { kWaitDisplay, kNoPacket, kDone };
    DecodeAnswer DecodeStep();
    // The oldest video packet when the fetch rule lets it go, with its
    // display duration.
    std::unique_ptr<StreamFrame> FetchVideo(int32_t& duration);
    // A picture buffer for `lineSize` x `height`; null when none can be had.
    std::unique_ptr<PictureFrame> TakePicture(uint32_t lineSize, uint32_t height);
    void KeepLastPicture(const PictureFrame& picture);
    void ShowStep(pacing::ShowState& state, bool& first, uint64_t now);
    // The display layer's word that `window` lost its picture: when it is
    // the port's window or part window, the display loop shows the last
    // picture again.
    static void WindowLostPicture(ddraw::HWND window, void* self);
    void ShowAgain();
    struct AudioAnswer {
        bool found = false;      // a packet was taken
        bool audioPort = false;  // this port plays sound
        uint32_t holdMs = 0;     // no packet taken: the output holds enough sound this long
    };
    AudioAnswer AudioStep(std::vector<uint8_t>& pcm, int& starvation);

    bool autoDetect_ = true;
    bool videoMemory_ = true;
    StreamBuffer buffer_;
    std::atomic<uint32_t> audioFrameFlag_{0};
    std::atomic<uint8_t> streamMode_{1};
    uint8_t rendererMode_ = 0;
    DrawCallback drawCallback_ = nullptr;
    uintptr_t drawUser_ = 0;
    std::unique_ptr<Renderer> renderer_;
    bool keyFrameSeen_ = false;
    std::vector<uint8_t> captureBuffer_;
    std::vector<uint8_t> lastPicture_;
    // The last picture's own geometry, so that a capture never reads it with
    // a newer renderer's (under lastPictureLock_).
    struct PictureGeometry {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t lineSize = 0;
        uint32_t pixelFormat = 0;
    } lastGeometry_;
    std::atomic<int32_t> h264Implementation_{1};
    std::recursive_mutex renderLock_;
    std::atomic<int32_t> speed_{0};
    std::atomic<bool> resync_{false};
    std::atomic<uint32_t> codecType_{kNoCodecType};
    std::atomic<int32_t> width_{-1};
    std::atomic<int32_t> height_{-1};
    std::atomic<uint32_t> lineSize_{0};
    std::atomic<uint32_t> pixelFormat_{0};
    uint16_t port_;
    const pid_t maker_;
    // The port's window and part window (0: none), also read by
    // WindowLostPicture on the display layer's thread.
    std::atomic<uintptr_t> window_{0};
    std::atomic<uintptr_t> partWindow_{0};
    std::atomic<bool> showAgain_{false};
    std::unique_ptr<FrameDecoder> decoder_;
    AudioCodecBankPtr audioDecoder_;
    size_t videoQueueLimitBytes_ = size_t{32} << 20;
    size_t audioQueueLimitBytes_ = size_t{4} << 20;
    std::atomic<uint64_t> shown_{0};
    std::atomic<bool> needBuffering_{true};
    std::mutex lastPictureLock_;
    FrameQueue<PictureFrame> decoded_;
    FrameQueue<PictureFrame> freePictures_;
    FrameQueue<StreamFrame> videoInput_;
    FrameQueue<StreamFrame> audio_;
    // Goes before the members its callback reads.
    ddraw::WindowChangeNotice windowNotice_{&Player::WindowLostPicture, this};
    // Last: its worker feeds the members above and ends before they go.
    std::unique_ptr<FilePlayback> files_;
};

}  // namespace vidplay
