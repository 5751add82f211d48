/*
 * Keeps the desktop that stands in for a screen when no X server is used: one SDL surface and a
 * map of window rectangles, both under the desktop's mutex. The surface is made from the current
 * settings on first use and made anew after a reset. Callers fetch the desktop first and lock it
 * afterwards, since fetching it takes the same mutex for a moment.
 */
#include "platform/directdraw/LayerInternal.h"

namespace ddraw {
namespace detail {
namespace {

Lasting<Desktop> theDesktop;
// Changed under the desktop's mutex. A reset does not set it back, so a handle from before the
// reset does not come to name a newer window.
HWND nextWindow = 0x7F000001;

// Makes the surface for the current settings; under the desktop mutex.
void makeSurface()
{
    // An existing surface is kept whatever the settings say now; only resetDesktop makes way for
    // one of another size or depth.
    if (theDesktop->surface != nullptr)
        return;
    const LayerSettings& s = settings();
    theDesktop->surface = SDL_CreateRGBSurfaceWithFormat(0, s.desktopWidth, s.desktopHeight,
                                                         SDL_BITSPERPIXEL(desktopFormat(s.desktopDepth)),
                                                         desktopFormat(s.desktopDepth));
    if (theDesktop->surface != nullptr && theDesktop->surface->format->palette != nullptr) {
        // A grey ramp, so that an 8-bit desktop shows something sensible.
        SDL_Color colours[256];
        // Entry i is the grey of level i, so a pixel byte of 128 shows as (128,128,128).
        for (int i = 0; i < 256; ++i)
            colours[i] = SDL_Color{static_cast<Uint8>(i), static_cast<Uint8>(i), static_cast<Uint8>(i), 255};
        SDL_SetPaletteColors(theDesktop->surface->format->palette, colours, 0, 256);
    }
    if (theDesktop->surface != nullptr)
        SDL_FillRect(theDesktop->surface, nullptr, 0);
}

}  // namespace

Desktop& desktop()
{
    std::lock_guard<std::mutex> lock(theDesktop->mutex);
    makeSurface();
    return *theDesktop;
}

void resetDesktop()
{
    std::lock_guard<std::mutex> lock(theDesktop->mutex);
    if (theDesktop->surface != nullptr)
        SDL_FreeSurface(theDesktop->surface);
    // Null makes the next desktop() call build a surface again, and keeps a second reset from
    // freeing this one twice.
    theDesktop->surface = nullptr;
    theDesktop->windows.clear();
}

bool memoryWindowRect(HWND window, RECT& screen, bool* covered)
{
    // Uses the desktop directly, so asking about a window does not make a surface.
    std::lock_guard<std::mutex> lock(theDesktop->mutex);
    auto it = theDesktop->windows.find(window);
    if (it == theDesktop->windows.end())
        return false;
    screen = it->second.screen;
    if (covered != nullptr)
        *covered = it->second.covered;
    return true;
}

}  // namespace detail

HWND MemoryCreateWindow(const RECT& screenRect)
{
    detail::Desktop& d = detail::desktop();
    // Must come after desktop() has returned: the mutex is not recursive, and desktop() locks it
    // itself.
    std::lock_guard<std::mutex> lock(d.mutex);
    HWND id = detail::nextWindow++;
    d.windows[id] = detail::MemoryWindow{screenRect, false};
    return id;
}

void MemoryDestroyWindow(HWND window)
{
    detail::Desktop& d = detail::desktop();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.windows.erase(window);
}

void MemorySetWindowCovered(HWND window, bool covered)
{
    detail::Desktop& d = detail::desktop();
    std::lock_guard<std::mutex> lock(d.mutex);
    auto it = d.windows.find(window);
    if (it != d.windows.end())
        it->second.covered = covered;
}

DesktopImage MemoryReadDesktop()
{
    detail::Desktop& d = detail::desktop();
    std::lock_guard<std::mutex> lock(d.mutex);
    DesktopImage image;
    // Without a surface the caller gets an image as constructed, with no pixels copied.
    if (d.surface == nullptr)
        return image;
    image.width = d.surface->w;
    image.height = d.surface->h;
    image.pitch = d.surface->pitch;
    image.bytesPerPixel = d.surface->format->BytesPerPixel;
    const uint8_t* pixels = static_cast<const uint8_t*>(d.surface->pixels);
    // Copies whole lines with their padding, so readers must step by `pitch`, not by width times
    // bytes a pixel. On an 8-bit desktop the bytes are palette indices.
    image.pixels.assign(pixels, pixels + static_cast<size_t>(d.surface->pitch) * d.surface->h);
    return image;
}

}  // namespace ddraw
