#pragma once

#include <stdint.h>

// Plain C99 as well as C++: the record names are types in both, and the
// size checks run where the compiler has a way to make them.
#if defined(__cplusplus)
#define DEVLINK_SIZE_CHECK(condition, text) static_assert(condition, text)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define DEVLINK_SIZE_CHECK(condition, text) _Static_assert(condition, text)
#else
#define DEVLINK_SIZE_CHECK_NAME2(line) devlink_size_check_##line
#define DEVLINK_SIZE_CHECK_NAME(line) DEVLINK_SIZE_CHECK_NAME2(line)
#define DEVLINK_SIZE_CHECK(condition, text) \
    typedef char DEVLINK_SIZE_CHECK_NAME(__LINE__)[(condition) ? 1 : -1]
#endif

typedef struct _SERVER_INFO_S _SERVER_INFO_S;
typedef struct _SERVER_MSG_HEAD_S _SERVER_MSG_HEAD_S;
typedef struct _SERVER_MSG_SHORT_S _SERVER_MSG_SHORT_S;
typedef struct _SERVER_MSG_LONG_S _SERVER_MSG_LONG_S;
typedef struct _SERVER_MSG_DATA_S _SERVER_MSG_DATA_S;
typedef struct _SERVER_MSG_BLOCK_S _SERVER_MSG_BLOCK_S;
typedef struct _SERVER_MSG_EXTRA_S _SERVER_MSG_EXTRA_S;
typedef struct _UPGRADE_STATE_S _UPGRADE_STATE_S;
typedef struct _STREAM_FORMAT_S _STREAM_FORMAT_S;
typedef struct _OPEN_PREVIEW_INFO_S _OPEN_PREVIEW_INFO_S;
typedef struct _PREVIEW_CHN_INFO_S _PREVIEW_CHN_INFO_S;
typedef struct _OPEN_PICTURE_INFO_S _OPEN_PICTURE_INFO_S;
typedef struct _PICTURE_INFO_S _PICTURE_INFO_S;
typedef struct _TALK_INFO_S _TALK_INFO_S;
typedef struct _BROADCAST_DEV_INFO_S _BROADCAST_DEV_INFO_S;
typedef struct _OPEN_DECODER_INFO_S _OPEN_DECODER_INFO_S;
typedef struct _DECODER_INFO_S _DECODER_INFO_S;
typedef struct _REC_FIND_NVS_S _REC_FIND_NVS_S;
typedef struct _REC_FIND_FILE_S _REC_FIND_FILE_S;
typedef struct _REC_FIND_FILE_EX_S _REC_FIND_FILE_EX_S;
typedef struct _REC_FILE_OPEN_S _REC_FILE_OPEN_S;
typedef union _REC_FILE_FOUND_S _REC_FILE_FOUND_S;
typedef struct _REC_STREAM_OPEN_S _REC_STREAM_OPEN_S;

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
DEVLINK_SIZE_CHECK(sizeof(_SERVER_INFO_S) == 384, "LP64 size of the login information");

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
DEVLINK_SIZE_CHECK(sizeof(_SERVER_MSG_HEAD_S) == 24, "LP64 message head");
DEVLINK_SIZE_CHECK(sizeof(_SERVER_MSG_SHORT_S) == 48, "LP64 short message");
DEVLINK_SIZE_CHECK(sizeof(_SERVER_MSG_LONG_S) == 216, "LP64 long message");
DEVLINK_SIZE_CHECK(sizeof(_SERVER_MSG_DATA_S) == 64, "LP64 data message");
DEVLINK_SIZE_CHECK(sizeof(_SERVER_MSG_BLOCK_S) == 296, "LP64 block message");
DEVLINK_SIZE_CHECK(sizeof(_SERVER_MSG_EXTRA_S) == 80, "LP64 extra message");
DEVLINK_SIZE_CHECK(sizeof(_UPGRADE_STATE_S) == 24, "LP64 upgrade state");

// The stream description of one channel, as the device sends it (28 bytes,
// byte-exact).
struct _STREAM_FORMAT_S {
    uint32_t videoType;
    uint32_t height;
    uint32_t width;
    uint32_t audioType;
    uint32_t audioChannels;
    uint32_t audioBitsPerSample;
    uint32_t audioSampleRate;
};
DEVLINK_SIZE_CHECK(sizeof(_STREAM_FORMAT_S) == 28, "wire stream format");

