/*
 * Wraps FAAD2 in two ways. MainDecoderBounded decodes a whole in-memory stream: it copies the
 * input, skips a leading ID3 tag, scans ADTS or ADIF headers for the log, then decodes frame by
 * frame through AacInputWindow, which slides over the copy, and PcmWriter, which appends to the
 * caller's buffer. The extern C FaacDec functions instead hand out a decoder handle for
 * packet-wise use, in the order open, init, decode, close. Both routes go through configure before
 * the decoder is initialised.
 */
#include "player/audio/AacFrontEnd.h"

#include <neaacdec.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// The build stops if the size or these offsets of FaacFrameInfo drift from the structure in the
// installed neaacdec.h.
static_assert(sizeof(NeAACDecFrameInfo) == sizeof(FaacFrameInfo), "FAAD2 frame information layout");
static_assert(offsetof(NeAACDecFrameInfo, samplerate) == offsetof(FaacFrameInfo, samplerate), "sample rate");
static_assert(offsetof(NeAACDecFrameInfo, channel_position) == offsetof(FaacFrameInfo, channel_position),
              "channel positions");
static_assert(offsetof(NeAACDecFrameInfo, ps) == offsetof(FaacFrameInfo, ps), "PS flag");

namespace vidplay {
namespace {

// 4608 bytes. The window never holds more, so an ADTS frame longer than this ends scanAdts.
constexpr int kWindowBytes = 768 * 6;
constexpr unsigned long kDefaultSampleRate = 8000;

// Must run before NeAACDecInit, which reads these settings. The default object type and rate
// matter for raw input, where no ADTS or ADIF header supplies them.
void configure(NeAACDecHandle h, bool mainDecoder)
{
    NeAACDecConfigurationPtr c = NeAACDecGetCurrentConfiguration(h);
    c->defObjectType = mainDecoder ? LC : MAIN;
    c->defSampleRate = kDefaultSampleRate;
    c->outputFormat = FAAD_FMT_16BIT;
    c->downMatrix = 0;
    // Handles from FaacDecOpen keep the library's own setting here until FaacKeepCoreRate changes
    // it.
    if (mainDecoder)
        c->dontUpSampleImplicitSBR = 1;
    NeAACDecSetConfiguration(h, c);
}

void copyInfo(const NeAACDecFrameInfo& from, FaacFrameInfo* to)
{
    to->bytesconsumed = from.bytesconsumed;
    to->samples = from.samples;
    to->channels = from.channels;
    to->error = from.error;
    to->samplerate = from.samplerate;
    to->sbr = from.sbr;
    to->object_type = from.object_type;
    to->header_type = from.header_type;
    to->num_front_channels = from.num_front_channels;
    to->num_side_channels = from.num_side_channels;
    to->num_back_channels = from.num_back_channels;
    to->num_lfe_channels = from.num_lfe_channels;
    std::memcpy(to->channel_position, from.channel_position, sizeof(to->channel_position));
    to->ps = from.ps;
}

bool startsWith(const uint8_t* p, int n, const char* text)
{
    int len = static_cast<int>(std::strlen(text));
    // The length test comes first, so memcmp never reads beyond the n bytes available.
    return n >= len && std::memcmp(p, text, len) == 0;
}

// The mask ignores the MPEG version bit and the CRC bit but requires the layer bits to be zero. FF
// F1 and FF F9 match; FF FB, an MP3 header, gives F2 and does not.
bool adtsSync(const uint8_t* p, int n)
{
    return n >= 2 && p[0] == 0xFF && (p[1] & 0xF6) == 0xF0;
}

// The input side: a private copy of the stream and a window over it.
struct AacInputWindow {
    std::vector<uint8_t> copy;
    std::vector<uint8_t> window;
    int bytesInWindow = 0;
    // Bytes taken by the last advance that refill has not yet closed up. Each advance overwrites
    // it, so refill must run before the next one.
    int consumed = 0;
    // Stream position of the first byte not yet taken, while inputPos marks how far copy has been
    // read into the window.
    long inputOffset = 0;
    size_t inputPos = 0;
    bool atEnd = false;

