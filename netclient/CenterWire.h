#pragma once

#include <cstddef>
#include <cstdint>

// The packets of center mode, where devices connect to the library: the
// registration a device sends on its main connection (command 14), the
// requests the library sends there, and the first packet of every further
// connection a device opens to answer one. Pure functions over bytes; the
// server and its channels use them.

constexpr uint32_t kCenterConnectBody = 532;  // open request, device record, 152-byte block
constexpr uint32_t kCenterBlockSize = 152;
constexpr uint32_t kCenterIdField = 33;
constexpr uint32_t kCenterUserField = 17;
constexpr uint32_t kCenterPasswordField = 17;
constexpr uint32_t kCmdStopUdpCenter = 22;

// What a device announced in its registration. The texts are plain (they
// arrive scrambled with scrambler A) and always end in zero inside their
// fields; a longer text on the wire is cut. extra points into the parsed
// body (valid while that body is) and holds what follows the 532 bytes.
struct CenterConnect {
    uint32_t deviceId = 0;    // device record +132
    uint32_t deviceType = 0;  // device record +140
    uint32_t version = 0;     // head word +12
    uint32_t param = 0;       // head word +16
    unsigned char deviceInfo[268] = {};
    unsigned char block[kCenterBlockSize] = {};
    char idText[kCenterIdField] = {};
    char user[kCenterUserField] = {};
    char password[kCenterPasswordField] = {};
    const unsigned char* extra = nullptr;
    uint32_t extraLength = 0;
};

// Reads a registration: false when the body is shorter than the 532 bytes
// it must carry (nothing of it is used then).
bool ParseCenterConnect(const unsigned char* head, const unsigned char* body, uint32_t bodyLength,
                        CenterConnect& out);

// The first packet of a device's further connection, read from its head.
struct CenterAnswer {
    uint32_t command;
    uint32_t deviceId;     // word 2
    bool udpConfirmation;  // word 3 == 1 (command 16)
    uint32_t channelWord;  // word 4: channel number in the low byte, stream in the next
    uint32_t result;       // word 5: non-zero, the device refused
    uint32_t Channel() const { return channelWord & 0xFF; }
    bool SecondStream() const { return ((channelWord >> 8) & 0xFF) != 0; }
};
CenterAnswer ReadCenterAnswer(const unsigned char* head);

// A request on a device's main connection (28 bytes, no body): words 2, 3
// and 4 as the command needs them, the others 0.
void EncodeCenterRequest(uint32_t command, uint32_t word2, uint32_t word3, uint32_t word4,
                         unsigned char* out);
// The channel word of a live stream: channel in the low byte, stream next.
inline uint32_t CenterChannelWord(uint32_t channel, bool secondStream)
{
    return (channel & 0xFF) | (secondStream ? 1u : 0u) << 8;
}

// The failed opens of one device's live streams, per channel and stream: a
// device that keeps failing them is disconnected. Not locked (the device
// object guards it).
class OpenFailureCounter {
public:
    static constexpr uint32_t kLimit = 10;
    // Adds one failure; whether the count now exceeds the limit (the device's
    // main connection is to be dropped). Channels outside 0 to 3 count nothing.
    bool Fail(uint32_t channel, bool secondStream);
    void Succeed(uint32_t channel, bool secondStream);
    uint32_t Count(uint32_t channel, bool secondStream) const;

private:
    uint32_t counts_[8] = {};
};
