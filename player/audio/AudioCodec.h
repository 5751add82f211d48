#pragma once
// The one interface of the audio codec classes. An object is opened for one
// face (decoding or encoding) with an audio type and a codec parameter, and
// then turns coded bytes into 16-bit little-endian PCM or the reverse.
#include <cstdint>

namespace vidplay {

enum class CodecFace { Decoder, Encoder };

class AudioCodec {
public:
    virtual ~AudioCodec() = default;

    // Sets the codec up for the face and resets its state; answers 0.
    int Open(CodecFace face, int type, int param)
    {
        face_ = face;
        type_ = type;
        param_ = param;
        return OpenFace();
    }
    // True when type and parameter are those the object was opened with.
    bool Matches(int type, int param) const { return type == type_ && param == param_; }

    // Both answer 0 (or -1 for a codec that cannot do that direction) and
    // store the produced length in bytes through outLen; they never write
    // more than cap bytes: input that would make more is cut at the last
    // whole frame that fits.
    virtual int Decode(const uint8_t* in, int len, uint8_t* out, int* outLen, int cap) = 0;
    virtual int Encode(const uint8_t* in, int len, uint8_t* out, int* outLen, int cap) = 0;

protected:
    virtual int OpenFace() = 0;
    CodecFace face() const { return face_; }
    int type() const { return type_; }
    int param() const { return param_; }

private:
    CodecFace face_ = CodecFace::Decoder;
    int type_ = 0;
    int param_ = 0;
};

}  // namespace vidplay
