// On-video drawing. Until the drawing lists join the player, these answer
// as a player without them: -1 for an operation that cannot run.
#include "player/Library.h"
#include "player/Player.h"
#include "player/Vidplay.h"

using vidplay::Player;
using vidplay::withPlayer;

namespace {

constexpr int kCannotRun = -1;

int cannotRun(int port)
{
    return withPlayer(port, [](Player&) { return kCannotRun; });
}

}  // namespace

int PLAY_DrawImage(int port, int, int, const unsigned char*, int)
{
    return cannotRun(port);
}
int PLAY_DrawText(int port, PLAY_DRAW_TEXT)
{
    return cannotRun(port);
}
int PLAY_SetDrawPen(int port, int, int, uint32_t)
{
    return cannotRun(port);
}
int PLAY_DrawLine(int port, int, int, int, int)
{
    return cannotRun(port);
}
int PLAY_DrawRect(int port, int, int, int, int)
{
    return cannotRun(port);
}
int PLAY_ClearDraw(int port, int)
{
    return cannotRun(port);
}
int PLAY_RegCBOnDraw(int port, PLAY_DrawCallBack callback, PLAY_USER user)
{
    return withPlayer(port, [&](Player& p) { return p.SetDrawCallback(callback, user); });
}
