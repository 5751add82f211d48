/*
 * Runs a repeating-key exclusive-or in place with one of two process-wide keys, and zeroes buffers
 * that held credentials. The scramblers and the key setter share one mutex, so a text is never
 * processed with a half-replaced key.
 */
#include "netclient/Scramble.h"

#include <cstring>
#include <mutex>

const char kDefaultScrambleKeyA[kScrambleKeyLength + 1] = "Devlink scrambler A: obfuscation, no secrecy";
const char kDefaultScrambleKeyB[kScrambleKeyLength + 1] = "2nd_key_[B]_for_the_device_protocol_44_long.";

namespace {

std::mutex g_keyMutex;
char g_keyA[kScrambleKeyLength + 1] = "Devlink scrambler A: obfuscation, no secrecy";
char g_keyB[kScrambleKeyLength + 1] = "2nd_key_[B]_for_the_device_protocol_44_long.";

bool IsKey(const std::string& key)
{
    if (key.size() != size_t(kScrambleKeyLength))
        return false;
    for (unsigned char c : key) {
        // Unsigned, so that bytes from 0x80 up compare as large values rather than negative ones.
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

int Scramble(char* text, const char* key)
{
    if (text == nullptr)
        return 0;
    int i = 0;
    for (; text[i] != '\0'; ++i) {
        const char k = key[i % kScrambleKeyLength];
        // With key byte 0x44, text 0x61 becomes 0x25 and a second pass restores 0x61. Text 0x44
        // stays, since a zero would end the text early for that second pass.
        if (text[i] != k)
            text[i] = char(text[i] ^ k);
    }
    return i;
}

}  // namespace

bool SetScrambleKeys(const std::string& keyA, const std::string& keyB)
{
    // Both are checked before either is copied, so a bad second key can't leave a mixed pair.
    if (!IsKey(keyA) || !IsKey(keyB))
        return false;
    std::lock_guard<std::mutex> guard(g_keyMutex);
    std::memcpy(g_keyA, keyA.c_str(), kScrambleKeyLength + 1);
    std::memcpy(g_keyB, keyB.c_str(), kScrambleKeyLength + 1);
    return true;
}

int ScrambleA(char* text)
{
    std::lock_guard<std::mutex> guard(g_keyMutex);
    return Scramble(text, g_keyA);
}

int ScrambleB(char* text)
{
    std::lock_guard<std::mutex> guard(g_keyMutex);
    return Scramble(text, g_keyB);
}

void WipeSecret(void* data, size_t length)
{
    if (data == nullptr)
        return;
    // Volatile keeps the compiler from dropping writes to memory that nothing reads afterwards.
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = 0;
}
