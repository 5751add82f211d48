// The picture capture of a player: its last decoded picture, read with the
// geometry it was decoded with (a newer renderer may have another), made
// into a BMP file image in a buffer the player keeps.
#include <climits>
#include <mutex>
#include <new>

#include "player/BmpCapture.h"
#include "player/PlayResult.h"
#include "player/Player.h"

namespace vidplay {

int Player::CaptureOnePicture(uint8_t** bmp, int* size)
{
    if (bmp != nullptr)
        *bmp = nullptr;
    if (size != nullptr)
        *size = 0;
    if (bmp == nullptr || size == nullptr)
        return kBadArgument;
    // The render lock keeps the renderer and the decode thread's renderer
    // changes out; the last-picture lock keeps the picture whole.
    HostRenderLock render(*this);
    if (!renderer_)
        return kNoRenderer;
    std::lock_guard<std::mutex> last(lastPictureLock_);
    if (lastPicture_.empty() || lastGeometry_.height == 0)
        return kCaptureFailed;
    CaptureSource source;
    source.pixels = lastPicture_.data();
    source.bytes = lastPicture_.size();
    source.width = lastGeometry_.width;
    source.height = lastGeometry_.height;
    source.lineSize = lastGeometry_.lineSize;
    source.kind = SurfaceKindOfFormat(lastGeometry_.pixelFormat);
    const uint64_t need = BmpFileBytes(source.width, source.height);
    if (need > INT_MAX)
        return kCaptureFailed;
    // The buffer is kept for the next capture; only a larger picture makes
    // a new one.
    if (captureBuffer_.size() < need) {
        captureBuffer_ = std::vector<uint8_t>();
        try {
            captureBuffer_.resize(static_cast<size_t>(need));
        } catch (const std::bad_alloc&) {
            return kCaptureFailed;
        }
    }
    if (!WriteBmp(source, captureBuffer_.data(), captureBuffer_.size()))
        return kCaptureFailed;
    *bmp = captureBuffer_.data();
    *size = static_cast<int>(need);
    return 0;
}

}  // namespace vidplay
