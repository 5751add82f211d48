#pragma once

// The NET_ interface of libdevlink.so: 65 functions. Handles are the
// library's object addresses, checked by every call that takes one; user
// values and handles are pointer-sized; every text is a zero-terminated byte
// string; a port is used with its low 16 bits. No call lets an exception
// escape, and no call raises SIGPIPE: every send uses MSG_NOSIGNAL and the
// library leaves the process's signal handling alone.
//
// Results: 0 success, 1 failure, 10 credentials refused with both
// scramblers, 18 configuration request busy, 19 configuration write not
// answered, 100 bad argument or handle, 102 no reply within the reply wait,
// 103 send failed, 105 block too large, 106 device too old for an upgrade,
// 110 upgrade file refused, 120 object not created, 996 connection lost
// while waiting, 998 connect failed, 999 exception, a send error minus
// 10000, or the device's own result word.
//
// Features that are not in this build yet answer as an open that failed (1,
// or 120 where the open creates objects that are counted so) or as a bad
// handle, after the same argument checks as the finished call.
//
// Caller records at their LP64 sizes (pointer-sized handles, callbacks, user
// values and contexts keep their field order; wire records stay byte-exact):
//   _SERVER_INFO_S 384, _PREVIEW_CHN_INFO_S 312, _PICTURE_INFO_S 296,
//   _TALK_INFO_S 248, _BROADCAST_DEV_INFO_S 240, _DECODER_INFO_S 288,
//   _OPEN_PREVIEW_INFO_S 32, _OPEN_PICTURE_INFO_S 32, _OPEN_DECODER_INFO_S 56
//   (wire), _REC_FIND_NVS_S 24, _REC_FIND_FILE_S 296, _REC_FIND_FILE_EX_S 40,
//   _REC_FILE_OPEN_S 512 (wire), _REC_STREAM_OPEN_S 40; server message
//   records 48, 216, 64, 296 and 80, _UPGRADE_STATE_S 24.

#include <cstdint>

#include "netclient/DevlinkTypes.h"

typedef void* NET_WINDOW;  // a notice window registered with platform/winmsg
typedef int (*NET_MSG_CALLBACK)(int code, void* record);

// The bytes NET_ParseByDDNS may write to out_address, its zero included.
#define NET_DDNS_ADDRESS_SIZE 132
// The largest frame NET_GetHeadFrame and NET_GetNextFrame write.
#define NET_FRAME_BUFFER_SIZE 1259520

// Result codes of the exports named with their argument types.
enum _ERR_MSG_E {
    ERR_SUCCESS = 0,
    ERR_FAILURE = 1,
    ERR_REFUSED = 10,
    ERR_BUSY = 18,
    ERR_NOT_ANSWERED = 19,
    ERR_BAD_ARGUMENT = 100,
    ERR_NO_REPLY = 102,
    ERR_SEND_FAILED = 103,
    ERR_TOO_LARGE = 105,
    ERR_DEVICE_TOO_OLD = 106,
    ERR_FILE_REFUSED = 110,
    ERR_NOT_CREATED = 120,
    ERR_CONNECTION_LOST = 996,
    ERR_CONNECT_FAILED = 998,
    ERR_EXCEPTION = 999,
};

