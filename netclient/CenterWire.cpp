/*
 * Turns center mode's packets from bytes into structs and back, and counts failed opens. A
 * registration is unpacked by fixed offsets into fields of bounded size, answers are read from
 * their head alone, and requests are written as a head without a body. Apart from the counter,
 * nothing is kept between calls.
 */
#include "netclient/CenterWire.h"

#include <cstring>
#include <string>

#include "netclient/CommHead.h"
#include "netclient/OpenRequest.h"
#include "netclient/Scramble.h"

namespace {

constexpr uint32_t kRecordAt = kOpenRequestSize;  // 112
// The block ends at 380 + 152 = 532, exactly the length ParseCenterConnect demands.
constexpr uint32_t kBlockAt = kRecordAt + 268;    // 380

// Copies a text into its field, cut so that the zero always fits.
void CopyBounded(char* field, size_t size, std::string& text)
{
    std::memset(field, 0, size);
    // For a 17-byte field, a 20-character text is cut to 16 bytes and the last byte stays 0 from
    // the memset.
    std::memcpy(field, text.data(), text.size() < size ? text.size() : size - 1);
    // The decoded text may be a password, so the source is wiped once it is copied.
    WipeSecret(&text[0], text.size());
}

}  // namespace

bool ParseCenterConnect(const unsigned char* head, const unsigned char* body, uint32_t bodyLength,
                        CenterConnect& out)
{
    if (head == nullptr || body == nullptr || bodyLength < kCenterConnectBody)
        return false;
    OpenRequestTexts texts = DecodeOpenRequest(body, Scrambler::A);
    CopyBounded(out.idText, sizeof out.idText, texts.idText);
    CopyBounded(out.user, sizeof out.user, texts.user);
    CopyBounded(out.password, sizeof out.password, texts.password);
    std::memcpy(out.deviceInfo, body + kRecordAt, sizeof out.deviceInfo);
    std::memcpy(out.block, body + kBlockAt, sizeof out.block);
    out.deviceId = WordAt(out.deviceInfo, 132);
    out.deviceType = WordAt(out.deviceInfo, 140);
    out.version = WordAt(head, 12);
    out.param = WordAt(head, 16);
    out.extra = body + kCenterConnectBody;
    // Cannot wrap, because shorter bodies were refused above; a body of exactly 532 bytes gives 0.
    out.extraLength = bodyLength - kCenterConnectBody;
    return true;
}

CenterAnswer ReadCenterAnswer(const unsigned char* head)
{
    CenterAnswer answer;
    answer.command = WordAt(head, 4);
    answer.deviceId = WordAt(head, 8);
    answer.udpConfirmation = WordAt(head, 12) == 1;
    answer.channelWord = WordAt(head, 16);
    answer.result = WordAt(head, 20);
    return answer;
}

void EncodeCenterRequest(uint32_t command, uint32_t word2, uint32_t word3, uint32_t word4, unsigned char* out)
{
    // Also leaves the result and the body length at 0, so the head announces no body.
    std::memset(out, 0, kCommHeadSize);
    PutWord(out, 0, kCommMagic);
    PutWord(out, 4, command);
    PutWord(out, 8, word2);
    PutWord(out, 12, word3);
    PutWord(out, 16, word4);
}

bool OpenFailureCounter::Fail(uint32_t channel, bool secondStream)
{
    if (channel > 3)
        return false;
    // First streams use slots 0 to 3, second streams 4 to 7: channel 2, second stream is slot 6.
    uint32_t& count = counts_[channel + (secondStream ? 4 : 0)];
    ++count;
    // Ten failures are tolerated; the eleventh returns true, as does each later one until Succeed.
    return count > kLimit;
}

void OpenFailureCounter::Succeed(uint32_t channel, bool secondStream)
{
    if (channel <= 3)
        counts_[channel + (secondStream ? 4 : 0)] = 0;
}

uint32_t OpenFailureCounter::Count(uint32_t channel, bool secondStream) const
{
    return channel <= 3 ? counts_[channel + (secondStream ? 4 : 0)] : 0;
}
