#pragma once

// Standard Base64 (RFC 4648 alphabet and "=" padding, no line breaks).

// Encodes count bytes into out as a zero-terminated text. *capacity holds the
// room of out on entry (4 characters per started group of 3 bytes plus the
// zero are needed) and the text length without the zero on success.
// Returns 0; -4 for null data, out or capacity; -8 for a negative count or a
// text longer than an int can count; -16 when the room is too small (then
// *capacity holds the room needed and nothing is written). A count of 0
// returns 0 and touches neither out nor *capacity.
int base64Encode(const unsigned char* data, int count, char* out, int* capacity);

// Decodes length characters of text into out. A carriage return followed by
// a line feed, and a lone line feed, are skipped. *capacity holds the room of
// out on entry and the number of bytes written on success; an incomplete last
// group of characters gives no bytes. Returns 0; -4 for null text, out or
// capacity; -8 for a negative length; -18 for a character outside the
// alphabet, a third "=", or data after "="; -16 when the room is too small
// (then *capacity holds the room needed). Text with no characters left after
// skipping returns 0 and touches neither out nor *capacity.
int base64Decode(const char* text, int length, unsigned char* out, int* capacity);
