#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/directdraw/DirectDraw.h"
#include "player/PlayResult.h"
#include "player/VideoDrawing.h"

namespace vidplay {

// One display device of the library's table: all-zero GUID and monitor 0
// stand for the default device.
struct DisplayDevice {
    ddraw::GUID guid;
    ddraw::HMONITOR monitor = 0;
};
struct DisplayDeviceTable {
    static constexpr int kEntries = 16;
    std::array<DisplayDevice, kEntries> entries{};
    int32_t count = 0;
};

// Output pixel format codes the decoders write.
constexpr uint32_t kFormatYuy2 = 0x0102;
constexpr uint32_t kFormatRgb32 = 0x0204;
constexpr uint32_t kFormatRgb24 = 0x0303;
constexpr uint32_t kFormatRgb565 = 0x0402;
constexpr uint32_t kFormatRgb555 = 0x0502;

// The on-video draw callback: port, drawing context, pitch in pixels,
// picture height, user value. The drawing context is the address of a
// DrawSurface, valid during the call.
using DrawCallback = void (*)(int port, uintptr_t drawContext, int pitchPixels, int height, uintptr_t user);

// The locked picture a draw callback paints on: `height` rows of `pitch`
// bytes, `width` pixels each, in the output pixel format `format`.
struct DrawSurface {
    uint8_t* pixels;
    int32_t pitch;
    int32_t width;
    int32_t height;
    uint32_t format;
};

// `rect` (screen coordinates) placed on a monitor whose rectangle is
// `monitor`: false when they do not meet; else `out` is `rect` moved by
// minus the monitor's origin (not clipped to it).
bool MonitorRect(const ddraw::RECT& rect, const ddraw::RECT& monitor, ddraw::RECT& out);
// The same for a monitor handle: 0 is the whole screen.
bool MonitorRect(const ddraw::RECT& rect, ddraw::HMONITOR monitor, ddraw::RECT& out);
// How much of a window shows.
constexpr int kWindowHidden = 0;   // not a window, or nothing of it visible
constexpr int kWindowWhole = 1;    // fully visible
constexpr int kWindowPartly = -1;  // partly covered or off the screen
int WindowVisibility(ddraw::HWND window);

// Shows a player's pictures in a window through the display layer, on every
// display device of the table. The caller (the player) holds its render lock
// around every call.
class Renderer {
public:
    // Surface kinds.
    enum Kind { kUnknown = 0, kRgb555 = 1, kRgb565 = 2, kRgb24 = 3, kRgb32 = 4, kYuy2 = 5 };

    // On-video texts take their fonts from `fonts`, which outlives the
    // renderer.
    Renderer(const DisplayDeviceTable& table, gdi::FontCache& fonts);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void SetAutoDetect(bool on) { autoDetect_ = on; }
    void SetVideoMemory(bool on) { videoMemory_ = on; }
    void SetPort(int port) { port_ = port; }
    void SetRendererMode(uint8_t mode) { mode_ = mode; }
    void SetDrawCallback(DrawCallback callback, uintptr_t user);

