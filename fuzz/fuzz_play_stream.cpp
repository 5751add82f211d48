// Feeds stream bytes to a player through PLAY_PutDecStreamData and
// PLAY_PutDecStreamDataEx, cut into chunks whose sizes the input chooses:
// the stream buffer, the whole-packet path and packet acceptance.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/directdraw/DirectDraw.h"
#include "player/Vidplay.h"
#include "tests/support/TemporaryFolder.h"

namespace {

// The library's settings folders, removed at the end of the run (after the
// library's own end, which its first PLAY_InitLib registers later).
testsupport::ProgramFolder settings{"vidplay_fuzz_"};

bool setUp()
{
    setenv("VIDPLAY_CONFIG_DIR", (settings.path() + "/config").c_str(), 1);
    setenv("VIDPLAY_CACHE_DIR", (settings.path() + "/cache").c_str(), 1);
    ddraw::LayerSettings s;
    s.memoryBackend = true;
    ddraw::SetLayerSettings(s);
    ddraw::HWND window = ddraw::MemoryCreateWindow(ddraw::RECT{0, 0, 352, 288});
    PLAY_InitLib(0);
    PLAY_InitPlayer(0, window);
    PLAY_OpenStream(0);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = setUp();
    (void)ready;
    // First byte: how to cut; the rest: stream bytes.
    if (size == 0)
        return 0;
    uint8_t mode = data[0];
    const uint8_t* stream = data + 1;
    size_t left = size - 1;
    size_t step = 1 + (mode & 0x3F) * 37;
    while (left > 0) {
        size_t n = left < step ? left : step;
        int code = (mode & 0x40) ? 61441 : static_cast<int>(mode);
        if (mode & 0x80) {
            PLAY_STREAM_INFO info{static_cast<int32_t>(n), 0, 0, 0};
            PLAY_PutDecStreamDataEx(0, stream, static_cast<int>(n), code, (n & 1) ? &info : nullptr);
        } else {
            PLAY_PutDecStreamData(0, stream, static_cast<int>(n), code);
        }
        stream += n;
        left -= n;
    }
    if (PLAY_GetStreamFrameSize(0) > 51 || PLAY_GetAudioFrameSize(0) > 101)
        std::abort();  // the queue limits broke
    return 0;
}