    // Restarts the window at an absolute position in copy. An offset past the end gives an empty
    // window with atEnd set.
    void loadFrom(size_t offset)
    {
        if (offset > copy.size())
            offset = copy.size();
        size_t n = copy.size() - offset;
        if (n > window.size())
            n = window.size();
        std::memcpy(window.data(), copy.data() + offset, n);
        bytesInWindow = static_cast<int>(n);
        inputPos = offset + n;
        inputOffset = static_cast<long>(offset);
        consumed = 0;
        atEnd = inputPos >= copy.size();
    }

    // Drops n bytes from the front by count only; the data stays where it is until refill moves
    // it. Clamping keeps bytesInWindow from going negative.
    void advance(int n)
    {
        if (n > bytesInWindow)
            n = bytesInWindow;
        if (n < 0)
            n = 0;
        consumed = n;
        inputOffset += n;
        bytesInWindow -= n;
    }

    // Moves the unread bytes to the front and tops the window up. Until atEnd is set the window
    // was full before the advance, so exactly consumed bytes fit behind the rest: with 371 of 4608
    // taken, 4237 move down and 371 are copied in after them.
    void refill()
    {
        if (consumed > 0) {
            std::memmove(window.data(), window.data() + consumed, bytesInWindow);
            if (!atEnd) {
                size_t left = copy.size() - inputPos;
                size_t n = static_cast<size_t>(consumed);
                if (n >= left) {
                    n = left;
                    atEnd = true;
                }
                std::memcpy(window.data() + bytesInWindow, copy.data() + inputPos, n);
                inputPos += n;
                bytesInWindow += static_cast<int>(n);
            }
            consumed = 0;
        }
        // A trailing tag ends the stream.
        const uint8_t* w = window.data();
        // Emptying the window is what stops both the ADTS scan and the decode loop. The test sees
        // a tag only when it stands at the front, that is, where the next frame would begin.
        if ((bytesInWindow > 3 && startsWith(w, bytesInWindow, "TAG")) ||
            (bytesInWindow > 11 && startsWith(w, bytesInWindow, "LYRICSBEGIN")) ||
            (bytesInWindow > 8 && startsWith(w, bytesInWindow, "APETAGEX")))
            bytesInWindow = 0;
    }
};

// The output side: interleaved 16-bit PCM appended at the caller's buffer.
struct PcmWriter {
    uint8_t* base = nullptr;
    size_t capacity = 0;
    size_t written = 0;
    int channels = 0;
    unsigned long sampleRate = 0;
    // Either 63, which makes append reorder six-channel frames, or 0, which keeps FAAD2's order.
    int channelMask = 0;
    uint64_t totalSamples = 0;

    // Samples are counted over all channels, two bytes each. append does not check, so this has to
    // be asked first.
    bool fits(size_t samples) const { return written + samples * 2 <= capacity; }

