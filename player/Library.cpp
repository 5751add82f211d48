#include "player/Library.h"

#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/xmessage/ClientMessage.h"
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
// library's code and use the platform layers: at the library's end they are
// given this much more (real time) to end before the code may go.
constexpr uint64_t kEndWaitMs = 10000;

// Objects kept to the end of the process and never destroyed, because
// threads that cannot be stopped (or that did not end) may still use them;
// kept reachable, they are not a leak.
struct LeftBehind {
    std::vector<std::shared_ptr<Player>> players;
    std::vector<std::shared_ptr<Talk>> talks;
    SoundOutputPtr soundOutput;
    std::array<AudioCodecBankPtr, 3> codecBanks;
};
LeftBehind& leftBehind()
{
    static LeftBehind* const kept = new LeftBehind;
    return *kept;
}

// A forked child's end: the players, the sound output and the codec banks
// it inherited were driven by threads of the parent, which may have held
// their locks at the fork and do not exist here. They are neither stopped
// nor destroyed, so that the library's static teardown does not meet them.
void leaveInherited(Library& lib)
{
    LeftBehind& kept = leftBehind();
    for (std::shared_ptr<Player>& player : lib.slots)
        if (player)
            kept.players.push_back(std::move(player));
    kept.soundOutput = std::move(lib.soundOutput);
    for (size_t i = 0; i < lib.codecBanks.size(); ++i)
        kept.codecBanks[i] = std::move(lib.codecBanks[i]);
}

// Closes the sound output and lets it and the codec banks go; the caller
// holds the library lock.
void releaseSharedObjects(Library& lib)
{
    if (lib.soundOutput)
        audio::closeSoundOutput(*lib.soundOutput);
    lib.soundOutput.reset();
    for (AudioCodecBankPtr& bank : lib.codecBanks)
        bank.reset();
}

std::atomic<bool> libraryEnded{false};
std::atomic<bool> unloading{false};

// An object's finalizers run before the exit handlers it registered when it
// is unloaded, and after them at the process's exit: this one tells the
// library's end which of the two it is.
__attribute__((destructor)) void noteUnload()
{
    unloading = true;
}

// Stops the talk objects' capture threads and lets the objects go; those
// whose capture thread is the calling one (a talk callback ended the
// process) are kept. Answers whether no talk thread still runs.
bool releaseTalks()
{
    bool ended = true;
    for (std::shared_ptr<Talk>& talk : TakeAllTalks()) {
        if (talk->OnCaptureThread()) {
            ended = false;
            leftBehind().talks.push_back(std::move(talk));
            continue;
        }
        talk->Release();
    }
    return ended;
}

// The library's end: the process exits (also from a callback on one of the
// library's threads, or with ports playing) or the library is unloaded.
// Its threads stop before the objects they use (codec banks, the display
// table, the platform layers, the libraries those loaded) go with the
// statics, and before its code is unmapped. Registered more than once; the
// first call does the work.
void endLibrary()
{
    if (libraryEnded.exchange(true))
        return;
    Library& lib = theLibrary;
    if (getpid() != lib.ownerProcess.load()) {
        leaveInherited(lib);
        return;
    }
    // A callback that ended the process runs here with its player's render
    // lock held, which an export may wait for under a port lock, and which
    // that player's other threads may wait for: the port locks are only
    // tried then, nothing is let go, and no thread is waited for beyond its
    // stop.
    const bool fromCallback = PlayerThreads::OnPlayerThread();
    std::vector<std::shared_ptr<Player>> players;
    for (int port = 0; port < kPorts; ++port) {
        std::shared_ptr<Player> player;
        {
            std::unique_lock<std::recursive_mutex> portLock(lib.portLocks[port], std::defer_lock);
            if (fromCallback && !portLock.try_lock())
                continue;
            if (!fromCallback)
                portLock.lock();
            player = std::move(lib.slots[port]);
        }
        if (!player)
            continue;
        // The file worker reads files and posts to windows through layers
        // that go with the statics too.
        player->StopFilePlayback();
        player->Stop();
        players.push_back(std::move(player));
    }
    releaseTalks();
    const bool threadsEnded = !fromCallback && PlayerThreads::WaitForDetachedThreads(kEndWaitMs);
    for (std::shared_ptr<Player>& player : players) {
        if (threadsEnded)
            player->Release();
        else
            leftBehind().players.push_back(std::move(player));
    }
    players.clear();
    {
        std::lock_guard<std::mutex> lock(lib.libraryLock);
        releaseSharedObjects(lib);
        lib.initCount = 0;
    }
    // SDL's video and the X connections were started for the players: an
    // unload shuts them down, unless a thread of its own may still draw.
    // At the process's exit they stay, as SDL's shutdown is the program's
    // (and the display's libraries then stay loaded to the end).
    if (!threadsEnded || !unloading)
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

}  // namespace

Library& library()
{
    return theLibrary;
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
    pid_t none = 0;
    theLibrary.ownerProcess.compare_exchange_strong(none, getpid());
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
    if (!lib.soundOutput)
        lib.soundOutput = audio::createSoundOutput(window);
    for (AudioCodecBankPtr& bank : lib.codecBanks)
        if (!bank)
            bank = audio::createCodecBank();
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
    --lib.initCount;
    if (lib.initCount > 0)
        return 0;
    for (int port = 0; port < kPorts; ++port) {
        // The port lock keeps a late caller on this port from meeting a
        // player half torn down.
        std::shared_ptr<Player> player;
        {
            std::lock_guard<std::recursive_mutex> portLock(lib.portLocks[port]);
            player = std::move(lib.slots[port]);
            if (player)
                player->Release();
        }
    }
    releaseSharedObjects(lib);
    lib.audioOn = 0;
    lib.audioPort = 0;
    return 0;
}

void stopSoundIfAudioPort(int port)
{
    Library& lib = library();
    if (lib.soundOutput && lib.audioPort.load() == port)
        audio::stopSound(*lib.soundOutput);
}

void notifyFetchSettings()
{
    Library& lib = library();
    for (int i = 0; i < kPorts; ++i) {
        std::lock_guard<std::recursive_mutex> lock(lib.portLocks[i]);
        if (lib.slots[i])
            lib.slots[i]->FetchSettingsChanged();
    }
}

}  // namespace vidplay
