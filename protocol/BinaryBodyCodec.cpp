/*
 * Translates four command bodies between structures and payload bytes. Writers check the total
 * size and reserve it before appending; readers take the fields in the same order through a
 * PayloadCursor into a local body, and assign it at the end, so a failed read leaves the caller's
 * body unchanged. Data read back is a view into the payload, which must outlive it, while the PTZ
 * texts are copied.
 */
#include "protocol/BinaryBodyCodec.h"

#include <cstring>
#include <utility>

#include "base/ByteBuffer.h"
#include "protocol/CommandHead.h"
#include "protocol/WireBytes.h"

namespace {

// Sizes are summed in 64 bits so that no announced length can wrap them.
bool reserveBody(uint64_t size, ByteBuffer& out)
{
    // The limit is tested on the 64-bit sum, before the narrowing to int.
    if (size == 0 || size > kMaxCommandPayloadLength)
        return false;
    return out.reserve(static_cast<int>(size));
}

bool appendI32(ByteBuffer& out, int32_t value)
{
    uint8_t bytes[4];
    // The cast keeps the bit pattern: -1 goes out as 0xFFFFFFFF.
    wire::writeU32(bytes, static_cast<uint32_t>(value));
    return out.append(bytes, sizeof bytes);
}

bool appendBytes(ByteBuffer& out, const uint8_t* data, uint32_t size)
{
    return out.append(data, size);
}

// Sequential reader over one payload: every take checks the room first.
class PayloadCursor {
public:
    // A null payload counts as empty whatever its length, so the first take fails instead of
    // reading it.
    PayloadCursor(const uint8_t* bytes, uint32_t n) : bytes_(bytes), size_(bytes ? n : 0) {}

    // Cannot wrap, because pos_ moves only after a check against this value. A failed take leaves
    // the position where it was.
    uint32_t remaining() const { return size_ - pos_; }

    bool takeI32(int32_t& value)
    {
        if (remaining() < 4)
            return false;
        value = wire::readI32(bytes_ + pos_);
        pos_ += 4;
        return true;
    }

    bool takeU8(uint8_t& value)
    {
        if (remaining() < 1)
            return false;
        value = bytes_[pos_++];
        return true;
    }

    // A length read from the payload: negative or beyond the payload fails.
    bool takeView(int32_t length, ByteView& view)
    {
        // Comparing with the room left, rather than adding the length to pos_, rules out an
        // overflow.
        if (length < 0 || static_cast<uint32_t>(length) > remaining())
            return false;
        // An empty view carries a null pointer, so users must look at the size first.
        view.data = length > 0 ? bytes_ + pos_ : nullptr;
        view.size = static_cast<uint32_t>(length);
        pos_ += view.size;
        return true;
    }

private:
    const uint8_t* bytes_;
    uint32_t size_;
    uint32_t pos_ = 0;
};

// The texts of the PTZ body end at their first zero byte.
std::string textOf(const ByteView& view)
{
    if (view.size == 0)
        return std::string();
    const auto* text = reinterpret_cast<const char*>(view.data);
    // The search stops at the view's end, as the sender need not write a zero: seven bytes "abc",
    // zero, "xyz" give "abc", and three bytes "abc" give the same.
    return std::string(text, strnlen(text, view.size));
}

bool appendText(ByteBuffer& out, const std::string& text)
{
    if (!appendI32(out, static_cast<int32_t>(text.size())))
        return false;
    // An empty text is its zero length word alone. No terminator is written for the others either.
    return text.empty() || out.append(text.data(), static_cast<unsigned>(text.size()));
}

}  // namespace

bool writePtzOperationBody(const PtzOperationBody& body, ByteBuffer& out)
{
    // Five words of 4 bytes: code, camera id, two text lengths and PTZ id. Texts of 4 and 3 bytes
    // make 27.
    const uint64_t size = 20ull + body.operation.size() + body.name.size();
    if (!reserveBody(size, out))
        return false;
    return appendI32(out, body.code) && appendI32(out, body.cameraId) && appendText(out, body.operation) &&
           appendText(out, body.name) && appendI32(out, body.ptzId);
}

