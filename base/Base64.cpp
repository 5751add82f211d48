/*
 * Converts bytes to Base64 text and back in buffers the caller supplies. Both directions check
 * their arguments and work out the room needed before the first byte goes to the output, so an
 * error return leaves the output buffer untouched. Decoding makes two passes: checkText rejects
 * bad input and counts the characters that matter, and only then does the second pass turn groups
 * of four into bytes, relying on that check.
 */
#include "base/Base64.h"

#include <cstdint>

namespace {

const int kNullPointer = -4;
const int kInvalidParameter = -8;
const int kBufferTooSmall = -16;
const int kBadCharacter = -18;

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of an alphabet character, or -1.
int sextetOf(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Number of characters to skip at i: 2 for a CR LF pair, 1 for a lone LF.
int lineBreakAt(const char* text, int length, int i)
{
    if (text[i] == '\n')
        return 1;
    // A carriage return with no line feed behind it yields 0, so checkText goes on to reject it as
    // a bad character.
    if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n')
        return 2;
    return 0;
}

// Check pass: counts the characters that are not skipped line breaks.
// Returns 0 or kBadCharacter.
int checkText(const char* text, int length, int64_t& counted)
{
    int padding = 0;
    counted = 0;
    for (int i = 0; i < length;) {
        int skip = lineBreakAt(text, length, i);
        if (skip > 0) {
            i += skip;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Padding is counted across the whole text, so an alphabet character after the first = is
        // refused: QQ== passes while QQ=A fails.
        if (c == '=') {
            if (++padding > 2)
                return kBadCharacter;
        } else if (c >= 128 || sextetOf(c) < 0 || padding > 0) {
            return kBadCharacter;
        }
        ++counted;
        ++i;
    }
    return 0;
}

}  // namespace

int base64Encode(const unsigned char* data, int count, char* out, int* capacity)
{
    if (data == nullptr || out == nullptr || capacity == nullptr)
        return kNullPointer;
    if (count < 0)
        return kInvalidParameter;
    if (count == 0)
        return 0;
    // Three bytes make four characters and a started group counts as a whole one: 4 bytes give (4
    // + 2) / 3 * 4 + 1 = 9 with the zero. The 64-bit sum cannot overflow before the range test.
    int64_t needed = (static_cast<int64_t>(count) + 2) / 3 * 4 + 1;
    if (needed > INT32_MAX)
        return kInvalidParameter;
    if (*capacity < needed) {
        *capacity = static_cast<int>(needed);
        return kBufferTooSmall;
    }
    int written = 0;
    int i = 0;
    for (; i + 3 <= count; i += 3) {
        uint32_t group = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        out[written++] = kAlphabet[(group >> 18) & 0x3F];
        out[written++] = kAlphabet[(group >> 12) & 0x3F];
        out[written++] = kAlphabet[(group >> 6) & 0x3F];
        out[written++] = kAlphabet[group & 0x3F];
    }
    int rest = count - i;
    // One byte left over gives two characters and two =, two bytes give three and one: the single
    // byte 0x41 becomes QQ==.
    if (rest > 0) {
        uint32_t group = uint32_t(data[i]) << 16;
        if (rest == 2)
            group |= uint32_t(data[i + 1]) << 8;
        out[written++] = kAlphabet[(group >> 18) & 0x3F];
        out[written++] = kAlphabet[(group >> 12) & 0x3F];
        out[written++] = rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out[written++] = '=';
    }
    out[written] = '\0';
    *capacity = written;
    return 0;
}

int base64Decode(const char* text, int length, unsigned char* out, int* capacity)
{
    if (text == nullptr || out == nullptr || capacity == nullptr)
        return kNullPointer;
    if (length < 0)
        return kInvalidParameter;
    int64_t counted = 0;
    int rc = checkText(text, length, counted);
    if (rc != 0)
        return rc;
    if (counted == 0)
        return 0;
    // Padding is counted too, so this can exceed the bytes finally written: QQ== asks for (24 + 7)
    // / 8 = 3 and yields 1.
    int64_t needed = (6 * counted + 7) / 8;
    if (*capacity < needed) {
        *capacity = static_cast<int>(needed);
        return kBufferTooSmall;
    }

    int written = 0;
    uint32_t group = 0;
    int inGroup = 0;
    int padding = 0;
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // checkText has already refused a lone carriage return, so both characters can be skipped
        // one at a time here.
        if (c == '\r' || c == '\n')
            continue;
        int value = 0;
        if (c == '=')
            ++padding;
        else
            value = sextetOf(c);
        // A = adds six zero bits, which keeps the real characters at the top of the 24-bit group.
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++inGroup < 4)
            continue;
        unsigned char bytes[3] = {static_cast<unsigned char>(group >> 16),
                                  static_cast<unsigned char>(group >> 8), static_cast<unsigned char>(group)};
        int produce = 3 - padding;
        for (int k = 0; k < produce && written < *capacity; ++k)
            out[written++] = bytes[k];
        group = 0;
        inGroup = 0;
        padding = 0;
    }
    *capacity = written;
    return 0;
}