// Callbacks the caller hands to an open. User values and contexts are the
// caller's pointer-sized words, handed back unchanged; a buffer handed over
// comes with its length where the device gives one.
typedef void (*NET_PREVIEW_CALLBACK)(void* handle, const unsigned char* data, uintptr_t user,
                                     uintptr_t context, uint32_t kind, const _STREAM_FORMAT_S* format);
typedef void (*NET_PICTURE_CALLBACK)(void* handle, const unsigned char* data, uint32_t length, uintptr_t user,
                                     uintptr_t context);
typedef void (*NET_TALK_CALLBACK)(void* handle, const unsigned char* data, uint32_t length, uintptr_t user);
typedef void (*NET_RECSTREAM_CALLBACK)(void* handle, const unsigned char* data, uint32_t kind,
                                       uint32_t length, uintptr_t user, uintptr_t context);
// Record search results, each valid during the call only: one answer body
// of the device as it came (NET_FindRecNVS); one found file
// (NET_FindRecFile); one 50-byte timed record (NET_FindRecFileEx): the 20
// bytes the device sent (+6 u8 non-zero on the question's last record, +8
// u32 start time, +12 u32 end time, the other bytes the device's, unread),
// then the two times as "YYYYMMDDhhmmss-YYYYMMDDhhmmss" and a zero. A packed
// time holds, from bit 26 up, year - 2000, then month (bits 22-25), day
// (17-21), hour (12-16), minute (6-11) and second (0-5).
typedef void (*NET_FINDNVS_CALLBACK)(const unsigned char* body, uint32_t length);
typedef void (*NET_FINDFILE_CALLBACK)(uintptr_t user, const _REC_FILE_FOUND_S* record);
typedef void (*NET_FINDFILEEX_CALLBACK)(uintptr_t user, const unsigned char* record);
// One found device per call; the texts and the 256-byte extension live only
// during the call. No device: one call with a zero MAC and count 0.
typedef void (*NET_FINDDEV_CALLBACK)(uint32_t deviceWord, const char* idText, const char* address,
                                     const unsigned char* mac, uint16_t firstPort, uint16_t secondPort,
                                     const char* second, const char* third, const char* fourth,
                                     const char* fifth, uint16_t thirdPort, uint32_t deviceValue,
                                     uint32_t count, const unsigned char* extension);
// Center mode: asked when a device registers (kind 1; -1 refuses it) and
// told when it goes off line (kind 0, extra null).
typedef int (*NET_CENTER_CHECK_CALLBACK)(int kind, uint32_t deviceType, uint32_t deviceId, uint32_t param,
                                         uint32_t address, uint32_t port, const char* idText,
                                         const char* user, const char* password, const void* extra);

// The open record of a live stream (NET_OpenPreviewChn, NET_PM_OpenPreviewChn).
struct _OPEN_PREVIEW_INFO_S {
    uintptr_t userValue;
    uint8_t channel;  // 0 to 3
    uint8_t subflow;  // 0 first stream, other second
    uint16_t sentAlong;
    uint32_t transport;  // 0 TCP, 1 UDP, 2 multicast
    NET_PREVIEW_CALLBACK callback;
    uintptr_t context;
};
DEVLINK_SIZE_CHECK(sizeof(_OPEN_PREVIEW_INFO_S) == 32, "LP64 preview open record");

// Live stream information (NET_ReadPreviewChnInfo, close notice 1).
struct _PREVIEW_CHN_INFO_S {
    void* handle;
    char address[132];
    uint32_t port;
    char deviceName[33];
    char user[17];
    char password[18];
    uintptr_t userValue;
    uint32_t one;
    uint32_t record0;
    uint32_t replyWord8;
    uint32_t replyWord12;
    uint32_t channel;
    uint32_t record148;
    uint32_t record152;
    _STREAM_FORMAT_S format;
    uint32_t videoType;
    uint32_t transport;
    NET_PREVIEW_CALLBACK callback;
    uintptr_t context;
    uint32_t deviceId;
};
DEVLINK_SIZE_CHECK(sizeof(_PREVIEW_CHN_INFO_S) == 312, "LP64 live stream information");

