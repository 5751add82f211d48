#include "player/Library.h"

#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "platform/directdraw/DirectDraw.h"
#include "platform/h264dec/LibraryLog.h"
#include "platform/xmessage/ClientMessage.h"
#include "player/PlayClock.h"
#include "player/Player.h"
#include "player/audio/Talk.h"

namespace vidplay {
namespace {

Library theLibrary;

bool enumerateDevice(const ddraw::GUID* guid, const char*, const char*, void* context,
                     ddraw::HMONITOR monitor)
{
    DisplayDeviceTable& table = *static_cast<DisplayDeviceTable*>(context);
    if (guid == nullptr)
        return true;  // the primary driver is the default device already
    if (table.count >= DisplayDeviceTable::kEntries)
        return false;  // the table is full: stop asking
    table.entries[table.count].guid = *guid;
    table.entries[table.count].monitor = monitor;
    ++table.count;
    return true;
}

// Threads that did not end within their stop bound still run the
// library's code and use the platform layers, and calls inside the library
// may still be busy: at the library's end they are given this much more
// (real time, one deadline for both) to end before the code may go.
constexpr uint64_t kEndWaitMs = 10000;

// Objects kept to the end of the process and never destroyed, because
// threads that cannot be stopped (or that did not end) may still use them,
// or because they are a forked child's parent's; kept reachable, they are
// not a leak.
struct LeftBehind {
    std::vector<std::shared_ptr<Player>> players;
    std::vector<std::shared_ptr<Talk>> talks;
    std::vector<SharedSoundOutput> soundOutputs;
    std::vector<SharedCodecBank> codecBanks;
};
LeftBehind& leftBehind()
{
    static LeftBehind* const kept = new LeftBehind;
    return *kept;
}

// Closes the sound output and lets it and the codec banks go; the caller
// holds the library lock.
void releaseSharedObjects(Library& lib)
{
    // A call inside holds its own reference to the output and to a bank:
    // each goes when the last such call has finished with it.
    if (SharedSoundOutput output = std::atomic_exchange(&lib.soundOutput, SharedSoundOutput()))
        audio::closeSoundOutput(*output);
    for (SharedCodecBank& bank : lib.codecBanks)
        std::atomic_store(&bank, SharedCodecBank());
}

// Keeps the sound output and the codec banks unclosed to the end of the
// process: a forked child's parent's, or ones that threads still running
// may use. The caller holds the library lock.
void leaveSharedObjects(Library& lib)
{
    LeftBehind& kept = leftBehind();
    if (SharedSoundOutput output = std::atomic_exchange(&lib.soundOutput, SharedSoundOutput()))
        kept.soundOutputs.push_back(std::move(output));
    for (SharedCodecBank& slot : lib.codecBanks)
        if (SharedCodecBank bank = std::atomic_exchange(&slot, SharedCodecBank()))
            kept.codecBanks.push_back(std::move(bank));
}

// Lets go of the sound output and the codec banks at the last release or
// the library's end: closed and freed when this process made them and no
// thread of the library can still use them, else kept.
void letGoOfSharedObjects(Library& lib, bool unused)
{
    if (unused && lib.sharedObjectsMaker == thisProcess())
        releaseSharedObjects(lib);
    else
        leaveSharedObjects(lib);
}

// The calls inside the library (LibraryCall), with the mark of the
// library's end in the top bit: one atomic step enters a call or finds it
// refused.
constexpr uint64_t kEndBegun = uint64_t{1} << 63;
std::atomic<uint64_t> callsInside{0};

// Where the end waits for the last call inside to leave. Never destroyed
// (a refused call may still pass by while the process ends), and in the
// library's own storage, so that an unload leaves nothing of it behind.
struct CallsLeft {
    std::mutex lock;
    std::condition_variable left;
};
CallsLeft& callsLeft()
{
    alignas(CallsLeft) static unsigned char storage[sizeof(CallsLeft)];
    static CallsLeft* const waiting = new (storage) CallsLeft;
    return *waiting;
}

void leaveCall()
{
    if (callsInside.fetch_sub(1) - 1 != kEndBegun)
        return;
    // The last call inside has left while the end waits for it.
    CallsLeft& c = callsLeft();
    {
        std::lock_guard<std::mutex> lock(c.lock);
    }
    c.left.notify_all();
}

// Refuses every later call and waits until the calls inside have left or
// the deadline passed (kWaitForEver: until they have left); answers whether
// they all left.
bool closeCalls(std::chrono::steady_clock::time_point deadline)
{
    callsInside.fetch_or(kEndBegun);
    CallsLeft& c = callsLeft();
    std::unique_lock<std::mutex> lock(c.lock);
    const auto left = [] { return callsInside.load() == kEndBegun; };
    if (deadline == PlayerThreads::kWaitForEver) {
        c.left.wait(lock, left);
        return true;
    }
    return c.left.wait_until(lock, deadline, left);
}

uint64_t millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = deadline - std::chrono::steady_clock::now();
    return left.count() <= 0
               ? 0
               : static_cast<uint64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

std::atomic<pid_t> currentProcess{0};

std::atomic<bool> libraryEnded{false};
std::atomic<bool> unloading{false};

// An object's finalizers run before the exit handlers it registered when it
// is unloaded, and after them at the process's exit: this one tells the
// library's end which of the two it is.
__attribute__((destructor)) void noteUnload()
{
    unloading = true;
}

// Says in the library's log that the unload waits past its deadline.
void logUnloadWait(const char* what)
{
    if (!h264engine::openLibraryLog())
        return;
    char line[200];
    const int length = std::snprintf(line, sizeof line,
                                     "vidplay: unload: %s still inside the library at its deadline; "
                                     "waiting for them, as its code is unmapped when the unload returns\n",
                                     what);
    if (length > 0)
        h264engine::writeLibraryLog(line, std::min(static_cast<size_t>(length), sizeof line - 1));
}

// Takes the talk objects out of the table and tells their capture threads
// to stop, without waiting; those whose capture thread is the calling one
// (a talk callback ended the process) are kept, and `ownKept` says so.
std::vector<std::shared_ptr<Talk>> askTalksToStop(bool& ownKept)
{
    std::vector<std::shared_ptr<Talk>> talks;
    ownKept = false;
    for (std::shared_ptr<Talk>& talk : TakeAllTalks()) {
        if (talk->OnCaptureThread()) {
            ownKept = true;
            leftBehind().talks.push_back(std::move(talk));
            continue;
        }
        talk->AskCaptureToStop();
        talks.push_back(std::move(talk));
    }
    return talks;
}

// Waits for the capture threads of `talks`, all told to stop, until
// `deadline` (at an unload, `toTheEnd`, until they have ended) and lets go
// of the objects whose thread ended; the others, still inside a capture
// callback, are kept. Answers whether every thread ended.
bool releaseTalks(std::vector<std::shared_ptr<Talk>>& talks, std::chrono::steady_clock::time_point deadline,
                  bool toTheEnd)
{
    std::vector<std::shared_ptr<Talk>> running;
    for (std::shared_ptr<Talk>& talk : talks)
        if (!talk->AwaitCaptureEnd(deadline))
            running.push_back(talk);
    if (!running.empty() && toTheEnd) {
        logUnloadWait("talk capture threads");
        for (const std::shared_ptr<Talk>& talk : running)
            talk->AwaitCaptureEnd(std::chrono::steady_clock::time_point::max());
        running.clear();
    }
    for (std::shared_ptr<Talk>& talk : talks)
        if (std::find(running.begin(), running.end(), talk) == running.end())
            talk->Release();
    for (std::shared_ptr<Talk>& talk : running)
        leftBehind().talks.push_back(std::move(talk));
    talks.clear();
    return running.empty();
}

// Takes every player this process made out of its slot (a forked child's
// parent's into the holder), stops its file worker and tells its threads
// to stop. A port whose lock cannot be had keeps its player when the locks
// are only tried.
std::vector<std::shared_ptr<Player>> takePlayers(Library& lib, bool lockFreely)
{
    std::vector<std::shared_ptr<Player>> players;
    for (int port = 0; port < kPorts; ++port) {
        std::shared_ptr<Player> player;
        {
            std::unique_lock<std::recursive_mutex> portLock(lib.portLocks[port], std::defer_lock);
            if (lockFreely)
                portLock.lock();
            else if (!portLock.try_lock())
                continue;
            player = std::move(lib.slots[port]);
        }
        if (!player)
            continue;
        // A forked child's parent's player: its threads ran in the parent,
        // which may have held its locks.
        if (!madeHere(*player)) {
            leftBehind().players.push_back(std::move(player));
            continue;
        }
        // The file worker reads files and posts to windows through layers
        // that go with the statics too.
        player->StopFilePlayback();
        player->AskThreadsToStop();
        players.push_back(std::move(player));
    }
    return players;
}

// Waits for the threads of `players`, all told to stop, until `deadline`
// and answers whether they all ended; at an unload (`toTheEnd`) it goes on
// waiting for those still running, whose code would otherwise be unmapped
// under them. Then joins them, or reports and detaches those still running.
bool awaitPlayers(const std::vector<std::shared_ptr<PlayerThreads>>& players,
                  std::chrono::steady_clock::time_point asked, std::chrono::steady_clock::time_point deadline,
                  bool toTheEnd)
{
    bool ended = true;
    for (const std::shared_ptr<PlayerThreads>& player : players)
        ended = player->AwaitThreadsEnd(deadline) && ended;
    if (!ended && toTheEnd) {
        logUnloadWait("player threads");
        for (const std::shared_ptr<PlayerThreads>& player : players)
            player->AwaitThreadsEnd(PlayerThreads::kWaitForEver);
        ended = true;
    }
    const auto waited = std::chrono::steady_clock::now() - asked;
    const uint64_t waitedMs =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count());
    for (const std::shared_ptr<PlayerThreads>& player : players)
        player->FinishStop(waitedMs);
    return ended;
}

// At an unload, threads that an earlier stop left running are waited for
// until they have ended.
bool waitForDetachedThreadsToTheEnd()
{
    logUnloadWait("threads left running by a stop");
    return PlayerThreads::WaitForDetachedThreads(kNoDeadline);
}

// The library's end: the process exits (also from a callback on one of the
// library's threads, from another thread while calls go on, or with ports
// playing) or the library is unloaded. Calls stop first, then its threads,
// before the objects they use (codec banks, the display table, the platform
// layers, the libraries those loaded) go with the statics, and before its
// code is unmapped. Registered more than once; the first call does the
// work.
void endLibrary()
{
    if (libraryEnded.exchange(true))
        return;
    // The end waits for threads that may wait for the X server (a display
    // thread's put): like a host's call, it gives up on a server that
    // answers nothing, instead of waiting its deadline out (an exit) or for
    // as long as the server stalls (an unload).
    const ddraw::HostCall waitsLikeAHostCall;
    const ddraw::HostWait waitsOnTheServer;
    PlayerThreads::RefuseStarts();
    // A callback that ended the process runs here with its player's render
    // lock held, which an export may wait for under a port lock, and which
    // that player's other threads may wait for: calls get no more than a
    // thread's stop bound then, nothing of the players is let go, and no
    // thread is waited for beyond its stop.
    const std::shared_ptr<PlayerThreads> callbacksPlayer = PlayerThreads::OnThisThread();
    const bool fromCallback = callbacksPlayer != nullptr;
    // An unload unmaps the library's code when it returns, and the loader
    // has decided so before this runs (no object can be kept mapped from
    // here): what is still inside at the deadline is waited for until it
    // has left. A callback that unloads is inside itself.
    const bool toTheEnd = unloading && !fromCallback;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(fromCallback ? PlayerThreads::kStopWaitMs : kEndWaitMs);
    // A call still inside after that may hold a port lock or the library
    // lock: those are only tried then, and always from a callback, whose
    // render lock an export takes under them.
    bool callsLeftInTime = closeCalls(deadline);
    if (!callsLeftInTime && toTheEnd) {
        logUnloadWait("calls");
        callsLeftInTime = closeCalls(PlayerThreads::kWaitForEver);
    }
    const bool lockFreely = callsLeftInTime && !fromCallback;
    Library& lib = theLibrary;
    std::vector<std::shared_ptr<Player>> players = takePlayers(lib, lockFreely);
    // The callback's own player is stopped even when its port lock is held
    // (an export waits there for the render lock this thread holds).
    std::vector<std::shared_ptr<PlayerThreads>> stopping(players.begin(), players.end());
    if (callbacksPlayer) {
        callbacksPlayer->AskThreadsToStop();
        stopping.push_back(callbacksPlayer);
    }
    // The talk objects' capture threads too.
    bool talkOnThisThread = false;
    std::vector<std::shared_ptr<Talk>> talks = askTalksToStop(talkOnThisThread);
    // Every thread was told before any is waited for: one deadline for all
    // of them, however many are busy, and each gets at least its stop bound.
    const auto asked = std::chrono::steady_clock::now();
    const auto threadsDeadline =
        std::max(deadline, asked + std::chrono::milliseconds(PlayerThreads::kStopWaitMs));
    bool threadsEnded = awaitPlayers(stopping, asked, threadsDeadline, toTheEnd);
    stopping.clear();
    const bool talksEnded = releaseTalks(talks, threadsDeadline, toTheEnd) && !talkOnThisThread;
    // Threads detached by this or an earlier stop.
    if (fromCallback)
        threadsEnded = threadsEnded && PlayerThreads::DetachedThreadsRunning() == 0;
    else if (!PlayerThreads::WaitForDetachedThreads(millisecondsUntil(threadsDeadline)))
        threadsEnded = toTheEnd && waitForDetachedThreadsToTheEnd();
    for (std::shared_ptr<Player>& player : players) {
        if (threadsEnded && !fromCallback)
            player->Release();
        else
            leftBehind().players.push_back(std::move(player));
    }
    players.clear();
    // The sound output is closed even from a callback: its device thread
    // would otherwise go on calling into it while the statics go.
    {
        std::unique_lock<std::mutex> lock(lib.libraryLock, std::defer_lock);
        if (lockFreely)
            lock.lock();
        if (lock.owns_lock() || lock.try_lock()) {
            letGoOfSharedObjects(lib, threadsEnded && talksEnded && callsLeftInTime);
            lib.initCount = 0;
        }
    }
    // The X connections were made for the players: an unload closes them,
    // unless a thread of its own may still draw or they were made by the
    // parent of this forked child. At the process's exit they are left to
    // the exit.
    const pid_t starter = lib.displayStarter.load();
    if (!threadsEnded || !unloading || (starter != 0 && starter != thisProcess()))
        return;
    ddraw::EndDisplayLayer();
    xmessage::EndClientMessages();
}

// The number of objects the process has loaded so far (the dynamic
// loader's count, which only grows).
unsigned long long loadedObjectAdds()
{
    // Every object's entry carries the count: the first one answers.
    constexpr int kStopAtFirstObject = 1;
    unsigned long long adds = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            *static_cast<unsigned long long*>(data) = info->dlpi_adds;
            return kStopAtFirstObject;
        },
        &adds);
    return adds;
}

