#pragma once
// A 4:2:0 picture: luma width x height, chroma each half size.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace t2enc {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y, u, v;

    Picture() = default;
    Picture(int w, int h)
        : width(w),
          height(h),
          y(static_cast<size_t>(w) * h),
          u(static_cast<size_t>(w / 2) * (h / 2)),
          v(static_cast<size_t>(w / 2) * (h / 2))
    {
    }
    uint8_t& Y(int x, int row) { return y[static_cast<size_t>(row) * width + x]; }
    uint8_t& U(int x, int row) { return u[static_cast<size_t>(row) * (width / 2) + x]; }
    uint8_t& V(int x, int row) { return v[static_cast<size_t>(row) * (width / 2) + x]; }
    uint8_t Y(int x, int row) const { return y[static_cast<size_t>(row) * width + x]; }
    uint8_t U(int x, int row) const { return u[static_cast<size_t>(row) * (width / 2) + x]; }
    uint8_t V(int x, int row) const { return v[static_cast<size_t>(row) * (width / 2) + x]; }
};

/// A test sequence picture: smooth shading, edges, a moving block and a little
/// texture; frame t moves by sub-pixel steps.
Picture testPicture(int width, int height, int t);

/// PSNR of the luma and chroma of `decoded` (any size at least the source's)
/// against `source`, over the source's area.
double psnr(const Picture& source, const Picture& decoded);

}  // namespace t2enc
