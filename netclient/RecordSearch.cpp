/*
 * Opens a record search on a connection and turns the caller's search criteria into questions for
 * the device, passing each record found to the caller's callback. Opening must succeed first,
 * because the value from its reply goes into the head of later questions. The Find methods pack a
 * body and give Ask a handler. Ask sends the question, waits for one answer packet at a time and
 * runs the handler on the calling thread, while the recsearch functions split an answer body into
 * records. Two events pace this exchange with the receive thread: one says an answer came, the
 * other that it was used up.
 */
#include "netclient/RecordSearch.h"

#include <cstdio>
#include <cstring>

#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/DevlinkApi.h"
#include "netclient/NetManager.h"
#include "netclient/OpenRequest.h"

namespace recsearch {

// The fields are not checked against the calendar, so a month of 0 or 15 is printed as it stands.
// Each field's bit width keeps it within its digits, the year ending at 2063, so the text fits
// exactly. For example, 0x60CA1083 gives 20240305010203.
void PackedTimeText(uint32_t packed, char (&text)[15])
{
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", int(packed >> 26) + 2000,
                  int((packed >> 22) & 0xF), int((packed >> 17) & 0x1F), int((packed >> 12) & 0x1F),
                  int((packed >> 6) & 0x3F), int(packed & 0x3F));
}

void ForEachFileRecord(const unsigned char* body, uint32_t length,
                       const std::function<void(const unsigned char* record)>& each)
{
    if (length < kFileRecordSize)
        return;
    // The record is copied because the items below rewrite its name in place. The pointer given to
    // the callback is therefore good only during the call.
    unsigned char record[kFileRecordSize];
    std::memcpy(record, body, sizeof record);
    each(record);
    if (length == kFileRecordSize)
        return;
    char* name = reinterpret_cast<char*>(record);
    // The name need not end inside the record; a name too short for its
    // ".ext" ending names no further files.
    size_t nameLength = strnlen(name, kFileRecordSize);
    if (nameLength < 5)
        return;
    // A four-character extension loses its last character, so that "a.mp4x" becomes "a.mp4". The
    // first record has already been given with its name unchanged.
    if (name[nameLength - 5] == '.')
        name[--nameLength] = '\0';
    if (name[nameLength - 4] != '.')
        return;
    // Bytes after the last full item are ignored: a body of 470 bytes has 38 after the record,
    // which makes two items.
    const uint32_t items = (length - kFileRecordSize) / kItemSize;
    for (uint32_t i = 0; i < items; ++i) {
        char item[12];
        std::memcpy(item, body + kFileRecordSize + i * kItemSize, sizeof item);
        if (item[2] != '_' || item[5] != '_' || nameLength < sizeof item)
            continue;
        // The item replaces the last 12 characters, so the name keeps its length and the next item
        // lands in the same place. With "10_05_00.mp4", "cam1/10_00_00.mp4" becomes
        // "cam1/10_05_00.mp4".
        std::memcpy(name + nameLength - sizeof item, item, sizeof item);
        // For these names the time is also written with colons, as "10:05:00", at five places in
        // the record; no terminating zero is added.
        if (name[0] == '#') {
            item[2] = ':';
            item[5] = ':';
            for (uint32_t at : {16u, 36u, 56u, 76u, 96u})
                std::memcpy(record + at, item, 8);
        }
        each(record);
    }
}

bool ForEachExRecord(const unsigned char* body, uint32_t length,
                     const std::function<void(const unsigned char* record)>& each)
{
    // The unsigned subtraction cannot wrap, since the offset moves on only when a whole record was
    // left.
    for (uint32_t at = 0; length - at >= kExRecordSize; at += kExRecordSize) {
        unsigned char record[kExRecordSize + kTimeTextSize] = {};
        std::memcpy(record, body + at, kExRecordSize);
        char start[15], end[15];
        PackedTimeText(WordAt(record, 8), start);
        PackedTimeText(WordAt(record, 12), end);
        std::snprintf(reinterpret_cast<char*>(record + kExRecordSize), kTimeTextSize, "%s-%s", start, end);
        each(record);
        // The flagged record has already been given at this point. Returning true makes Ask stop
        // without waiting for another packet.
        if (record[6] != 0)
            return true;
    }
    return false;
}

}  // namespace recsearch

