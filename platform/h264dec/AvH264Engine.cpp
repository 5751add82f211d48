#include "platform/h264dec/AvH264Engine.h"
#include "platform/h264dec/LibraryLog.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace h264engine {
namespace {

// libavcodec's messages about a stream (damaged slices, missing parameter
// sets, broken packetizing) are the library's own business, not the host
// program's: by default they go nowhere, and with VIDPLAY_LOG they go to the
// library's log file.
//
// libavcodec has one log callback and one log level for the whole process;
// a per-context level offset (log_level_offset) reaches only the messages
// logged on the codec context itself, not those the decoder logs on its
// private context ("H264 Decoder") or on other contexts of its own. No
// per-context setting reaches those, so the library installs libavcodec's
// process-wide log callback, once, when it makes its first engine. The
// callback tells the library's messages from the host's by the thread: an
// engine runs libavcodec on its caller's thread only (one decoding thread,
// no worker threads), and marks that thread while it is inside libavcodec.
// Every message logged there is the library's, on whatever context; every
// other message goes to libavcodec's default callback unchanged, so the
// host's own libavcodec messages print as they would without the library.
// The codec context's own messages are also raised by kOwnLevels into the
// otherwise unused levels 128..184, so that a callback the host installs
// later (which replaces the library's) gets them marked, and the default
// callback drops them.
constexpr int kOwnLevels = 0x80;

bool markedLevel(int level)
{
    // Bits 8..15 of a level are a colour, not a level.
    return level >= 0 && (level & 0xFF) >= kOwnLevels;
}

// Inside libavcodec on behalf of an engine, on this thread.
thread_local int insideEngine = 0;

class InsideEngine {
public:
    InsideEngine() { ++insideEngine; }
    ~InsideEngine() { --insideEngine; }
    InsideEngine(const InsideEngine&) = delete;
    InsideEngine& operator=(const InsideEngine&) = delete;
};

void forwardLog(void* context, int level, const char* format, va_list args)
{
    const bool marked = markedLevel(level);
    if (insideEngine == 0 && !marked) {
        av_log_default_callback(context, level, format, args);
        return;
    }
    if (marked)
        level -= kOwnLevels;
    if ((level & 0xFF) > AV_LOG_INFO)
        return;
    // The prefix ("[h264 @ ...] ") is written at the start of each line.
    thread_local int atLineStart = 1;
    char line[1024];
    av_log_format_line2(context, level, format, args, line, sizeof line, &atLineStart);
    // One write per message: appends from several decode threads stay whole.
    writeLibraryLog(line, std::strlen(line));
}

// libavutil keeps forwardLog for the rest of the process: it cannot say
// which callback is installed, so the callback cannot be taken back at an
// unload without perhaps removing one the host installed after it. The code
// that holds forwardLog (the shared library the engines are linked into)
// therefore stays mapped once it is installed: a dlclose of it leaves it
// loaded, and the host's messages still pass through forwardLog to the
// default callback. RTLD_NOLOAD marks the object already mapped and never
// loads a file of that name; linked into a program, the code is the
// program's and needs nothing.
void keepCodeMapped()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&forwardLog), &info) != 0 && info.dli_fname != nullptr)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

void routeLog(AVCodecContext* c)
{
    c->log_level_offset = kOwnLevels;
    openLibraryLog();
    static std::once_flag installed;
    std::call_once(installed, [] {
        keepCodeMapped();
        av_log_set_callback(forwardLog);
    });
}

}  // namespace

struct AvH264Engine::State {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::vector<uint8_t> padded;  // the access unit with libavcodec's zero padding

    ~State()
    {
        InsideEngine inside;
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
};

std::unique_ptr<AvH264Engine> AvH264Engine::Create(bool cropped)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (codec == nullptr)
        return nullptr;
    auto state = std::make_unique<State>();
    InsideEngine inside;
    state->context = avcodec_alloc_context3(codec);
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (state->context == nullptr || state->packet == nullptr || state->frame == nullptr)
        return nullptr;
    AVCodecContext* c = state->context;
    routeLog(c);
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
    c->apply_cropping = cropped ? 1 : 0;
    // Bounds what a stream's parameter sets can make the decoder allocate.
    c->max_pixels = static_cast<int64_t>(kMaxSide) * 4352;
    if (avcodec_open2(c, codec, nullptr) < 0)
        return nullptr;
    return std::unique_ptr<AvH264Engine>(new AvH264Engine(std::move(state)));
}

AvH264Engine::AvH264Engine(std::unique_ptr<State> state) : state_(std::move(state)) {}
AvH264Engine::~AvH264Engine() = default;

bool AvH264Engine::Send(const uint8_t* data, size_t length)
{
    if (data == nullptr || length == 0 ||
        length > static_cast<size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return false;
    State& s = *state_;
    s.padded.resize(length + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(s.padded.data(), data, length);
    std::memset(s.padded.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    InsideEngine inside;
    av_packet_unref(s.packet);
    s.packet->data = s.padded.data();
    s.packet->size = static_cast<int>(length);
    int result = avcodec_send_packet(s.context, s.packet);
    if (result == AVERROR(EAGAIN)) {
        // Pictures nobody asked for are dropped so the new access unit fits.
        while (avcodec_receive_frame(s.context, s.frame) == 0)
            av_frame_unref(s.frame);
        result = avcodec_send_packet(s.context, s.packet);
    }
    s.packet->data = nullptr;
    s.packet->size = 0;
    return result == 0;
}

AvH264Engine::Result AvH264Engine::Receive(Planes& out)
{
    State& s = *state_;
    InsideEngine inside;
    av_frame_unref(s.frame);
    if (avcodec_receive_frame(s.context, s.frame) != 0)
        return kNone;
    const AVFrame* f = s.frame;
    const bool planar420 = f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P;
    if (!planar420 || f->width <= 0 || f->height <= 0 || f->width > kMaxSide || f->height > kMaxSide ||
        f->linesize[0] < f->width || f->linesize[1] < (f->width + 1) / 2 ||
        f->linesize[1] != f->linesize[2]) {
        av_frame_unref(s.frame);
        return kRefused;
    }
    out.y = f->data[0];
    out.u = f->data[1];
    out.v = f->data[2];
    out.width = f->width;
    out.height = f->height;
    out.lumaStride = f->linesize[0];
    out.chromaStride = f->linesize[1];
    return kPicture;
}

}  // namespace h264engine
