// Feeds arbitrary payloads to the four binary body readers. Whatever a reader
// accepts must write back and read again to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/ByteBuffer.h"
#include "protocol/BinaryBodyCodec.h"

namespace {

bool sameBytes(const ByteView& a, const ByteView& b)
{
    // The size test comes first so that memcmp stays within both views, and the zero test keeps it
    // from a null pointer an empty view may hold.
    return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
}

// A refused payload is a normal result and ends the check; after acceptance, a failed write, a
// failed reread or a changed field aborts. Fields are compared, not bytes, so a different encoding
// of equal fields passes.
void ptz(const uint8_t* p, uint32_t n)
{
    PtzOperationBody body;
    if (!readPtzOperationBody(p, n, body))
        return;
    ByteBuffer out;
    PtzOperationBody back;
    if (!writePtzOperationBody(body, out) ||
        !readPtzOperationBody(out.getReadPosition(), out.getLength(), back))
        std::abort();
    if (back.code != body.code || back.cameraId != body.cameraId || back.operation != body.operation ||
        back.name != body.name || back.ptzId != body.ptzId)
        std::abort();
}

void snapshot(const uint8_t* p, uint32_t n)
{
    SnapshotAnswerBody body;
    if (!readSnapshotAnswerBody(p, n, body))
        return;
    // Stays in scope until the comparison, because back.data is a view and may point into this
    // buffer.
    ByteBuffer out;
    SnapshotAnswerBody back;
    if (!writeSnapshotAnswerBody(body, out) ||
        !readSnapshotAnswerBody(out.getReadPosition(), out.getLength(), back))
        std::abort();
    if (back.code != body.code || !sameBytes(back.data, body.data))
        std::abort();
}

void fileData(const uint8_t* p, uint32_t n)
{
    FileReadDataBody body;
    if (!readFileReadDataBody(p, n, body))
        return;
    ByteBuffer out;
    FileReadDataBody back;
    // The write must come first: || evaluates left to right, so the reader gets the position and
    // length of the filled buffer.
    if (!writeFileReadDataBody(body, out) ||
        !readFileReadDataBody(out.getReadPosition(), out.getLength(), back))
        std::abort();
    if (back.code != body.code || back.flag != body.flag || !sameBytes(back.data, body.data))
        std::abort();
}

void comData(const uint8_t* p, uint32_t n)
{
    ComWriteDataBody body;
    if (!readComWriteDataBody(p, n, body))
        return;
    ByteBuffer out;
    ComWriteDataBody back;
    if (!writeComWriteDataBody(body, out) ||
        !readComWriteDataBody(out.getReadPosition(), out.getLength(), back))
        std::abort();
    if (back.param1 != body.param1 || back.param2 != body.param2 || !sameBytes(back.data, body.data))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a selector byte, data + 1 would lie past the end.
    if (size == 0)
        return 0;
    // A copy of exactly the payload, so that any read past it is caught.
    const std::vector<uint8_t> payload(data + 1, data + size);
    const auto n = static_cast<uint32_t>(payload.size());
    // A one-byte input leaves the payload empty, so a reader then gets length 0 and possibly a
    // null pointer.
    const uint8_t* p = payload.data();
    // The selector is not part of the payload; for example 6 % 4 = 2 picks fileData, and only
    // remainder 3 reaches the default.
    switch (data[0] % 4) {
    case 0: ptz(p, n); break;
    case 1: snapshot(p, n); break;
    case 2: fileData(p, n); break;
    default: comData(p, n); break;
    }
    return 0;
}
