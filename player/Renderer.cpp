/*
 * Shows video pictures in a window through DirectDraw, across one or more display devices. Init
 * builds a primary surface, an offscreen surface and a window clipper for the devices, trying YUY2
 * before RGB when mode_ is 0. Display then copies a picture into the offscreen surface, paints
 * over it if the surface is RGB, and stretches it to the window's place on the monitor; ShowAgain
 * repeats just that last step, and ShowParts adds a cut-out in a second window. Code that needs
 * both locks takes surfaceLock_ before partLock_, and an order reversed anywhere could deadlock.
 * Results are 0 or true for success, and a picture that has nowhere to appear counts as success.
 */
#include "player/Renderer.h"

#include <cstring>

#include "player/Library.h"

namespace vidplay {

using ddraw::DD_OK;
using ddraw::HRESULT;
using ddraw::HWND;
using ddraw::RECT;

namespace {

// Read afresh at each present, so a changed setting takes effect with the next picture.
bool verticalBlankOn()
{
    return library().verticalBlankWait.load() != 0;
}

}  // namespace

// Moves a screen rectangle into the monitor's own coordinates without cutting it to the monitor.
// With a monitor at {1920,0,3840,1080}, {2000,100,2640,580} becomes {80,100,720,580}, while a left
// edge of 1800 becomes -120. Keeping the full size preserves the scale of a picture that spans two
// monitors. When the two do not meet, the answer is false and out is untouched.
bool MonitorRect(const RECT& rect, const RECT& monitor, RECT& out)
{
    RECT meet;
    if (!ddraw::IntersectRect(meet, rect, monitor))
        return false;
    out = rect;
    ddraw::OffsetRect(out, -monitor.left, -monitor.top);
    return true;
}

bool MonitorRect(const RECT& rect, ddraw::HMONITOR monitor, RECT& out)
{
    RECT monitorRect;
    // A zero handle stands for the main screen, whose corner is the origin. Just right and bottom
    // are set here, so this relies on a new RECT starting with left and top at zero.
    if (monitor == 0) {
        monitorRect.right = ddraw::GetSystemMetrics(ddraw::SM_CXSCREEN);
        monitorRect.bottom = ddraw::GetSystemMetrics(ddraw::SM_CYSCREEN);
    } else if (!ddraw::GetMonitorRect(monitor, monitorRect)) {
        return false;
    }
    return MonitorRect(rect, monitorRect, out);
}

// Compares the window's clip box with its client area. With a client area of {0,0,640,480}, the
// same box as a single rectangle means whole, and {0,0,640,300} means partly. A complex region
// counts as partly even if its bounding box equals the client area, since something may cover the
// middle.
int WindowVisibility(HWND window)
{
    if (!ddraw::IsWindow(window))
        return kWindowHidden;
    RECT box;
    int kind = ddraw::GetClipBox(window, box);
    if (kind == ddraw::NULLREGION || kind == ddraw::RGN_ERROR || box.right <= box.left ||
        box.bottom <= box.top)
        return kWindowHidden;
    RECT client;
    ddraw::GetClientRect(window, client);
    if (kind == ddraw::SIMPLEREGION && ddraw::EqualRect(box, client))
        return kWindowWhole;
    return kWindowPartly;
}

Renderer::Renderer(const DisplayDeviceTable& table, gdi::FontCache& fonts) : drawing_(fonts)
{
    // A table with a count below 1 still yields one device, taken from entry 0, so devices_ is
    // never empty after construction.
    int count = table.count < 1 ? 1 : table.count;
    devices_.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        devices_[i].guid = table.entries[i].guid;
        devices_[i].monitor = table.entries[i].monitor;
    }
}

Renderer::~Renderer()
{
    std::lock_guard<std::recursive_mutex> surfaces(surfaceLock_);
    std::lock_guard<std::recursive_mutex> part(partLock_);
    ReleaseSurfaces();
}

// A null callback hands the painting back to drawing_; see Paint.
void Renderer::SetDrawCallback(DrawCallback callback, uintptr_t user)
{
    drawCallback_ = callback;
    drawUser_ = user;
}

void Renderer::SetError(const char* text)
{
    std::strncpy(lastError_, text, sizeof lastError_ - 1);
    // strncpy writes no terminator when the text fills the space it is given, so the last byte is
    // set by hand.
    lastError_[sizeof lastError_ - 1] = '\0';
}

