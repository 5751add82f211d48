/*
 * Reads the head of a video packet, works out codec type and picture size, and passes the coded
 * bytes to a decoder of the matching kind. ParseFrame takes the size from the media header if
 * there is one, else from the resolution code. Decode then checks the output buffer, drops a
 * decoder that no longer fits, builds one if none is left and runs it. SetOutputFormat has to come
 * before the first Decode, because a stride of 0 makes every frame fail.
 */
#include "player/video/DecodeDispatcher.h"

#include <algorithm>
#include <new>

#include "player/video/H264Decoders.h"
#include "player/video/OtherDecoders.h"

namespace vidplay::video {

namespace {

constexpr size_t kHeadSize = 12;
constexpr size_t kHeaderEnd = 44;
constexpr uint32_t kKeyFrameStart = 0x0E010000;
constexpr uint32_t kFrameStart = 0x0B010000;
constexpr uint32_t kStartMagic = 0x06070809;
constexpr uint32_t kEndMagic = 0x0A0B0C0D;
constexpr uint16_t kKitHeaderKind = 17;

uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// resolutionSize reads a width of 704 as the D1 width and a height of 0 as a code without a size.
struct Size {
    uint16_t width;  // 0: the D1 width
    uint16_t height;
    uint8_t standard;
};
// Resolution codes 0 to 14 (type 2) and 16 to 30 (H.264, D1 width at 0, 1, 8, 9).
constexpr Size kSizes[15] = {
    {704, 576, 0}, {704, 288, 0}, {352, 288, 0}, {640, 480, 0}, {640, 240, 0},
    {320, 240, 0}, {176, 144, 0}, {160, 120, 1}, {704, 480, 1}, {704, 240, 1},
    {352, 240, 1}, {0, 0, 0},     {0, 0, 0},     {0, 0, 0},     {176, 120, 1},
};

int sideCap(int codecType)
{
    return codecType == 2 ? kMaxSideCodec2 : kMaxSide;
}

}  // namespace

int d1Width(int setting)
{
    return setting == 704 || setting == 720 ? setting : 704;
}

bool resolutionSize(uint32_t code, int d1, FrameInfo& info)
{
    const bool h264 = code >= 16 && code <= 30;
    if (code > 30 || code == 15)
        return false;
    // The checks above keep the index within 0 to 14. Code 24 becomes index 8, 704 x 480, and with
    // a setting of 720 answers 720 x 480; type-2 codes keep 704 whatever the setting.
    const Size& size = kSizes[h264 ? code - 16 : code];
    if (size.height == 0)
        return false;
    info.codecType = h264 ? 1 : 2;
    info.width = h264 && size.width == 704 ? static_cast<uint16_t>(d1Width(d1)) : size.width;
    info.height = size.height;
    info.standard = size.standard;
    return true;
}

int ParseFrame(const uint8_t* packet, size_t length, const uint32_t* resolutionCode, int d1WidthSetting,
               FrameHead& head)
{
    head = FrameHead{};
    if (packet == nullptr || length <= kHeadSize)
        return -1;
    const uint32_t start = le32(packet);
    if (start != kKeyFrameStart && start != kFrameStart)
        return -1;
    const size_t payload = le32(packet + 4);
    // The length check above keeps this subtraction from wrapping. Bytes after the payload are
    // ignored.
    if (payload > length - kHeadSize)
        return -1;
    if (length > kHeaderEnd && le32(packet + 12) == kStartMagic && le32(packet + 40) == kEndMagic) {
        const uint8_t* header = packet + kHeadSize;
        const size_t headerLength = le16(header + 6);
        // Keeps the coded length below from wrapping. A payload of 1032 with a header of 32 leaves
        // 1000 coded bytes, starting at packet + 44.
        if (headerLength > payload)
            return -1;
        head.info.codecType = le16(header + 8);
        head.info.width = le16(header + 10);
        head.info.height = le16(header + 12);
        head.info.standard = header[14];
        head.coded = packet + kHeadSize + headerLength;
        head.codedLength = payload - headerLength;
        head.kitLed = le16(header + 4) == kKitHeaderKind;
        head.headerLed = !head.kitLed;
    } else {
        if (resolutionCode == nullptr || !resolutionSize(*resolutionCode, d1WidthSetting, head.info))
            return -1;
        head.coded = packet + kHeadSize;
        head.codedLength = payload;
    }
    // Applies to sizes from either source. A failure here leaves head partly filled, so callers
    // must go by the result.
    const int cap = sideCap(head.info.codecType);
    if (head.info.width == 0 || head.info.height == 0 || head.info.width > cap || head.info.height > cap)
        return -1;
    return 0;
}

DecodeDispatcher::DecodeDispatcher(int d1WidthSetting, DecoderEngines engines)
    : engines_(std::move(engines)), d1WidthSetting_(d1WidthSetting)
{
}

DecodeDispatcher::~DecodeDispatcher() = default;

// The callers hold lock_, which is not recursive, so this must not take it.
void DecodeDispatcher::Drop()
{
    decoder_.reset();
    kind_ = Kind::kNone;
}

void DecodeDispatcher::Build(const FrameHead& head)
{
    const int type = head.info.codecType;
    std::unique_ptr<VideoDecoder> made;
    Kind kind = Kind::kNone;
    if (type == 1 && head.kitLed) {
        made.reset(new (std::nothrow) H264KitDecoder(engines_.kit));
        kind = Kind::kH264Kit;
    } else if (type == 1 && (head.headerLed || selection_)) {
        made.reset(new (std::nothrow) VkH264WDecoder(engines_.vkW));
        kind = Kind::kVkH264W;
    } else if (type == 1) {
        auto inner = std::unique_ptr<VideoDecoder>(new (std::nothrow) VkH264Decoder(engines_.vk));
        if (inner != nullptr)
            made.reset(new (std::nothrow) DecoderAdapter(std::move(inner)));
        kind = Kind::kVkH264;
    } else if (type == 2) {
        made.reset(new (std::nothrow) Codec2Decoder(engines_.codec2));
        kind = Kind::kCodec2;
    } else if (type == 3 || type == 4) {
        made.reset(new (std::nothrow) MjpegDecoder(engines_.mjpeg));
        kind = Kind::kMjpeg;
    }
    // An unknown codec type or a failed allocation ends here with decoder_ still null, which
    // Decode answers with -1.
    if (made == nullptr)
        return;
    made->SetPictureSize(head.info.width, head.info.height);
    made->SetOutput(stride_, format_);
    made->SetOptions(1, 1, 1);
    made->Open(type);  // a decoder without an engine fails its frames
    decoder_ = std::move(made);
    kind_ = kind;
    // Set with each new decoder and read only while one exists, so Drop need not clear it.
    currentW_ = kind == Kind::kVkH264W;
}

int DecodeDispatcher::Decode(const uint8_t* packet, size_t length, uint8_t* out, size_t capacity,
                             int* outSize, const uint32_t* resolutionCode)
{
    // Turns away packets that cannot be frames before waiting for the lock.
    if (packet == nullptr || length <= kHeadSize)
        return -1;
    const uint32_t start = le32(packet);
    if (start != kKeyFrameStart && start != kFrameStart)
        return -1;
    std::lock_guard<std::mutex> hold(lock_);
    FrameHead head;
    if (ParseFrame(packet, length, resolutionCode, d1WidthSetting_, head) != 0)
        return -1;
    // Lasts beyond this frame: later frames see the selection off until SelectH264 sets it again.
    if (head.kitLed)
        selection_ = false;
    const int type = head.info.codecType;
    size_t needed = outputBytesNeeded(format_, head.info.width, head.info.height, stride_);
    if (type == 2) {
        // Height 120 rounds up to 128 rows, so a stride of 1408 needs 180224 bytes instead of
        // 168960. The larger need wins, as planar output can exceed the whole rows.
        const size_t rows = (static_cast<size_t>(head.info.height) + 15) / 16 * 16;
        needed = needed == 0 ? 0 : std::max(needed, rows * static_cast<size_t>(stride_));
    }
    if (out == nullptr || needed == 0 || needed > capacity)
        return -1;
    if (decoder_ != nullptr && !decoder_->IsSame(stride_, format_, type))
        Drop();
    // IsSame is not given the header kind or the selection, so a switch to or from the
    // vk_h264dec_w decoder is detected here.
    if (type == 1 && decoder_ != nullptr) {
        const bool wantW = head.headerLed || selection_;
        if (currentW_ != wantW)
            Drop();
    }
    if (decoder_ != nullptr)
        decoder_->SetPictureSize(head.info.width, head.info.height);
    else
        Build(head);
    if (decoder_ == nullptr || head.codedLength == 0)
        return -1;
    return decoder_->Decode(head.coded, static_cast<int>(head.codedLength), out, capacity, outSize);
}

int DecodeDispatcher::GetFrameInfo(const uint8_t* packet, size_t length, const uint32_t* resolutionCode,
                                   FrameInfo* info)
{
    // A failure here leaves info as it was; a later one leaves it cleared.
    if (info == nullptr || packet == nullptr || length <= kHeadSize)
        return -1;
    std::lock_guard<std::mutex> hold(lock_);
    *info = FrameInfo{};
    FrameHead head;
    if (ParseFrame(packet, length, resolutionCode, d1WidthSetting_, head) != 0)
        return -1;
    *info = head.info;
    return 0;
}

int DecodeDispatcher::SetOutputFormat(int stride, int format)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Repeating the current values keeps the decoder and its state.
    if (stride == stride_ && format == format_)
        return 0;
    stride_ = stride;
    format_ = format;
    Drop();
    return 0;
}

int DecodeDispatcher::SelectH264(int flag)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Only stored here; Decode compares it with currentW_ at the next type-1 frame and replaces
    // the decoder if they disagree.
    selection_ = flag != 0;
    return 0;
}

int DecodeDispatcher::Close()
{
    std::lock_guard<std::mutex> hold(lock_);
    // Output format and selection stay, so a later Decode can build a new decoder.
    Drop();
    return 0;
}

DecodeDispatcher::Kind DecodeDispatcher::CurrentKind()
{
    std::lock_guard<std::mutex> hold(lock_);
    return kind_;
}

bool DecodeDispatcher::Selection()
{
    std::lock_guard<std::mutex> hold(lock_);
    return selection_;
}

VideoDecoder* DecodeDispatcher::CurrentDecoder()
{
    std::lock_guard<std::mutex> hold(lock_);
    // The lock ends with the return, so the pointer is good only until a call drops the decoder.
    return decoder_.get();
}

}  // namespace vidplay::video
