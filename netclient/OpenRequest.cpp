/*
 * Builds and reads the fixed-layout messages that open a channel. Encoding checks all three text
 * lengths first, zeroes the request, then writes the words and scrambles each text inside its own
 * field. Decoding runs the scrambler over a copy of each field, so both ends must name the same
 * one. The device information record is read as it stands, without a scrambler.
 */
#include "netclient/OpenRequest.h"

#include <cstring>

#include "netclient/CommHead.h"
#include "netclient/Scramble.h"

namespace {

// The fields lie back to back: 12 + 17 = 29, 29 + 17 = 46, and 46 + 66 = 112, the request size.
constexpr uint32_t kUserOffset = 12, kPasswordOffset = 29, kIdOffset = 46;
constexpr uint32_t kUserField = 17, kPasswordField = 17, kIdField = 66;

size_t LengthOf(const char* text)
{
    return text == nullptr ? 0 : std::strlen(text);
}

// Needs a zeroed field and a text already checked for length: the copy leaves out the terminating
// zero and relies on the one in the field.
void PutText(unsigned char* field, const char* text, Scrambler scrambler)
{
    if (text != nullptr)
        std::memcpy(field, text, std::strlen(text));
    char* chars = reinterpret_cast<char*>(field);
    if (scrambler == Scrambler::A)
        ScrambleA(chars);
    else
        ScrambleB(chars);
}

std::string TakeText(const unsigned char* field, uint32_t width, Scrambler scrambler)
{
    char copy[kIdField + 1] = {};
    std::memcpy(copy, field, width);
    copy[width - 1] = '\0';  // a field always ends in zero, whatever arrived
    if (scrambler == Scrambler::A)
        ScrambleA(copy);
    else
        ScrambleB(copy);
    std::string text(copy);
    // The copy may hold the password, so it is cleared before the stack is left.
    WipeSecret(copy, sizeof copy);
    return text;
}

}  // namespace

bool EncodeOpenRequest(uint32_t command, uint32_t selector, const char* user, const char* password,
                       const char* idText, Scrambler scrambler, unsigned char* out)
{
    if (LengthOf(user) > kOpenUserMax || LengthOf(password) > kOpenPasswordMax ||
        LengthOf(idText) > kOpenIdMax)
        return false;
    std::memset(out, 0, kOpenRequestSize);
    PutWord(out, 0, kCommMagic);
    PutWord(out, 4, command);
    PutWord(out, 8, selector);
    PutText(out + kUserOffset, user, scrambler);
    PutText(out + kPasswordOffset, password, scrambler);
    PutText(out + kIdOffset, idText, scrambler);
    return true;
}

OpenRequestTexts DecodeOpenRequest(const unsigned char* request, Scrambler scrambler)
{
    OpenRequestTexts texts;
    texts.command = WordAt(request, 4);
    texts.selector = WordAt(request, 8);
    texts.user = TakeText(request + kUserOffset, kUserField, scrambler);
    texts.password = TakeText(request + kPasswordOffset, kPasswordField, scrambler);
    texts.idText = TakeText(request + kIdOffset, kIdField, scrambler);
    return texts;
}

bool DecodeDeviceInfo(const unsigned char* record, uint32_t length, DeviceInfoView& out)
{
    if (record == nullptr || length < kDeviceInfoSize)
        return false;
    // One byte more than is copied, so a name that fills its 32 bytes still ends in zero.
    char name[33] = {};
    std::memcpy(name, record + 4, 32);
    out.name = name;
    out.deviceId = WordAt(record, 132);
    out.deviceType = WordAt(record, 140);
    out.multicastGroup = WordAt(record, 148);
    out.multicastPort = uint16_t(WordAt(record, 152));
    // The last entry starts at 156 + 3 * 28 = 240 and ends at 268, the length checked above.
    for (int i = 0; i < 4; ++i) {
        const unsigned char* s = record + 156 + i * 28;
        out.streams[i] = _STREAM_FORMAT_S{WordAt(s, 0),  WordAt(s, 4),  WordAt(s, 8), WordAt(s, 12),
                                          WordAt(s, 16), WordAt(s, 20), WordAt(s, 24)};
    }
    return true;
}