// The caller holds surfaceLock_ and partLock_. Clippers and surfaces go before the DirectDraw
// object that made them, and the display mode is restored while that object still exists. Clearing
// shown_ turns ShowAgain into a no-op until something is drawn or filled again. Calling this twice
// does no harm, as the pointers are then empty.
void Renderer::ReleaseSurfaces()
{
    shown_ = false;
    for (RenderDevice& d : devices_) {
        d.windowClipper.reset();
        d.partClipper.reset();
        d.offscreen.reset();
        d.primary.reset();
        if (d.draw)
            d.draw->RestoreDisplayMode();
        d.draw.reset();
    }
}

// Opens the devices from a clean state. A failure returns the raw HRESULT and leaves the devices
// opened so far in place; Init releases them.
int Renderer::Begin(HWND window)
{
    ReleaseSurfaces();
    for (RenderDevice& d : devices_) {
        // An all-zero GUID is passed as null, which asks DirectDraw for the default display
        // device.
        HRESULT hr = ddraw::DirectDrawCreateEx(d.guid.isZero() ? nullptr : &d.guid, d.draw);
        if (hr != DD_OK)
            return hr;
        hr = d.draw->SetCooperativeLevel(window);
        if (hr != DD_OK)
            return hr;
    }
    return 0;
}

int Renderer::DeviceStart(RenderDevice& d)
{
    HRESULT hr = d.draw->CreatePrimarySurface(d.primary);
    if (hr != DD_OK)
        return hr;
    ddraw::DDCAPS caps;
    if (d.draw->GetCaps(caps) != DD_OK)
        return kRenderCapsFailed;
    // Both capability bits are required, and autoDetect_ must be on; otherwise videoMemory_ keeps
    // its value. DeviceOffscreen reads it directly afterwards to place a YUY2 surface, so this
    // must run first.
    if (autoDetect_ && (caps.fxCaps & ddraw::DDFXCAPS_BLTSTRETCHX) &&
        (caps.surfaceCaps & ddraw::DDSCAPS_VIDEOMEMORY))
        videoMemory_ = true;
    return 0;
}

int Renderer::DeviceOffscreen(RenderDevice& d, uint32_t width, uint32_t height, bool yuy2)
{
    int result = DeviceStart(d);
    if (result != 0)
        return result;
    ddraw::OffscreenDesc desc;
    desc.width = static_cast<int>(width);
    desc.height = static_cast<int>(height);
    desc.yuy2 = yuy2;
    // The device start has just said whether this device stretches from
    // video memory; an RGB surface tries video memory in any case.
    desc.memory = videoMemory_ || !yuy2 ? ddraw::Memory::Video : ddraw::Memory::System;
    if (d.draw->CreateOffscreenSurface(desc, d.offscreen) == DD_OK)
        return 0;
    desc.memory = ddraw::Memory::System;
    // An RGB surface in system memory is shown through the GDI stretch; a
    // YUY2 one cannot be, and is blitted from wherever it is.
    if (!yuy2)
        systemMemory_ = 1;
    if (d.draw->CreateOffscreenSurface(desc, d.offscreen) != DD_OK)
        return kRenderNoSurface;
    return 0;
}

// Needs d.draw and d.primary. The clipper is bound to the window before it is attached to the
// primary surface, so that output to the screen is limited to the window's visible area from the
// first blit.
int Renderer::AttachWindowClipper(RenderDevice& d, HWND window)
{
    d.windowClipper.reset();
    if (d.draw->CreateClipper(d.windowClipper) != DD_OK)
        return kRenderClipperCreate;
    if (d.windowClipper->SetHWnd(window) != DD_OK)
        return kRenderClipperWindow;
    if (d.primary->SetClipper(d.windowClipper.get()) != DD_OK)
        return kRenderNoSurface;
    return 0;
}

int Renderer::Init(HWND window, uint32_t width, uint32_t height, uint32_t* outPitch, uint32_t* outFormat)
{
    std::lock_guard<std::recursive_mutex> surfaces(surfaceLock_);
    std::lock_guard<std::recursive_mutex> part(partLock_);
    // Cleared for each Init, because the RGB fallback in DeviceOffscreen only ever sets it. A
    // value left from an earlier setup would send pictures through the GDI stretch needlessly.
    systemMemory_ = 0;
    *outPitch = 0;
    *outFormat = 0;
    if (mode_ == 0) {
        if (InitYuy2(window, width, height, outPitch, outFormat) == 0)
            return 0;
        // A YUY2 attempt can fail after some devices are already set up, so everything is dropped
        // before RGB starts. The YUY2 error code is not passed on; the caller gets the RGB result.
        ReleaseSurfaces();
    }
    int result = InitRgb(window, width, height, outPitch, outFormat);
    if (result != 0)
        ReleaseSurfaces();
    return result;
}

