#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "player/AudioHooks.h"
#include "player/PlayResult.h"
#include "player/Renderer.h"

namespace vidplay {

class Player;

constexpr int kPorts = 128;

// The library's process-wide state: the port table with its 128 locks, the
// shared sound objects, the display device table and the library-wide
// settings. It lives from load to unload; what it holds is let go at the
// library's end (watchLibraryEnd), before the statics of the platform
// layers it uses go.
struct Library {
    // Guards the init count and the making and deleting of shared objects.
    std::mutex libraryLock;
    int32_t initCount = 0;

    // One recursive lock per port; the slot holds the port's player. A
    // forked child's slots may hold its parent's players (Player::Maker),
    // which it never uses, stops or frees: their threads ran in the parent.
    std::array<std::recursive_mutex, kPorts> portLocks;
    std::array<std::shared_ptr<Player>, kPorts> slots;

    // Shared objects (under libraryLock to make and delete), and the
    // process that made them: a forked child leaves its parent's alone. The
    // sound output and the codec banks are read without the lock, through
    // sharedSoundOutput() and codecBank(), and stored and cleared atomically
    // (std::atomic_store on the shared_ptr).
    SharedSoundOutput soundOutput;
    std::array<SharedCodecBank, 3> codecBanks;  // bank 1, 2, 3
    pid_t sharedObjectsMaker = 0;

    // The process that made the first player, and with it started the
    // display layers (SDL video, the X connections): only that process
    // shuts them down at an unload.
    std::atomic<pid_t> displayStarter{0};

    // The one port whose sound plays.
    std::atomic<uint8_t> audioOn{0};
    std::atomic<uint16_t> audioPort{0};

    DisplayDeviceTable displayDevices;
    // The fonts of every port's on-video texts.
    gdi::FontCache fonts;

    // Guards the smooth-start flag and the video buffer size.
    std::mutex settingsLock;
    uint8_t smoothStart = 0;
    int32_t videoBufferSize = 5;

    // Plain values that readers may see stale.
    std::atomic<uint8_t> verticalBlankWait{0};
    std::atomic<uint8_t> decoderQuality{1};
    std::atomic<uint8_t> decoderParamOne{0};
    std::atomic<uint8_t> decoderParamTwo{0};
    std::atomic<uintptr_t> yuvCallback{0};
    std::atomic<uint8_t> yuvUser{1};
    std::atomic<int32_t> d1Width{704};
};

Library& library();

// The process the library runs in (kept, and renewed in a forked child, so
// that no export asks the system).
pid_t thisProcess();

// An export's stay in the library, from its start to its return: the
// library's end refuses calls that come after it has begun and waits,
// bounded, for those inside to leave. Every PLAY_ export holds one and
// answers kLibraryEnded when it is refused; the codec and kit exports that
// work only on their caller's own handles and buffers need none. No export
// calls the caller's code on the caller's thread, so the thread that ends
// the process is never inside one.
class LibraryCall {
public:
    LibraryCall();
    ~LibraryCall();
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;
    // False when the call was refused: it must make nothing and return.
    explicit operator bool() const { return entered_; }

private:
    bool entered_;
};

// The port of a caller's argument (its low 16 bits); -1 when 128 or above.
int portIndex(int port);

// True when this process made the player (not a parent it was forked from).
bool madeHere(const Player& player);

// Runs `op(Player&)` on the port's player under the port lock, inside a
// LibraryCall. Answers kLibraryEnded once the library's end has begun,
// kBadPort for a port out of range (and for an exception out of `op`),
// kNoPlayer when the port has none and kParentsPlayer, in a forked child,
// when its player is the parent's.
template <class Op>
int withPlayer(int port, Op&& op)
{
    const LibraryCall call;
    if (!call)
        return kLibraryEnded;
    int index = portIndex(port);
    if (index < 0)
        return kBadPort;
    Library& lib = library();
    std::lock_guard<std::recursive_mutex> lock(lib.portLocks[index]);
    Player* player = lib.slots[index].get();
    if (player == nullptr)
        return kNoPlayer;
    if (!madeHere(*player))
        return kParentsPlayer;
    // No exception leaves the library: one that escapes an operation (out
    // of memory) is a failure without a code of its own.
    try {
        return op(*player);
    } catch (...) {
        return kBadPort;
    }
}

// Sets up what runs at the library's end: the process's exit, or the unload
// of the library (dlclose runs the exit handlers a library registered). It
// refuses later calls and waits, bounded, for those inside (LibraryCall);
// stops the file worker of every player this process made, tells all their
// threads to stop and waits for them, and for threads that outlived an
// earlier stop, against the same one deadline; releases the talk objects;
// then lets go of the players, the sound output and the codec banks. At an
// unload, whose return unmaps the code, what is still inside at the
// deadline is waited for until it has left. At an unload it also shuts down the display and message layers' X
// connections and SDL video, when nothing of the library can use them any
// more. What a forked child inherited (its parent's players, sound output
// and codec banks) it leaves as it is: the threads that used it ran in the
// parent, which may have held its locks. Called by PLAY_InitLib, by the
// making of a player and after each renderer is made: registered again when
// an object was loaded since its last registration and is still loaded (the
// libraries the display loads register their statics' destructors when they
// load), so that it runs before those; an object loaded and unloaded again
// in between registers it no more. The library's own objects that its
// threads use are never destroyed, so no destructor of its statics
// registered later can run before it.
void watchLibraryEnd();

// The codec bank of the codec exports, 0 to 2 (their banks 1 to 3), as a
// reference the caller holds for as long as it uses the bank: the last
// release lets go of the library's own meanwhile, and the bank goes when
// the last reference does. Null while the library is not started. Takes no
// lock of the library's.
SharedCodecBank codecBank(int index);

// The library's sound output, held as codecBank's banks are: the last
// release closes it and lets go of the library's own reference, and a call
// that took it beside that release finishes on the closed output (which
// plays nothing and refuses the volume); the output goes with the last
// reference. Null while the library is not started. Takes no lock.
SharedSoundOutput sharedSoundOutput();

// The library start and release (reference counted).
int initLibrary(uintptr_t window);
int releaseLibrary();

// Wakes every player's decode loop after the smooth-start flag or the video
// buffer size changed. Takes the port locks one at a time.
void notifyFetchSettings();

// Stops the sound output when `port` is the audio port.
void stopSoundIfAudioPort(int port);

}  // namespace vidplay
