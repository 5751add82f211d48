/*
 * Converts text to and from int, bool and UTF-8 and cuts text at a delimiter, with free functions
 * that share no state. Results go into the caller's out parameter, while splitString adds to the
 * pieces already there. toUtf8 settles each code point first and then leaves the byte layout to
 * appendUtf8.
 */
#include "base/StringUtil.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool stringToInt(const std::string& text, int& out)
{
    // strtol instead of atoi: same result for texts that fit, but defined for
    // texts beyond the int range (they are clamped).
    long value = std::strtol(text.c_str(), nullptr, 10);
    // Where long has 64 bits, "3000000000" arrives here whole and becomes 2147483647; where it has
    // 32 bits, strtol has already clamped it.
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    out = static_cast<int>(value);
    return true;
}

bool intToString(const int& value, std::string& out)
{
    char buffer[32] = {};
    std::snprintf(buffer, sizeof(buffer), "%d", value);
    out = buffer;
    return true;
}

// Only text is folded, and only its ASCII letters, so word must be given in lower case.
static bool equalsIgnoringCase(const std::string& text, const char* word)
{
    size_t n = std::strlen(word);
    if (text.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

bool stringToBool(const std::string& text, bool& out)
{
    if (equalsIgnoringCase(text, "true")) {
        out = true;
        return true;
    }
    if (equalsIgnoringCase(text, "false")) {
        out = false;
        return true;
    }
    return false;
}

void splitString(const std::string& text, std::vector<std::string>& pieces, const std::string& delimiter)
{
    if (text.empty())
        return;
    if (delimiter.empty()) {
        pieces.push_back(text);
        return;
    }
    size_t position = 0;
    for (;;) {
        size_t found = text.find(delimiter, position);
        if (found == std::string::npos) {
            pieces.push_back(text.substr(position));
            return;
        }
        pieces.push_back(text.substr(position, found - position));
        // The search resumes behind the whole delimiter, so matches never overlap: "aaa" cut at
        // "aa" gives "" and "a".
        position = found + delimiter.size();
    }
}

// Expects a code point up to 0x10FFFF that is no surrogate; toUtf8 sees to both. 0x20AC takes the
// three-byte branch and gives E2 82 AC.
static void appendUtf8(uint32_t codePoint, std::string& bytes)
{
    if (codePoint < 0x80) {
        bytes += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        bytes += static_cast<char>(0xC0 | (codePoint >> 6));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        bytes += static_cast<char>(0xE0 | (codePoint >> 12));
        bytes += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (codePoint >> 18));
        bytes += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

int toUtf8(const std::wstring& text, std::string& out)
{
    const uint32_t replacement = 0xFFFD;
    std::string bytes;
    bytes.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t unit = static_cast<uint32_t>(text[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
            uint32_t low = static_cast<uint32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For the pair D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
                appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), bytes);
                ++i;
                continue;
            }
        }
        if ((unit >= 0xD800 && unit <= 0xDFFF) || unit > 0x10FFFF)
            unit = replacement;
        appendUtf8(unit, bytes);
    }
    // The count returned covers the bytes behind a zero too: three units 'a', 0, 'b' leave "a" in
    // out but return 3.
    size_t zero = bytes.find('\0');
    out = zero == std::string::npos ? bytes : bytes.substr(0, zero);
    return static_cast<int>(bytes.size());
}
