#pragma once

#include <string>
#include <vector>

// out = the leading decimal number of text as the C library's atoi reads it
// (0 when there is none). Always true.
bool stringToInt(const std::string& text, int& out);
// out = value formatted with "%d". Always true.
bool intToString(const int& value, std::string& out);
// "true" or "false" in any letter case sets out and answers true; any other
// text answers false and leaves out unchanged.
bool stringToBool(const std::string& text, bool& out);
// Appends the pieces of text between occurrences of the whole delimiter;
// "1,2," gives "1", "2" and "". An empty text appends nothing; an empty
// delimiter appends the whole text as one piece.
void splitString(const std::string& text, std::vector<std::string>& pieces, const std::string& delimiter);
// Converts a wide text to UTF-8. Each unit is taken as a code point; a
// UTF-16 surrogate pair is joined, and a lone surrogate or a unit beyond
// U+10FFFF becomes U+FFFD. out receives the result up to its first zero byte;
// returns the number of bytes produced (0 for an empty text).
int toUtf8(const std::wstring& text, std::string& out);