// The objects mapped, each by a hash of its load address and name, sorted:
// kept in the library's own storage, so that an unload leaves nothing of
// them behind. More objects than fit count as a change.
constexpr size_t kWatchedObjects = 1024;
struct LoadedObjects {
    std::array<uint64_t, kWatchedObjects> hashes;
    size_t count = 0;
    bool overflow = false;

    bool holds(const LoadedObjects& now) const
    {
        return !overflow && !now.overflow &&
               std::includes(hashes.begin(), hashes.begin() + count, now.hashes.begin(),
                             now.hashes.begin() + now.count);
    }
};

uint64_t objectHash(const dl_phdr_info& info)
{
    // FNV-1a over the name, started from the address.
    uint64_t hash = 14695981039346656037ull ^ static_cast<uint64_t>(info.dlpi_addr);
    for (const char* c = info.dlpi_name; c != nullptr && *c != '\0'; ++c)
        hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    return hash;
}

void lookAtLoadedObjects(LoadedObjects& objects)
{
    objects.count = 0;
    objects.overflow = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            LoadedObjects& o = *static_cast<LoadedObjects*>(data);
            if (o.count == o.hashes.size())
                o.overflow = true;
            else
                o.hashes[o.count++] = objectHash(*info);
            return 0;
        },
        &objects);
    std::sort(objects.hashes.begin(), objects.hashes.begin() + objects.count);
}

