#pragma once

// The NET_ interface of libdevlink.so (the exports built so far). Handles
// are the library's object addresses; user values and handles are
// pointer-sized; every text is a zero-terminated byte string.

#include <cstdint>

#include "netclient/DevlinkTypes.h"

typedef void* NET_WINDOW;  // a notice window registered with platform/winmsg
typedef int (*NET_MSG_CALLBACK)(int code, void* record);

// Result codes of the exports named with their argument types.
enum _ERR_MSG_E {
    ERR_SUCCESS = 0,
    ERR_FAILURE = 1,
    ERR_REFUSED = 10,
    ERR_BAD_ARGUMENT = 100,
    ERR_NO_REPLY = 102,
    ERR_SEND_FAILED = 103,
    ERR_NOT_CREATED = 120,
    ERR_CONNECTION_LOST = 996,
    ERR_CONNECT_FAILED = 998,
    ERR_EXCEPTION = 999,
};

extern "C" {
// 0 success; 1 when the local address text is 20 characters or longer, or
// the computer has no usable IPv4 address (or 200 or more). A second call
// without NET_ReleaseLib reads the settings again and keeps what runs.
int NET_InitLib(NET_WINDOW notice_window, uint32_t notice_message, int reserved, int ignored, int center_mode,
                const char* local_address);
int NET_ReleaseLib();
int NET_LibMsgCallback(NET_MSG_CALLBACK callback);
int NET_SetWorkMode(int ignored, int reply_wait_ms, int connect_timeout_ms);
int NET_GetRecStatusOfDay(int first, int second);
// 0 with *out_handle set; 100 bad argument (null address, id_text, user or
// password; user or password of 16 characters or more; id_text of 64 or
// more; unresolvable address); 120; 998; 102; 996; 10; send error - 10000;
// the device's result; 999.
int NET_Login(const char* address, uint16_t port, const char* id_text, const char* user, const char* password,
              uintptr_t user_value, void** out_handle, NET_WINDOW notice_window);
int NET_Logout(void* handle);
// Copies the login information (sizeof(_SERVER_INFO_S) bytes): 0, or 100
// for a null buffer or a bad handle.
int NET_QueryServerInfo(void* handle, _SERVER_INFO_S* buffer);
}

// Named with its argument types.
_ERR_MSG_E NET_DebugOpen(int open);
