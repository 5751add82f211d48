#pragma once
// A plain decoding model of the type-2 format: bit by bit, code words looked
// up by their text, pictures without margins (motion reads clamp their
// coordinates). Slow and simple, for comparison with the decoder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/t2enc/T2Picture.h"

namespace t2enc {

class GoldenDecoder {
public:
    GoldenDecoder(int width, int height);
    /// Decodes one frame; false when it is refused (no marker, bad length).
    /// A blank picture returns true and keeps the reference.
    bool decode(const std::vector<uint8_t>& frame);
    /// The last decoded picture (W16 x H16).
    const Picture& picture() const { return ref_; }
    bool lastWasBlank() const { return blank_; }
    int blankGrey() const { return grey_; }

private:
    struct State;
    void decodePicture(State& s);
    int width16_, height16_;
    Picture ref_;
    bool blank_ = false;
    int grey_ = 0;
};

}  // namespace t2enc
