#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "netclient/DevlinkTypes.h"
#include "netclient/ObjectBase.h"
#include "netclient/base/SyncObjects.h"

class ClientTCP;

// The answers of a record search, read apart from the connection.
namespace recsearch {

constexpr uint32_t kFileRecordSize = 432;  // a NET_FindRecFile record
constexpr uint32_t kItemSize = 16;         // an item after it, naming a further file
constexpr uint32_t kExRecordSize = 20;     // a NET_FindRecFileEx record
constexpr uint32_t kTimeTextSize = 30;     // "YYYYMMDDhhmmss-YYYYMMDDhhmmss" and its zero

// A packed time (bits 26-31 year - 2000, 22-25 month, 17-21 day, 12-16
// hour, 6-11 minute, 0-5 second) as 14 digits and a zero.
void PackedTimeText(uint32_t packed, char (&text)[15]);

// The records of a NET_FindRecFile answer: the 432-byte record, then one
// per item whose name is put over the record's. Records of a body shorter
// than 432 bytes are not given.
void ForEachFileRecord(const unsigned char* body, uint32_t length,
                       const std::function<void(const unsigned char* record)>& each);

// The records of a NET_FindRecFileEx answer, each the 20 device bytes and
// the time text; whether a record with the last-record flag was given (the
// records after it are not).
bool ForEachExRecord(const unsigned char* body, uint32_t length,
                     const std::function<void(const unsigned char* record)>& each);

}  // namespace recsearch

// A record search over its own connection (NET_StartFindRecFIleService):
// one question at a time, whose answers the device sends one packet after
// the other, each taken only once the previous one went to the caller's
// callback (which runs on the caller's thread). Raises no notice.
class CRecFileSearch : public CObjectBase {
public:
    explicit CRecFileSearch(ClientTCP* channel);
    ~CRecFileSearch() override;

    Kind OwnerKind() const override { return kRecFileSearch; }
    bool IsKindOf(ObjectKind kind) const override { return kind == ObjectKind::recordSearch; }
    CEvent* ConsumedEvent() override;

    // 0, 100 (a missing or too long user or password, unresolvable address),
    // 998, 103, 102, 996, 10 or the device's result. marked: the device
    // answered with command 58.
    int Open(const char* address, uint16_t port, const char* user, const char* password, bool& marked);
    void Stop();

    // The questions: 0 after the device's end (result 0, no body), 1 while
    // another question runs, 103 send failed, 102 no answer in time (the
    // connection is closed), 996 connection lost, or the device's result.
    int FindRecNVS(const _REC_FIND_NVS_S& criteria);
    int FindRecFile(const _REC_FIND_FILE_S& criteria);
    int FindRecFileEx(const _REC_FIND_FILE_EX_S& criteria);

private:
    // Answers whether the question is over (the last record was reached).
    using Handler = std::function<bool(const unsigned char* body, uint32_t length)>;
    int Ask(uint32_t command, uint32_t word12, const unsigned char* body, uint32_t bodyLength, int32_t waitMs,
            const Handler& handler);

    ClientTCP* channel_;
    uint32_t searchValue_ = 0;
    std::atomic<bool> asking_{false};
    CEvent consumed_{true, false};
};
