#pragma once

#include <cstddef>
#include <string>

// The key under which user names and passwords are scrambled before they are
// sent to a device. Every device expects the same key, so the default is the
// protocol's key; a different one only makes sense for a device that was
// changed to match. The key bytes are the text followed by its terminating
// zero. Thread-safe.
void setScrambleKey(const std::string& key);
std::string getScrambleKey();

// Scrambles a credential for a command body: RC4 under the key over the
// text's characters and its terminating zero, written as Base64. An empty
// text answers true and leaves out unchanged. False only when memory runs
// out; out is then unchanged. Nothing is logged.
bool scrambleText(const std::string& text, std::string& out);

// Core of scrambleText: RC4 over count bytes of data, Base64 into out with
// room for capacity characters including the terminating zero; written gets
// the text length. False for null data or out, a negative count or capacity,
// or too little room. A count of 0 sets written to 0 and answers true.
bool scrambleBytes(const unsigned char* data, int count, char* out, int capacity, int& written);

// RC4 with the given key over n bytes of data, in place. Used by the
// scrambling and open for checks against known streams.
void rc4Transform(const unsigned char* key, std::size_t keyLength, unsigned char* data, std::size_t n);
