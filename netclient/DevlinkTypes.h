#pragma once

#include <cstdint>

// Records that Devlink hands to its caller. Field order is the protocol's;
// handles and user values are pointer-sized (LP64 sizes below, checked at
// compile time). Wire records are elsewhere and byte-exact.

// The login information (NET_QueryServerInfo, close notice 0). The password
// is not kept: the caller gave it and does not get it back in clear.
struct _SERVER_INFO_S {
    void* handle;
    char address[132];
    uint32_t port;
    char deviceName[36];
    uint32_t deviceId;
    char user[17];
    char password[17];  // always empty
    char zero[2];
    uintptr_t userValue;
    uint32_t one;
    uint32_t record0;
    uint32_t replyWord8;
    uint32_t replyVersion;  // login reply head word +12
    uint32_t replyWord16;
    uint32_t record136;
    uint32_t deviceType;  // record +140
    uint32_t record144;
    uint32_t record148;
    uint32_t record152;
    unsigned char streamFormats[112];
};
static_assert(sizeof(_SERVER_INFO_S) == 384, "LP64 size of the login information");

// The four words every server message record starts with.
struct _SERVER_MSG_HEAD_S {
    void* handle;
    uintptr_t userValue;
    uint32_t address;  // network order
    uint32_t port;
};

struct _SERVER_MSG_SHORT_S {  // commands 8 and 100
    _SERVER_MSG_HEAD_S head;
    unsigned char body[23];
};
struct _SERVER_MSG_LONG_S {  // commands 101 and 102
    _SERVER_MSG_HEAD_S head;
    unsigned char body[192];
};
struct _SERVER_MSG_DATA_S {  // command 20, pieced
    _SERVER_MSG_HEAD_S head;
    unsigned char first[23];
    uint32_t word12;
    uint32_t totalLength;
    unsigned char* data;
};
struct _SERVER_MSG_BLOCK_S {  // command 21
    _SERVER_MSG_HEAD_S head;
    unsigned char body[272];
};
struct _SERVER_MSG_EXTRA_S {  // command 104
    _SERVER_MSG_HEAD_S head;
    unsigned char body[56];
};
struct _UPGRADE_STATE_S {
    void* handle;
    uintptr_t userValue;
    int32_t state;
};
static_assert(sizeof(_SERVER_MSG_HEAD_S) == 24, "LP64 message head");
static_assert(sizeof(_SERVER_MSG_SHORT_S) == 48, "LP64 short message");
static_assert(sizeof(_SERVER_MSG_LONG_S) == 216, "LP64 long message");
static_assert(sizeof(_SERVER_MSG_DATA_S) == 64, "LP64 data message");
static_assert(sizeof(_SERVER_MSG_BLOCK_S) == 296, "LP64 block message");
static_assert(sizeof(_SERVER_MSG_EXTRA_S) == 80, "LP64 extra message");
static_assert(sizeof(_UPGRADE_STATE_S) == 24, "LP64 upgrade state");

// Notice codes.
enum NoticeCode : int {
    kNoticeLoginLost = 0,
    kNoticeServerMsg8 = 3,
    kNoticeUpgradeState = 5,
    kNoticeDataMsg = 8,
    kNoticeBlockMsg = 9,
    kNoticeServerMsg100 = 10,
    kNoticeServerMsg102 = 11,
    kNoticeServerMsg101 = 12,
    kNoticeExtraMsg = 20,
};