// What the end's last registration saw, and the last look (under
// endWatchLock). Never destroyed: a player's decode thread may make a
// renderer, and look, while the statics go.
struct EndWatch {
    bool registered = false;
    unsigned long long adds = 0;  // the loader's count at the last look
    LoadedObjects registeredWith;
    LoadedObjects now;
};
EndWatch& endWatch()
{
    alignas(EndWatch) static unsigned char storage[sizeof(EndWatch)];
    static EndWatch* const watch = new (storage) EndWatch;
    return *watch;
}
std::mutex endWatchLock;

// Around a fork: the locks that are only held for short steps are taken so
// that the child gets what they guard whole, and let go in both processes.
// The library lock and the port locks are held across calls out of the
// library (the sound device's start, which may fork itself, a port's wait
// for its threads): they are not taken, and in the child they are made
// anew, as the parent's threads that may have held them do not exist there.
void beforeFork()
{
    endWatchLock.lock();
    PlayerThreads::LockForFork();
    LockTalksForFork();
    callsLeft().lock.lock();
    ddraw::LockServerWatchForFork();
}

void afterForkInParent()
{
    ddraw::UnlockServerWatchAfterFork(false);
    callsLeft().lock.unlock();
    UnlockTalksAfterFork(false);
    PlayerThreads::UnlockAfterFork(false);
    endWatchLock.unlock();
}

