#pragma once

// Vidplay's results: one code space for the PLAY_ exports and the player's
// own operations, 0 for success. The numbers are those the PLAY_ exports
// have always answered (listed for users in Vidplay.h), and some stand for
// several situations; each situation has its own name here, so a `return`
// says which one it means. The renderer's own set-up results, which the
// player turns into kSetupFailed, are named below them.

namespace vidplay {

enum PlayResult : int {
    kPlayOk = 0,

    // -1: the call cannot be served as asked.
    kBadPort = -1,         // a port outside 0..127
    kBadArgument = -1,     // a null or out-of-range argument
    kNoRenderer = -1,      // the port has no display
    kNoSoundOutput = -1,   // the library has no sound output
    kNoObject = -1,        // no talk object behind the handle
    kCaptureFailed = -1,   // no picture yet, or no room for the bitmap
    kDrawingFull = -1,     // the renderer's drawing elements are at their bound
    kNotAvailable = -1,    // a feature this build does not have
    kStreamBadInput = -1,  // a stream write of negative length, no data, or no memory
    kWorkerFailed = -1,    // the file-playback worker could not start

    // -2: something could not be set up.
    kSetupFailed = -2,     // a player or its renderer could not be made
    kNoDisplayYet = -2,    // a display call before the port's first picture
    kStreamOverflow = -2,  // the bytes held and written would exceed the stream buffer

    // -4: nothing to serve the call.
    kNoPlayer = -4,       // the port has no player
    kNoCodecBank = -4,    // the audio codec bank does not exist (library not started)
    kLibraryEnded = -4,   // the library's end has begun (the process exits or unloads it)
    kParentsPlayer = -4,  // in a forked child: the port's player is the parent's

    // -5: a stream packet's length at or above the stream buffer's capacity.
    kOutOfStep = -5,

    // The renderer's set-up and drawing results.
    kRenderClipperCreate = -2,
    kRenderClipperWindow = -3,
    kRenderNoSurface = -4,
    kRenderLockFailed = -8,
    kRenderUnknownMode = -9,
    kRenderNotRgb = -10,
    kRenderUnknownMask = -11,
    kRenderCapsFailed = -20,
};

}  // namespace vidplay
