#include "player/AudioHooks.h"

// Until the sound output and the codec banks join the library, nothing is
// made: every caller meets the null objects and answers as without them.
namespace vidplay {

void SoundOutputDeleter::operator()(SoundOutput*) const {}
void AudioCodecBankDeleter::operator()(AudioCodecBank*) const {}

namespace audio {

SoundOutputPtr createSoundOutput(uintptr_t) {
    return nullptr;
}
void closeSoundOutput(SoundOutput&) {}
void stopSound(SoundOutput&) {}
void clearSoundBuffer(SoundOutput&) {}
int setSoundVolume(SoundOutput&, int) {
    return -1;
}
int getSoundVolume(SoundOutput&, int*) {
    return -1;
}
AudioCodecBankPtr createCodecBank() {
    return nullptr;
}
void releaseDecoder(AudioCodecBank&) {}

}  // namespace audio
}  // namespace vidplay
