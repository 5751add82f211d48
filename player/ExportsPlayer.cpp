// The per-port exports of the player's lifecycle, display and stream input.
// Each checks the port, takes its lock and answers -4 without a player.
#include <new>

#include "player/Library.h"
#include "player/Player.h"
#include "player/Speed.h"
#include "player/Vidplay.h"

using vidplay::Player;
using vidplay::withPlayer;

namespace {

int initPlayer(int port, PLAY_HWND window, bool withMode, int mode)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    int index = vidplay::portIndex(port);
    if (index < 0)
        return vidplay::kBadPort;
    vidplay::Library& lib = vidplay::library();
    // A host may make players without PLAY_InitLib: they end with the
    // library all the same.
    vidplay::watchLibraryEnd();
    std::lock_guard<std::recursive_mutex> lock(lib.portLocks[index]);
    if (lib.slots[index])  // the port keeps its player, unless it is the parent's
        return vidplay::madeHere(*lib.slots[index]) ? 0 : static_cast<int>(vidplay::kParentsPlayer);
    // The first player starts the display layers.
    pid_t none = 0;
    lib.displayStarter.compare_exchange_strong(none, vidplay::thisProcess());
    std::shared_ptr<Player> player;
    try {
        player = std::make_shared<Player>(index);
    } catch (...) {
        return vidplay::kSetupFailed;
    }
    if (withMode)
        player->SetRendererMode(static_cast<uint8_t>(mode));
    // Registered even when its renderer fails: stream input still answers.
    lib.slots[index] = player;
    int result;
    try {
        result = player->Init(window);
    } catch (...) {
        result = vidplay::kSetupFailed;
    }
    vidplay::watchLibraryEnd();  // the renderer may have loaded the display's libraries
    return result;
}

ddraw::RECT toRect(const PLAY_RECT& r)
{
    ddraw::RECT out;
    out.left = r.left;
    out.top = r.top;
    out.right = r.right;
    out.bottom = r.bottom;
    return out;
}

}  // namespace

int PLAY_InitPlayer(int port, PLAY_HWND window)
{
    return initPlayer(port, window, false, 0);
}

int PLAY_InitPlayer2(int port, PLAY_HWND window, int rendererMode)
{
    return initPlayer(port, window, true, rendererMode);
}

int PLAY_ReleasePlayer(int port)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    int index = vidplay::portIndex(port);
    if (index < 0)
        return vidplay::kBadPort;
    vidplay::Library& lib = vidplay::library();
    std::lock_guard<std::recursive_mutex> lock(lib.portLocks[index]);
    if (lib.slots[index] && !vidplay::madeHere(*lib.slots[index]))
        return vidplay::kParentsPlayer;  // left as it is: its threads ran in the parent
    std::shared_ptr<Player> player = std::move(lib.slots[index]);
    if (player) {
        // The file worker reads the recording and posts status to the
        // caller's window: it has ended when the release returns, also when
        // one of the player's threads outlives its stop and the player goes
        // only later.
        player->StopFilePlayback();
        player->Release();
    }
    return 0;
}

int PLAY_SelectH264(int port, int implementation)
{
    return withPlayer(port, [&](Player& p) {
        p.SelectH264(implementation);
        return 0;
    });
}

int PLAY_SetDisplayhWnd(int port, PLAY_HWND window)
{
    return withPlayer(port, [&](Player& p) { return p.SetWindow(window); });
}

int PLAY_SetPartDisplay(int port, PLAY_HWND partWindow, const PLAY_RECT* rect)
{
    return withPlayer(port, [&](Player& p) {
        if (rect == nullptr)
            return p.SetPartDisplay(partWindow, nullptr);
        ddraw::RECT r = toRect(*rect);
        return p.SetPartDisplay(partWindow, &r);
    });
}

int PLAY_UpDateImage(int port)
{
    return withPlayer(port, [&](Player& p) { return p.UpDateImage(); });
}

int PLAY_UpdateBounds(int port)
{
    return withPlayer(port, [&](Player& p) { return p.UpdateBounds(); });
}

int PLAY_ClearImage(int port, uint32_t colour)
{
    return withPlayer(port, [&](Player& p) { return p.ClearImage(colour); });
}

int PLAY_CaptureOnePicture(int port, unsigned char** bmp, int* size)
{
    return withPlayer(port, [&](Player& p) { return p.CaptureOnePicture(bmp, size); });
}

int PLAY_OpenStream(int port)
{
    return withPlayer(port, [&](Player& p) {
        p.SetStreamMode(1);
        return p.StartThreads() ? 0 : -1;
    });
}

int PLAY_PutDecStreamData(int port, const unsigned char* data, int length, int formatCode)
{
    return withPlayer(port, [&](Player& p) { return p.PutStreamData(data, length, formatCode, false, 0); });
}

int PLAY_PutDecStreamDataEx(int port, const unsigned char* data, int length, int formatCode,
                            const PLAY_STREAM_INFO* info)
{
    return withPlayer(port, [&](Player& p) {
        return p.PutStreamData(data, length, formatCode, true, info != nullptr ? info->formatCode : 0);
    });
}

int PLAY_StopStream(int port)
{
    return withPlayer(port, [&](Player& p) {
        vidplay::stopSoundIfAudioPort(p.Port());
        return 0;
    });
}

int PLAY_CloseStream(int port)
{
    return withPlayer(port, [&](Player& p) {
        vidplay::stopSoundIfAudioPort(p.Port());
        p.Stop();
        return 0;
    });
}

int PLAY_ClearAllBuffer(int port)
{
    return withPlayer(port, [&](Player& p) {
        p.ClearVideoBuffer();
        p.ClearAudioBuffer();
        return 0;
    });
}

int PLAY_ClearVideoBuffer(int port)
{
    return withPlayer(port, [&](Player& p) {
        p.ClearVideoBuffer();
        return 0;
    });
}

int PLAY_ClearAudioBuffer(int port)
{
    return withPlayer(port, [&](Player& p) {
        p.ClearAudioBuffer();
        return 0;
    });
}

int PLAY_GetStreamFrameSize(int port)
{
    return withPlayer(port, [&](Player& p) { return p.StreamFrameCount(); });
}

int PLAY_GetAudioFrameSize(int port)
{
    return withPlayer(port, [&](Player& p) { return p.AudioFrameCount(); });
}

int PLAY_SetStreamPlaySpeed(int port, int speed)
{
    return withPlayer(port, [&](Player& p) {
        int level = speed & 0xFFFF;
        if (level > 3)
            return static_cast<int>(vidplay::kBadArgument);
        p.SetSpeed(level);
        return 0;
    });
}

int PLAY_SetStreamPlaySpeed2(int port, float intervalMs, int)
{
    return withPlayer(port, [&](Player& p) {
        int level = 0;
        if (vidplay::speedFromInterval(intervalMs, level))
            p.SetSpeed(level);
        return 0;
    });
}

int PLAY_GetStreamPlaySpeed(int port)
{
    return withPlayer(port, [&](Player& p) { return p.Speed(); });
}