void afterForkInChild()
{
    currentProcess = getpid();
    // The calls inside were the parent's threads'.
    callsInside.fetch_and(kEndBegun);
    ddraw::UnlockServerWatchAfterFork(true);
    callsLeft().lock.unlock();
    UnlockTalksAfterFork(true);
    PlayerThreads::UnlockAfterFork(true);
    endWatchLock.unlock();
    for (std::recursive_mutex& portLock : theLibrary.portLocks)
        new (&portLock) std::recursive_mutex;
    new (&theLibrary.libraryLock) std::mutex;
}

[[maybe_unused]] const bool forkWatched =
    pthread_atfork(beforeFork, afterForkInParent, afterForkInChild) == 0;

}  // namespace

Library& library()
{
    return theLibrary;
}

pid_t thisProcess()
{
    pid_t process = currentProcess.load(std::memory_order_relaxed);
    if (process != 0)
        return process;
    process = getpid();
    currentProcess.store(process, std::memory_order_relaxed);
    return process;
}

bool madeHere(const Player& player)
{
    return player.Maker() == thisProcess();
}

LibraryCall::LibraryCall() : entered_((callsInside.fetch_add(1) & kEndBegun) == 0)
{
    if (!entered_)
        leaveCall();
}

LibraryCall::~LibraryCall()
{
    if (entered_)
        leaveCall();
}

