#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace h264engine {

// Pictures larger than this in either direction are refused.
constexpr int kMaxSide = 8192;

// One decoded 4:2:0 picture; the planes stay valid until the engine's next
// Send or Receive.
struct Planes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int width = 0;
    int height = 0;
    int lumaStride = 0;
    int chromaStride = 0;
};

// An H.264 decoder taking one Annex B access unit at a time: one thread, low
// delay, so that a picture comes out of the access unit that completes it.
class AvH264Engine {
public:
    enum Result { kPicture = 0, kNone = 1, kRefused = 2 };

    // Null when the decoder cannot be made. `cropped` false keeps the whole
    // macroblock frame (the stream's cropping is not applied).
    static std::unique_ptr<AvH264Engine> Create(bool cropped);
    ~AvH264Engine();
    AvH264Engine(const AvH264Engine&) = delete;
    AvH264Engine& operator=(const AvH264Engine&) = delete;

    // Hands over one access unit; false when the decoder refused it.
    bool Send(const uint8_t* data, size_t length);
    // The next picture: kPicture with `out` filled, kNone when the data
    // handed over so far gives no further picture, kRefused for a picture
    // that is not 8-bit 4:2:0 or is larger than kMaxSide (it is dropped).
    Result Receive(Planes& out);

private:
    struct State;
    explicit AvH264Engine(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace h264engine
