/*
 * Decodes AAC packets to mono 16-bit PCM through the FaacDec functions. OpenFace makes the decoder
 * handle and the PCM buffer when the face is Decoder, the first Decode with data initialises the
 * handle from that data, and later calls carry on with the same decoder state. Frames collect in
 * pcm_ and reach the caller in one copy at the end.
 */
#include "player/audio/AacCodec.h"

#include <cstring>

#include "player/audio/AacFrontEnd.h"

namespace vidplay {

AacCodec::~AacCodec()
{
    close();
}

void AacCodec::close()
{
    if (decoder_ != nullptr)
        FaacDecClose(decoder_);
    decoder_ = nullptr;
    initialised_ = false;
}

int AacCodec::OpenFace()
{
    close();
    if (face() == CodecFace::Decoder) {
        decoder_ = FaacDecOpen();
        // The player plays at the media header's rate: no doubling.
        FaacKeepCoreRate(decoder_);
        pcm_.assign(kMaxOutputBytes, 0);
    }
    return 0;
}

int AacCodec::Decode(const uint8_t* in, int len, uint8_t* out, int* outLen, int cap)
{
    *outLen = 0;
    fill_ = 0;
    if (decoder_ == nullptr || in == nullptr || len <= 0)
        return 0;
    auto* data = const_cast<uint8_t*>(in);
    if (!initialised_) {
        uint32_t rate = 0;
        uint8_t channels = 0;
        FaacDecInit(decoder_, data, static_cast<uint32_t>(len), &rate, &channels);
        initialised_ = true;
    }
    int pos = 0;
    int emptyAt = -1;
    while (pos < len) {
        FaacFrameInfo info{};
        void* samples = FaacDecDecode(decoder_, &info, data + pos, static_cast<uint32_t>(len - pos));
        if (info.error != 0 || samples == nullptr)
            break;
        if (info.samples == 0) {
            // An empty frame leaves pos alone, so the same bytes go to the decoder once more
            // before the call gives up.
            if (emptyAt == pos)
                break;
            emptyAt = pos;
            continue;
        }
        if (info.bytesconsumed == 0)
            break;
        pos += static_cast<int>(info.bytesconsumed > static_cast<uint64_t>(len - pos) ? len - pos
                                                                                      : info.bytesconsumed);
        int channels = info.channels > 0 ? info.channels : 1;
        // info.samples counts all channels together: 2048 in stereo means 1024 per channel and
        // 2048 bytes of mono.
        size_t frameSamples = info.samples / channels;
        int frameBytes = static_cast<int>(frameSamples * 2);
        // Decoding goes on past a full buffer so that the decoder state still follows the stream.
        if (fill_ + frameBytes > kMaxOutputBytes)
            continue;
        const auto* pcm = static_cast<const int16_t*>(samples);
        for (size_t i = 0; i < frameSamples; ++i)
            std::memcpy(&pcm_[fill_ + 2 * i], &pcm[i * channels], 2);
        fill_ += frameBytes;
    }
    // Rounding cap down to even keeps samples whole: 4097 becomes 4096.
    int n = fill_ < cap ? fill_ : cap & ~1;
    if (n > 0)
        std::memcpy(out, pcm_.data(), n);
    *outLen = n;
    return 0;
}

int AacCodec::Encode(const uint8_t*, int, uint8_t*, int* outLen, int)
{
    *outLen = 0;
    return 0;
}

}  // namespace vidplay