// The open record of a picture channel (NET_OpenPicChn).
struct _OPEN_PICTURE_INFO_S {
    uintptr_t userValue;
    uint32_t channel;  // 0 to 3
    uint32_t word8;
    NET_PICTURE_CALLBACK callback;
    uintptr_t context;
};
DEVLINK_SIZE_CHECK(sizeof(_OPEN_PICTURE_INFO_S) == 32, "LP64 picture open record");

// Picture channel information (NET_GetPicInfo, close notice 13).
struct _PICTURE_INFO_S {
    void* handle;
    char address[132];
    uint32_t port;
    char idText[33];
    char user[17];
    char password[17];
    char zero;
    uintptr_t userValue;
    uint32_t one;
    uint32_t record0;
    uint32_t replyWord8;
    uint32_t replyWord12;
    uint32_t channel;
    uint32_t record148;
    uint32_t record152;
    uint32_t width;
    uint32_t height;
    uint32_t zero248;
    uint32_t videoType;
    uint32_t word8;
    NET_PICTURE_CALLBACK callback;
    uintptr_t context;
    uint32_t deviceId;
};
DEVLINK_SIZE_CHECK(sizeof(_PICTURE_INFO_S) == 296, "LP64 picture information");

// Talk information (NET_QueryTalkInfo, close notice 2).
struct _TALK_INFO_S {
    void* handle;
    char address[132];
    uint32_t port;
    char deviceText[33];
    char user[17];
    char password[18];
    uintptr_t userValue;
    uint32_t deviceType;
    uint32_t one;
    uint32_t record136;
    uint32_t record140;
    uint32_t record144;
    uint32_t record148;
};
DEVLINK_SIZE_CHECK(sizeof(_TALK_INFO_S) == 248, "LP64 talk information");

// One voice-broadcast device (NET_GetAudioBroadcastDevInfo,
// NET_GetAllAudioBroadcastDevInfo, notices 6 and 7).
struct _BROADCAST_DEV_INFO_S {
    void* handle;
    char address[132];
    uint32_t port;
    char idText[33];
    char user[17];
    char password[18];
    uint32_t one;
    uint32_t zero212;
    uint32_t zero216;
    uint32_t record132;
    uint32_t audioSelector;
    uint32_t zero228;
};
DEVLINK_SIZE_CHECK(sizeof(_BROADCAST_DEV_INFO_S) == 240, "LP64 broadcast device information");

// The decoder open record, sent whole to the device (56 bytes, byte-exact).
struct _OPEN_DECODER_INFO_S {
    uint32_t word0;
    uint32_t word4;
    uint32_t word8;
    _STREAM_FORMAT_S format;
    uint32_t word40;
    uint32_t word44;
    uint32_t word48;
    uint32_t word52;
};
DEVLINK_SIZE_CHECK(sizeof(_OPEN_DECODER_INFO_S) == 56, "wire decoder open record");

// Decoder information (NET_ReadDecoderInfo, close notice 22). The ID text
// and user name are the caller's texts in clear, and the password is always
// empty: the scrambled forms sent to the device would give the credentials
// away, as the scrambling key is in every copy of the library.
struct _DECODER_INFO_S {
    void* handle;
    char address[132];
    uint32_t port;
    char idText[33];
    char user[17];
    char password[18];
    uint32_t open0;
    uint32_t one;
    uint32_t record0;
    uint32_t zero220;
    uint32_t zero224;
    uint32_t open4;
    uint32_t open40;
    uint32_t open44;
    _STREAM_FORMAT_S format;
    uint32_t pictureSizeCode;
    uint32_t open8;
    uint32_t deviceType;
    uint32_t four;
};
DEVLINK_SIZE_CHECK(sizeof(_DECODER_INFO_S) == 288, "LP64 decoder information");

// Record search questions. The library gives the words it sends no
// meaning of its own (which channel, day or kind of recording they select is
// the device's business): each question's body carries the fields named
// sent... in the order of their names, little-endian and without gaps; the
// device reads them, the library does not. Callback, user value and wait
// stay with the caller.

