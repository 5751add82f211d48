// The on-video drawing exports: each reaches the port's renderer under the
// port lock and the player's render lock, and answers -1 when the player
// has no renderer.
#include <cstddef>
#include <cstring>
#include <mutex>

#include "player/Library.h"
#include "player/Player.h"
#include "player/Vidplay.h"

using vidplay::Player;
using vidplay::Renderer;
using vidplay::VideoDrawing;
using vidplay::withPlayer;

// toFont copies the description byte for byte, so a size that differs on one side must stop the
// build rather than let the copy run past a struct or leave part of it unset.
static_assert(sizeof(PLAY_LOGFONT) == sizeof(gdi::LogFont), "the font description is 60 bytes");
// Besides the size, the offsets of pitch and format are compared, so moving either field on one
// side only stops the build.
static_assert(sizeof(PLAY_DRAW_SURFACE) == sizeof(vidplay::DrawSurface) &&
                  offsetof(PLAY_DRAW_SURFACE, pitch) == offsetof(vidplay::DrawSurface, pitch) &&
                  offsetof(PLAY_DRAW_SURFACE, format) == offsetof(vidplay::DrawSurface, format),
              "the draw callback's surface is the renderer's");

namespace {

// The port lock comes first, then the render lock. The renderer is looked up with both held and f
// runs before either is released, so f must not keep its VideoDrawing reference. What f returns
// becomes the export's answer.
template <class F>
int withDrawing(int port, F&& f)
{
    return withPlayer(port, [&](Player& p) {
        Player::HostRenderLock lock(p);
        Renderer* renderer = p.RendererUnderLock();
        // A player stays registered when its renderer fails to start, so a valid port can still
        // have nothing to draw on.
        if (renderer == nullptr)
            return static_cast<int>(vidplay::kNoRenderer);
        return f(renderer->Drawing());
    });
}

gdi::LogFont toFont(const PLAY_LOGFONT& in)
{
    gdi::LogFont out;
    // Copying bytes avoids reading one struct type through a pointer to another, which the
    // aliasing rules forbid.
    std::memcpy(static_cast<void*>(&out), &in, sizeof out);
    return out;
}

}  // namespace

int PLAY_DrawImage(int port, int x, int y, const unsigned char* image, int length)
{
    return withDrawing(port, [&](VideoDrawing& d) { return d.AddImage(x, y, image, length); });
}

int PLAY_DrawText(int port, PLAY_DRAW_TEXT text)
{
    return withDrawing(port, [&](VideoDrawing& d) {
        vidplay::TextRecord record;
        record.x = text.x;
        record.y = text.y;
        // A null string leaves record.text as TextRecord made it; the record still goes to
        // AddText.
        if (text.text != nullptr)
            record.text = text.text;
        record.font = toFont(text.font);
        record.textColour = text.textColour;
        record.backColour = text.backColour;
        return d.AddText(record);
    });
}

int PLAY_SetDrawPen(int port, int style, int width, uint32_t colour)
{
    return withDrawing(port, [&](VideoDrawing& d) { return d.SetPen(style, width, colour); });
}

int PLAY_DrawLine(int port, int x1, int y1, int x2, int y2)
{
    return withDrawing(port, [&](VideoDrawing& d) { return d.AddLine(x1, y1, x2, y2); });
}

int PLAY_DrawRect(int port, int left, int top, int right, int bottom)
{
    return withDrawing(port, [&](VideoDrawing& d) { return d.AddRect(left, top, right, bottom); });
}

int PLAY_ClearDraw(int port, int kind)
{
    return withDrawing(port, [&](VideoDrawing& d) { return d.Clear(kind); });
}

// Registration goes through the player and not through withDrawing, so this wrapper takes no
// render lock and makes no renderer check.
int PLAY_RegCBOnDraw(int port, PLAY_DrawCallBack callback, PLAY_USER user)
{
    return withPlayer(port, [&](Player& p) { return p.SetDrawCallback(callback, user); });
}