int Renderer::InitYuy2(HWND window, uint32_t width, uint32_t height, uint32_t* outPitch, uint32_t* outFormat)
{
    int result = Begin(window);
    if (result != 0)
        return result;
    for (RenderDevice& d : devices_) {
        if ((result = DeviceOffscreen(d, width, height, true)) != 0)
            return result;
        if ((result = AttachWindowClipper(d, window)) != 0)
            return result;
        window_ = window;
    }
    window_ = window;
    UpdateBounds();
    // Written after all devices have succeeded, so a failed YUY2 attempt does not change the kind.
    // The pitch reported may be 0 (see CommonPitch), and that does not make the setup fail.
    kind_ = kYuy2;
    *outPitch = CommonPitch();
    *outFormat = kFormatYuy2;
    width_ = width;
    height_ = height;
    pitch_ = *outPitch;
    return 0;
}

// Finds the one line length in bytes that all offscreen surfaces share. Pitches of 1280 and 1280
// give 1280; 1280 and 1536 give 0, as no single layout fits both. A failed lock or the absence of
// surfaces also gives 0. The pitch is known only from a lock, hence the short lock and unlock per
// surface.
uint32_t Renderer::CommonPitch()
{
    uint32_t common = 0;
    bool first = true;
    for (RenderDevice& d : devices_) {
        if (!d.offscreen)
            continue;
        ddraw::Locked l;
        if (d.offscreen->Lock(l) != DD_OK) {
            Restore(d);
            return 0;
        }
        uint32_t pitch = static_cast<uint32_t>(l.pitch);
        d.offscreen->Unlock();
        if (first) {
            common = pitch;
            first = false;
        } else if (pitch != common) {
            return 0;
        }
    }
    return common;
}

int Renderer::InitRgb(HWND window, uint32_t width, uint32_t height, uint32_t* outPitch, uint32_t* outFormat)
{
    ReleaseSurfaces();
    width_ = width;
    height_ = height;
    lastError_[0] = '\0';
    int result = Begin(window);
    if (result != 0)
        return result;
    for (RenderDevice& d : devices_) {
        if ((result = DeviceOffscreen(d, width, height, false)) != 0)
            return result;
        if ((result = RgbDevice(d, outPitch, outFormat)) != 0)
            return result;
        if ((result = AttachWindowClipper(d, window)) != 0)
            return result;
        window_ = window;
    }
    return 0;
}

// Learns the pixel format from a locked surface, since the display mode decides it. Each way out
// after a successful lock must unlock first, or later blits from the surface would fail.
int Renderer::RgbDevice(RenderDevice& d, uint32_t* outPitch, uint32_t* outFormat)
{
    // The GDI stretch path sets its stretch mode in the display layer.
    ddraw::Locked l;
    if (d.offscreen->Lock(l) != DD_OK) {
        SetError("DDRAW ERR:Surface Lock failed");
        return kRenderLockFailed;
    }
    if (!l.format.rgb) {
        d.offscreen->Unlock();
        SetError("DDRAW ERR:Video Mode Is Not RGB Mode");
        return kRenderNotRgb;
    }
    switch (l.format.bitCount) {
    case 32:
        *outFormat = kFormatRgb32;
        kind_ = kRgb32;
        break;
    case 24:
        *outFormat = kFormatRgb24;
        kind_ = kRgb24;
        break;
    case 16:
        // The red mask tells the two 16-bit layouts apart: 0xF800 is five red bits at the top of
        // the word, 0x7C00 is five bits one place lower. Another mask is recorded as kUnknown and
        // reported below, after the common unlock.
        if (l.format.redMask == 0xF800) {
            *outFormat = kFormatRgb565;
            kind_ = kRgb565;
        } else if (l.format.redMask == 0x7C00) {
            *outFormat = kFormatRgb555;
            kind_ = kRgb555;
        } else {
            kind_ = kUnknown;
        }
        break;
    default:
        d.offscreen->Unlock();
        SetError("DDRAW ERR:Unknown Video Mode");
        return kRenderUnknownMode;
    }
    *outPitch = static_cast<uint32_t>(l.pitch);
    pitch_ = *outPitch;
    // Bytes per line turned into pixels per line: a pitch of 2560 at 32 bits gives 2560 / 4 = 640.
    // Padding at the line end is counted too, so this can exceed the picture width.
    pitchPixels_ = pitch_ / static_cast<uint32_t>(l.format.bitCount / 8);
    d.offscreen->Unlock();
    if (kind_ == kUnknown) {
        SetError("DDRAW ERR:Unknown Video Mode");
        return kRenderUnknownMask;
    }
    return 0;
}

