// Record file playback and on-video drawing. Until file playback and the
// drawing lists join the player, these answer as a player without them:
// -1 for an operation that cannot run, -2 for a question to a record file
// reader that is not open.
#include "player/Library.h"
#include "player/Player.h"
#include "player/Vidplay.h"

using vidplay::Player;
using vidplay::withPlayer;

namespace {

constexpr int kCannotRun = -1;
constexpr int kNoReader = -2;

int cannotRun(int port)
{
    return withPlayer(port, [](Player&) { return kCannotRun; });
}

int noReader(int port)
{
    return withPlayer(port, [](Player&) { return kNoReader; });
}

}  // namespace

int PLAY_OpenStreamFileM(int port, const char* const*, int, int*)
{
    return cannotRun(port);
}
int PLAY_StartPlay(int port)
{
    return cannotRun(port);
}
int PLAY_StopPlay(int port)
{
    return cannotRun(port);
}
int PLAY_PausePlay(int port)
{
    return cannotRun(port);
}
int PLAY_ResumePlay(int port)
{
    return cannotRun(port);
}
int PLAY_FastPlayGo(int port, int)
{
    return cannotRun(port);
}
int PLAY_FastPlayBack(int port, int)
{
    return cannotRun(port);
}
int PLAY_FramePlayGO(int port)
{
    return cannotRun(port);
}
int PLAY_FramePlayBack(int port)
{
    return cannotRun(port);
}
int PLAY_SetPlayPosition(int port, float)
{
    return noReader(port);
}
int PLAY_GetPlayPosition(int port, int*)
{
    return noReader(port);
}
int PLAY_SeekToSecond(int port, int)
{
    return noReader(port);
}
int PLAY_SetPlayLoop(int port, int)
{
    return withPlayer(port, [](Player&) { return 0; });
}
int PLAY_GetStreamFileInfo(int port, int*, int*, int* width, int* height)
{
    // The picture size is the player's (-1 before the first picture), also
    // in live mode, where no record file reader answers.
    return withPlayer(port, [&](Player& p) {
        if (width != nullptr)
            *width = p.Width();
        if (height != nullptr)
            *height = p.Height();
        return kNoReader;
    });
}
int PLAY_RegPlayStatusMsg(int port, PLAY_HWND, uint32_t)
{
    return cannotRun(port);
}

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
