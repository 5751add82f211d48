/*
 * Turns frames and their bodies into bytes and back, with all integers little-endian whatever the
 * host's byte order. A sender builds a body with one of the encode functions and wraps it with
 * encodeFrame(); a receiver passes raw bytes to FrameReader::feed() and calls next() until it
 * returns false. The login proof is made here too, and bodies are checked for length before they
 * are decoded.
 */
#include "platform/netsdk/NetSdkWire.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>

namespace netsdk {

// Low byte first: 0x1234 goes out as 34 12.
void putU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

uint16_t getU16(const uint8_t* in)
{
    return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

uint32_t getU32(const uint8_t* in)
{
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would
    // overflow when shifted by 24.
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
           (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

std::vector<uint8_t> encodeFrame(const Frame& frame)
{
    std::vector<uint8_t> out;
    out.reserve(kHeadSize + frame.body.size());
    // The head is 16 bytes: magic at 0, kind at 4, status at 6, sequence at 8, body length at 12.
    // FrameReader::next() reads the same offsets, so both must change together.
    putU32(out, kMagic);
    putU16(out, frame.kind);
    putU16(out, frame.status);
    putU32(out, frame.sequence);
    putU32(out, static_cast<uint32_t>(frame.body.size()));
    out.insert(out.end(), frame.body.begin(), frame.body.end());
    return out;
}

bool FrameReader::feed(const uint8_t* data, size_t n)
{
    if (broken)
        return false;
    if (consumed > 0 && consumed == pending.size()) {
        pending.clear();
        consumed = 0;
    }
    pending.insert(pending.end(), data, data + n);
    return true;
}

// False means either that more bytes are needed or that the stream is broken. One feed() may
// complete several frames, hence the repeated calls.
bool FrameReader::next(Frame& out)
{
    if (broken || pending.size() - consumed < kHeadSize)
        return false;
    const uint8_t* head = pending.data() + consumed;
    uint32_t length = getU32(head + 12);
    // Tested before waiting for the body, so a bad length is never waited for. Frame boundaries
    // are lost after this, so the reader stays broken and refuses further input.
    if (getU32(head) != kMagic || length > kMaxBody) {
        broken = true;
        return false;
    }
    // With a 20-byte body and 30 bytes pending, only 14 follow the head, so nothing is consumed
    // and the next call starts at the same head.
    if (pending.size() - consumed - kHeadSize < length)
        return false;
    out.kind = getU16(head + 4);
    out.status = getU16(head + 6);
    out.sequence = getU32(head + 8);
    out.body.assign(head + kHeadSize, head + kHeadSize + length);
    consumed += kHeadSize + length;
    if (consumed == pending.size()) {
        pending.clear();
        consumed = 0;
    }
    return true;
}

// HMAC-SHA256 keyed with the password over the nonce followed by the user name, so a new nonce
// gives a new proof.
LoginProof loginProof(const std::string& password, const uint8_t* nonce, const std::string& user)
{
    std::vector<uint8_t> message(nonce, nonce + kNonceSize);
    message.insert(message.end(), user.begin(), user.end());
    LoginProof proof{};
    unsigned length = 0;
    HMAC(EVP_sha256(), password.data(), static_cast<int>(password.size()), message.data(), message.size(),
         proof.data(), &length);
    return proof;
}

bool sameProof(const LoginProof& a, const LoginProof& b)
{
    // Takes the same time wherever the first difference lies, which memcmp does not promise.
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool encodeLoginBody(const std::string& user, const LoginProof& proof, std::vector<uint8_t>& out)
{
    if (user.size() > kMaxCredential)
        return false;
    out.clear();
    out.push_back(static_cast<uint8_t>(user.size()));
    out.insert(out.end(), user.begin(), user.end());
    out.insert(out.end(), proof.begin(), proof.end());
    return true;
}

bool decodeLoginBody(const std::vector<uint8_t>& body, std::string& user, LoginProof& proof)
{
    if (body.empty() || body[0] > kMaxCredential)
        return false;
    size_t userLength = body[0];
    // The length must fit exactly, with no trailing bytes: a 5-byte name and a 32-byte proof need
    // 38.
    if (body.size() != 1 + userLength + kProofSize)
        return false;
    user.assign(body.begin() + 1, body.begin() + 1 + static_cast<std::ptrdiff_t>(userLength));
    std::copy(body.end() - kProofSize, body.end(), proof.begin());
    return true;
}

// With null data the body is just the 8-byte command and channel, as a read request sends it.
std::vector<uint8_t> encodeConfigBody(uint32_t command, int32_t channel, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out;
    out.reserve(8 + size);
    putU32(out, command);
    putU32(out, static_cast<uint32_t>(channel));
    if (data != nullptr)
        out.insert(out.end(), data, data + size);
    return out;
}

bool decodeConfigBody(const std::vector<uint8_t>& body, uint32_t& command, int32_t& channel,
                      std::vector<uint8_t>* data)
{
    if (body.size() < 8)
        return false;
    command = getU32(body.data());
    channel = static_cast<int32_t>(getU32(body.data() + 4));
    if (data != nullptr)
        data->assign(body.begin() + 8, body.end());
    return true;
}

}  // namespace netsdk