// NET_FindRecNVS: the body is 11 bytes, sentFirst (u32), sentSecond (u32),
// sentThird (u16), sentFourth (u8); notSent0 and notSent14 travel nowhere.
struct _REC_FIND_NVS_S {
    uint32_t notSent0;
    uint32_t sentFirst;
    uint32_t sentSecond;
    uint16_t sentThird;
    uint8_t notSent14;
    uint8_t sentFourth;
    NET_FINDNVS_CALLBACK callback;
};
DEVLINK_SIZE_CHECK(sizeof(_REC_FIND_NVS_S) == 24, "LP64 raw record query");

// NET_FindRecFile: the body is sentFirst (u8), sentSecond (u32), sentThird
// (u8), sentFourth (u32), sentFifth (u8), then text without its zero (at
// most 259 characters; the device takes it as a name or pattern of its
// own). userValue is handed back to the callback.
struct _REC_FIND_FILE_S {
    uintptr_t userValue;
    char text[260];
    uint32_t sentSecond;
    uint8_t sentThird;
    uint32_t sentFourth;
    uint8_t sentFifth;
    uint8_t sentFirst;
    NET_FINDFILE_CALLBACK callback;
};
DEVLINK_SIZE_CHECK(sizeof(_REC_FIND_FILE_S) == 296, "LP64 record file query");

// One file a NET_FindRecFile question found: the 432 bytes of the device's
// answer. Every record starts with the file's name, zero-terminated (a name
// without a zero within the 432 bytes is the device's fault; read it with a
// bound). A name that starts with '#' marks a record of another form: five
// times "hh:mm:ss" (not zero-terminated) at +16, +36, +56, +76 and +96.
// The other bytes are the device's; the library passes them unread. When an
// answer also names further files, the library hands the same record again
// with the last 12 characters of the name replaced by each further name.
union _REC_FILE_FOUND_S {
    char name[432];
    struct {
        char name[16];
        struct {
            char time[8];
            unsigned char device[12];
        } times[5];
        unsigned char device[316];
    } marked;
};
DEVLINK_SIZE_CHECK(sizeof(_REC_FILE_FOUND_S) == 432, "wire found record file");

// NET_FindRecFileEx: the body is the four sent words in order. replyWaitMs
// bounds the wait for each answer of the device.
struct _REC_FIND_FILE_EX_S {
    uint32_t sentFirst;
    uint32_t sentSecond;
    uint32_t sentThird;
    uint32_t sentFourth;
    uintptr_t userValue;
    uint32_t replyWaitMs;
    NET_FINDFILEEX_CALLBACK callback;
};
DEVLINK_SIZE_CHECK(sizeof(_REC_FIND_FILE_EX_S) == 40, "LP64 timed record query");

// The file record of NET_OpenRecFile (512 bytes, sent whole as the open
// request's body). The library neither reads nor changes sent: which file it
// selects is the device's business (the simulated device commdev_run takes
// the found record's name, zero-terminated, from its start).
struct _REC_FILE_OPEN_S {
    unsigned char sent[488];
    uint32_t waitMs;           // 1 to 59999 replaces the reply wait for this file
    unsigned char answer[20];  // receives the body of the device's answer
};
DEVLINK_SIZE_CHECK(sizeof(_REC_FILE_OPEN_S) == 512, "wire record file description");

// The stream record of NET_OpenRecFileEx: the four sent words in order are
// the body of the stream open request, the device's to read (which file and
// from where). userValue and context are handed back to the callback.
struct _REC_STREAM_OPEN_S {
    uint32_t sentFirst;
    uint32_t sentSecond;
    uint32_t sentThird;
    uint32_t sentFourth;
    uintptr_t userValue;
    NET_RECSTREAM_CALLBACK callback;
    uintptr_t context;
};
DEVLINK_SIZE_CHECK(sizeof(_REC_STREAM_OPEN_S) == 40, "LP64 record stream record");

// Notice codes.
enum NoticeCode {
    kNoticeLoginLost = 0,
    kNoticeServerMsg8 = 3,
    kNoticeUpgradeProgress = 4,
    kNoticeUpgradeState = 5,
    kNoticeDataMsg = 8,
    kNoticeBlockMsg = 9,
    kNoticeServerMsg100 = 10,
    kNoticeServerMsg102 = 11,
    kNoticeServerMsg101 = 12,
    kNoticeExtraMsg = 20,
};
