#pragma once

#include <cstddef>
#include <cstring>

// Copies a caller's text into a fixed record field: the field is cleared
// first and always ends with a terminator, a longer text is cut, and a null
// text leaves the field empty.
inline void CopyText(char* field, size_t size, const char* text)
{
    std::memset(field, 0, size);
    if (text == nullptr || size == 0)
        return;
    std::memcpy(field, text, strnlen(text, size - 1));
}
