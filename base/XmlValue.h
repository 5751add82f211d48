#pragma once

// Text forms of attribute values, shared by the node wrapper and the mapping
// engine. Every function works in the "C" locale whatever the process locale.

#include <cstddef>
#include <cstdint>
#include <string>

namespace xmlvalue {

// Decimal "%d" text of value into buffer (at least 12 bytes); returns buffer.
const char* formatInt(int value, char* buffer);
// Decimal text of a 64-bit value into buffer (at least 21 bytes); returns buffer.
const char* formatInt64(long long value, char* buffer);
// Fixed-point text with six decimals ("%f"/"%lf"); complete for every
// magnitude (1e300 gives all its digits).
std::string formatDouble(double value);
// The same into buffer (at least kDoubleTextSize bytes); returns buffer.
// DBL_MAX has 309 integer digits; sign, point and six decimals fit too.
constexpr std::size_t kDoubleTextSize = 308 + 32;
const char* formatDouble(double value, char* buffer);

// The integer reading rule of the whole data model: leading white space, an
// optional sign, then the leading decimal digits (as C atoi); no digits give
// 0; a number beyond the int range saturates to INT_MIN or INT_MAX. Members
// narrower than int then keep the low bits of the result.
int parseInt(const char* text);
// The same rule over the 64-bit range.
long long parseInt64(const char* text);
// "true"/"false" in any letter case (ASCII); false for other text, value untouched.
bool parseBool(const char* text, bool* value);
// sscanf "%f"/"%lf": false (value untouched) when no number leads the text.
bool parseFloat(const char* text, float* value);
bool parseDouble(const char* text, double* value);

}  // namespace xmlvalue
