/*
 * Draws a synthetic picture from a FrameSpec, compresses it with libjpeg-turbo and offers two ways
 * to decode the result. decode runs the decoder under test, while referencePlanes reads libjpeg's
 * component planes before upsampling. Both start from the same JPEG bytes, so compression loss is
 * common to them and a comparison shows only how the decoders differ. The segment helpers step
 * through the header by segment lengths, which works only up to the first scan.
 */
#pragma once

// Test frames made with libjpeg-turbo, and its raw (not upsampled) planes as
// the reference for the decoder's output.
#include <cstddef>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "player/mjpeg/JpegDecoder.h"

namespace jpegtest {

// Hands the decoder back to JpegDecRelease, the counterpart of JpegDecCreate; unique_ptr skips the
// call for a null pointer.
struct DecoderDeleter {
    void operator()(vidplay::mjpeg::JpegDecoder* d) const { vidplay::mjpeg::JpegDecRelease(d); }
};
// A decoder released with its owner.
using Decoder = std::unique_ptr<vidplay::mjpeg::JpegDecoder, DecoderDeleter>;

inline Decoder makeDecoder(int maxWidth, int maxHeight)
{
    vidplay::mjpeg::JpegDecCreateRecord record;
    record.maxWidth = maxWidth;
    record.maxHeight = maxHeight;
    return Decoder(vidplay::mjpeg::JpegDecCreate(&record));
}

// One whole frame into `out`; answers the decoder's result.
inline int decode(const Decoder& d, const std::vector<uint8_t>& jpeg, vidplay::mjpeg::JpegFrameOutput* out)
{
    return vidplay::mjpeg::JpegDecFrame(d.get(), jpeg.data(), jpeg.size(), 0, 0, out);
}

// The sampling factors go to libjpeg as they are, and their ratio sets the format: the defaults
// give 4:2:0, luma 1x2 with chroma 1x2 gives 4:4:4. They are ignored for grey frames. A
// restartInterval of 0 writes no restart markers.
struct FrameSpec {
    int width = 64;
    int height = 48;
    int lumaH = 2;  // luma sampling
    int lumaV = 2;
    int chromaH = 1;  // Cb and Cr sampling
    int chromaV = 1;
    bool grey = false;
    int restartInterval = 0;  // in MCUs
    int quality = 75;
    bool progressive = false;
    bool arithmetic = false;
    int pattern = 0;  // picks other picture content
};

// Picture content in YCbCr: the left half of the MCU columns is flat in
// 16 x 16 tiles (blocks with a DC coefficient only), the rest has gradients,
// edges and noise.
inline void samplesAt(const FrameSpec& s, int x, int y, uint8_t out[3])
{
    uint32_t tile = static_cast<uint32_t>((x / 16) * 131 + (y / 16) * 71 + s.pattern * 29);
    // Width 64 makes columns 0 to 31 flat, width 37 only 0 to 15, and below 32 there is no flat
    // part.
    if (x < (s.width / 32) * 16) {
        out[0] = static_cast<uint8_t>(40 + (tile * 37) % 180);
        out[1] = static_cast<uint8_t>(60 + (tile * 53) % 140);
        out[2] = static_cast<uint8_t>(60 + (tile * 91) % 140);
        return;
    }
    // Depends only on position and pattern, so a spec gives the same picture on every run. The sum
    // is computed in int: at 704 x 576 with small pattern numbers it stays far below 2^31, and the
    // later multiplication wraps as unsigned.
    uint32_t noise = static_cast<uint32_t>(x * 7919 + y * 104729 + s.pattern * 15485863);
    noise ^= noise >> 13;
    noise *= 0x5bd1e995u;
    noise ^= noise >> 15;
    double wave = 40 * std::sin((x + s.pattern * 5) * 0.21) * std::cos(y * 0.13);
    int luma = 60 + (x * 2 + y) % 120 + static_cast<int>(wave) + static_cast<int>(noise % 9) - 4;
    if (((x / 11) + (y / 7)) % 5 == 0)
        luma += 50;
    // Gradient, wave, noise and edge can add up to about 270, hence the clamp. Chroma stays within
    // 98 to 158 and needs none.
    out[0] = static_cast<uint8_t>(luma < 0 ? 0 : (luma > 255 ? 255 : luma));
    out[1] = static_cast<uint8_t>(128 + static_cast<int>(30 * std::sin(x * 0.05 + y * 0.02)));
    out[2] = static_cast<uint8_t>(128 + static_cast<int>(30 * std::cos(y * 0.07)));
}

inline std::vector<uint8_t> encodeFrame(const FrameSpec& s)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // libjpeg's standard handler exits the process on a fatal error, so no call below returns a
    // failure to check.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // Starting from null and 0, jpeg_mem_dest allocates the buffer itself and grows it; the caller
    // has to free it, and both variables are final only after jpeg_finish_compress.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(s.width);
    c.image_height = static_cast<JDIMENSION>(s.height);
    c.input_components = s.grey ? 1 : 3;
    c.in_color_space = s.grey ? JCS_GRAYSCALE : JCS_YCbCr;
    // This call and jpeg_set_colorspace fill comp_info, sampling factors included, so the spec's
    // factors must be written after both or they would be lost.
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, s.grey ? JCS_GRAYSCALE : JCS_YCbCr);
    jpeg_set_quality(&c, s.quality, TRUE);
    if (!s.grey) {
        c.comp_info[0].h_samp_factor = s.lumaH;
        c.comp_info[0].v_samp_factor = s.lumaV;
        for (int i = 1; i < 3; ++i) {
            c.comp_info[i].h_samp_factor = s.chromaH;
            c.comp_info[i].v_samp_factor = s.chromaV;
        }
    }
    c.restart_interval = static_cast<unsigned>(s.restartInterval);
    c.arith_code = s.arithmetic ? TRUE : FALSE;
    if (s.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(s.width) * 3);
    while (c.next_scanline < c.image_height) {
        int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < s.width; ++x) {
            uint8_t px[3];
            samplesAt(s, x, y, px);
            if (s.grey)
                row[static_cast<size_t>(x)] = px[0];
            else
                std::memcpy(&row[static_cast<size_t>(x) * 3], px, 3);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}

