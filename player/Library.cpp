#include "player/Library.h"

#include <cstdlib>

#include "player/Player.h"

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

// A program may end without PLAY_ReleaseLib, its ports still playing. The
// players' threads must stop before the objects they use (codec banks, the
// display table, the platform layers) go with the program's statics: a
// handler registered when the library starts runs before any of those that
// existed by then is destroyed.
void stopPlayersAtExit()
{
    Library& lib = theLibrary;
    for (int port = 0; port < kPorts; ++port) {
        std::shared_ptr<Player> player;
        {
            std::lock_guard<std::recursive_mutex> portLock(lib.portLocks[port]);
            player = lib.slots[port];
        }
        if (!player)
            continue;
        // The file worker reads files and posts to windows through layers
        // that go with the statics too.
        player->StopFilePlayback();
        player->Stop();
    }
    std::lock_guard<std::mutex> lock(lib.libraryLock);
    if (lib.soundOutput)
        audio::closeSoundOutput(*lib.soundOutput);
}

}  // namespace

Library& library()
{
    return theLibrary;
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
    static const bool stopsAtExit = std::atexit(&stopPlayersAtExit) == 0;
    (void)stopsAtExit;
    if (!lib.soundOutput)
        lib.soundOutput = audio::createSoundOutput(window);
    for (AudioCodecBankPtr& bank : lib.codecBanks)
        if (!bank)
            bank = audio::createCodecBank();
    lib.displayDevices.count = 0;
    ddraw::DirectDrawEnumerateEx(&enumerateDevice, &lib.displayDevices,
                                 ddraw::DDENUM_ATTACHEDSECONDARYDEVICES | ddraw::DDENUM_NONDISPLAYDEVICES);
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
    if (lib.soundOutput)
        audio::closeSoundOutput(*lib.soundOutput);
    lib.soundOutput.reset();
    for (AudioCodecBankPtr& bank : lib.codecBanks)
        bank.reset();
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
