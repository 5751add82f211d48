/*
 * Puts pictures written by the caller into a window's buffer or onto the memory desktop, through
 * SDL2 renderers. A device state made with the display object is shared by its surfaces and
 * settles which backend they use. A window has to be set on the display object before it makes a
 * surface. A picture then goes through Lock and Unlock of an offscreen surface, and the primary
 * surface draws it where its clipper, or else the cooperative window, says. On X11 the SDL calls
 * on a window's buffer run under that buffer's mutex; memory draws run under the desktop's.
 */
#include <cstring>

#include "platform/directdraw/LayerInternal.h"

namespace ddraw {
namespace {

using detail::WindowBuffer;

// What a display object's surfaces share: the renderer they draw with.
struct DeviceState {
    bool memory = false;
    SDL_Renderer* memRenderer = nullptr;   // memory: software renderer on the desktop
    std::shared_ptr<WindowBuffer> buffer;  // X11: the cooperative window's
    HWND coopWindow = 0;
    // Runs once the display object and its last surface are gone, since each holds the state. An
    // offscreen surface destroys its texture in its destructor's body, before it lets go of this
    // state, so the texture goes before the renderer that made it.
    ~DeviceState()
    {
        if (memRenderer != nullptr)
            SDL_DestroyRenderer(memRenderer);
    }
};

// Kept apart from the clipper so that a primary surface can hold it after the clipper is
// destroyed. The window is atomic because one thread may set it while another draws.
struct ClipperState {
    std::atomic<HWND> window{0};
};

class ClipperImpl final : public Clipper {
public:
    ClipperImpl() : state(std::make_shared<ClipperState>()) {}
    HRESULT SetHWnd(HWND window) override
    {
        // A refused window leaves the former one in force.
        if (!IsWindow(window))
            return DDERR_INVALIDPARAMS;
        state->window = window;
        return DD_OK;
    }
    HWND GetHWnd() const override { return state->window; }
    std::shared_ptr<ClipperState> state;
};

// Runs `fn` with the lock that guards SDL calls on `owner` (none needed for
// a memory renderer, which only its own display object uses).
template <class F>
auto withOwner(const std::shared_ptr<WindowBuffer>& owner, F&& fn)
{
    if (!owner)
        return fn();
    // The mutex is not recursive: `fn` must not take the same owner's lock again, and a caller
    // must not hold it already.
    std::lock_guard<std::mutex> lock(owner->mutex);
    return fn();
}

// A streaming texture of `renderer`. A picture replaces what is under it:
// SDL gives a texture of a format with alpha (and a YUV texture's picture
// in such a format) blending, which would only cost time.
SDL_Texture* makeTexture(SDL_Renderer* renderer, Uint32 format, int width, int height)
{
    SDL_Texture* texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (texture != nullptr)
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    return texture;
}

class OffscreenImpl final : public Surface {
public:
    // The texture and its mirror may belong to different buffers, so each is destroyed under the
    // lock of its own. The plain surface belongs to no renderer and needs no lock.
    ~OffscreenImpl() override
    {
        if (texture != nullptr)
            withOwner(owner, [&] {
                SDL_DestroyTexture(texture);
                return 0;
            });
        if (mirror != nullptr)
            withOwner(mirrorOwner, [&] {
                SDL_DestroyTexture(mirror);
                return 0;
            });
        if (plain != nullptr)
            SDL_FreeSurface(plain);
    }

    HRESULT Lock(Locked& out) override
    {
        // One lock at a time: a second one fails until Unlock.
        if (locked)
            return DDERR_GENERIC;
        void* pixels = nullptr;
        int pitch = 0;
        if (plain != nullptr) {
            pixels = plain->pixels;
            // The owner's mutex covers only the SDL call, not the time the caller spends writing,
            // so draws of other surfaces into that buffer go on meanwhile. The `locked` flag is
            // what keeps this surface from being drawn half written.
            pitch = plain->pitch;
        } else if (withOwner(owner, [&] { return SDL_LockTexture(texture, nullptr, &pixels, &pitch); }) !=
                   0) {
            return DDERR_SURFACELOST;
        }
        locked = true;
        out.bits = static_cast<uint8_t*>(pixels);
        out.pitch = pitch;
        out.width = width;
        out.height = height;
        out.format = describeFormatOf();
        return DD_OK;
    }