    void append(const int16_t* samples, size_t count)
    {
        uint8_t* out = base + written;
        if (channelMask == 63 && channels == 6) {
            // FAAD2 gives C, L, R, Ls, Rs, LFE; the wave order is L, R, C, LFE, Ls, Rs.
            static constexpr int kOrder[6] = {1, 2, 0, 5, 3, 4};
            for (size_t i = 0; i + 6 <= count; i += 6) {
                for (int c = 0; c < 6; ++c)
                    std::memcpy(out + 2 * (i + c), &samples[i + kOrder[c]], 2);
            }
        } else {
            std::memcpy(out, samples, count * 2);
        }
        written += count * 2;
        totalSamples += count;
    }
};

const char* positionName(int code)
{
    // Indexed by FAAD2's channel position codes, so the order of the names matters.
    static const char* const kNames[10] = {"Unknown",     "Center front", "Left front", "Right front",
                                           "Left side",   "Right side",   "Left back",  "Right back",
                                           "Center back", "LFE"};
    return code >= 0 && code < 10 ? kNames[code] : "";
}

void printChannelTable(std::FILE* log, const NeAACDecFrameInfo& info, int channelMask)
{
    int lfe = info.num_lfe_channels;
    std::fprintf(log, "  ---------------------\n");
    if (lfe > 0) {
        std::fprintf(log, " | Config: %2d.%d Ch     |", info.channels - lfe, lfe);
    } else {
        std::fprintf(log, " | Config: %2d Ch       |", info.channels);
    }
    std::fprintf(log, channelMask == 63 ? " WARNING: channels are reordered according to\n" : "\n");
    std::fprintf(log, "  ---------------------");
    std::fprintf(log, channelMask == 63 ? "  MS defaults defined in WAVE_FORMAT_EXTENSIBLE\n" : "\n");
    std::fprintf(log, " | Ch |    Position    |\n");
    std::fprintf(log, "  ---------------------\n");
    for (int i = 0; i < info.channels; ++i)
        std::fprintf(log, " | %.2d | %-14s |\n", i, positionName(info.channel_position[i]));
    std::fprintf(log, "  ---------------------\n");
    std::fprintf(log, "\n");
}

struct StreamInfo {
    float seconds = 0;
    int kbps = 0;
};

// Hops from header to header until the sync is lost or a frame is not wholly in the window. It
// leaves the window where it stopped, so the caller has to reload it before decoding.
StreamInfo scanAdts(AacInputWindow& in)
{
    static constexpr int kRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                       16000, 12000, 11025, 8000,  7350,  0,     0,     0};
    int sampleRate = 0;
    long frames = 0;
    double total = 0;
    for (;;) {
        in.refill();
        const uint8_t* w = in.window.data();
        if (in.bytesInWindow <= 7 || !adtsSync(w, in.bytesInWindow))
            break;
        // The rate index sits in bits 2 to 5: a byte of 0x50 gives index 4, 44100 Hz.
        if (frames == 0)
            sampleRate = kRates[(w[2] & 0x3C) >> 2];
        // The length is 13 bits spread over three bytes and includes the header. For 80 2E 7F it
        // is 0 + 368 + 3 = 371.
        int frameLength = (w[3] & 3) << 11 | w[4] << 3 | w[5] >> 5;
        total += frameLength;
        // A frame shorter than its own header would never move the scan on.
        if (frameLength < 7 || in.bytesInWindow < frameLength)
            break;
        in.advance(frameLength);
        ++frames;
    }
    StreamInfo info;
    // An AAC frame carries 1024 samples per channel, so 44100 Hz is about 43.07 frames a second.
    float framesPerSecond = static_cast<float>(sampleRate) / 1024.0f;
    if (frames > 0) {
        double bytesPerFrame = total / (static_cast<double>(frames) * 1000.0);
        // An average of 371 bytes a frame at 44100 Hz comes to 127.8, which rounds to 128.
        info.kbps = static_cast<int>(8.0 * bytesPerFrame * framesPerSecond + 0.5);
    }
    // Without a known rate the length is reported as one second instead of dividing by zero.
    info.seconds = framesPerSecond != 0 ? static_cast<float>(frames) / framesPerSecond : 1.0f;
    return info;
}

StreamInfo scanAdif(const AacInputWindow& in, int size)
{
    const uint8_t* w = in.window.data();
    int skip = in.bytesInWindow > 4 && (w[4] & 0x80) ? 9 : 0;
    StreamInfo info;
    if (in.bytesInWindow < 8 + skip)
        return info;
    long bitRate = (static_cast<long>(w[4 + skip] & 0x0F) << 19) | (w[5 + skip] << 11) | (w[6 + skip] << 3) |
                   (w[7 + skip] & 0xE0);
    info.seconds =
        size != 0 && bitRate != 0 ? static_cast<float>(size) * 8.0f / static_cast<float>(bitRate) : 0.0f;
    info.kbps = static_cast<int>((bitRate + 500) / 1000);
    return info;
}

}  // namespace

// Call it between opening and initialising the handle: FAAD2 decides at initialisation whether a
// low-rate stream is to be upsampled for implicit SBR.
void FaacKeepCoreRate(void* handle)
{
    if (handle == nullptr)
        return;
    auto h = static_cast<NeAACDecHandle>(handle);
    NeAACDecConfigurationPtr c = NeAACDecGetCurrentConfiguration(h);
    c->dontUpSampleImplicitSBR = 1;
    NeAACDecSetConfiguration(h, c);
}

const char* FaacErrorText(uint8_t code)
{
    return NeAACDecGetErrorMessage(code);
}

