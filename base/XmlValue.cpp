/*
 * Turns attribute text into numbers and booleans and back. Both integer readers share one
 * saturating parser and differ only in the range they pass. Floating-point reading uses a fixed
 * "C" locale, and writing uses to_chars, which knows no locale, so the decimal point is a dot both
 * ways. The buffer forms write into the caller's memory and return it.
 */
#include "base/XmlValue.h"

#include <locale.h>
#include <cfloat>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdlib>

namespace xmlvalue {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Leading number of text, saturated to [low, high].
long long parseSaturated(const char* text, long long low, long long high)
{
    if (text == nullptr)
        return 0;
    while (isBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // The first nine digits cannot leave either range (int or wider) and
    // need no checks: most values end there.
    long long value = 0;
    for (int n = 0; n < 9 && *text >= '0' && *text <= '9'; ++n, ++text)
        value = value * 10 + (*text - '0');
    if (negative)
        value = -value;
    // Accumulate towards the sign so that the most negative value fits.
    for (; *text >= '0' && *text <= '9'; ++text) {
        int digit = *text - '0';
        if (negative) {
            // Tested before multiplying, which could overflow in the 64-bit range. For
            // "-2147483649" as int, value is -214748364 and digit 9 gives the limit -214748363, so
            // the result is low; with a last digit of 8 the limit is -214748364 and the number
            // still fits.
            if (value < (low + digit) / 10)
                return low;
            value = value * 10 - digit;
            if (value < low)
                return low;
        } else {
            if (value > (high - digit) / 10)
                return high;
            value = value * 10 + digit;
            if (value > high)
                return high;
        }
    }
    return value;
}

// Made on the first call and kept for the life of the process.
locale_t cLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// word must be lower case. A shorter text stops the loop at its terminator, and a longer one fails
// the last test, so "true " is no match.
bool lowerEquals(const char* text, const char* word)
{
    for (; *word; ++text, ++word) {
        char c = *text;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != *word)
            return false;
    }
    return *text == '\0';
}

}  // namespace

const char* formatInt(int value, char* buffer)
{
    // "-2147483648" has 11 characters; the twelfth byte is for the terminator, which to_chars does
    // not write.
    std::to_chars_result r = std::to_chars(buffer, buffer + 11, value);
    *r.ptr = '\0';
    return buffer;
}

const char* formatInt64(long long value, char* buffer)
{
    // "-9223372036854775808" has 20 characters, with the terminator in byte 21.
    std::to_chars_result r = std::to_chars(buffer, buffer + 20, value);
    *r.ptr = '\0';
    return buffer;
}

static_assert(kDoubleTextSize >= DBL_MAX_10_EXP + 32, "room for every double");

std::string formatDouble(double value)
{
    char buffer[kDoubleTextSize];
    return formatDouble(value, buffer);
}

const char* formatDouble(double value, char* buffer)
{
    // One byte is held back for the terminator. Should the conversion fail, the result is empty
    // text.
    std::to_chars_result r =
        std::to_chars(buffer, buffer + kDoubleTextSize - 1, value, std::chars_format::fixed, 6);
    if (r.ec != std::errc())
        r.ptr = buffer;
    *r.ptr = '\0';
    return buffer;
}

int parseInt(const char* text)
{
    return int(parseSaturated(text, INT_MIN, INT_MAX));
}

long long parseInt64(const char* text)
{
    return parseSaturated(text, LLONG_MIN, LLONG_MAX);
}

bool parseBool(const char* text, bool* value)
{
    if (text == nullptr)
        return false;
    if (lowerEquals(text, "true")) {
        *value = true;
        return true;
    }
    if (lowerEquals(text, "false")) {
        *value = false;
        return true;
    }
    return false;
}

bool parseFloat(const char* text, float* value)
{
    if (text == nullptr)
        return false;
    char* end = nullptr;
    float v = strtof_l(text, &end, cLocale());
    // An end that has not moved means no number was found. Text behind a number is ignored:
    // "1.5px" gives 1.5.
    if (end == text)
        return false;
    *value = v;
    return true;
}

bool parseDouble(const char* text, double* value)
{
    if (text == nullptr)
        return false;
    char* end = nullptr;
    double v = strtod_l(text, &end, cLocale());
    if (end == text)
        return false;
    *value = v;
    return true;
}

}  // namespace xmlvalue
