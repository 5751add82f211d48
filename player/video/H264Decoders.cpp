/*
 * Runs the H.264 engines behind the VideoDecoder interface. Picture size and stride have to be
 * stored before Open, since the engine record and the deinterlacer are made from them.
 * VkH264Decoder asks its engine for pictures in a loop and weaves the fields of D1 streams;
 * WholeFrameH264Decoder makes one engine call per Decode. Both end in ConvertClipped, which cuts
 * to the stored size and checks the buffer.
 */
#include "player/video/H264Decoders.h"

#include <new>

namespace vidplay::video {

namespace {

DecodedPicture pictureOf(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t width,
                         uint32_t height, uint32_t lumaStride, uint32_t chromaStride)
{
    return {y,
            u,
            v,
            static_cast<int>(width),
            static_cast<int>(height),
            static_cast<int>(lumaStride),
            static_cast<int>(chromaStride)};
}

}  // namespace

int H264DecoderBase::SetPictureSize(int width, int height)
{
    if ((width_ != 0 || height_ != 0) && width == width_ && height == height_)
        return 0;
    // A changed size reopens the decoder inside this call, before d1_ is updated, so Open must not
    // depend on d1_. 704 x 576 sets the flag, 1280 x 720 clears it.
    VideoDecoder::SetPictureSize(width, height);
    d1_ = height_ == 576 || height_ == 480;
    return 0;
}

// ---- vk_h264dec

void VkH264Decoder::ReleaseDeinterlacer()
{
    if (deinterlacer_ != nullptr) {
        // Close also runs in the destructor, where an escaping exception would end the program, so
        // one from the kit stops here.
        try {
            calls_->ReleaseDeinterlace(deinterlacer_);
        } catch (...) {
        }
    }
    deinterlacer_ = nullptr;
}

void VkH264Decoder::Close()
{
    if (handle_ != nullptr)
        calls_->Release(handle_);
    handle_ = nullptr;
    ReleaseDeinterlacer();
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<uint8_t>().swap(work_);
}

int VkH264Decoder::Open(int codecType)
{
    codecType_ = codecType;
    Close();
    // A first guess for 4:2:0 fields with unpadded source lines: 704 x 576 gives fields of 704 x
    // 288 with source strides 704 and 352. Field compares it with what the engine delivers and
    // rebuilds on a difference.
    built_ = {width_, height_ / 2, width_, width_ / 2, stride_, stride_ / 2};
    try {
        calls_->InitDeinterlace(&deinterlacer_, built_);
    } catch (...) {
        // Not fatal: whole frames need no deinterlacer, and Field tries again when the pointer is
        // null.
        deinterlacer_ = nullptr;
    }
    vkh264::VK_H264DEC_CREATE_S config;
    handle_ = calls_->Create(&config);
    return 0;
}

bool VkH264Decoder::Field(const vkh264::VK_H264DEC_FRAME_S& frame, uint8_t* out, size_t capacity)
{
    const vkdeint::DeinterlacePara wanted{static_cast<int>(frame.width),
                                          static_cast<int>(frame.height),
                                          static_cast<int>(frame.lumaStride),
                                          static_cast<int>(frame.chromaStride),
                                          stride_,
                                          stride_ / 2};
    // The weaver reads whole fields of the size it was made for: a field of
    // another size or stride makes a new one.
    const bool same = wanted.width == built_.width && wanted.fieldHeight == built_.fieldHeight &&
                      wanted.srcLumaStride == built_.srcLumaStride &&
                      wanted.srcChromaStride == built_.srcChromaStride &&
                      wanted.dstLumaStride == built_.dstLumaStride;
    if (!same || deinterlacer_ == nullptr) {
        ReleaseDeinterlacer();
        // Noted before the attempt; if that fails, the null pointer, not built_, makes the next
        // field try again.
        built_ = wanted;
        try {
            calls_->InitDeinterlace(&deinterlacer_, built_);
        } catch (...) {
            deinterlacer_ = nullptr;
            return false;
        }
    }
    if (deinterlacer_ == nullptr)
        return false;
    // The woven frame at the output stride: Y of twice the field height,
    // then U and V of one line per field line at half the stride.
    const size_t field = static_cast<size_t>(built_.fieldHeight);
    // With a stride of 704 and 288 field lines: 405504 bytes of Y, 101376 each of U and V, 608256
    // in all.
    const size_t lumaBytes = 2 * static_cast<size_t>(stride_) * field;
    const size_t chromaBytes = static_cast<size_t>(stride_ / 2) * field;
    const size_t needed = lumaBytes + 2 * chromaBytes;
    if (work_.size() < needed) {
        try {
            work_.resize(needed);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    uint8_t* y = work_.data();
    uint8_t* u = y + lumaBytes;
    uint8_t* v = u + chromaBytes;
    try {
        if (calls_->Deinterlace(deinterlacer_, {y, u, v}, frame.y, frame.u, frame.v,
                                static_cast<int>(frame.pictureType)) != 0)
            return false;
    } catch (...) {
        return false;
    }
    // A top field completes nothing yet, so false is no error here; the bottom field releases the
    // frame for conversion.
    if (frame.pictureType != vkdeint::kPicBottomField)
        return false;
    return ConvertClipped(pictureOf(y, u, v, frame.width, 2 * frame.height, static_cast<uint32_t>(stride_),
                                    static_cast<uint32_t>(stride_ / 2)),
                          out, capacity) == 0;
}

int VkH264Decoder::Decode(const uint8_t* data, int length, uint8_t* out, size_t capacity, int*)
{
    if (handle_ == nullptr || data == nullptr || out == nullptr || length <= 0)
        return -1;
    bool written = false;
    for (int call = 0; call < kMaxCallsPerDecode; ++call) {
        vkh264::VK_H264DEC_FRAME_S frame{};
        // The coded data goes in once; later calls pass null and 0 to fetch pictures the engine
        // still holds.
        int result = call == 0 ? calls_->DecodeFrame(handle_, data, length, &frame)
                               : calls_->DecodeFrame(handle_, nullptr, 0, &frame);
        if (result == vkh264::VK_H264DEC_NEED_MORE_DATA)
            break;
        if (!d1_) {
            // Pictures of one Decode share `out`: a later one overwrites an earlier one, and the
            // last converted stays.
            if (frame.pictureReady != 0 &&
                ConvertClipped(pictureOf(frame.y, frame.u, frame.v, frame.width, frame.height,
                                         frame.lumaStride, frame.chromaStride),
                               out, capacity) == 0)
                written = true;
            continue;
        }
        if (result != 0 || frame.pictureReady == 0)
            continue;
        if (frame.pictureType == vkdeint::kPicFrame) {
            if (ConvertClipped(pictureOf(frame.y, frame.u, frame.v, frame.width, frame.height,
                                         frame.lumaStride, frame.chromaStride),
                               out, capacity) == 0)
                written = true;
            continue;
        }
        if (Field(frame, out, capacity))
            written = true;
    }
    // A call that yields just a top field answers -1; its frame comes out of the Decode that
    // brings the bottom field.
    return written ? 0 : -1;
}

// ---- vk_h264dec_w and the kit

void WholeFrameH264Decoder::Close()
{
    if (handle_ != nullptr)
        calls_->Destroy(handle_);
    handle_ = nullptr;
}

int WholeFrameH264Decoder::Open(int codecType)
{
    codecType_ = codecType;
    Close();
    // The height is rounded to the nearest count of macroblocks: 1080 gives 1088 / 16 = 68. For a
    // width of 360, the two derived decoders give 23 and 22.
    record_ = {0, 0, WidthWord(width_), static_cast<uint32_t>((height_ + 8) / 16), 4, 32, 0, 0};
    handle_ = calls_->Create(&record_);
    return 0;
}

int WholeFrameH264Decoder::Decode(const uint8_t* data, int length, uint8_t* out, size_t capacity, int*)
{
    if (handle_ == nullptr || data == nullptr || out == nullptr || length <= 0)
        return -1;
    hi264::HI264_DECFRAME_S frame{};
    if (calls_->DecodeAU(handle_, data, static_cast<uint32_t>(length), &frame) != 0)
        return -1;
    // The engine delivers whole macroblocks and does not say how the stream
    // crops them (up to 15 lines and columns): the picture is the size the
    // packet announces (its media header or resolution code), cut from the
    // top left of the macroblock frame.
    return ConvertClipped(
        pictureOf(frame.y, frame.u, frame.v, frame.width, frame.height, frame.lumaStride, frame.chromaStride),
        out, capacity);
}

}  // namespace vidplay::video
