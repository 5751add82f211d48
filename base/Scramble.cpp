/*
 * Turns a credential into RC4-then-Base64 text under one process-wide key. scrambleText sizes a
 * buffer and passes the text with its terminator to scrambleBytes, which ciphers a private copy
 * and encodes it. The key is copied out under a mutex for each call, so changing it affects only
 * later calls.
 */
#include "base/Scramble.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "base/Base64.h"

namespace {

const char* const kDefaultScrambleKey = "qwpezr~+=]{;:.<>?!|%_MNBVCPQRTZ!!EYY";

// Allocated once and never deleted, so lock and key stay usable while static destructors run.
std::mutex& keyLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::string& keyText()
{
    static std::string* key = new std::string(kDefaultScrambleKey);
    return *key;
}

}  // namespace

void setScrambleKey(const std::string& key)
{
    std::lock_guard<std::mutex> guard(keyLock());
    keyText() = key;
}

std::string getScrambleKey()
{
    std::lock_guard<std::mutex> guard(keyLock());
    return keyText();
}

void rc4Transform(const unsigned char* key, std::size_t keyLength, unsigned char* data, std::size_t n)
{
    // Rejecting an empty key also keeps i % keyLength below from dividing by zero.
    if (key == nullptr || keyLength == 0 || (data == nullptr && n > 0))
        return;
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    unsigned j = 0;
    for (unsigned i = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLength]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    unsigned a = 0;
    unsigned b = 0;
    // XOR with the keystream: a second run with the same key restores the data. Each call restarts
    // the stream, so data must not be split over calls.
    for (std::size_t k = 0; k < n; ++k) {
        a = (a + 1) & 0xFF;
        b = (b + s[a]) & 0xFF;
        std::swap(s[a], s[b]);
        data[k] ^= s[(s[a] + s[b]) & 0xFF];
    }
}

bool scrambleBytes(const unsigned char* data, int count, char* out, int capacity, int& written)
{
    if (data == nullptr || out == nullptr || count < 0 || capacity < 0)
        return false;
    if (count == 0) {
        written = 0;
        return true;
    }
    std::vector<unsigned char> work;
    try {
        work.assign(data, data + count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The key's terminating zero is one of the key bytes.
    std::string key = getScrambleKey();
    rc4Transform(reinterpret_cast<const unsigned char*>(key.c_str()), key.size() + 1, work.data(),
                 work.size());
    // Goes in as the space available, comes back as the text length.
    int room = capacity;
    int rc = base64Encode(work.data(), count, out, &room);
    if (rc != 0)
        return false;
    written = room;
    return true;
}

bool scrambleText(const std::string& text, std::string& out)
{
    if (text.empty())
        return true;
    // The terminating zero is scrambled too: devices expect it.
    int64_t count = static_cast<int64_t>(text.size()) + 1;
    // Ample for Base64 plus terminator: 10 characters make 11 bytes, which need 16 + 1, and get
    // 26. The limit check also keeps count within int.
    int64_t capacity = 2 * static_cast<int64_t>(text.size()) + 6;
    if (capacity > INT32_MAX)
        return false;
    std::vector<char> encoded;
    try {
        encoded.assign(static_cast<size_t>(capacity), '\0');
    } catch (const std::bad_alloc&) {
        return false;
    }
    int written = 0;
    if (!scrambleBytes(reinterpret_cast<const unsigned char*>(text.c_str()), static_cast<int>(count),
                       encoded.data(), static_cast<int>(capacity), written))
        return false;
    out.assign(encoded.data(), static_cast<size_t>(written));
    return true;
}