    HRESULT Unlock() override
    {
        if (!locked)
            return DDERR_NOTLOCKED;
        locked = false;
        // Each unlock counts as a new picture, even if nothing was written; MirrorFor compares
        // this number to tell whether its copy is old.
        ++version;
        if (texture != nullptr)
            withOwner(owner, [&] {
                SDL_UnlockTexture(texture);
                return 0;
            });
        return DD_OK;
    }

    // An offscreen surface is only a source of blits; the calls that would draw into it fail.
    HRESULT Blt(const RECT*, Surface&, const RECT*) override { return DDERR_GENERIC; }
    HRESULT StretchBltGdi(const RECT&, Surface&, const RECT&) override { return DDERR_GENERIC; }
    HRESULT SetClipper(Clipper*) override { return DDERR_GENERIC; }
    HRESULT Restore() override { return DD_OK; }
    PixelFormat Format() const override { return describeFormatOf(); }

    HRESULT ColourFill(uint32_t colour) override
    {
        Locked l;
        // Going through Lock and Unlock makes the fill fail while the caller holds the surface,
        // and makes it count as a new picture.
        HRESULT hr = Lock(l);
        if (hr != DD_OK)
            return hr;
        int bytes = l.format.bitCount / 8;
        for (int y = 0; y < l.height; ++y) {
            // Lines are found by the pitch, which may be larger than the pixels of a line take.
            uint8_t* line = l.bits + static_cast<size_t>(y) * l.pitch;
            // Copies the first bytes of the colour as they lie in memory: with a bitCount of 16
            // and colour 0xF800, a little-endian machine writes 00 F8 for each pixel.
            for (int x = 0; x < l.width; ++x)
                std::memcpy(line + static_cast<size_t>(x) * bytes, &colour, static_cast<size_t>(bytes));
        }
        detail::counters().colourFills.fetch_add(1);
        return Unlock();
    }

    PixelFormat describeFormatOf() const { return detail::describeFormat(format); }

    // A texture with this surface's pixels on `target`'s renderer, for a
    // blit into a window other than the one the surface was made for.
    SDL_Texture* MirrorFor(const std::shared_ptr<WindowBuffer>& target)
    {
        // There is one mirror at a time. A change of target drops the old one under the old
        // buffer's lock; `mirrorOwner` has kept that buffer alive until here.
        if (mirrorOwner != target) {
            if (mirror != nullptr)
                withOwner(mirrorOwner, [&] {
                    SDL_DestroyTexture(mirror);
                    return 0;
                });
            mirror = nullptr;
            mirrorOwner = target;
            // Any number other than `version` marks the mirror as out of date. The first version
            // is 1, so this gives 0 and forces a copy.
            mirrorVersion = version - 1;
        }
        if (mirror == nullptr) {
            // Asks for the renderer by this surface's format, as the primary's Draw does, so that
            // the texture belongs to the renderer that will draw it.
            mirror = withOwner(
                target, [&] { return makeTexture(target->RendererFor(format), format, width, height); });
            if (mirror == nullptr)
                return nullptr;
            mirrorVersion = version - 1;
        }
        // Repeated blits of one picture copy it once: at version 5 the first call copies and notes
        // 5, and later calls return here until an unlock makes it 6.
        if (mirrorVersion == version)
            return mirror;
        Locked source;
        // Takes the surface's own lock to read the pixels. The two buffers' mutexes are taken one
        // after the other, never together, so two threads mirroring in opposite directions cannot
        // block each other.
        if (Lock(source) != DD_OK)
            return nullptr;
        void* pixels = nullptr;
        int pitch = 0;
        bool ok = withOwner(target, [&] { return SDL_LockTexture(mirror, nullptr, &pixels, &pitch); }) == 0;
        if (ok) {
            // The two textures may pad their lines differently, so the shorter pitch bounds the
            // copy: with 1440 and 1472 bytes, 1440 are copied and neither line is overrun.
            int lineBytes = pitch < source.pitch ? pitch : source.pitch;
            for (int y = 0; y < height; ++y)
                std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch,
                            source.bits + static_cast<size_t>(y) * source.pitch,
                            static_cast<size_t>(lineBytes));
            withOwner(target, [&] {
                SDL_UnlockTexture(mirror);
                return 0;
            });
        }
        // Ends the lock by hand rather than with Unlock, which would count a new picture although
        // the pixels were only read. This runs also when the mirror could not be locked, so the
        // surface never stays locked.
        locked = false;
        if (texture != nullptr)
            withOwner(owner, [&] {
                SDL_UnlockTexture(texture);
                return 0;
            });
        if (!ok)
            return nullptr;
        // Noted only after a full copy; after a failure the mirror stays out of date and the next
        // call tries again.
        mirrorVersion = version;
        return mirror;
    }