namespace {

constexpr uint32_t kAnswerCapacity = 12270;
constexpr size_t kCredentialMax = 16;

}  // namespace

CRecFileSearch::CRecFileSearch(ClientTCP* channel) : channel_(channel)
{
    if (channel_ != nullptr)
        channel_->Bind(this);
}

CRecFileSearch::~CRecFileSearch() = default;

CEvent* CRecFileSearch::ConsumedEvent()
{
    return asking_ ? &consumed_ : nullptr;
}

int CRecFileSearch::Open(const char* address, uint16_t port, const char* user, const char* password,
                         bool& marked)
{
    marked = false;
    // Sixteen characters are still accepted; seventeen are refused before anything is sent.
    if (address == nullptr || user == nullptr || password == nullptr || channel_ == nullptr ||
        std::strlen(user) > kCredentialMax || std::strlen(password) > kCredentialMax)
        return ERR_BAD_ARGUMENT;
    OpenSpec spec;
    if (!MakeOpenSpec(address, port, ChannelBase::kRecordSearch, kOpenRecord, user, password, "", spec))
        return ERR_BAD_ARGUMENT;
    unsigned char body[4] = {};
    OpenReply reply;
    const int rc = RunChannelOpen(*this, *channel_, spec, body, 0, reply);
    if (rc != 0)
        return rc;
    // Ask puts this value at the same offset in the head of its questions.
    searchValue_ = WordAt(reply.head, 8);
    marked = WordAt(reply.head, 4) == kCmdOpenMarked;
    SetOpen(true);
    return 0;
}

void CRecFileSearch::Stop()
{
    SetOpen(false);
    if (ChannelBase* channel = GetChannel())
        channel->DisconnectChannel();
}

int CRecFileSearch::FindRecNVS(const _REC_FIND_NVS_S& criteria)
{
    unsigned char body[11];
    PutWord(body, 0, criteria.sentFirst);
    PutWord(body, 4, criteria.sentSecond);
    body[8] = uint8_t(criteria.sentThird);
    body[9] = uint8_t(criteria.sentThird >> 8);
    body[10] = criteria.sentFourth;
    const NET_FINDNVS_CALLBACK callback = criteria.callback;
    return Ask(kCmdFindRecNvs, 0, body, sizeof body, ChannelBase::ReplyWaitMs(),
               [&](const unsigned char* answer, uint32_t length) {
                   if (callback != nullptr)
                       callback(answer, length);
                   return false;
               });
}

int CRecFileSearch::FindRecFile(const _REC_FIND_FILE_S& criteria)
{
    // The text goes out without a terminating zero and may fill its whole field. "abc" makes a
    // body of 14 bytes.
    const size_t textLength = strnlen(criteria.text, sizeof criteria.text);
    unsigned char body[11 + sizeof criteria.text];
    body[0] = criteria.sentFirst;
    PutWord(body, 1, criteria.sentSecond);
    body[5] = criteria.sentThird;
    PutWord(body, 6, criteria.sentFourth);
    body[10] = criteria.sentFifth;
    std::memcpy(body + 11, criteria.text, textLength);
    const NET_FINDFILE_CALLBACK callback = criteria.callback;
    const uintptr_t user = criteria.userValue;
    return Ask(kCmdFindRecFile, 0, body, uint32_t(11 + textLength), ChannelBase::ReplyWaitMs(),
               [&](const unsigned char* answer, uint32_t length) {
                   recsearch::ForEachFileRecord(answer, length, [&](const unsigned char* record) {
                       if (callback != nullptr)
                           callback(user, reinterpret_cast<const _REC_FILE_FOUND_S*>(record));
                   });
                   return false;
               });
}