extern "C" {
// --- library ---------------------------------------------------------------
// 0 success; 1 when the local address text is 20 characters or longer, or
// the computer has no usable IPv4 address (or 200 or more). A second call
// without NET_ReleaseLib reads the settings again and keeps what runs.
int NET_InitLib(NET_WINDOW notice_window, uint32_t notice_message, int reserved, int ignored, int center_mode,
                const char* local_address);
int NET_ReleaseLib();
int NET_LibMsgCallback(NET_MSG_CALLBACK callback);
int NET_SetWorkMode(int ignored, int reply_wait_ms, int connect_timeout_ms);
int NET_GetRecStatusOfDay(int first, int second);

// --- login session -----------------------------------------------------------
// 0 with *out_handle set; 100 bad argument (null address, id_text, user or
// password; user or password of 16 characters or more; id_text of 64 or
// more; unresolvable address); 120; 998; 102; 996; 10; send error - 10000;
// the device's result; 999.
int NET_Login(const char* address, uint16_t port, const char* id_text, const char* user, const char* password,
              uintptr_t user_value, void** out_handle, NET_WINDOW notice_window);
int NET_Logout(void* handle);
// Copies the login information: 0, or 100 for a null buffer or a bad handle.
int NET_QueryServerInfo(void* handle, _SERVER_INFO_S* buffer);
// 100 for a bad handle or a null path.
int NET_UpgradeFile(void* handle, int type, const char* path);
// size_in_out: the buffer's size in, the bytes received out; param_in_out
// may be null. 100 for a bad handle, a null buffer or a null size; 105 for
// a size above 12270 (type 42 excepted).
int NET_GetSerCfgMsg(void* handle, int type, void* buffer, uint32_t* size_in_out, uint32_t* param_in_out);
// 100 for a bad handle, or null data with a length; 105 above 12270 bytes.
int NET_SetSerCfgMsg(void* handle, int type, const void* data, uint32_t length, uint32_t param);

// --- live stream -------------------------------------------------------------
// 100 for a null address, open record, id_text, user or password, user or
// password of 16 characters or more, id_text of 64 or more.
int NET_OpenPreviewChn(const char* address, uint16_t port, const char* id_text, const char* user,
                       const char* password, _OPEN_PREVIEW_INFO_S* open_record, void** out_handle,
                       NET_WINDOW notice_window);
int NET_ClosePreviewChn(void* handle);  // 0 always
int NET_ReadPreviewChnInfo(void* handle, _PREVIEW_CHN_INFO_S* buffer);

// --- picture channel -----------------------------------------------------------
// 1 for a null address or open record; 100 for a null id_text, or a text
// too long for its request field (user or password above 16 characters,
// id_text above 65); null user and password travel empty.
int NET_OpenPicChn(const char* address, uint16_t port, const char* id_text, const char* user,
                   const char* password, _OPEN_PICTURE_INFO_S* open_record, void** out_handle,
                   NET_WINDOW notice_window);
int NET_ClosePicChn(void* handle);  // 0 always
int NET_CapturePicFile(void* handle);
int NET_GetPicInfo(void* handle, _PICTURE_INFO_S* buffer);

// --- talk ----------------------------------------------------------------------
int NET_StartTalk(const char* address, uint16_t port, const char* id_text, const char* user,
                  const char* password, NET_TALK_CALLBACK callback, uintptr_t user_value, void** out_handle,
                  NET_WINDOW notice_window);
int NET_StopTalk(void* handle);  // 100 for a bad handle
int NET_QueryTalkInfo(void* handle, _TALK_INFO_S* buffer);
// 100 for a bad handle, null data or length 0.
int NET_SendTalkData(void* handle, const void* data, uint32_t length);

// --- device search and remote configuration -------------------------------------
int NET_FindDevOnLine(int timeout_ms, NET_FINDDEV_CALLBACK callback);
int NET_ConfigDev(const unsigned char* mac, const char* user, const char* password, const char* ip_text,
                  const char* id_text, const char* second_text, const char* third_text,
                  const char* fourth_text, const char* fifth_text, int first_port, int second_port,
                  int third_port);

// --- decoder channel --------------------------------------------------------------
int NET_StopDecoder(void* handle);  // 0 for a null handle or another object
// -2 bad handle, -1 null frame or fewer than 12 bytes, -3 write failed, -999
// exception, else the length.
int NET_SendDecoderData(void* handle, const void* frame, uint32_t length, int tag);
int NET_ReadDecoderInfo(void* handle, _DECODER_INFO_S* buffer);
int NET_SetDecoderScreenMode(void* handle, uint32_t mode, uint32_t second);

// --- voice broadcast -----------------------------------------------------------------
int NET_StartAudioBroadcast(NET_WINDOW notice_window);
int NET_AddAudioBroadcastDev(const char* address, uint16_t port, const char* id_text, const char* user,
                             const char* password, void** out_handle);
int NET_DelAudioBroadcastDev(void* handle);
int NET_GetAudioBroadcastDevInfo(void* handle, _BROADCAST_DEV_INFO_S* record);
// buffer null: *size_in_out = count x sizeof(_BROADCAST_DEV_INFO_S), 0; too
// small: the needed size and 105.
int NET_GetAllAudioBroadcastDevInfo(_BROADCAST_DEV_INFO_S* buffer, uint32_t* size_in_out);
int NET_CloseAudioBroadcast();
// 105 above 1024 bytes.
int NET_SendAudioBroadcastData(const void* data, uint32_t length, uint32_t selector);

// --- DDNS ------------------------------------------------------------------------------
// out_address receives at most NET_DDNS_ADDRESS_SIZE bytes.
int NET_ParseByDDNS(const char* server, int server_port, const char* name, char* out_address,
                    uint16_t* out_port, uint16_t* out_port2);

// --- center mode: 1 while center mode is not enabled (NET_InitLib) -----------------
int NET_PM_OpenService(NET_CENTER_CHECK_CALLBACK check_callback, int listen_port, uintptr_t value);
int NET_PM_CloseService();
// 104 for a device that is not connected.
int NET_PM_Login(uint32_t device_id, uintptr_t user_value, void** out_handle);
int NET_PM_OpenPreviewChn(uint32_t device_id, _OPEN_PREVIEW_INFO_S* open_record, void** out_handle);
int NET_PM_StartTalk(uint32_t device_id, NET_TALK_CALLBACK callback, uintptr_t user_value, void** out_handle);
int NET_PM_OpenSearchRecFileInfo(uint32_t device_id, void** out_handle);
int NET_PM_OpenFile(uint32_t device_id, _REC_FILE_OPEN_S* file_record, void** out_handle);
int NET_PM_AddAudioBroadcastDev(uint32_t device_id, void** out_handle);

// --- record search --------------------------------------------------------------------
// 1 for a null address; 100 for a null user or password or one longer than
// 16 characters.
int NET_StartFindRecFIleService(const char* address, uint16_t port, const char* user, const char* password,
                                void** out_handle);
int NET_StartFindRecFileServiceEx(const char* address, uint16_t port, const char* user, const char* password,
                                  void** out_handle, int* out_flag);
int NET_StopFindRecFIleService(void* handle);  // 0 always
int NET_FindRecNVS(void* handle, _REC_FIND_NVS_S* criteria);
int NET_FindRecFile(void* handle, _REC_FIND_FILE_S* criteria);
int NET_FindRecFileEx(void* handle, _REC_FIND_FILE_EX_S* criteria);

// --- remote record file ------------------------------------------------------------------
// 100 for a null address, record, id_text, user or password, user or
// password of 16 characters or more, id_text of 64 or more.
int NET_OpenRecFile(const char* address, uint16_t port, const char* id_text, const char* user,
                    const char* password, _REC_FILE_OPEN_S* file_record, void** out_handle);
int NET_OpenRecFileEx(const char* address, uint16_t port, const char* id_text, const char* user,
                      const char* password, _REC_STREAM_OPEN_S* stream_record, void** out_handle);
int NET_CloseRecFile(void* handle);  // 0 always
int NET_ReadRecFile(void* handle, uint32_t size, uint32_t count, void* buffer, uint32_t* out_length);
int NET_WriteRecFile(void* handle, const void* buffer, uint32_t size, uint32_t count, uint32_t* out_result);
int NET_SeekRecFileEx(void* handle, uint32_t first, uint32_t second);
int NET_SeekRecFile(void* handle, uint32_t first, uint32_t second);
int NET_SetSpeedRecFile(void* handle, uint32_t first, uint32_t second, uint32_t third);
int NET_SetStepRecFile(void* handle, uint32_t first, uint32_t second);
int NET_TellRecFile(void* handle, uint32_t* out_position);
int NET_EofRecFile(void* handle, uint32_t* out_flag);
// buffer holds NET_FRAME_BUFFER_SIZE bytes.
int NET_GetNextFrame(void* handle, void* buffer, unsigned int* out_length, long* out_value);
}

// Named with their argument types (C++ linkage).
_ERR_MSG_E NET_DebugOpen(int open);
// 1 for a null decoder_info; 100 for a null address, id_text, user or
// password, user or password longer than 16 characters, id_text longer than 63.
_ERR_MSG_E NET_StartDecoder(char* address, unsigned short port, char* id_text, char* user, char* password,
                            _OPEN_DECODER_INFO_S* decoder_info, void*& handle, NET_WINDOW window);
// buffer holds NET_FRAME_BUFFER_SIZE bytes.
_ERR_MSG_E NET_GetHeadFrame(void* handle, void* buffer, unsigned int& out_length, long& out_value);