    // Held so that the memory backend's renderer outlives the texture.
    std::shared_ptr<DeviceState> device;
    // Null on the memory backend, which makes withOwner run without a lock. It stays the buffer
    // the texture was made with, even when the display object moves on to another.
    std::shared_ptr<WindowBuffer> owner;  // X11: whose renderer made the texture
    SDL_Texture* texture = nullptr;
    SDL_Surface* plain = nullptr;  // an indexed format no renderer takes
    Uint32 format = 0;
    int width = 0;
    int height = 0;
    bool locked = false;
    uint64_t version = 1;
    std::shared_ptr<WindowBuffer> mirrorOwner;
    SDL_Texture* mirror = nullptr;
    uint64_t mirrorVersion = 0;
};

// Right and bottom are exclusive: {10, 20, 110, 70} becomes x 10, y 20, width 100, height 50.
SDL_Rect toSdl(const RECT& r)
{
    return SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

class PrimaryImpl final : public Surface {
public:
    HRESULT Lock(Locked&) override { return DDERR_GENERIC; }
    HRESULT Unlock() override { return DDERR_NOTLOCKED; }
    HRESULT SetClipper(Clipper* clipper) override
    {
        // The cast needs a clipper made by CreateClipper. Only its state is kept, so a later
        // SetHWnd still takes effect here and the clipper may be destroyed first. Null goes back
        // to the cooperative window.
        clip = clipper ? static_cast<ClipperImpl*>(clipper)->state : nullptr;
        return DD_OK;
    }
    HRESULT Restore() override { return DD_OK; }
    PixelFormat Format() const override
    {
        if (device->memory)
            return detail::describeFormat(detail::desktopFormat(detail::settings().desktopDepth));
        return detail::describeFormat(device->buffer->pixels.format);
    }

    HRESULT Blt(const RECT* destRect, Surface& source, const RECT* sourceRect) override
    {
        // Counted before any check, so refused blits count too.
        detail::counters().blits.fetch_add(1);
        return Draw(destRect, source, sourceRect, true);
    }
    HRESULT StretchBltGdi(const RECT& destRect, Surface& source, const RECT& sourceRect) override
    {
        detail::counters().gdiStretches.fetch_add(1);
        // The last argument matters only on the memory backend, where an unclipped draw may leave
        // the window's rectangle. On X11 both paths draw into the window's own buffer.
        return Draw(&destRect, source, &sourceRect, false);
    }

    HRESULT ColourFill(uint32_t colour) override
    {
        detail::counters().colourFills.fetch_add(1);
        HWND window = TargetWindow();
        RECT screen;
        if (!detail::windowScreenRect(window, screen))
            return DDERR_NOCLIPPERATTACHED;
        if (device->memory) {
            detail::Desktop& d = detail::desktop();
            std::lock_guard<std::mutex> lock(d.mutex);
            RECT desk{0, 0, d.surface->w, d.surface->h};
            RECT visible;
            // Only the part on the desktop is filled: on a 1024 by 768 desktop, a window at {1000,
            // 700, 1400, 1000} gets 24 by 68 pixels. A window wholly outside it is a success with
            // nothing drawn.
            if (IntersectRect(visible, screen, desk)) {
                SDL_Rect r = toSdl(visible);
                SDL_FillRect(d.surface, &r, colour);
            }
            return DD_OK;
        }
        std::shared_ptr<WindowBuffer> target = BufferOf(window);
        if (!target)
            return DDERR_INVALIDOBJECT;
        std::lock_guard<std::mutex> lock(target->mutex);
        // The colour is in the surfaces' format, which has no alpha: the
        // opaque bits make it opaque where SDL draws in the window's ARGB
        // layout, and the converters ignore the drawn top byte.
        SDL_FillRect(target->surface, nullptr, colour | target->pixels.layout.opaque);
        target->Show(SDL_Rect{0, 0, target->width, target->height});
        return DD_OK;
    }

    std::shared_ptr<DeviceState> device;
    std::shared_ptr<ClipperState> clip;

private:
    // A clipper whose window was never set gives 0, not the cooperative window.
    HWND TargetWindow() const { return clip ? clip->window.load() : device->coopWindow; }

    // The window's buffer at its current size (the registry's; the device's
    // own may be an older one that only keeps its textures).
    std::shared_ptr<WindowBuffer> BufferOf(HWND window) { return detail::windowBuffer(window); }

    HRESULT Draw(const RECT* destRect, Surface& sourceSurface, const RECT* sourceRect, bool clipped)
    {
        OffscreenImpl* source = dynamic_cast<OffscreenImpl*>(&sourceSurface);
        // Refuses a surface that is not an offscreen one, one of an indexed format, which has no
        // texture, and one still locked for writing.
        if (source == nullptr || source->texture == nullptr || source->locked)
            return DDERR_INVALIDPARAMS;
        SDL_Rect src = sourceRect ? toSdl(*sourceRect) : SDL_Rect{0, 0, source->width, source->height};
        HWND window = TargetWindow();
        RECT screen;
        if (!detail::windowScreenRect(window, screen))
            return DDERR_NOCLIPPERATTACHED;
        if (device->memory)
            return DrawMemory(destRect, *source, src, clipped ? &screen : nullptr);
        std::shared_ptr<WindowBuffer> target = BufferOf(window);
        if (!target)
            return DDERR_INVALIDOBJECT;
        SDL_Texture* texture = source->texture;
        // SDL draws a texture only with the renderer that made it. The buffers differ when the
        // clipper names another window, and also when the same window has got a new buffer since
        // the surface was made.
        if (target != source->owner) {
            texture = source->MirrorFor(target);
            if (texture == nullptr)
                return DDERR_SURFACELOST;
        }
        // The primary takes screen coordinates; the window's renderer its own.
        RECT dest = destRect ? *destRect : screen;
        // With the window at (200, 100) on the screen, a destination of {250, 150, 570, 390}
        // becomes {50, 50, 370, 290} in its buffer.
        OffsetRect(dest, -screen.left, -screen.top);
        SDL_Rect dst = toSdl(dest);
        // Taken only after MirrorFor, which locks the same mutex itself and would otherwise block
        // for good.
        std::lock_guard<std::mutex> lock(target->mutex);
        SDL_Renderer* drawer = target->RendererFor(source->format);
        int copied = SDL_RenderCopy(drawer, texture, &src, &dst);
        if (copied != 0)
            return DDERR_SURFACELOST;
        // SDL may queue draws; the flush gets the pixels into the buffer before they are shown.
        SDL_RenderFlush(drawer);
        target->ShowDrawn(drawer, dst);
        return DD_OK;
    }

    HRESULT DrawMemory(const RECT* destRect, OffscreenImpl& source, const SDL_Rect& src, const RECT* clipTo)
    {
        detail::Desktop& d = detail::desktop();
        // The desktop's surface is shared by every memory display object, each with a renderer of
        // its own, so the draw and its flush both happen under this lock.
        std::lock_guard<std::mutex> lock(d.mutex);
        RECT desk{0, 0, d.surface->w, d.surface->h};
        RECT visible = desk;
        if (clipTo != nullptr && !IntersectRect(visible, *clipTo, desk))
            return DD_OK;  // nothing of the window is on the desktop
        SDL_Rect clipRect = toSdl(visible);
        // The renderer keeps its clip from one draw to the next, so an unclipped draw must set the
        // whole desktop to undo an earlier window's clip.
        SDL_RenderSetClipRect(device->memRenderer, &clipRect);
        // Without a destination the picture covers the whole desktop here, where the X11 path
        // covers the window.
        SDL_Rect dst = toSdl(destRect ? *destRect : desk);
        int rc = SDL_RenderCopy(device->memRenderer, source.texture, &src, &dst);
        SDL_RenderFlush(device->memRenderer);
        return rc == 0 ? DD_OK : DDERR_SURFACELOST;
    }
};

class DirectDrawImpl final : public DirectDraw {
public:
    explicit DirectDrawImpl(std::shared_ptr<DeviceState> d) : device(std::move(d)) {}

    HRESULT SetCooperativeLevel(HWND window) override
    {
        if (!IsWindow(window))
            return DDERR_INVALIDPARAMS;
        if (!device->memory) {
            std::shared_ptr<WindowBuffer> w = detail::windowBuffer(window);
            if (!w)
                return DDERR_GENERIC;
            // Surfaces made earlier keep the buffer they were made with; drawing them into the new
            // window goes through their mirror. A failure above leaves the former window and
            // buffer in place.
            device->buffer = w;
        }
        device->coopWindow = window;
        return DD_OK;
    }

    HRESULT GetCaps(DDCAPS& caps) override
    {
        caps.fxCaps = DDFXCAPS_BLTSTRETCHX;
        caps.surfaceCaps = detail::settings().videoMemory ? static_cast<uint32_t>(DDSCAPS_VIDEOMEMORY) : 0u;
        return DD_OK;
    }

    HRESULT CreatePrimarySurface(std::unique_ptr<Surface>& out) override
    {
        // The primary's format and its window when it has no clipper come from the cooperative
        // window, so that must be set first.
        if (device->coopWindow == 0)
            return DDERR_GENERIC;
        auto primary = std::make_unique<PrimaryImpl>();
        primary->device = device;
        out = std::move(primary);
        return DD_OK;
    }

    HRESULT CreateOffscreenSurface(const OffscreenDesc& desc, std::unique_ptr<Surface>& out) override
    {
        const LayerSettings& s = detail::settings();
        if (desc.width <= 0 || desc.height <= 0 || device->coopWindow == 0)
            return DDERR_INVALIDPARAMS;
        if (desc.yuy2 && s.declineYuy2)
            return DDERR_INVALIDPIXELFORMAT;
        // The kind of memory asked for decides only this refusal; both kinds are made alike below,
        // so a caller can ask again with system memory.
        if (desc.memory == Memory::Video && !s.videoMemory)
            return DDERR_OUTOFMEMORY;
        auto surface = std::make_unique<OffscreenImpl>();
        surface->device = device;
        surface->owner = device->buffer;
        surface->width = desc.width;
        surface->height = desc.height;
        if (desc.yuy2)
            surface->format = SDL_PIXELFORMAT_YUY2;
        else if (device->memory)
            surface->format = detail::desktopFormat(s.desktopDepth);
        else
            surface->format = device->buffer->pixels.format;
        if (SDL_ISPIXELFORMAT_INDEXED(surface->format)) {
            surface->plain = SDL_CreateRGBSurfaceWithFormat(
                0, desc.width, desc.height, SDL_BITSPERPIXEL(surface->format), surface->format);
            if (surface->plain == nullptr)
                return DDERR_OUTOFMEMORY;
        } else {
            // The renderer is looked up inside the lock as well, as in the other places that call
            // RendererFor.
            surface->texture = withOwner(surface->owner, [&] {
                SDL_Renderer* renderer =
                    device->memory ? device->memRenderer : device->buffer->RendererFor(surface->format);
                return makeTexture(renderer, surface->format, desc.width, desc.height);
            });
            // A failed YUY2 texture is reported as a format the display does not have, so the
            // caller can tell it from a lack of memory and ask for the desktop's format. `out` is
            // left as it was.
            if (surface->texture == nullptr)
                return desc.yuy2 ? DDERR_INVALIDPIXELFORMAT : DDERR_OUTOFMEMORY;
        }
        out = std::move(surface);
        return DD_OK;
    }

    HRESULT CreateClipper(std::unique_ptr<Clipper>& out) override
    {
        detail::counters().clippersCreated.fetch_add(1);
        out = std::make_unique<ClipperImpl>();
        return DD_OK;
    }

    HRESULT WaitForVerticalBlank() override
    {
        detail::counters().verticalBlankWaits.fetch_add(1);
        return DD_OK;
    }

    HRESULT RestoreDisplayMode() override { return DD_OK; }

private:
    std::shared_ptr<DeviceState> device;
};

}  // namespace

HRESULT DirectDrawCreateEx(const GUID* guid, std::unique_ptr<DirectDraw>& out)
{
    if (guid != nullptr && !guid->isZero())
        return DDERR_INVALIDPARAMS;  // X has no display device but the default one
    auto device = std::make_shared<DeviceState>();
    // Read once here: the object and its surfaces keep this backend for their whole life.
    device->memory = detail::settings().memoryBackend;
    if (device->memory) {
        detail::Desktop& d = detail::desktop();
        std::lock_guard<std::mutex> lock(d.mutex);
        if (d.surface == nullptr)
            return DDERR_OUTOFMEMORY;
        // The renderer draws straight into the desktop's pixels and does not own the surface, so
        // destroying it leaves the desktop as it is.
        device->memRenderer = SDL_CreateSoftwareRenderer(d.surface);
        if (device->memRenderer == nullptr)
            return DDERR_GENERIC;
    } else if (!detail::x11Ready()) {
        return DDERR_NODIRECTDRAWHW;
    }
    // Set only on success. The new object has no window yet and refuses to make surfaces until
    // SetCooperativeLevel succeeds.
    out = std::make_unique<DirectDrawImpl>(std::move(device));
    return DD_OK;
}

}  // namespace ddraw
