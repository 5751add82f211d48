#pragma once

#include <string>

// The two credential scramblers of the device protocol. They are
// obfuscation, not protection: a repeating exclusive-or with a 44-character
// key that anyone holding the library can read. Devices and this library must
// use the same two keys; the defaults live here once and are shared with the
// simulated device, and a deployment may set others.
//
// Scrambling walks the text up to its first zero byte and the key from its
// first character (again after the 44th); a byte equal to the key character
// stays, any other is exclusive-ored with it, so the result never holds a zero
// and keeps its length. Applying the same scrambler twice gives the text back.

constexpr int kScrambleKeyLength = 44;

// The keys in use (defaults: kDefaultScrambleKeyA / B).
extern const char kDefaultScrambleKeyA[kScrambleKeyLength + 1];
extern const char kDefaultScrambleKeyB[kScrambleKeyLength + 1];
// Replaces both keys; false (keys unchanged) unless each is exactly 44
// printable characters.
bool SetScrambleKeys(const std::string& keyA, const std::string& keyB);

// Scramble (or unscramble) a zero-terminated text in place; the length.
int ScrambleA(char* text);
int ScrambleB(char* text);

// Overwrites a copy of a credential so it does not linger in memory.
void WipeSecret(void* data, size_t length);
