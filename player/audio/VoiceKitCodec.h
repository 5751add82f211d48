#pragma once
// Codec classes over the voice codec kit: VoiceKitCodec (audio types 1, 3, 4
// and 7: framed G.726, G.711 A-law, framed IMA ADPCM, G.711 mu-law) and
// G726Codec (type 1280: 48-byte G.726 units of 80 samples).
#include <cstdint>

#include "platform/voicekit/VoiceKit.h"
#include "player/audio/AudioCodec.h"

namespace vidplay {

// The voice frame duration shared by every voice-kit codec of the process:
// 10, 20 or 40 (ms of 8 kHz audio); 40 at first.
int VoiceFrameDuration();
void SetVoiceFrameDuration(int value);
// Samples of an encoder frame for the current duration: 80, 160 or 320.
int VoiceFrameSamples();

// Most PCM bytes the voice-kit decoder (types 1 and 4, by the rate in
// param) or the G.726 unit decoder (1280) makes of the input, by its heads.
int VoiceDecodedBound(int type, int param, const uint8_t* in, int len);

// Largest coded output of the voice-kit and G.726 encoders (1024 words).
constexpr int kVoiceMaxEncodedBytes = 2048;

class VoiceKitCodec : public AudioCodec {
public:
    VoiceKitCodec();
    int Decode(const uint8_t* in, int len, uint8_t* out, int* outLen, int cap) override;
    int Encode(const uint8_t* in, int len, uint8_t* out, int* outLen, int cap) override;
    int mode() const { return mode_; }

protected:
    int OpenFace() override;

private:
    alignas(8) uint8_t state_[VK_VOICE_STATE_BYTES];
    alignas(8) uint8_t transcoder_[VK_VOICE_STATE_BYTES];
    int mode_ = 0;
};

class G726Codec : public AudioCodec {
public:
    int Decode(const uint8_t* in, int len, uint8_t* out, int* outLen, int cap) override;
    int Encode(const uint8_t* in, int len, uint8_t* out, int* outLen, int cap) override;

    static constexpr int kUnitBytes = 48;
    static constexpr int kUnitSamples = 80;

protected:
    int OpenFace() override;

private:
    alignas(8) uint8_t state_[VK_VOICE_STATE_BYTES];
};

}  // namespace vidplay