// A client area of 640 by 480 whose corner lies at (100,50) on the screen gives {100,50,740,530}.
// out is written only once both calls have succeeded, so callers that ignore the answer keep their
// previous rectangle.
bool Renderer::ClientScreenRect(HWND window, RECT& out)
{
    RECT client;
    if (!ddraw::GetClientRect(window, client))
        return false;
    ddraw::POINT origin;
    if (!ddraw::ClientToScreen(window, origin))
        return false;
    out = client;
    ddraw::OffsetRect(out, origin.x, origin.y);
    return true;
}

void Renderer::UpdateBounds()
{
    ClientScreenRect(window_, clientRect_);
    // Invalidates the whole client area with background erasing, so that the window is repainted.
    ddraw::InvalidateRect(window_, true);
}

// Recovers surfaces that DirectDraw has lost, for instance after a mode change. This brings back
// their memory and not their pixels, so the callers still report failure and the picture has to be
// drawn again.
void Renderer::Restore(RenderDevice& d)
{
    if (d.primary)
        d.primary->Restore();
    if (d.offscreen)
        d.offscreen->Restore();
}

namespace {

// Paint casts kind_ straight to gdi::Layout, which is correct only while these values agree. Paint
// also tests kRgb555 to kRgb32 as one range, so a new kind placed between them would be taken for
// an RGB layout.
static_assert(static_cast<int>(gdi::Layout::kRgb555) == Renderer::kRgb555 &&
                  static_cast<int>(gdi::Layout::kRgb565) == Renderer::kRgb565 &&
                  static_cast<int>(gdi::Layout::kRgb24) == Renderer::kRgb24 &&
                  static_cast<int>(gdi::Layout::kRgb32) == Renderer::kRgb32,
              "drawing layouts are the RGB surface kinds");

uint32_t FormatOfKind(int kind)
{
    switch (kind) {
    case Renderer::kRgb555: return kFormatRgb555;
    case Renderer::kRgb565: return kFormatRgb565;
    case Renderer::kRgb24: return kFormatRgb24;
    case Renderer::kRgb32: return kFormatRgb32;
    default: return 0;
    }
}

}  // namespace

// Runs inside Display with both renderer locks held and the surface locked, so a slow callback
// holds up other threads that want to draw. A callback replaces the built-in drawing entirely.
void Renderer::Paint(const ddraw::Locked& l)
{
    if (l.bits == nullptr || kind_ < kRgb555 || kind_ > kRgb32)
        return;  // nothing is painted on a YUY2 surface
    if (drawCallback_ != nullptr) {
        DrawSurface surface{l.bits, l.pitch, l.width, l.height, FormatOfKind(kind_)};
        const int bytes = gdi::BytesPerPixel(static_cast<gdi::Layout>(kind_));
        // The surface description lives on this stack frame, so its address is valid only during
        // the call. The width passed is the pitch in pixels, padding included: 2048 bytes at 4
        // bytes a pixel give 512, even if the surface's own width is 500.
        drawCallback_(port_, reinterpret_cast<uintptr_t>(&surface), l.pitch / bytes, l.height, drawUser_);
        return;
    }
    gdi::Canvas canvas;
    canvas.bits = l.bits;
    canvas.pitch = l.pitch;
    canvas.width = l.width;
    canvas.height = l.height;
    canvas.layout = static_cast<gdi::Layout>(kind_);
    drawing_.Paint(canvas);
}

