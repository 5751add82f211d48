#pragma once

#include <cstdint>
#include <string>

#include "netclient/DevlinkTypes.h"

// The 112-byte channel open request every connection to a device starts
// with, and the 268-byte device information record of the open reply.
// Wire layouts, little-endian; pure encode and decode.

constexpr uint32_t kOpenRequestSize = 112;
constexpr uint32_t kDeviceInfoSize = 268;

enum OpenCommand : uint32_t {
    kOpenLogin = 0,
    kOpenStream = 1,
    kOpenTalk = 2,
    kOpenRecord = 3,
    kOpenPicture = 5
};
enum class Scrambler { A, B };

// Field limits: characters before the terminating zero.
constexpr size_t kOpenUserMax = 16;
constexpr size_t kOpenPasswordMax = 16;
constexpr size_t kOpenIdMax = 65;

// Fills out[112]: magic 0x4567, command, selector, then user (+12), password
// (+29) and ID text (+46), each scrambled in place with the scrambler. False
// (out untouched) when a text is longer than its field holds. Null texts are
// sent empty.
bool EncodeOpenRequest(uint32_t command, uint32_t selector, const char* user, const char* password,
                       const char* idText, Scrambler scrambler, unsigned char* out);

// The texts of a received request, unscrambled with the scrambler (what a
// device or the center-mode connect packet reads).
struct OpenRequestTexts {
    uint32_t command;
    uint32_t selector;
    std::string user, password, idText;
};
OpenRequestTexts DecodeOpenRequest(const unsigned char* request, Scrambler scrambler);

// One channel's stream format: _STREAM_FORMAT_S of the public records.

// The words of the device information record that the library reads.
struct DeviceInfoView {
    std::string name;             // +4, at most 32 characters
    uint32_t deviceId;            // +132
    uint32_t deviceType;          // +140
    uint32_t multicastGroup;      // +148, network order
    uint16_t multicastPort;       // low 16 bits of +152
    _STREAM_FORMAT_S streams[4];  // +156
};
// Reads the record; false when fewer than 268 bytes are given.
bool DecodeDeviceInfo(const unsigned char* record, uint32_t length, DeviceInfoView& out);
