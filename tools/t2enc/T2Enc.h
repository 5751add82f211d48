#pragma once
// The test encoder of the type-2 video format: I and P pictures from 4:2:0
// pictures, skipped macroblocks, the AC prediction flag chosen per block, all
// three coefficient escapes, both byte orders, blank pictures, vectors within
// +-15.5 pixels. It keeps its reference by decoding its own frames with the
// golden model.
#include <cstdint>
#include <vector>

#include "tools/t2enc/T2Golden.h"
#include "tools/t2enc/T2Picture.h"

namespace t2enc {

enum class AcChoice { Cheaper, Never, Always };

struct Options {
    int q = 4;
    bool predicted = false;
    bool wordOrder = false;
    int searchRange = 7;  // full pixels; vectors stay within +-15.5
    bool allowSkip = true;
    int intraEvery = 0;  // in P pictures, every n-th macroblock intra (0: by cost)
    AcChoice ac = AcChoice::Cheaper;
};

struct Stats {
    int intra = 0;
    int inter = 0;
    int skipped = 0;
    int escapes[3] = {};
    int acPredicted = 0;
    int acPlain = 0;
    int largestVector = 0;  // half pixels
    int bytes = 0;
};

class Encoder {
public:
    Encoder(int width, int height);
    /// One frame; empty when it would exceed the largest frame length.
    std::vector<uint8_t> encode(const Picture& source, const Options& options, Stats* stats = nullptr);
    /// An I picture whose blocks carry only the given quantised DCs, six per
    /// macroblock (blocks 0..5) in macroblock order, and no other
    /// coefficient. It makes DCs up to 255 that no source picture gives: at
    /// Q 5..31 their products pass 2047. Empty when `dcs` does not hold six
    /// DCs of 1..255 per macroblock.
    std::vector<uint8_t> encodeDcs(const std::vector<int>& dcs, const Options& options);
    /// The encoder's reconstruction (what a decoder shows), W16 x H16.
    const Picture& reconstruction() const { return golden_.picture(); }

private:
    struct Impl;
    std::vector<uint8_t> finish(Impl& impl, const Options& options, Stats* stats);
    int width16_, height16_;
    GoldenDecoder golden_;
};

/// A blank picture frame (quantiser 0) of grey level `grey`.
std::vector<uint8_t> blankFrame(int grey, bool wordOrder);

}  // namespace t2enc
