// Record file playback: each export runs under the port lock on the port's
// file playback controller.
#include <string>
#include <vector>

#include "player/FilePlayback.h"
#include "player/Library.h"
#include "player/Player.h"
#include "player/Vidplay.h"

using vidplay::FilePlayback;
using vidplay::Player;
using vidplay::withPlayer;

namespace {

template <class Op>
int withFiles(int port, Op&& op)
{
    return withPlayer(port, [&](Player& p) { return op(p.Files()); });
}

}  // namespace

int PLAY_OpenStreamFileM(int port, const char* const* paths, int count, int* seconds)
{
    return withPlayer(port, [&](Player& p) {
        // File mode and running threads come first; a failure to start them
        // shows as pictures that never come, as with a live stream.
        p.SetStreamMode(0);
        p.StartThreads();
        std::vector<std::string> list;
        if (paths != nullptr && count > 0) {
            list.reserve(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i)
                list.emplace_back(paths[i] != nullptr ? paths[i] : "");
        }
        return p.Files().OpenFiles(list, seconds);
    });
}
int PLAY_StartPlay(int port)
{
    return withFiles(port, [](FilePlayback& f) { return f.StartPlay(); });
}
int PLAY_StopPlay(int port)
{
    return withFiles(port, [](FilePlayback& f) { return f.StopPlay(); });
}
int PLAY_PausePlay(int port)
{
    return withFiles(port, [](FilePlayback& f) { return f.PausePlay(); });
}
int PLAY_ResumePlay(int port)
{
    return withFiles(port, [](FilePlayback& f) { return f.ResumePlay(); });
}
int PLAY_FastPlayGo(int port, int interval)
{
    return withFiles(port, [&](FilePlayback& f) { return f.FastPlayGo(interval); });
}
int PLAY_FastPlayBack(int port, int interval)
{
    return withFiles(port, [&](FilePlayback& f) { return f.FastPlayBack(interval); });
}
int PLAY_FramePlayGO(int port)
{
    return withFiles(port, [](FilePlayback& f) { return f.FramePlayGo(); });
}
int PLAY_FramePlayBack(int port)
{
    return withFiles(port, [](FilePlayback& f) { return f.FramePlayBack(); });
}
int PLAY_SetPlayPosition(int port, float fraction)
{
    return withFiles(port, [&](FilePlayback& f) { return f.SetPlayPosition(fraction); });
}
int PLAY_GetPlayPosition(int port, int* milliseconds)
{
    return withFiles(port, [&](FilePlayback& f) {
        int time = 0;
        int result = f.GetPlayPosition(&time);
        if (result == 0 && milliseconds != nullptr)
            *milliseconds = time;
        return result;
    });
}
int PLAY_SeekToSecond(int port, int second)
{
    return withFiles(port, [&](FilePlayback& f) { return f.SeekToSecond(second); });
}
int PLAY_SetPlayLoop(int port, int on)
{
    return withFiles(port, [&](FilePlayback& f) { return f.SetPlayLoop((on & 0xFF) != 0); });
}
int PLAY_GetStreamFileInfo(int port, int* lengthMs, int* sizeBytes, int* width, int* height)
{
    // The picture size is the player's (-1 before the first picture), also
    // in live mode, where no record file reader answers: this is the one
    // export that tells a live caller the decoded size. Length and size
    // are written only with 0, so a -2 never leaves half a file answer.
    return withPlayer(port, [&](Player& p) {
        if (width != nullptr)
            *width = p.Width();
        if (height != nullptr)
            *height = p.Height();
        int length = 0;
        uint32_t size = 0;
        int result = p.Files().GetFileInfo(&length, &size);
        if (result != 0)
            return result;
        if (lengthMs != nullptr)
            *lengthMs = length;
        if (sizeBytes != nullptr)
            *sizeBytes = static_cast<int>(size);
        return 0;
    });
}
int PLAY_RegPlayStatusMsg(int port, PLAY_HWND window, uint32_t message)
{
    return withFiles(port, [&](FilePlayback& f) { return f.RegPlayStatusMsg(window, message); });
}
