/*
 * Forwards plain function calls to the sound output and codec bank classes, whose full definitions
 * are included here and not in the matching header. Creation hands back owning pointers whose
 * deleters also sit here. Most functions pass one call on; playAudioPacket alone chains several,
 * taking a packet through format lookup, output set-up, decoding and writing, and leaving early
 * when a step yields nothing.
 */
#include "player/AudioHooks.h"

#include <new>

#include "player/audio/AudioCodecBank.h"
#include "player/audio/SoundOutput.h"

namespace vidplay {

// Deleting needs the complete class, and callers see only a forward declaration, so the pointer
// type names this deleter instead of the default one.
void SoundOutputDeleter::operator()(SoundOutput* output) const
{
    delete output;
}
void AudioCodecBankDeleter::operator()(AudioCodecBank* bank) const
{
    delete bank;
}

namespace audio {

SoundOutputPtr createSoundOutput(uintptr_t window)
{
    // With nothrow, a failed allocation gives null instead of std::bad_alloc, so callers must test
    // the pointer.
    SoundOutputPtr output(new (std::nothrow) SoundOutput);
    if (output)
        output->Open(window);
    return output;
}
void closeSoundOutput(SoundOutput& output)
{
    output.Close();
}
void stopSound(SoundOutput& output)
{
    output.Stop();
}
void clearSoundBuffer(SoundOutput& output)
{
    output.Clear();
}
void resumeSound(SoundOutput& output)
{
    output.Resume();
}
uint32_t soundAheadMs(SoundOutput& output)
{
    return output.AheadMs();
}
bool finishSound(SoundOutput& output)
{
    return output.FinishOrStop();
}
int setSoundVolume(SoundOutput& output, int volume)
{
    return output.SetVolume(volume) ? 0 : -1;
}
int getSoundVolume(SoundOutput& output, int* volume)
{
    return output.GetVolume(volume) ? 0 : -1;
}
AudioCodecBankPtr createCodecBank()
{
    AudioCodecBankPtr bank(new (std::nothrow) AudioCodecBank);
    if (bank) {
        bank->ReleaseDecoder();
        bank->ReleaseDecoder();
    }
    return bank;
}
void releaseDecoder(AudioCodecBank& bank)
{
    bank.ReleaseDecoder();
}

int playAudioPacket(AudioCodecBank& decoder, SoundOutput& output, const uint8_t* packet, uint32_t length,
                    int formatCode, uint32_t skipCheck, std::vector<uint8_t>& pcm)
{
    AudioTypeRecord record{formatCode, 0};
    AudioFormat format{};
    int len = static_cast<int>(length);
    if (decoder.GetFormat(packet, len, &record, &format) != 0)
        return 0;
    // Set before the bound is known, so a packet that then turns out to decode to nothing has
    // still changed the output's format.
    output.SetFormat(format.channels, format.bitsPerSample, static_cast<int>(format.sampleRate));
    int bound = AudioCodecBank::DecodedBound(packet, len, &record);
    if (bound <= 0)
        return 0;
    // The buffer grows and never shrinks here, so a caller that passes the same one again avoids
    // reallocating. Its size is therefore no measure of the sound in it; the return value is.
    if (pcm.size() < static_cast<size_t>(bound))
        pcm.resize(bound);
    int produced = 0;
    try {
        decoder.Decode(packet, len, pcm.data(), &produced, &record, bound);
    } catch (...) {
        produced = 0;  // a codec that throws makes nothing
    }
    if (produced > 0)
        output.Write(pcm.data(), static_cast<uint32_t>(produced), static_cast<int>(skipCheck));
    return produced;
}

}  // namespace audio
}  // namespace vidplay