// One component's samples as the reference decoder gives them.
struct Plane {
    int width = 0;                 // samples per row that belong to the picture
    int height = 0;                // rows that belong to the picture
    std::vector<uint8_t> samples;  // width x height
};

// The planes of libjpeg-turbo's accurate integer decoding, without
// upsampling.
inline std::vector<Plane> referencePlanes(const std::vector<uint8_t>& jpeg)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    // Has to be set between jpeg_read_header and jpeg_start_decompress; it turns off upsampling
    // and colour conversion.
    d.raw_data_out = TRUE;
    d.dct_method = JDCT_ISLOW;
    d.out_color_space = d.jpeg_color_space;
    jpeg_start_decompress(&d);
    int count = d.num_components;
    int maxV = d.max_v_samp_factor;
    std::vector<Plane> planes(static_cast<size_t>(count));
    std::vector<std::vector<uint8_t>> storage(static_cast<size_t>(count));
    std::vector<std::vector<JSAMPROW>> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        jpeg_component_info& ci = d.comp_info[i];
        Plane& p = planes[static_cast<size_t>(i)];
        p.width = static_cast<int>(ci.downsampled_width);
        p.height = static_cast<int>(ci.downsampled_height);
        // libjpeg writes whole blocks, so the scratch rows are wider than the picture: 37 pixels
        // in 4:2:0 give 19 chroma samples but 3 blocks, 24 bytes.
        int stride = static_cast<int>(ci.width_in_blocks) * 8;
        int bandRows = ci.v_samp_factor * 8;
        storage[static_cast<size_t>(i)].resize(static_cast<size_t>(stride) * bandRows);
        for (int r = 0; r < bandRows; ++r)
            rows[static_cast<size_t>(i)].push_back(storage[static_cast<size_t>(i)].data() +
                                                   static_cast<size_t>(r) * stride);
        p.samples.resize(static_cast<size_t>(p.width) * p.height);
    }
    int band = 0;
    while (d.output_scanline < d.output_height) {
        JSAMPARRAY arrays[3];
        for (int i = 0; i < count; ++i)
            arrays[i] = rows[static_cast<size_t>(i)].data();
        // Each call delivers one MCU row, v_samp_factor * 8 rows per component: in 4:2:0, 16 of
        // luma and 8 of each chroma. It needs room for maxV * 8 lines and moves output_scanline on
        // by as many.
        jpeg_read_raw_data(&d, arrays, static_cast<JDIMENSION>(maxV * 8));
        for (int i = 0; i < count; ++i) {
            Plane& p = planes[static_cast<size_t>(i)];
            int bandRows = d.comp_info[i].v_samp_factor * 8;
            for (int r = 0; r < bandRows; ++r) {
                int y = band * bandRows + r;
                // The last band may reach below the picture: with 29 luma rows, band 1 holds rows
                // 16 to 31 and only 16 to 28 are kept.
                if (y >= p.height)
                    break;
                std::memcpy(&p.samples[static_cast<size_t>(y) * p.width],
                            rows[static_cast<size_t>(i)][static_cast<size_t>(r)],
                            static_cast<size_t>(p.width));
            }
        }
        ++band;
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return planes;
}

// The frame without its segments of marker `marker` (DHT 0xC4, DQT 0xDB),
// walking the header segments up to the first SOS.
inline std::vector<uint8_t> withoutSegments(const std::vector<uint8_t>& jpeg, uint8_t marker)
{
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        uint8_t m = jpeg[pos + 1];
        size_t length = static_cast<size_t>((jpeg[pos + 2] << 8) | jpeg[pos + 3]);
        // Scan data has no length to step by, so everything from SOS on is copied as it stands.
        // Checked before the comparison with marker, so SOS itself is never removed.
        if (m == 0xDA) {
            out.insert(out.end(), jpeg.begin() + static_cast<long>(pos), jpeg.end());
            return out;
        }
        if (m != marker)
            out.insert(out.end(), jpeg.begin() + static_cast<long>(pos),
                       jpeg.begin() + static_cast<long>(pos + 2 + length));
        pos += 2 + length;
    }
    return out;
}

// Offset of the first marker `marker` in the header part, or 0.
inline size_t findMarker(const std::vector<uint8_t>& jpeg, uint8_t marker)
{
    size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        // Compared before the SOS check, so that SOS can itself be looked for. Since the walk
        // starts behind the SOI, 0 is never a real hit.
        if (jpeg[pos + 1] == marker)
            return pos;
        if (jpeg[pos + 1] == 0xDA)
            return 0;
        pos += 2 + static_cast<size_t>((jpeg[pos + 2] << 8) | jpeg[pos + 3]);
    }
    return 0;
}

}  // namespace jpegtest
