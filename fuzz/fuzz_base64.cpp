// Feeds arbitrary text to the Base64 decoder. What decodes must encode to a
// text that decodes to the same bytes, and arbitrary bytes must survive an
// encode and decode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Base64.h"

namespace {

std::vector<unsigned char> decoded(const char* text, int length)
{
    int capacity = length / 4 * 3 + 3;
    std::vector<unsigned char> out(static_cast<size_t>(capacity) + 1);
    const int rc = base64Decode(text, length, out.data(), &capacity);
    if (rc != 0)
        return {};
    // Text with nothing left after the skipped line breaks leaves capacity.
    out.resize(static_cast<size_t>(capacity) <= out.size() ? static_cast<size_t>(capacity) : 0);
    return out;
}

void encodeAndDecode(const unsigned char* bytes, int count)
{
    if (count == 0)
        return;
    int capacity = (count + 2) / 3 * 4 + 1;
    std::vector<char> text(static_cast<size_t>(capacity));
    if (base64Encode(bytes, count, text.data(), &capacity) != 0)
        std::abort();
    if (text[static_cast<size_t>(capacity)] != '\0' || capacity % 4 != 0)
        std::abort();
    const std::vector<unsigned char> back = decoded(text.data(), capacity);
    if (back.size() != static_cast<size_t>(count) || std::memcmp(back.data(), bytes, back.size()) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const int length = static_cast<int>(size);
    // The text in storage of its own size, so that a read past it is seen.
    const std::vector<char> text(data, data + size);
    int written = length / 4 * 3 + 3;
    std::vector<unsigned char> out(static_cast<size_t>(written));
    const bool ok = base64Decode(text.data(), length, out.data(), &written) == 0;
    if (ok && written > 0 && static_cast<size_t>(written) < out.size()) {
        encodeAndDecode(out.data(), written);
        // One byte less room than the bytes is refused, and nothing is
        // written past the room.
        std::vector<unsigned char> small(static_cast<size_t>(written > 1 ? written - 1 : 1));
        int room = written - 1;
        if (base64Decode(text.data(), length, small.data(), &room) != -16)
            std::abort();
    }
    encodeAndDecode(data, length);
    return 0;
}