void watchLibraryEnd()
{
    // Exit handlers run in the reverse order of their registration, and a
    // library loaded after this one (the display's, a sound server's
    // client) registers its statics' destructors when it loads; the
    // players' threads may be inside it until they stop. So the end is
    // registered again when an object was loaded since its last
    // registration and is still loaded, to run before its handlers. One
    // loaded and unloaded again took its handlers with it: a host that
    // loads and unloads libraries between its calls registers the end no
    // more.
    std::lock_guard<std::mutex> lock(endWatchLock);
    EndWatch& watch = endWatch();
    const unsigned long long adds = loadedObjectAdds();
    if (watch.registered && adds == watch.adds)
        return;
    watch.adds = adds;
    lookAtLoadedObjects(watch.now);
    if (watch.registered && watch.registeredWith.holds(watch.now))
        return;
    watch.registeredWith = watch.now;
    watch.registered = true;
    std::atexit(&endLibrary);
}

int portIndex(int port)
{
    int index = port & 0xFFFF;
    return index < kPorts ? index : -1;
}

int initLibrary(uintptr_t window)
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.libraryLock);
    ++lib.initCount;
    if (lib.initCount > 1)
        return 0;
    if (!std::atomic_load(&lib.soundOutput))
        std::atomic_store(&lib.soundOutput, SharedSoundOutput(audio::createSoundOutput(window)));
    for (SharedCodecBank& bank : lib.codecBanks)
        if (!std::atomic_load(&bank))
            std::atomic_store(&bank, SharedCodecBank(audio::createCodecBank()));
    lib.sharedObjectsMaker = thisProcess();
    lib.displayDevices.count = 0;
    ddraw::DirectDrawEnumerateEx(&enumerateDevice, &lib.displayDevices,
                                 ddraw::DDENUM_ATTACHEDSECONDARYDEVICES | ddraw::DDENUM_NONDISPLAYDEVICES);
    watchLibraryEnd();  // after the sound output loaded what it needs
    return 0;
}

