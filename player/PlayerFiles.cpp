// The file playback controller of a player, and what it drives there: the
// player's packet acceptance and speed, the library's sound output, and the
// play status messages.
#include "platform/winmsg/WindowMessages.h"
#include "platform/xmessage/ClientMessage.h"
#include "player/FilePlayback.h"
#include "player/Library.h"
#include "player/Player.h"

namespace vidplay {
namespace {

class PlayerTarget final : public FilePlaybackTarget {
public:
    explicit PlayerTarget(Player& player) : player_(player) {}

    void AcceptPacket(const uint8_t* packet, uint32_t size, uint8_t type, int formatCode) override
    {
        player_.AcceptPacket(packet, size, type, formatCode);
    }
    bool PlaysAudio() override
    {
        Library& lib = library();
        return lib.audioOn.load() != 0 && lib.audioPort.load() == player_.Port();
    }
    void SetSpeed(int level) override { player_.SetSpeed(level); }
    void StopSound() override { stopSoundIfAudioPort(player_.Port()); }
    void ResumeSound() override
    {
        if (const SharedSoundOutput output = sharedSoundOutput())
            audio::resumeSound(*output);
    }
    void PostStatus(uintptr_t window, uint32_t message, uint16_t port, int32_t value) override
    {
        postPlayStatus(window, message, port, value);
    }

private:
    Player& player_;
};

}  // namespace

void postPlayStatus(uintptr_t window, uint32_t message, uint16_t port, int32_t value)
{
    if (window == 0)
        return;
    // A window the program registered in this process takes the message
    // there; any other is an X11 window of the caller's.
    if (PostWindowMessage(reinterpret_cast<WinHandle>(window), message, port, value))
        return;
    xmessage::PostClientMessage(window, message, port, value);
}

FilePlayback& Player::Files()
{
    if (!files_)
        files_ = std::make_unique<FilePlayback>(std::make_unique<PlayerTarget>(*this), port_);
    return *files_;
}

void Player::StopFilePlayback()
{
    if (files_)
        files_->CloseFiles();
}

}  // namespace vidplay
