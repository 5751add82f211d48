#pragma once

// The wire format between netsdk and a device: frames over one TCP
// connection per login. Pure encode and decode, no sockets.
//
// A frame is a 16-byte head and a body; every number is little-endian.
//   0  u32 magic 0x4B44534E (the bytes "NSDK")
//   4  u16 kind: 4 hello, 1 login, 2 get configuration, 3 set
//      configuration; an answer carries its request's kind plus 0x8000
//   6  u16 status: 0 in requests; in answers 0 for success or an AnswerStatus
//   8  u32 sequence: chosen by the client, copied into the answer
//  12  u32 body length, at most kMaxBody
// Bodies:
//   hello request:  empty
//   hello answer:   a 16-byte nonce, fresh for each connection
//   login request:  u8 user length, user bytes (at most kMaxCredential),
//                   32-byte proof: HMAC-SHA256 keyed with the password over
//                   the nonce and the user bytes (the password itself never
//                   travels)
//   login answer:   the 64-byte device information (status 0 only)
//   get request:    u32 command, i32 channel
//   get answer:     the configuration bytes (status 0 only)
//   set request:    u32 command, i32 channel, the configuration bytes
//   set answer:     empty

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace netsdk {

constexpr uint32_t kMagic = 0x4B44534E;
constexpr size_t kHeadSize = 16;
constexpr uint32_t kMaxBody = 65536;
constexpr size_t kMaxCredential = 63;
constexpr size_t kDeviceInfoSize = 64;
constexpr size_t kNonceSize = 16;
constexpr size_t kProofSize = 32;

enum Kind : uint16_t {
    KindLogin = 1,
    KindGetConfig = 2,
    KindSetConfig = 3,
    KindHello = 4,
    KindAnswer = 0x8000,
};

enum AnswerStatus : uint16_t {
    StatusOk = 0,
    StatusUserRefused = 1,
    StatusPasswordRefused = 2,
    StatusMalformed = 3,
    StatusNotLoggedIn = 4,
    StatusUnknownCommand = 5,
    StatusUnknownChannel = 6,
    StatusRefused = 7,
};

struct Frame {
    uint16_t kind = 0;
    uint16_t status = 0;
    uint32_t sequence = 0;
    std::vector<uint8_t> body;
};

// The head and body of frame as bytes. The body must hold at most kMaxBody
// bytes.
std::vector<uint8_t> encodeFrame(const Frame& frame);

// Cuts a byte stream into frames, whatever the split of the bytes. A head
// with another magic or a body longer than kMaxBody puts the reader into the
// failed state for good: the stream cannot be resynchronised.
class FrameReader {
public:
    // Takes n bytes; false once the stream is failed.
    bool feed(const uint8_t* data, size_t n);
    // Moves the next whole frame into out; false when none is complete.
    bool next(Frame& out);
    bool failed() const { return broken; }

private:
    std::vector<uint8_t> pending;
    size_t consumed = 0;
    bool broken = false;
};

typedef std::array<uint8_t, kProofSize> LoginProof;

// The proof of the password for a login as user after nonce (kNonceSize
// bytes).
LoginProof loginProof(const std::string& password, const uint8_t* nonce, const std::string& user);
// Compares two proofs in a time that does not depend on where they differ.
bool sameProof(const LoginProof& a, const LoginProof& b);

// Request bodies.
// False when the user name is longer than kMaxCredential.
bool encodeLoginBody(const std::string& user, const LoginProof& proof, std::vector<uint8_t>& out);
bool decodeLoginBody(const std::vector<uint8_t>& body, std::string& user, LoginProof& proof);
std::vector<uint8_t> encodeConfigBody(uint32_t command, int32_t channel, const uint8_t* data = nullptr,
                                      size_t size = 0);
// The command and channel of a get or set body; data gets the rest.
bool decodeConfigBody(const std::vector<uint8_t>& body, uint32_t& command, int32_t& channel,
                      std::vector<uint8_t>* data);

void putU16(std::vector<uint8_t>& out, uint16_t value);
void putU32(std::vector<uint8_t>& out, uint32_t value);
uint16_t getU16(const uint8_t* in);
uint32_t getU32(const uint8_t* in);

}  // namespace netsdk
