#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Where the player frame meets the library's sound side (player/audio/):
// the sound output and the audio codec banks are made and driven through
// these functions only, so the frame compiles without knowing their classes.
namespace vidplay {

class SoundOutput;
class AudioCodecBank;

struct SoundOutputDeleter {
    void operator()(SoundOutput* output) const;
};
struct AudioCodecBankDeleter {
    void operator()(AudioCodecBank* bank) const;
};
using SoundOutputPtr = std::unique_ptr<SoundOutput, SoundOutputDeleter>;
using AudioCodecBankPtr = std::unique_ptr<AudioCodecBank, AudioCodecBankDeleter>;
// A codec bank that callers on several threads hold while they use it.
using SharedCodecBank = std::shared_ptr<AudioCodecBank>;
// The library's sound output, held the same way by the calls that use it.
using SharedSoundOutput = std::shared_ptr<SoundOutput>;

namespace audio {

// A sound output initialised for `window` (a failed initialisation is not
// reported); null when none can be made.
SoundOutputPtr createSoundOutput(uintptr_t window);
// Closes the output before it is deleted.
void closeSoundOutput(SoundOutput& output);
void stopSound(SoundOutput& output);
void clearSoundBuffer(SoundOutput& output);
void resumeSound(SoundOutput& output);
// Milliseconds of written sound the output has not played yet.
uint32_t soundAheadMs(SoundOutput& output);
// The feed has stopped: plays what is gathered, and stops the output once
// it has played all; true when stopped.
bool finishSound(SoundOutput& output);
// 0, or -1 when refused.
int setSoundVolume(SoundOutput& output, int volume);
// 0, or -1 on failure.
int getSoundVolume(SoundOutput& output, int* volume);

// A codec bank after its two set-up steps; null when none can be made.
AudioCodecBankPtr createCodecBank();
// Lets go of the bank's decoder codec (a player's reset of its decoder).
void releaseDecoder(AudioCodecBank& bank);

// One audio packet of the audio port: its format (from the media header,
// else from the format code as the caller's type) set on the output, the
// packet decoded into pcm (grown to the most the packet can make) and
// written with the skip-check flag. Answers the PCM bytes written.
int playAudioPacket(AudioCodecBank& decoder, SoundOutput& output, const uint8_t* packet, uint32_t length,
                    int formatCode, uint32_t skipCheck, std::vector<uint8_t>& pcm);

}  // namespace audio
}  // namespace vidplay