int CRecFileSearch::FindRecFileEx(const _REC_FIND_FILE_EX_S& criteria)
{
    unsigned char body[16];
    const uint32_t sent[4] = {criteria.sentFirst, criteria.sentSecond, criteria.sentThird,
                              criteria.sentFourth};
    for (int i = 0; i < 4; ++i)
        PutWord(body, uint32_t(4 * i), sent[i]);
    const NET_FINDFILEEX_CALLBACK callback = criteria.callback;
    const uintptr_t user = criteria.userValue;
    // The caller's wait applies to each answer packet, not to the whole question.
    return Ask(kCmdFindRecFileEx, 1, body, sizeof body, int32_t(criteria.replyWaitMs),
               [&](const unsigned char* answer, uint32_t length) {
                   return recsearch::ForEachExRecord(answer, length, [&](const unsigned char* record) {
                       if (callback != nullptr)
                           callback(user, record);
                   });
               });
}

// The flag is taken before the object lock, so a callback that asks again on this object gets
// ERR_FAILURE at once. The lock is then held until the question ends, callbacks included.
int CRecFileSearch::Ask(uint32_t command, uint32_t word12, const unsigned char* body, uint32_t bodyLength,
                        int32_t waitMs, const Handler& handler)
{
    bool idle = false;
    if (!asking_.compare_exchange_strong(idle, true))
        return ERR_FAILURE;
    // The consumed event is not reset here: the receive thread resets it
    // before each hand-off, and a reset here could swallow the previous
    // question's final set before that thread has waited for it, holding the
    // new question's answers back for a whole reply wait.
    ChannelBase* channel = GetChannel();
    if (channel == nullptr) {
        // Without this, every later question would be refused as if one were still running.
        asking_ = false;
        return ERR_SEND_FAILED;
    }
    unsigned char head[kCommHeadSize] = {};
    PutWord(head, 0, kCommMagic);
    PutWord(head, 4, command);
    PutWord(head, 8, searchValue_);
    PutWord(head, 12, word12);
    PutWord(head, 24, bodyLength);
    unsigned char answerHead[kCommHeadSize] = {};
    unsigned char answer[kAnswerCapacity];
    int arrived = 0;
    int result = 0;
    CAutoLock lock(&ObjectLock());
    // An event left set earlier would end the first wait with nothing arrived, which reads as a
    // lost connection. Arming comes before sending so that a quick answer finds its buffer.
    channel->ReplyEvent().Reset();
    channel->ArmReply(&arrived, answerHead, answer, sizeof answer);
    if (channel->SendGather({{head, kCommHeadSize}, {body, bodyLength}}) != 0) {
        // The armed buffers are locals of this call, so they must be disarmed before it returns.
        channel->DisarmReply();
        result = ERR_SEND_FAILED;
    }
    // One answer packet per round, until the device ends the question.
    while (result == 0) {
        if (!channel->ReplyEvent().Wait(waitMs)) {
            channel->DisarmReply();
            channel->DisconnectChannel();
            result = ERR_NO_REPLY;
            break;
        }
        const uint32_t length = channel->DisarmReply();
        // The event was set but no packet was stored.
        if (arrived == 0) {
            result = ERR_CONNECTION_LOST;
            break;
        }
        // A nonzero result ends the question and is returned. Zero with an empty body is the
        // normal end, and zero with a body is a packet of records.
        const uint32_t deviceResult = WordAt(answerHead, 20);
        if (deviceResult != 0 || length == 0) {
            result = int(deviceResult);
            break;
        }
        if (handler(answer, length))
            break;
        // The consumed event must be set last, because it lets the receive thread hand over the
        // next packet. Set any earlier, that packet could come before the buffer is armed, or have
        // its reply signal wiped by the reset.
        arrived = 0;
        channel->ArmReply(&arrived, answerHead, answer, sizeof answer);
        channel->ReplyEvent().Reset();
        consumed_.Set();
    }
    channel->ReplyEvent().Set();
    // The last packet was not acknowledged in the loop, so this releases a receive thread still
    // waiting for it to be used up.
    consumed_.Set();
    asking_ = false;
    return result;
}
