#pragma once
// The audio codec bank: turns audio packets or raw buffers into 16-bit PCM
// and PCM into coded bytes, keeping one codec object per face between calls
// (codecs carry state from frame to frame) and replacing it when the audio
// type or the codec parameter changes.
//
// Audio types: 1 framed G.726 (rate from the parameter), 2 G.722, 3 G.711
// A-law, 4 framed IMA ADPCM, 5 AAC encoder that makes nothing, 7 G.711
// mu-law, 8 AAC decoding, 1280 G.726 in 48-byte units.
#include <cstdint>
#include <memory>
#include <mutex>

#include "player/audio/AudioCodec.h"

namespace vidplay {

// The caller's choice of codec: type (the encoder reads its low 16 bits) and
// codec parameter.
struct AudioTypeRecord {
    int32_t type;
    int32_t param;
};

struct AudioFormat {
    uint16_t type;
    uint16_t channels;
    uint16_t bitsPerSample;
    uint32_t sampleRate;
    uint32_t bitRate;
};

// Where the coded bytes of an input lie and which codec they need.
struct AudioPayload {
    const uint8_t* data;
    int length;
    int type;
    int param;
    bool headerBearing;
};

// Reads the packet head and media header of an audio input: a packet is
// header-bearing when it is longer than 44 bytes and carries both marks; its
// header length must lie from 32 up to the packet's length field, and its
// payload is cut to the bytes given. Without a media header the type comes
// from the record (1280 stays 1280, everything else is read as G.722).
// False when the input cannot be decoded (too short, bad header, or no
// header and no record).
bool ParseAudioInput(const uint8_t* in, int len, const AudioTypeRecord* record, AudioPayload* payload);

class AudioCodecBank {
public:
    static constexpr int kHeaderOffset = 12;
    static constexpr int kMinHeaderPacket = 44;

    AudioCodecBank() = default;
    virtual ~AudioCodecBank() = default;
    AudioCodecBank(const AudioCodecBank&) = delete;
    AudioCodecBank& operator=(const AudioCodecBank&) = delete;

    // Most PCM bytes any codec can make of an input of len bytes.
    static int DecodeBound(int len);
    // Most PCM bytes the decoder the input would reach can make of it
    // (G.711 2x, G.722 16 of 3, AAC 32768, voice frames by their heads);
    // 0 for input the bank would refuse.
    static int DecodedBound(const uint8_t* in, int len, const AudioTypeRecord* record);
    // Most coded bytes any encoder can make of len bytes of PCM.
    static int EncodeBound(int len);

    // Deletes the decoder object (the bank's set-up step and the player's
    // decoder reset).
    void ReleaseDecoder();
    // 0, or -1 for a null packet or record, or when the packet has no media
    // header and no type record is given.
    int GetFormat(const uint8_t* packet, int len, const AudioTypeRecord* record, AudioFormat* format);
    // Decodes into out (room for cap bytes); the PCM length goes to *outLen
    // (0 on failure). Answers the codec's result (0) or -1.
    int Decode(const uint8_t* in, int len, uint8_t* out, int* outLen, const AudioTypeRecord* record, int cap);
    // Encodes PCM with the record's type (low 16 bits) and parameter.
    int Encode(const uint8_t* in, int len, uint8_t* out, int* outLen, const AudioTypeRecord& record, int cap);

    // The type and parameter of the current decoder object, for tests and
    // the audio loop; false when there is none.
    bool DecoderIdentity(int* type, int* param) const;

private:
    mutable std::mutex decodeLock_;
    std::unique_ptr<AudioCodec> decoder_;
    int decoderType_ = 0;
    int decoderParam_ = 0;
    // Encoding has its own lock, so that callers of the encode exports on
    // several threads cannot share a codec object unguarded.
    std::mutex encodeLock_;
    std::unique_ptr<AudioCodec> encoder_;
};

// A codec object of the class for a type and face; null for a type that
// face does not serve.
std::unique_ptr<AudioCodec> MakeAudioCodec(CodecFace face, int type);

}  // namespace vidplay
