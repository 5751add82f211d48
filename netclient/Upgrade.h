#pragma once

#include <cstddef>
#include <cstdint>

// The configuration exchange and firmware upgrade of a login session, as
// bytes and rules without sockets or threads: the request heads, the checks
// an upgrade file must pass by its upgrade type, and when progress is told.

constexpr uint32_t kConfigBlockLimit = 12270;  // a block or buffer above it gives 105
constexpr uint32_t kPiecedConfigType = 42;     // answered in pieces, exempt from the limit
constexpr uint32_t kRenameConfigType = 4;      // a write of it renames the device
constexpr uint32_t kConfigCommandBase = 1000;
constexpr uint32_t kUpgradeCommand = 2;
constexpr uint32_t kUpgradeEndSequence = 0xFFFF;
constexpr uint32_t kUpgradePiece = 1024;
constexpr size_t kUpgradePathField = 256;  // characters, its zero included
constexpr uint32_t kUpgradeMinVersion = 3;
// Data packets are numbered 1, 2, ...: a file that needs packet 0xFFFF would
// send the end packet's number as data, so its length is the limit.
constexpr uint64_t kUpgradeMaxFile = uint64_t(kUpgradeEndSequence - 1) * kUpgradePiece;
// The upgrade sender's results, which end its worker: the end packet went
// out, or the file or a send failed.
constexpr int kUpgradeSent = 1;
constexpr int kUpgradeStopped = -1;

// The head of a configuration request of a type: command type + 1000,
// sequence 0, the session's version word, the parameter, result 0, the body
// length (0 for a read). Writes 28 bytes.
void EncodeConfigHead(uint32_t type, uint32_t version, uint32_t param, uint32_t length, unsigned char* out);

// The heads of the upgrade packets (command 2, the session's version word):
// start (sequence 0, param = file length, length = path bytes with its zero),
// data k (sequence k, param = byte offset, length n), end (sequence 0xFFFF,
// param = upgrade type, length 4; its body is the data packet count).
void EncodeUpgradeStart(uint32_t version, uint32_t fileLength, uint32_t pathBytes, unsigned char* out);
void EncodeUpgradeData(uint32_t version, uint32_t sequence, uint32_t offset, uint32_t length,
                       unsigned char* out);
void EncodeUpgradeEnd(uint32_t version, uint32_t type, unsigned char* out);

// After how many data packets since the last progress notice the next one
// is told: more than T = (L + 1023) / 102400, about a hundred per file.
inline uint32_t ProgressStride(uint32_t fileLength)
{
    return uint32_t((uint64_t(fileLength) + 1023) / 102400);
}

// What the file check knows of the session.
struct UpgradeCheckSession {
    bool scramblerB;       // opened with scrambler B (else after the fall-back to A)
    uint32_t deviceType;   // device information record +140
    uint32_t loginWord16;  // word +16 of the login reply
};

// The check of an upgrade type over the file's first bytes (up to 64) and
// last bytes (up to 6), of a file of fileLength bytes:
//   32, 40 with scrambler B: the words at 0 and 60 both 305419896;
//   32, 40 with scrambler A: the tail "HHDV", a type byte t and a hardware
//     byte h that fit the device type D (below 16: t is the login word's low
//     byte and h is D; low byte of D 0x30 or 0x35: h is that byte; else the
//     upper four bits of h and of D's low byte agree);
//   39: the tail "HHDV" with 253 as its fifth byte;
//   41: the tail "KWRB" or "FXVT" with 0xAA as its sixth byte;
//   any other type: no check.
// A file too short for its check fails it.
bool UpgradeFilePasses(uint32_t type, const UpgradeCheckSession& session, const unsigned char* first,
                       size_t firstLength, const unsigned char* last, size_t lastLength);

// Opens the path read-only and runs the check of the type over it. False for
// a file that cannot be opened, is not a regular file, is longer than
// kUpgradeMaxFile, or fails its check.
bool CheckUpgradeFile(uint32_t type, const UpgradeCheckSession& session, const char* path);
