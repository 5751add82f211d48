#pragma once

/*
 * netsdk: a stand-in for the outside network SDK that Tallyset is linked
 * against. The outside SDK is a vendor library that does not exist on Linux;
 * this library gives Tallyset the five calls it makes, under C names, and
 * speaks a small framed TCP protocol of its own to the device (see
 * NetSdkWire.h). The vendor library is called by ordinal; each entry point
 * below names the ordinal it stands for.
 *
 * Threads: every call may be made from any thread; one request per login
 * runs at a time (a second caller waits for the first). Each login has a
 * reader thread of its own, which is the thread that calls the disconnect
 * callback.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(NETSDK_BUILDING)
#define NETSDK_API __attribute__((visibility("default")))
#else
#define NETSDK_API
#endif

/* Error codes written through NetSdk_Login's error pointer. */
enum NetSdkError {
    NETSDK_OK = 0,
    NETSDK_NOT_INITIALISED = 1,
    NETSDK_BAD_ARGUMENT = 2,
    NETSDK_CONNECT_FAILED = 3,
    NETSDK_TIMEOUT = 4,
    NETSDK_USER_REFUSED = 5,
    NETSDK_PASSWORD_REFUSED = 6,
    NETSDK_PROTOCOL_ERROR = 7,
    NETSDK_CONNECTION_LOST = 8,
    NETSDK_DEVICE_REFUSED = 9,
    NETSDK_BUFFER_TOO_SMALL = 10,
    NETSDK_NO_SUCH_LOGIN = 11
};

/* What the device tells about itself at login (64 bytes on the wire, in
 * this order). */
typedef struct NetSdkDeviceInfo {
    char serialNumber[48]; /* zero-terminated */
    uint8_t channelCount;
    uint8_t alarmInputs;
    uint8_t alarmOutputs;
    uint8_t diskCount;
    uint8_t deviceType;
    uint8_t reserved[11];
} NetSdkDeviceInfo;

/* Called on the login's reader thread when its connection ends without a
 * clean-up: the login handle, the device address (valid during the call
 * only), the port and the user value given to NetSdk_Init. */
typedef void (*NetSdkDisconnectCallback)(int32_t login, const char* address, int32_t port, uint32_t user);

/* Ordinal 1. Starts the library and keeps the disconnect callback (may be
 * null) with its user value. Calling it again replaces both. Returns 1. */
NETSDK_API int32_t NetSdk_Init(NetSdkDisconnectCallback callback, uint32_t user);

/* Ordinal 2. Closes every login (no disconnect callback for these), waits
 * for their reader threads and stops the library. Returns 1. */
NETSDK_API int32_t NetSdk_Cleanup(void);

/* Ordinal 5. Connects to the device at address (numeric IPv4 or IPv6 text)
 * and port and logs in with the user name and password as given (texts of
 * at most 63 bytes). On success fills *info (when not null) and returns the
 * login handle, a positive number never reused in one run; on failure
 * returns 0. *error (when not null) gets NETSDK_OK or the failure's code. */
NETSDK_API int32_t NetSdk_Login(const char* address, int32_t port, const char* user, const char* password,
                                NetSdkDeviceInfo* info, int32_t* error);

/* Ordinal 72. Reads configuration block command of channel into buffer
 * (size bytes) and waits at most waitMs for the answer. Returns non-zero on
 * success with *returned set to the number of bytes the device sent (which
 * may be fewer than size); 0 on any failure (no such login, time-out, lost
 * connection, refused by the device, an answer longer than size), with
 * *returned 0 and the buffer unchanged. */
NETSDK_API int32_t NetSdk_GetConfig(int32_t login, uint32_t command, int32_t channel, void* buffer,
                                    uint32_t size, uint32_t* returned, uint32_t waitMs);

/* Ordinal 73. Writes size bytes of configuration block command of channel
 * and waits at most waitMs for the device's answer. Non-zero on success; 0
 * on any failure. */
NETSDK_API int32_t NetSdk_SetConfig(int32_t login, uint32_t command, int32_t channel, const void* buffer,
                                    uint32_t size, uint32_t waitMs);

#ifdef __cplusplus
}
#endif
