#pragma once

// Credentials as a device reads them from a command body: Base64 text of the
// RC4 stream, under the key, of the clear text and its terminating zero.

#include <string>
#include <vector>

#include "base/Base64.h"
#include "base/Scramble.h"

namespace toolwire {

// The key every device of the protocol expects (the key bytes are the text
// and its terminating zero).
constexpr char kDeviceKey[] = "qwpezr~+=]{;:.<>?!|%_MNBVCPQRTZ!!EYY";

// Undoes the scrambling of text under key into clear. An empty text is an
// empty credential. False when the text is not Base64 or the clear bytes do
// not end with the terminating zero.
inline bool descramble(const std::string& text, const std::string& key, std::string& clear)
{
    clear.clear();
    if (text.empty())
        return true;
    std::vector<unsigned char> bytes(text.size() + 4);
    int room = static_cast<int>(bytes.size());
    if (base64Decode(text.data(), static_cast<int>(text.size()), bytes.data(), &room) != 0)
        return false;
    // Text of line breaks alone leaves room untouched: no bytes either way.
    if (room <= 0 || static_cast<size_t>(room) > text.size() / 4 * 3)
        return false;
    const size_t n = static_cast<size_t>(room);
    rc4Transform(reinterpret_cast<const unsigned char*>(key.c_str()), key.size() + 1, bytes.data(), n);
    if (bytes[n - 1] != 0)
        return false;
    clear.assign(reinterpret_cast<const char*>(bytes.data()), n - 1);
    return true;
}

}  // namespace toolwire