int releaseLibrary()
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.libraryLock);
    // A release without its PLAY_InitLib changes nothing: counted below
    // zero, it would make a later pair's release the last one while an
    // earlier PLAY_InitLib still holds the library.
    if (lib.initCount <= 0)
        return 0;
    --lib.initCount;
    if (lib.initCount > 0)
        return 0;
    // As at the library's end, every port's threads are told to stop before
    // any is waited for, and all are waited for against one stop bound:
    // many busy ports, or display threads that wait for an X server that
    // answers nothing, cost the release one bound, not one each. The
    // players are out of their slots (a forked child's parent's into the
    // holder) before they are torn down, so a late caller on a port finds
    // none.
    const ddraw::HostCall waitsLikeAHostCall;
    const ddraw::HostWait waitsOnTheServer;
    std::vector<std::shared_ptr<Player>> players = takePlayers(lib, true);
    const std::vector<std::shared_ptr<PlayerThreads>> stopping(players.begin(), players.end());
    const auto asked = std::chrono::steady_clock::now();
    awaitPlayers(stopping, asked, asked + std::chrono::milliseconds(PlayerThreads::kStopWaitMs), false);
    for (const std::shared_ptr<Player>& player : players)
        player->Release();
    letGoOfSharedObjects(lib, true);
    lib.audioOn = 0;
    lib.audioPort = 0;
    return 0;
}

SharedCodecBank codecBank(int index)
{
    return std::atomic_load(&theLibrary.codecBanks[index]);
}

SharedSoundOutput sharedSoundOutput()
{
    return std::atomic_load(&theLibrary.soundOutput);
}

void stopSoundIfAudioPort(int port)
{
    if (library().audioPort.load() != port)
        return;
    if (const SharedSoundOutput output = sharedSoundOutput())
        audio::stopSound(*output);
}

void notifyFetchSettings()
{
    Library& lib = library();
    for (int i = 0; i < kPorts; ++i) {
        std::lock_guard<std::recursive_mutex> lock(lib.portLocks[i]);
        if (lib.slots[i] && madeHere(*lib.slots[i]))
            lib.slots[i]->FetchSettingsChanged();
    }
}

}  // namespace vidplay