// Runs per device, so a window across two monitors is drawn on both, each with its own rectangle.
// A null picture, or one whose line count differs from the surface height, is not copied, yet
// painting and presenting still take place.
bool Renderer::ShowOnDevice(RenderDevice& d, const uint8_t* picture, uint32_t lineLength, uint32_t lineCount,
                            const RECT* source)
{
    RECT deviceRect;
    if (!MonitorRect(clientRect_, d.monitor, deviceRect))
        return true;  // the window is not on this monitor
    // ShowPart leaves its own clipper on the primary surface, so the window's clipper must be put
    // back before each picture.
    if (d.primary->SetClipper(d.windowClipper.get()) != DD_OK)
        return false;
    ddraw::Locked l;
    if (d.offscreen->Lock(l) != DD_OK) {
        Restore(d);
        return false;
    }
    uint32_t surfaceWidth = 0;
    if (l.bits != nullptr) {
        surfaceWidth = static_cast<uint32_t>(l.width);
        if (picture != nullptr && lineCount == static_cast<uint32_t>(l.height)) {
            // One block when the picture has the surface's pitch; otherwise
            // line by line, never past a surface line.
            if (lineLength == static_cast<uint32_t>(l.pitch)) {
                std::memcpy(l.bits, picture, static_cast<size_t>(lineLength) * lineCount);
            } else {
                size_t bytes =
                    lineLength < static_cast<uint32_t>(l.pitch) ? lineLength : static_cast<size_t>(l.pitch);
                for (uint32_t y = 0; y < lineCount; ++y)
                    std::memcpy(l.bits + static_cast<size_t>(y) * l.pitch,
                                picture + static_cast<size_t>(y) * lineLength, bytes);
            }
        }
        // Painted while the surface is still locked: a streaming texture
        // does not keep its pixels across a second lock.
        Paint(l);
    }
    if (d.offscreen->Unlock() != DD_OK)
        return false;
    // Set before Present, so that if the blit fails ShowAgain can still present the filled
    // surface.
    shown_ = true;
    shownWhole_ = RECT{0, 0, static_cast<int32_t>(surfaceWidth), static_cast<int32_t>(lineCount)};
    return Present(d, deviceRect, source);
}

// Puts the offscreen surface on the screen, scaled to deviceRect. A null source means the whole
// surface; Blt accepts null for that, while the GDI stretch takes a reference and gets shownWhole_
// instead.
bool Renderer::Present(RenderDevice& d, const RECT& deviceRect, const RECT* source)
{
    // Waiting for the blank just before drawing keeps the picture from changing halfway down the
    // screen.
    if (verticalBlankOn())
        d.draw->WaitForVerticalBlank();
    // The GDI stretch is used only when the window is fully visible. A window partly covered goes
    // through Blt, which respects the clipper on the primary surface.
    if (systemMemory_ && WindowVisibility(window_) == kWindowWhole) {
        d.primary->StretchBltGdi(deviceRect, *d.offscreen, source ? *source : shownWhole_);
        return true;
    }
    if (d.primary->Blt(&deviceRect, *d.offscreen, source) != DD_OK) {
        Restore(d);
        return false;
    }
    return true;
}

// Stretches partRect_, given in surface pixels, over the part window's client area: {0,0,320,240}
// in a 640 by 480 window is doubled. A part window that is gone, lies on another monitor or has no
// clipper here counts as success, so it does not make Display fail.
bool Renderer::ShowPart(RenderDevice& d)
{
    RECT partScreen;
    if (!ClientScreenRect(partWindow_, partScreen))
        return true;
    RECT deviceRect;
    if (!MonitorRect(partScreen, d.monitor, deviceRect) || !d.partClipper)
        return true;
    if (d.primary->SetClipper(d.partClipper.get()) != DD_OK)
        return false;
    if (verticalBlankOn())
        d.draw->WaitForVerticalBlank();
    if (systemMemory_) {
        d.primary->StretchBltGdi(deviceRect, *d.offscreen, partRect_);
        return true;
    }
    return d.primary->Blt(&deviceRect, *d.offscreen, &partRect_) == DD_OK;
}

// The window's position is read again for each picture, so a moved or resized window is followed
// without a separate call. Parts come last because they use the offscreen surfaces just filled.
// Without surfaces the loops end at once and the answer is true; a failing device ends the call
// before the remaining ones.
bool Renderer::Display(const uint8_t* picture, uint32_t lineLength, uint32_t lineCount, const RECT* source)
{
    std::lock_guard<std::recursive_mutex> surfaces(surfaceLock_);
    std::lock_guard<std::recursive_mutex> part(partLock_);
    ClientScreenRect(window_, clientRect_);
    for (RenderDevice& d : devices_) {
        if (!d.offscreen || !d.primary)
            break;
        if (!ShowOnDevice(d, picture, lineLength, lineCount, source))
            return false;
    }
    return ShowParts();
}