// Returns the number of PCM bytes written, 0 when the arguments, memory or decoder handle fail,
// and 1 when the decoder rejects the stream. Since samples are two bytes, 1 can't be confused with
// a real byte count.
int MainDecoderBounded(const uint8_t* input, uint8_t* output, int size, size_t capacity, int* remaining,
                       std::FILE* log)
{
    // Without a stream the texts go nowhere.
    static std::FILE* const kNowhere = std::fopen("/dev/null", "w");
    if (log == nullptr)
        log = kNowhere;
    if (log == nullptr)
        return 0;
    std::fprintf(log, "AAC front end: decoding a stream of %d bytes\n", size);
    auto started = std::chrono::steady_clock::now();
    if (input == nullptr || output == nullptr || size <= 0)
        return 0;

    AacInputWindow in;
    try {
        in.copy.assign(input, input + size);
    } catch (const std::bad_alloc&) {
        std::fprintf(log, "AACMemory allocation error\n");
        return 0;
    }
    try {
        in.window.assign(kWindowBytes, 0);
    } catch (const std::bad_alloc&) {
        std::fprintf(log, "Memory allocation error\n");
        return 0;
    }
    in.loadFrom(0);

    size_t tagSize = 0;
    if (startsWith(in.window.data(), in.bytesInWindow, "ID3") && in.bytesInWindow >= 10) {
        const uint8_t* w = in.window.data();
        // ID3 sizes use seven bits per byte and leave out the 10-byte tag header: 00 00 02 01 is
        // 257, so audio starts at 267.
        tagSize = (static_cast<size_t>(w[6] & 0x7F) << 21 | (w[7] & 0x7F) << 14 | (w[8] & 0x7F) << 7 |
                   (w[9] & 0x7F)) +
                  10;
        in.loadFrom(tagSize);
    }

    NeAACDecHandle h = NeAACDecOpen();
    if (h == nullptr)
        return 0;
    configure(h, true);

    enum class Kind { Adts, Adif, Raw } kind = Kind::Raw;
    StreamInfo stream;
    if (adtsSync(in.window.data(), in.bytesInWindow)) {
        kind = Kind::Adts;
        stream = scanAdts(in);
        // The scan has moved the window on; the decoder must start again from the first frame
        // after the tag.
        in.loadFrom(tagSize);
    } else if (startsWith(in.window.data(), in.bytesInWindow, "ADIF")) {
        kind = Kind::Adif;
        stream = scanAdif(in, size);
    }

    unsigned long rate = 0;
    unsigned char channels = 0;
    long skip =
        NeAACDecInit(h, in.window.data(), static_cast<unsigned long>(in.bytesInWindow), &rate, &channels);
    if (skip < 0) {
        std::fprintf(log, "Error initializing decoder library.\n");
        NeAACDecClose(h);
        return 1;
    }
    // The result of NeAACDecInit is the number of header bytes to pass over, and refill then puts
    // the first frame at the front of the window.
    in.advance(static_cast<int>(skip));
    in.refill();
    std::fprintf(log, "aac info:\n");
    if (kind == Kind::Adts) {
        std::fprintf(log, "ADTS, %.3f sec, %d kbps, %d Hz\n\n", stream.seconds, stream.kbps,
                     static_cast<int>(rate));
    } else if (kind == Kind::Adif) {
        std::fprintf(log, "ADIF, %.3f sec, %d kbps, %d Hz\n\n", stream.seconds, stream.kbps,
                     static_cast<int>(rate));
    } else {
        std::fprintf(log, "RAW\n\n");
    }

    PcmWriter writer;
    bool writerOpen = false;
    int lastPercent = -1;
    while (in.bytesInWindow > 0) {
        // This is what the window holds before each decode, not what is left of the whole input.
        if (remaining != nullptr)
            *remaining = in.bytesInWindow;
        NeAACDecFrameInfo info{};
        void* samples =
            NeAACDecDecode(h, &info, in.window.data(), static_cast<unsigned long>(in.bytesInWindow));
        in.advance(static_cast<int>(info.bytesconsumed));
        if (info.error != 0)
            std::fprintf(log, "Error: %s\n", NeAACDecGetErrorMessage(info.error));
        // The channel count and LFE are known only once a frame has decoded. The layout taken here
        // stays in force for the rest of the stream.
        if (info.error == 0 && !writerOpen) {
            writer.channelMask = info.channels == 6 && info.num_lfe_channels > 0 ? 63 : 0;
            printChannelTable(log, info, writer.channelMask);
            writer.base = output;
            writer.capacity = capacity;
            writer.channels = info.channels;
            writer.sampleRate = info.samplerate;
            writerOpen = true;
        }
        // Widened before multiplying, because an offset above about 21 million times 100 would
        // overflow 32 bits. The offset includes a skipped ID3 tag.
        int percent = static_cast<int>(static_cast<long long>(in.inputOffset) * 100 / size);
        if (percent > 100)
            percent = 100;
        if (percent > lastPercent) {
            std::fprintf(log, "%d%% decoding ...", percent);
            std::fprintf(log, "%s\r", "");
            lastPercent = percent;
        }
        if (info.error == 0 && info.samples > 0 && samples != nullptr) {
            // A frame that doesn't fit ends the decoding; it is never written in part.
            if (!writer.fits(info.samples))
                break;
            writer.append(static_cast<const int16_t*>(samples), info.samples);
        }
        // A decode that took nothing would be repeated on the same bytes forever.
        if (info.error == 0 && info.bytesconsumed == 0)
            break;
        in.refill();
        // Ending here still returns the PCM written by earlier frames.
        if (samples == nullptr)
            break;
    }

    NeAACDecClose(h);
    if (writer.written > 0) {
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Dividing by channels first turns the total into time: 88200 stereo samples at 44100 Hz
        // are one second.
        double length = writer.sampleRate != 0 && writer.channels != 0
                            ? static_cast<double>(writer.totalSamples) / writer.channels / writer.sampleRate
                            : 0.0;
        std::fprintf(log, "Decoding took %.2f sec, %.2f times real time.\n", took,
                     took > 0 ? length / took : 0.0);
    }
    return static_cast<int>(writer.written);
}

}  // namespace vidplay