    // Makes the surfaces for width x height pictures in `window`. Answers 0
    // with the pitch in bytes and the pixel format code the decoders must
    // write, or an error: a display-layer HRESULT, -20, -2, -3, -4, -8, -9,
    // -10 or -11. A failure leaves no surfaces.
    int Init(ddraw::HWND window, uint32_t width, uint32_t height, uint32_t* outPitch, uint32_t* outFormat);
    // Shows one picture laid out with the pitch Init answered. A picture of
    // another line count is not copied; the surface is shown all the same.
    bool Display(const uint8_t* picture, uint32_t lineLength, uint32_t lineCount, const ddraw::RECT* source);
    // Shows again what the window showed last, the last picture or fill
    // (the offscreen surface as it is, painted over as it was, no draw
    // callback), scaled to the window's size now, and the part display as
    // Display does; nothing before a picture or fill since Init. For a
    // window that lost its picture (grown, moved, mapped). False when a
    // draw failed.
    bool ShowAgain();
    // Fills the offscreen surface and the window's area with a raw pixel.
    void Fill(uint32_t colour);
    int SetWindow(ddraw::HWND window);
    int SetPartWindow(ddraw::HWND window, const ddraw::RECT* rect);
    void UpdateBounds();
    void Refresh(const ddraw::RECT*) {}
    void ReleaseSurfaces();

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t Pitch() const { return pitch_; }
    int SurfaceKind() const { return kind_; }
    bool SystemMemory() const { return systemMemory_ != 0; }
    bool VideoMemory() const { return videoMemory_; }
    bool PartFlag() const { return partFlag_; }
    ddraw::RECT PartRect() const { return partRect_; }
    ddraw::HWND Window() const { return window_; }
    ddraw::HWND PartWindow() const { return partWindow_; }
    const char* LastError() const { return lastError_; }
    size_t DeviceCount() const { return devices_.size(); }
    // The on-video elements; they go with this renderer.
    VideoDrawing& Drawing() { return drawing_; }

private:
    struct RenderDevice {
        ddraw::GUID guid;
        ddraw::HMONITOR monitor = 0;
        std::unique_ptr<ddraw::DirectDraw> draw;
        std::unique_ptr<ddraw::Surface> primary;
        std::unique_ptr<ddraw::Surface> offscreen;
        std::unique_ptr<ddraw::Clipper> windowClipper;
        std::unique_ptr<ddraw::Clipper> partClipper;
    };

    int Begin(ddraw::HWND window);
    int DeviceStart(RenderDevice& device);
    // Starts `device` and makes its offscreen surface, YUY2 or in the
    // desktop's format, falling back to system memory; 0 or the failure.
    int DeviceOffscreen(RenderDevice& device, uint32_t width, uint32_t height, bool yuy2);
    int InitYuy2(ddraw::HWND window, uint32_t width, uint32_t height, uint32_t* outPitch,
                 uint32_t* outFormat);
    int InitRgb(ddraw::HWND window, uint32_t width, uint32_t height, uint32_t* outPitch, uint32_t* outFormat);
    int RgbDevice(RenderDevice& device, uint32_t* outPitch, uint32_t* outFormat);
    int AttachWindowClipper(RenderDevice& device, ddraw::HWND window);
    uint32_t CommonPitch();
    bool ClientScreenRect(ddraw::HWND window, ddraw::RECT& out);
    bool ShowOnDevice(RenderDevice& device, const uint8_t* picture, uint32_t lineLength, uint32_t lineCount,
                      const ddraw::RECT* source);
    // Blits (or stretches, in system memory) the offscreen surface to
    // `deviceRect` of the device's primary through its current clipper.
    bool Present(RenderDevice& device, const ddraw::RECT& deviceRect, const ddraw::RECT* source);
    bool ShowPart(RenderDevice& device);
    // The part display of every device, when it is on.
    bool ShowParts();
    void Restore(RenderDevice& device);
    void SetError(const char* text);
    // The on-video drawing step over a locked RGB offscreen surface: the
    // draw callback when one is set, else the elements.
    void Paint(const ddraw::Locked& surface);

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t pitch_ = 0;
    std::vector<RenderDevice> devices_;
    std::recursive_mutex surfaceLock_;
    DrawCallback drawCallback_ = nullptr;
    uintptr_t drawUser_ = 0;
    int kind_ = kUnknown;
    uint8_t mode_ = 0;
    ddraw::HWND window_ = 0;
    ddraw::RECT clientRect_;
    ddraw::HWND partWindow_ = 0;
    bool partFlag_ = false;
    ddraw::RECT partRect_;
    std::recursive_mutex partLock_;
    char lastError_[200] = {0};
    bool videoMemory_ = true;
    bool autoDetect_ = true;
    int port_ = 0;
    uint32_t pitchPixels_ = 0;
    int systemMemory_ = 0;
    VideoDrawing drawing_;
    // Whether the offscreen surface holds a shown picture or fill, and the
    // surface rectangle it fills.
    bool shown_ = false;
    ddraw::RECT shownWhole_;
};

}  // namespace vidplay