// Presents what the offscreen surfaces already hold, with no copy and no Paint, so the draw
// callback does not run again.
bool Renderer::ShowAgain()
{
    std::lock_guard<std::recursive_mutex> surfaces(surfaceLock_);
    std::lock_guard<std::recursive_mutex> part(partLock_);
    if (!shown_)
        return true;
    // The window's size and place now: the picture is scaled to them.
    ClientScreenRect(window_, clientRect_);
    for (RenderDevice& d : devices_) {
        if (!d.offscreen || !d.primary)
            break;
        RECT deviceRect;
        if (!MonitorRect(clientRect_, d.monitor, deviceRect))
            continue;  // the window is not on this monitor
        if (d.primary->SetClipper(d.windowClipper.get()) != DD_OK || !Present(d, deviceRect, nullptr))
            return false;
    }
    return ShowParts();
}

bool Renderer::ShowParts()
{
    if (!partFlag_)
        return true;
    for (RenderDevice& d : devices_) {
        if (!d.offscreen || !d.primary)
            break;
        if (!ShowPart(d))
            return false;
    }
    return true;
}

// Records the fill as the shown picture, so a later ShowAgain repeats the colour and not the last
// video picture. Devices without a primary surface get just their offscreen surface filled.
void Renderer::Fill(uint32_t colour)
{
    std::lock_guard<std::recursive_mutex> surfaces(surfaceLock_);
    ClientScreenRect(window_, clientRect_);
    for (RenderDevice& d : devices_) {
        if (!d.offscreen)
            break;
        d.offscreen->ColourFill(colour);
        if (!d.primary)
            continue;
        // The window clipper, not a part clipper the last picture left.
        d.primary->SetClipper(d.windowClipper.get());
        d.primary->ColourFill(colour);
        // The filled surface is what the window shows now.
        shown_ = true;
        shownWhole_ = RECT{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
    }
}

int Renderer::SetWindow(HWND window)
{
    if (window == window_)
        return 0;
    for (RenderDevice& d : devices_) {
        if (!d.draw || !d.primary)
            continue;
        int result = AttachWindowClipper(d, window);
        if (result != 0)
            return result;
        // Follows a successful clipper change, so a failure on the first device leaves window_
        // naming the old window.
        window_ = window;
        UpdateBounds();
    }
    return 0;
}

int Renderer::SetPartWindow(HWND window, const RECT* rect)
{
    // Right and bottom are exclusive, so on a 640 by 480 picture {320,240,640,480} is accepted and
    // a right edge of 641 is not. Testing left >= 0 and left < right first ensures that right is
    // positive before its cast to unsigned; the same holds for top and bottom.
    bool valid = window != 0 && rect != nullptr && rect->left >= 0 && rect->left < rect->right &&
                 static_cast<uint32_t>(rect->right) <= width_ && rect->top >= 0 && rect->top < rect->bottom &&
                 static_cast<uint32_t>(rect->bottom) <= height_;
    // Also the way to switch the part off: a zero window or null rectangle clears it, though the
    // answer is still kBadArgument.
    if (!valid) {
        std::lock_guard<std::recursive_mutex> part(partLock_);
        partFlag_ = false;
        partWindow_ = 0;
        return kBadArgument;
    }
    if (window == partWindow_)
        return 0;
    std::lock_guard<std::recursive_mutex> part(partLock_);
    partWindow_ = window;
    partRect_ = *rect;
    partFlag_ = true;
    for (RenderDevice& d : devices_) {
        if (!d.draw || !d.primary)
            continue;
        // The clipper is made and bound here but not attached to the primary surface. ShowPart
        // attaches it when it draws; doing so now would confine the main picture to the part
        // window.
        d.partClipper.reset();
        if (d.draw->CreateClipper(d.partClipper) != DD_OK)
            return kRenderClipperCreate;
        if (d.partClipper->SetHWnd(window) != DD_OK)
            return kRenderClipperWindow;
    }
    return 0;
}

}  // namespace vidplay
