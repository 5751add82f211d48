#pragma once

// Byte helpers of the older discovery protocol's encoders and decoders:
// fixed-width text fields here, big-endian integers from the device
// protocol's ::wire helpers. Callers check every length before they read.

#include <cstdint>
#include <cstring>
#include <string>

#include "protocol/WireBytes.h"

namespace oldproto {
namespace wire {

// A text field of width bytes: the text's bytes, zero-filled; a longer text
// is cut to width bytes without terminator.
inline void putText(uint8_t* at, size_t width, const char* text)
{
    std::memset(at, 0, width);
    if (text == nullptr)
        return;
    size_t length = std::strlen(text);
    std::memcpy(at, text, length < width ? length : width);
}

inline void putText(uint8_t* at, size_t width, const std::string& text)
{
    putText(at, width, text.c_str());
}

// The bytes up to the first zero, or all width bytes when there is none.
inline std::string getText(const uint8_t* at, size_t width)
{
    const void* zero = std::memchr(at, 0, width);
    size_t length = zero == nullptr ? width : static_cast<size_t>(static_cast<const uint8_t*>(zero) - at);
    return std::string(reinterpret_cast<const char*>(at), length);
}

// Copies text into a char array of size bytes, cut to size - 1 characters
// and zero-terminated; the rest of the array is zeroed.
inline void copyCut(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    size_t length = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), length);
}

}  // namespace wire
}  // namespace oldproto