bool readPtzOperationBody(const uint8_t* bytes, uint32_t n, PtzOperationBody& body)
{
    PayloadCursor in(bytes, n);
    PtzOperationBody read;
    int32_t length = 0;
    ByteView text;
    if (!in.takeI32(read.code) || !in.takeI32(read.cameraId))
        return false;
    // The length has to be taken before the view that uses it; && keeps that order.
    if (!in.takeI32(length) || !in.takeView(length, text))
        return false;
    read.operation = textOf(text);
    if (!in.takeI32(length) || !in.takeView(length, text))
        return false;
    read.name = textOf(text);
    // An older peer ends the body after the name: the PTZ id is then 1.
    if (!in.takeI32(read.ptzId))
        read.ptzId = 1;
    // One to three leftover bytes also give PTZ id 1, and bytes after a complete id are ignored.
    body = std::move(read);
    return true;
}

bool writeSnapshotAnswerBody(const SnapshotAnswerBody& body, ByteBuffer& out)
{
    if (body.data.data == nullptr || body.data.size == 0)
        return false;
    // Length and code come before the data: 100 bytes of data make a body of 108.
    if (!reserveBody(8ull + body.data.size, out))
        return false;
    return appendI32(out, static_cast<int32_t>(body.data.size)) && appendI32(out, body.code) &&
           appendBytes(out, body.data.data, body.data.size);
}

bool readSnapshotAnswerBody(const uint8_t* bytes, uint32_t n, SnapshotAnswerBody& body)
{
    PayloadCursor in(bytes, n);
    SnapshotAnswerBody read;
    int32_t length = 0;
    if (!in.takeI32(length) || !in.takeI32(read.code))
        return false;
    // Empty data is refused on reading as on writing.
    if (length < 1 || !in.takeView(length, read.data))
        return false;
    body = read;
    return true;
}

bool writeFileReadDataBody(const FileReadDataBody& body, ByteBuffer& out)
{
    // Unlike the snapshot answer, this body may be empty; a null pointer is refused only when a
    // size goes with it.
    if (body.data.size > 0 && body.data.data == nullptr)
        return false;
    // Length 4, flag 1 and code 4 bytes: an empty answer is 9 bytes long.
    if (!reserveBody(9ull + body.data.size, out))
        return false;
    if (!appendI32(out, static_cast<int32_t>(body.data.size)) || !out.append(&body.flag, 1) ||
        !appendI32(out, body.code))
        return false;
    return body.data.size == 0 || appendBytes(out, body.data.data, body.data.size);
}

bool readFileReadDataBody(const uint8_t* bytes, uint32_t n, FileReadDataBody& body)
{
    PayloadCursor in(bytes, n);
    FileReadDataBody read;
    int32_t length = 0;
    if (!in.takeI32(length) || !in.takeU8(read.flag) || !in.takeI32(read.code))
        return false;
    if (!in.takeView(length, read.data))
        return false;
    body = read;
    return true;
}

bool writeComWriteDataBody(const ComWriteDataBody& body, ByteBuffer& out)
{
    if (body.data.data == nullptr || body.data.size == 0)
        return false;
    if (!reserveBody(12ull + body.data.size, out))
        return false;
    // The data stands between its length and the two parameters, so their place depends on it:
    // with 5 bytes they start at offsets 9 and 13, and the body has 17.
    return appendI32(out, static_cast<int32_t>(body.data.size)) &&
           appendBytes(out, body.data.data, body.data.size) && appendI32(out, body.param1) &&
           appendI32(out, body.param2);
}

bool readComWriteDataBody(const uint8_t* bytes, uint32_t n, ComWriteDataBody& body)
{
    PayloadCursor in(bytes, n);
    ComWriteDataBody read;
    int32_t length = 0;
    if (!in.takeI32(length) || length < 1 || !in.takeView(length, read.data))
        return false;
    // A length that reaches into the parameters fails here: 6 in a 17-byte body leaves 7 bytes,
    // one too few for both.
    if (!in.takeI32(read.param1) || !in.takeI32(read.param2))
        return false;
    body = read;
    return true;
}
