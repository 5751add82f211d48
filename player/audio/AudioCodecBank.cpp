/*
 * Finds the coded bytes inside an audio input, picks the codec object they need and runs it under
 * a lock. ParseAudioInput reads the headers into an AudioPayload, and both Decode and DecodedBound
 * work from that result. One decoder and one encoder are held between calls, since codecs carry
 * state, and one is replaced when the type or parameter it was opened with no longer matches.
 * Decoding and encoding have separate locks, so neither waits for the other.
 */
#include "player/audio/AudioCodecBank.h"

#include <cstring>
#include <new>

#include "player/audio/AacCodec.h"
#include "player/audio/G722Codec.h"
#include "player/audio/VoiceKitCodec.h"

namespace vidplay {
namespace {

constexpr uint32_t kHeaderStart = 0x06070809;
constexpr uint32_t kHeaderEnd = 0x0A0B0C0D;
// The media header begins at offset 12 and its end mark takes bytes 40 to 43, so 32 is the
// smallest length that covers the mark.
constexpr int kMinHeaderLength = 32;

uint32_t u32At(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t u16At(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The length test comes first: above 44 bytes, both marks and the header fields read at fixed
// offsets lie inside the buffer.
bool headerBearing(const uint8_t* in, int len)
{
    return len > AudioCodecBank::kMinHeaderPacket && u32At(in + 12) == kHeaderStart &&
           u32At(in + 40) == kHeaderEnd;
}

bool isAudioPacketHead(const uint8_t* in)
{
    return in[0] == 0 && in[1] == 0 && in[2] == 1 && in[3] == 0x0D;
}

}  // namespace

bool ParseAudioInput(const uint8_t* in, int len, const AudioTypeRecord* record, AudioPayload* payload)
{
    if (in == nullptr || len <= AudioCodecBank::kHeaderOffset)
        return false;
    if (headerBearing(in, len)) {
        uint32_t packetLength = u32At(in + 4);
        uint32_t headerLength = u16At(in + 18);
        // Both marks were present, so a bad length refuses the input rather than falling back to
        // the record. The upper limit also keeps the subtraction below from wrapping.
        if (headerLength < kMinHeaderLength || headerLength > packetLength)
            return false;
        uint32_t offset = AudioCodecBank::kHeaderOffset + headerLength;
        if (offset > static_cast<uint32_t>(len))
            return false;
        uint32_t length = packetLength - headerLength;
        // With packet length 192, header length 32 and 172 bytes given, the payload starts at 44
        // and its 160 bytes are cut to 128.
        if (length > static_cast<uint32_t>(len) - offset)
            length = static_cast<uint32_t>(len) - offset;
        *payload = {in + offset, static_cast<int>(length), u16At(in + 20), static_cast<int>(u32At(in + 32)),
                    true};
        return true;
    }
    if (record == nullptr)
        return false;
    int type = record->type == 1280 ? 1280 : 2;
    // A packet head is stepped over and its length field limited to the bytes behind it; without
    // one the whole input is payload, first 12 bytes included.
    if (isAudioPacketHead(in)) {
        uint32_t length = u32At(in + 4);
        uint32_t room = static_cast<uint32_t>(len - AudioCodecBank::kHeaderOffset);
        if (length > room)
            length = room;
        *payload = {in + AudioCodecBank::kHeaderOffset, static_cast<int>(length), type, 0, false};
        return true;
    }
    *payload = {in, len, type, 0, false};
    return true;
}

// Null means an unserved type or face, or a failed allocation, as new is nothrow; Decode and
// Encode turn either into -1.
std::unique_ptr<AudioCodec> MakeAudioCodec(CodecFace face, int type)
{
    switch (type) {
    case 1:
    case 3:
    case 4:
    case 7: return std::unique_ptr<AudioCodec>(new (std::nothrow) VoiceKitCodec);
    case 2: return std::unique_ptr<AudioCodec>(new (std::nothrow) G722Codec);
    case 1280: return std::unique_ptr<AudioCodec>(new (std::nothrow) G726Codec);
    case 5:
        if (face == CodecFace::Encoder)
            return std::unique_ptr<AudioCodec>(new (std::nothrow) AacCodec);
        return nullptr;
    case 8:
        if (face == CodecFace::Decoder)
            return std::unique_ptr<AudioCodec>(new (std::nothrow) AacCodec);
        return nullptr;
    default: return nullptr;
    }
}

int AudioCodecBank::DecodeBound(int len)
{
    // G.711 doubles, G.722 makes 16 of 3, framed G.726 at 2 bits a sample at
    // most 8 of 1; AAC makes at most 32768 a call.
    long bound = 8L * (len > 0 ? len : 0) + 16;
    // An input of 100 bytes gives 816, which is raised to the AAC maximum; the sum is made in long
    // and capped to fit an int.
    if (bound < AacCodec::kMaxOutputBytes)
        bound = AacCodec::kMaxOutputBytes;
    return bound > 0x7FFFFFF0L ? 0x7FFFFFF0 : static_cast<int>(bound);
}

int AudioCodecBank::DecodedBound(const uint8_t* in, int len, const AudioTypeRecord* record)
{
    AudioPayload payload{};
    if (!ParseAudioInput(in, len, record, &payload))
        return 0;
    switch (payload.type) {
    case 3:
    case 7: return 2 * payload.length;
    // Dividing first counts whole 3-byte groups: 62 bytes give 20 groups and 320 bytes of PCM.
    case 2: return payload.length / 3 * 16;
    case 8: return AacCodec::kMaxOutputBytes;
    case 1:
    case 4:
    case 1280: return VoiceDecodedBound(payload.type, payload.param, payload.data, payload.length);
    default: return 0;
    }
}

int AudioCodecBank::EncodeBound(int len)
{
    int bound = len > 0 ? len : 0;
    return bound < kVoiceMaxEncodedBytes ? kVoiceMaxEncodedBytes : bound;
}

void AudioCodecBank::ReleaseDecoder()
{
    std::lock_guard<std::mutex> lock(decodeLock_);
    decoder_.reset();
}

bool AudioCodecBank::DecoderIdentity(int* type, int* param) const
{
    std::lock_guard<std::mutex> lock(decodeLock_);
    // The object is asked first, because ReleaseDecoder leaves the stored type and parameter
    // behind.
    if (!decoder_)
        return false;
    *type = decoderType_;
    *param = decoderParam_;
    return true;
}

int AudioCodecBank::GetFormat(const uint8_t* packet, int len, const AudioTypeRecord* record,
                              AudioFormat* format)
{
    if (packet == nullptr || format == nullptr)
        return -1;
    std::lock_guard<std::mutex> lock(decodeLock_);
    // Cleared before the record is checked, so a -1 for a missing record leaves zeros, and the
    // record path reports bit rate 0.
    std::memset(format, 0, sizeof(*format));
    if (headerBearing(packet, len)) {
        format->type = u16At(packet + 20);
        format->channels = u16At(packet + 22);
        format->bitsPerSample = u16At(packet + 24);
        format->sampleRate = u32At(packet + 28);
        format->bitRate = u32At(packet + 32);
        return 0;
    }
    if (record == nullptr)
        return -1;
    format->type = record->type == 1280 ? 1 : 2;
    format->channels = 1;
    format->bitsPerSample = 16;
    format->sampleRate = 8000;
    return 0;
}

int AudioCodecBank::Decode(const uint8_t* in, int len, uint8_t* out, int* outLen,
                           const AudioTypeRecord* record, int cap)
{
    if (outLen != nullptr)
        *outLen = 0;
    if (in == nullptr || len <= kHeaderOffset || out == nullptr || outLen == nullptr)
        return -1;
    std::lock_guard<std::mutex> lock(decodeLock_);
    AudioPayload payload{};
    if (!ParseAudioInput(in, len, record, &payload))
        return -1;
    // Reached after a successful parse, so a refused input leaves the present decoder and its
    // state alone.
    if (decoder_ && !decoder_->Matches(payload.type, payload.param))
        decoder_.reset();
    if (!decoder_) {
        decoder_ = MakeAudioCodec(CodecFace::Decoder, payload.type);
        if (!decoder_)
            return -1;
        decoder_->Open(CodecFace::Decoder, payload.type, payload.param);
        decoderType_ = payload.type;
        decoderParam_ = payload.param;
    }
    return decoder_->Decode(payload.data, payload.length, out, outLen, cap);
}

int AudioCodecBank::Encode(const uint8_t* in, int len, uint8_t* out, int* outLen,
                           const AudioTypeRecord& record, int cap)
{
    if (outLen != nullptr)
        *outLen = 0;
    if (in == nullptr || out == nullptr || outLen == nullptr)
        return -1;
    // Masked before the comparison because the encoder was opened with the masked type: 0x10002
    // counts as 2 and keeps its encoder.
    int type = record.type & 0xFFFF;
    std::lock_guard<std::mutex> lock(encodeLock_);
    if (encoder_ && !encoder_->Matches(type, record.param))
        encoder_.reset();
    if (!encoder_) {
        encoder_ = MakeAudioCodec(CodecFace::Encoder, type);
        if (!encoder_)
            return -1;
        encoder_->Open(CodecFace::Encoder, type, record.param);
    }
    return encoder_->Encode(in, len, out, outLen, cap);
}

}  // namespace vidplay