extern "C" {

int MainDecoder(const uint8_t* input, uint8_t* output, int size, int* remaining)
{
    return vidplay::MainDecoderBounded(input, output, size, SIZE_MAX, remaining, stderr);
}

// Gives null if FAAD2 can't make a decoder. The handle belongs to the caller until FaacDecClose.
void* FaacDecOpen()
{
    NeAACDecHandle h = NeAACDecOpen();
    if (h != nullptr)
        vidplay::configure(h, false);
    return h;
}

// Returns a negative value on failure, otherwise the header bytes to skip. The rate goes through a
// local because FAAD2 writes an unsigned long, which can be wider than the caller's 32-bit value.
long FaacDecInit(void* handle, uint8_t* data, uint32_t length, uint32_t* samplerate, uint8_t* channels)
{
    if (handle == nullptr || data == nullptr)
        return -1;
    unsigned long rate = 0;
    unsigned char ch = 0;
    long r = NeAACDecInit(static_cast<NeAACDecHandle>(handle), data, length, &rate, &ch);
    if (samplerate != nullptr)
        *samplerate = static_cast<uint32_t>(rate);
    if (channels != nullptr)
        *channels = ch;
    return r;
}

// The samples lie in the decoder's own buffer, so they must be copied out before the next decode
// or close. With a null handle, info is left untouched.
void* FaacDecDecode(void* handle, FaacFrameInfo* info, uint8_t* data, uint32_t length)
{
    if (handle == nullptr || info == nullptr)
        return nullptr;
    NeAACDecFrameInfo frame{};
    void* samples = NeAACDecDecode(static_cast<NeAACDecHandle>(handle), &frame, data, length);
    vidplay::copyInfo(frame, info);
    return samples;
}

// For use after a jump in the stream, so that the next frame isn't treated as following the last
// one decoded.
void FaacDecPostSeekReset(void* handle, long frame)
{
    if (handle != nullptr)
        NeAACDecPostSeekReset(static_cast<NeAACDecHandle>(handle), frame);
}

void FaacDecClose(void* handle)
{
    if (handle != nullptr)
        NeAACDecClose(static_cast<NeAACDecHandle>(handle));
}

}  // extern "C"
