// The library-wide exports: start and release, settings and callbacks.
#include "player/Library.h"
#include "player/Vidplay.h"

using vidplay::library;

int PLAY_InitLib(PLAY_HWND soundWindow)
{
    // The guard is a named local so that it lives until the function returns; an unnamed temporary
    // would be gone before initLibrary ran.
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    return vidplay::initLibrary(soundWindow);
}

int PLAY_ReleaseLib(void)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    // Runs while this call's own guard is still alive; the guard goes only after the result is
    // taken.
    return vidplay::releaseLibrary();
}

int PLAY_SetDecoderQulity(int quality)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    // Only the low byte is kept: 256 is stored as 0.
    library().decoderQuality = static_cast<uint8_t>(quality);
    return 0;
}

int PLAY_SetDecoderParam(int valueOne, int valueTwo, int smoothStart)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    vidplay::Library& lib = library();
    lib.decoderParamOne = static_cast<uint8_t>(valueOne);
    lib.decoderParamTwo = static_cast<uint8_t>(valueTwo);
    {
        // The lock covers just this write and ends with the block, so notifyFetchSettings runs
        // without this thread holding it.
        std::lock_guard<std::mutex> lock(lib.settingsLock);
        lib.smoothStart = static_cast<uint8_t>(smoothStart);
    }
    vidplay::notifyFetchSettings();
    return 0;
}

int PLAY_SetVideoBufferSize(int frames)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    // Both ends are allowed, 1 and 60. A refused value leaves the old size in place and sends no
    // notification.
    if (frames < 1 || frames > 60)
        return vidplay::kBadArgument;
    vidplay::Library& lib = library();
    {
        std::lock_guard<std::mutex> lock(lib.settingsLock);
        lib.videoBufferSize = frames;
    }
    vidplay::notifyFetchSettings();
    return 0;
}

int PLAY_WaitForVerticalBlank(int on)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    // The cast comes before the test, so the low byte decides: 2 is stored as 1, but 256 counts as
    // off.
    library().verticalBlankWait = static_cast<uint8_t>(on) != 0 ? 1 : 0;
    return 0;
}

int PLAY_RegYUVDataCallBack(PLAY_YUVDataCallBack callback, PLAY_USER user)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    // Null is refused, so the callback registered before stays in place.
    if (callback == nullptr)
        return vidplay::kBadArgument;
    library().yuvCallback = reinterpret_cast<uintptr_t>(callback);
    // The user value is cut to its low byte: 0x1FF is kept as 0xFF.
    library().yuvUser = static_cast<uint8_t>(user);
    return 0;
}

int PLAY_RegDrawImageCallBack(PLAY_DrawImageCallBack callback)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    return callback == nullptr ? -1 : 0;
}

int PLAY_SetDisplayGUID(uint32_t)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    return 0;
}

int PLAY_SetDisplayGUIDEx(uintptr_t value1, uintptr_t value2)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    // The called export opens a second LibraryCall while this one is alive, so the guard must
    // allow nesting on one thread.
    return PLAY_SetDisplayWndEx(value1, value2);
}

int PLAY_SetDisplayWndEx(uintptr_t, uintptr_t)
{
    const vidplay::LibraryCall call;
    if (!call)
        return vidplay::kLibraryEnded;
    return 0;
}
