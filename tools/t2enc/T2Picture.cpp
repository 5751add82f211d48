/*
 * Generates synthetic frames from size and frame number alone, so equal arguments give the same
 * picture, and scores a decoded picture against its source. Luma and chroma are sampled at the
 * same shifted position, so their patterns move together from frame to frame.
 */
#include <algorithm>
#include <cmath>

#include "tools/t2enc/T2Picture.h"

namespace t2enc {

namespace {

uint8_t clamp8(double v)
{
    return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
}

// A small fixed texture from the pixel position (no random state).
int texture(int x, int y)
{
    // Unsigned arithmetic lets negative coordinates and overflowing products wrap in a defined
    // way; the result ends up in -3..3.
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<int>(h % 7) - 3;
}

}  // namespace

Picture testPicture(int width, int height, int t)
{
    Picture p(width, height);
    double shift = 1.5 * t;
    // The modulo keeps the 20-pixel box inside the picture when a side exceeds 24; max() prevents
    // a zero or negative divisor on smaller ones.
    int boxX = (width / 4 + 3 * t) % std::max(1, width - 24),
        boxY = (height / 3 + 2 * t) % std::max(1, height - 24);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double sx = x + shift, sy = y - 0.5 * t;
            double v =
                128 + 50 * std::sin(0.05 * sx) * std::cos(0.04 * sy) + 25 * std::sin(0.011 * (sx + 2 * sy));
            // Adding 1000 keeps the row positive once sy drops below zero, since integer division
            // truncates toward zero and would otherwise make the band there double height.
            if (((static_cast<int>(sx) / 24) + (static_cast<int>(sy + 1000) / 24)) % 5 == 0) {
                v += 30;
            }
            if (x >= boxX && x < boxX + 20 && y >= boxY && y < boxY + 20) {
                v = 230 - (x - boxX) * 3;
            }
            p.Y(x, y) = clamp8(v + texture(static_cast<int>(sx), static_cast<int>(sy)));
        }
    }
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            double sx = 2 * x + shift, sy = 2 * y - 0.5 * t;
            p.U(x, y) = clamp8(128 + 40 * std::sin(0.02 * sx + 0.01 * sy));
            p.V(x, y) = clamp8(128 + 35 * std::cos(0.015 * sy - 0.02 * sx));
        }
    }
    return p;
}

double psnr(const Picture& source, const Picture& decoded)
{
    double sum = 0;
    size_t n = 0;
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            // Each picture indexes with its own width, so a padded decoded picture still lines up.
            double d = source.Y(x, y) - decoded.Y(x, y);
            sum += d * d;
            ++n;
        }
    }
    for (int y = 0; y < source.height / 2; ++y) {
        for (int x = 0; x < source.width / 2; ++x) {
            double du = source.U(x, y) - decoded.U(x, y), dv = source.V(x, y) - decoded.V(x, y);
            sum += du * du + dv * dv;
            n += 2;
        }
    }
    // Identical pictures would divide by zero.
    if (sum == 0) {
        return 99;
    }
    // If every sample is off by 1, sum equals n and the result is about 48.13 dB.
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

}  // namespace t2enc
