#pragma once

// The NET_ interface of libdevlink.so: 65 functions. Handles are the
// library's object addresses, checked by every call that takes one; user
// values and handles are pointer-sized; every text is a zero-terminated byte
// string; a port is used with its low 16 bits. No call lets an exception
// escape, and no call raises SIGPIPE: every send uses MSG_NOSIGNAL and the
// library leaves the process's signal handling alone.
//
// Results: the numbers of _ERR_MSG_E below (each with its meaning), a
// failed send's error minus 10000 (for example -10521: not connected) from
// NET_Login, the TCP live stream open and the center-mode requests, or the
// device's own result word of a reply, passed through unchanged. Each
// export's results are written beside it. NET_SendDecoderData has results of
// its own (below).
//
// Time-outs: a connect has no time-out of its own by default (-1): it ends
// when the kernel gives up on the connection (on Linux about two minutes for
// an address that never answers, at once for a refused port).
// NET_SetWorkMode's third argument bounds every later connect in
// milliseconds (0 or above; -1 back to the kernel's), its second the wait
// for every reply (default 10000 ms); neither touches a connect or request
// already running.
//
// Order of calls: NET_Login and every other open work before NET_InitLib
// as after it (the library is ready once loaded; NET_InitLib adds the
// notice window, the local address and the device search, which
// NET_FindDevOnLine and NET_ConfigDev need, and center mode). NET_SetWorkMode,
// NET_LibMsgCallback and NET_DebugOpen may be called at any time.
//
// There is no last-error call: each export's result is its error, and the
// library keeps no error state between calls. A failed open leaves its
// out_handle as it was.
//
// Close exports (NET_Logout, NET_ClosePreviewChn, NET_ClosePicChn,
// NET_CloseRecFile, NET_StopFindRecFIleService, NET_StopDecoder) answer 0 for
// a null, unknown or already closed handle too: closing twice is harmless.
// NET_StopTalk and NET_DelAudioBroadcastDev answer 100 for such a handle.
// A handle stays usable until its close export or the loss of its
// connection; then each call with it answers its bad-handle result.
//
// Threads. Exports may be called from any thread, several at once. Data
// callbacks and notices never run inside the caller's own NET_ call, with
// the exceptions named here. A callback may close its own channel (or log
// out its own session): the close returns inside the callback, and nothing
// more of that channel reaches a callback.
//   - Live stream data (NET_PREVIEW_CALLBACK): on the channel's receive
//     thread (over UDP and multicast: the UDP channel's receive thread),
//     under the channel's receive lock.
//   - Talk audio (NET_TALK_CALLBACK), pictures (NET_PICTURE_CALLBACK) and
//     record stream data (NET_RECSTREAM_CALLBACK): on the channel's receive
//     thread, under its receive lock.
//   - Record search results (NET_FINDNVS_CALLBACK, NET_FINDFILE_CALLBACK,
//     NET_FINDFILEEX_CALLBACK): on the caller's thread, inside its
//     NET_FindRecNVS, NET_FindRecFile or NET_FindRecFileEx call, one call per
//     record before the device's next answer is read.
//   - Device search results (NET_FINDDEV_CALLBACK): on the search's
//     collector thread, which NET_FindDevOnLine starts; calls may come
//     after it returned, until its time-out.
//   - Center mode (NET_CENTER_CHECK_CALLBACK): on the receive thread of the
//     device's connection; the off-line calls of NET_PM_CloseService on the
//     caller's thread, inside that call.
//   - Notices. With a notice callback (NET_LibMsgCallback) a notice runs on
//     the thread that raised it; without one it is a window message,
//     handled on the notice window's thread. Server messages (3, 8, 9, 10,
//     11, 12, 20) and the device's upgrade state (5) are raised on the login
//     channel's receive thread; upgrade progress (4) on the session's
//     upgrade worker. Close notices (0, 1, 2, 7, 13, 21, 22) are raised on
//     the channel's receive thread when it finds the connection ended (a
//     center-mode channel hands them to the library's message thread); a
//     close export raises none. Notice 6 (a broadcast device's open failed)
//     comes on that device's open thread. A notice callback may therefore
//     run on several threads at once.
// The first media of a live stream or a talk, and the first record stream
// data, may reach its callback before NET_OpenPreviewChn, NET_StartTalk or
// NET_OpenRecFileEx has returned (the device sends right behind its
// answer): the callback's first argument is the handle the open is about to
// return. Such an open may still fail (an answer too long for the library,
// a stream request the device leaves unanswered): it then returns its
// failure without waiting for that callback, the connection is closed, and
// the handle is never returned. It lives only until that callback has
// returned; a close of it from inside the callback returns as for an open
// channel. Once the failure has returned the library starts no callback for
// that open, but the one already running may go on after it, with the
// open's user value and context: keep what they refer to valid until that
// callback has returned (the callback itself can tell the caller so on its
// way out). No export waits for it, NET_ReleaseLib included; the library's
// unload (dlclose, or the process's exit) does.
//
// Calls that wait for a callback. The opens of a connection of their own
// (NET_Login, NET_OpenPreviewChn, NET_OpenPicChn, NET_StartTalk,
// NET_OpenRecFile, NET_OpenRecFileEx, NET_StartDecoder,
// NET_AddAudioBroadcastDev), the information reads (NET_QueryServerInfo,
// NET_ReadPreviewChnInfo, NET_GetPicInfo, NET_QueryTalkInfo,
// NET_ReadDecoderInfo, NET_GetAudioBroadcastDevInfo,
// NET_GetAllAudioBroadcastDevInfo) and the sends never wait for a running
// callback or notice, an open that fails included: a caller may hold a lock
// of its own around them that its callbacks take too. These exports do wait
// for a running callback or notice of the same channel or session to
// return: do not call them while holding a lock that callback takes.
//   - NET_Logout, NET_ClosePreviewChn, NET_ClosePicChn, NET_StopTalk,
//     NET_CloseRecFile, NET_StopDecoder, NET_DelAudioBroadcastDev and
//     NET_CloseAudioBroadcast (every listed device): for the data callback or
//     notice running on the channel's receive thread (a close notice of a
//     connection that just ended too), so that none runs after they return.
//     From inside that callback they return at once.
//   - NET_StopFindRecFIleService: for a record search callback running in a
//     NET_FindRecNVS, NET_FindRecFile or NET_FindRecFileEx call on another
//     thread, at most the reply wait.
//   - NET_PM_CloseService: for the callbacks and notices running on every
//     center-mode device connection.
//   - NET_ReleaseLib: for a running device search callback.
//   - NET_GetSerCfgMsg and NET_SetSerCfgMsg: their answer is read by the
//     session's receive thread, after every server message in front of it
//     has gone to its notice; while such a notice waits for the caller's
//     lock the answer waits too, and the call answers 102 after the reply
//     wait. The same holds for the answers the NET_PM_ opens wait for (at
//     most the reply wait), read by the receive threads of the center-mode
//     device's connections, behind a check callback running there.
//
// Forked children. A child of a host that forks without exec inherits the
// library's state but none of its threads, and the handles it inherits are
// the parent's: their connections are shared with the parent, whose receive
// threads read them, and a thread of the parent's may have been inside a
// call on them at the fork. In the child:
//   - an inherited handle may only be closed (NET_Logout,
//     NET_ClosePreviewChn, NET_ClosePicChn, NET_StopTalk, NET_CloseRecFile,
//     NET_StopFindRecFIleService, NET_StopDecoder, NET_DelAudioBroadcastDev).
//     The close lets go of the child's copy only: it sends the device
//     nothing (no close of a record file, no bye, no stop), leaves the
//     parent's connection going (the child's copy of a TCP connection is
//     closed, a UDP socket's stays open until the child's exit or exec),
//     and waits for no lock or call that a thread of the parent's held at
//     the fork: at most a second for the receive lock when a callback of
//     the parent's ran on the channel, and not at all for a request or a
//     send in progress. Every other call with an inherited handle answers
//     its bad-handle result (100, or the call's own: NET_SendDecoderData
//     -2);
//   - the parent's device search and voice broadcast stay the parent's:
//     NET_ReleaseLib returns at once, NET_FindDevOnLine and NET_ConfigDev
//     answer 1 until the child's own NET_InitLib, and the broadcast calls
//     answer as before NET_StartAudioBroadcast until the child's own, but
//     for NET_DelAudioBroadcastDev of a device the parent added: the close
//     above, 0;
//   - NET_InitLib starts the library for the child, which may then open,
//     use and close sessions and channels of its own as any host;
//   - exit (also from a callback, and with the library's objects left
//     open) waits for none of the parent's threads and ends with the child's
//     own status.
// Nothing else that the child inherited is for it to call: the center-mode
// service and its devices are the parent's (the child's unload closes its
// copy of the service's listening socket, not those of the device
// connections). A child that calls exec needs none of this: the library's
// descriptors close on exec.
//
// Unloading. Before dlclose, close every handle (sessions, channels, record
// searches and files, decoders, broadcast devices, the center-mode service)
// and call NET_ReleaseLib. The unload waits for the library's threads that
// no handle owns (see the failed opens above), but not for the receive
// threads of the sessions and channels still open: they would run on in
// code that is no longer mapped, and the process crashes.
//
// Caller records at their LP64 sizes (pointer-sized handles, callbacks, user
// values and contexts keep their field order; wire records stay byte-exact):
//   _SERVER_INFO_S 384, _PREVIEW_CHN_INFO_S 312, _PICTURE_INFO_S 296,
//   _TALK_INFO_S 248, _BROADCAST_DEV_INFO_S 240, _DECODER_INFO_S 288,
//   _OPEN_PREVIEW_INFO_S 32, _OPEN_PICTURE_INFO_S 32, _OPEN_DECODER_INFO_S 56
//   (wire), _REC_FIND_NVS_S 24, _REC_FIND_FILE_S 296, _REC_FIND_FILE_EX_S 40,
//   _REC_FILE_OPEN_S 512 (wire), _REC_FILE_FOUND_S 432 (wire),
//   _REC_STREAM_OPEN_S 40; server message
//   records 48, 216, 64, 296 and 80, _UPGRADE_STATE_S 24.

#include <stdint.h>

#include "netclient/DevlinkTypes.h"

typedef void* NET_WINDOW;  // a notice window registered with platform/winmsg
typedef int (*NET_MSG_CALLBACK)(int code, void* record);

// The bytes NET_ParseByDDNS may write to out_address, its zero included.
#define NET_DDNS_ADDRESS_SIZE 132
// The largest frame NET_GetHeadFrame and NET_GetNextFrame write.
#define NET_FRAME_BUFFER_SIZE 1259520

// Result codes of every export; the exports named with their argument
// types return them as this type.
typedef enum _ERR_MSG_E {
    ERR_SUCCESS = 0,                 // success
    ERR_FAILURE = 1,                 // failure without a more precise code (object or thread not
                                     // made, a reply that does not match, center mode off)
    ERR_REFUSED = 10,                // the device refused the credentials with both scramblers
    ERR_BUSY = 18,                   // another configuration request of the session is running
    ERR_NOT_ANSWERED = 19,           // no matching reply to a configuration write
    ERR_BAD_ARGUMENT = 100,          // bad argument or handle (a text too long for its field too)
    ERR_NO_REPLY = 102,              // no reply within the reply wait
    ERR_SEND_FAILED = 103,           // the request could not be sent, or was answered by another command
    ERR_DEVICE_NOT_CONNECTED = 104,  // center mode: the device is not connected
    ERR_TOO_LARGE = 105,             // data or buffer too large (configuration, broadcast)
    ERR_DEVICE_TOO_OLD = 106,        // the device's version word is below 3: no firmware upgrade
    ERR_REPLY_TOO_LARGE = 107,       // the reply did not fit the buffer waiting for it
    ERR_FILE_REFUSED = 110,          // the upgrade file does not pass its check
    ERR_NOT_CREATED = 120,           // a channel object could not be made
    ERR_CONNECTION_LOST = 996,       // the connection ended while a request waited
    ERR_NO_OBJECT = 997,             // center mode: the device answered without opening the object
    ERR_CONNECT_FAILED = 998,        // connecting to the device failed
    ERR_EXCEPTION = 999,             // an exception inside the call
    ERR_ALREADY_OPEN = 11111,        // center mode: the stream is open already (its handle is given)
} _ERR_MSG_E;

// NET_SendDecoderData's own results besides the length sent.
enum {
    NET_DECODER_BAD_FRAME = -1,     // null frame or fewer than 12 bytes
    NET_DECODER_BAD_HANDLE = -2,    // not a decoder handle
    NET_DECODER_WRITE_FAILED = -3,  // the frame could not be sent
    NET_DECODER_EXCEPTION = -999,   // an exception inside the call
};

#ifdef __cplusplus
extern "C" {
#endif
// --- library ---------------------------------------------------------------
// 0 success; 1 when the local address text is 20 characters or longer, the
// computer has no usable IPv4 address (or 200 or more), the device search
// cannot be made, or for an exception. A second call
// without NET_ReleaseLib reads the settings again and keeps what runs.
// kernnet.ini NOTICE/QUEUE (default 1000) bounds the posted notices queued
// for a notice window: past it the oldest is dropped (and logged). A posted
// notice's LPARAM points at the message's own copy of its record, valid
// while the window handles the message.
int NET_InitLib(NET_WINDOW notice_window, uint32_t notice_message, int reserved, int ignored, int center_mode,
                const char* local_address);
int NET_ReleaseLib(void);  // 0 always; in a forked child it leaves the parent's search alone
int NET_LibMsgCallback(NET_MSG_CALLBACK callback);                            // 0 always
int NET_SetWorkMode(int ignored, int reply_wait_ms, int connect_timeout_ms);  // 0 always
int NET_GetRecStatusOfDay(int first, int second);                             // 0 always; does nothing

// --- login session -----------------------------------------------------------
// 0 with *out_handle set; 100 bad argument (null address, id_text, user,
// password or out_handle; user or password of 16 characters or more;
// id_text of 64 or more; unresolvable address); 120 objects not made; 998;
// 102; 996; 10; send error - 10000; the device's result; 999 exception.
int NET_Login(const char* address, uint16_t port, const char* id_text, const char* user, const char* password,
              uintptr_t user_value, void** out_handle, NET_WINDOW notice_window);
int NET_Logout(void* handle);  // 0 always
// Copies the login information: 0, or 100 for a null buffer or a bad handle;
// 1 for an exception inside the call.
int NET_QueryServerInfo(void* handle, _SERVER_INFO_S* buffer);
// Checks the firmware file at path for the upgrade type and sends it to the
// device from a worker of the session, 1024 bytes at a time, 5 ms apart.
// 0 when the transfer started; 100 for a bad handle, a null path or one of
// 256 characters or more; 106 when the device's version word is below 3
// (the file is not opened); 110 when the file cannot be read, is no regular
// file, is above 67,106,816 bytes or fails the check of its type; 1 while
// an upgrade of the session runs, when its worker cannot be started, or
// for an exception. Progress (1, 2, ..., then 100 once the last packet went
// out) comes as notice 4, the device's state (100 done, -1 failed) as
// notice 5, both with an _UPGRADE_STATE_S. A failed send ends the transfer
// without a notice; closing the session ends it too.
int NET_UpgradeFile(void* handle, int type, const char* path);
// Reads the configuration block of a type. size_in_out: the buffer's size
// in, the bytes received out; param_in_out (may be null): the request's
// parameter in, the reply's out. The device's result (0 success), or 100
// for a bad handle, a null buffer or a null size; 105 for a size above
// 12270 (type 42, which comes in pieces, excepted); 18 while another
// configuration request of the session waits; 103 send failed; 102 no
// reply within the reply wait; 107 a reply larger than the buffer; 1 for a
// reply of another command, a connection closed while waiting, or an
// exception.
int NET_GetSerCfgMsg(void* handle, int type, void* buffer, uint32_t* size_in_out, uint32_t* param_in_out);
// Writes length bytes as the configuration block of a type. The device's
// result, or 100 for a bad handle or null data with a length; 105 above
// 12270 bytes; 18, 103, 102 as for a read; 19 for a reply of another
// command or none; 1 for an exception. A type-4 write the device accepts
// makes the first 32 characters of data the device name of
// NET_QueryServerInfo.
int NET_SetSerCfgMsg(void* handle, int type, const void* data, uint32_t length, uint32_t param);

// --- live stream -------------------------------------------------------------
// 100 for a null address, open record, id_text, user, password or
// out_handle, user or password of 16 characters or more, id_text of 64 or
// more, a transport above 2 or a channel above 3; otherwise as NET_Login
// (120 and 999 included). A UDP or multicast stream answers 103 (not a send
// error - 10000) when its UDP port cannot be opened or its request not
// sent; a multicast stream answers 1 when the device does not answer its
// request within the reply wait.
//
// Over UDP and multicast (transports 1 and 2), and for a center-mode stream
// over UDP, every datagram stands alone: one from the device that is no
// media packet of the stream (a repeated open answer, a malformed or
// oversized packet) is dropped and the stream goes on. Such a stream ends,
// with close notice 1, only when 16 keep-alives in a row go unanswered or
// it is closed; over TCP a malformed packet ends the stream at once. Every
// datagram from the device's address answers the keep-alives, also one the
// stream drops: a device that sends only datagrams the stream cannot use
// keeps it open without a frame and without a notice. What a UDP stream
// holds of datagrams not yet handed on is bounded (256 datagrams, 1 MiB):
// datagrams that come while it is full are dropped, as a full socket
// buffer drops them.
//
// The data callback (open_record->callback, NET_PREVIEW_CALLBACK) gets one
// whole item per call: a complete video frame (the payloads of its media
// packets joined in index order, each piece 0 to its count - 1 once, at its
// own length) or one audio payload (only a whole one: index 0 of count 1),
// as the device sent them. kind is the channel's video type for a frame and
// its audio type for audio: for devices of types 17 to 79 the words +0 and
// +12 of the device's stream format (they may be equal), for the others the
// picture size code and 256. format is the channel's stream format. There
// is no length argument, by the interface's design: the item carries its
// own. Devices send each item as a packet of the player's stream format (00
// 00 01, type byte 0x0E key frame, 0x0B frame or 0x0D audio, payload length
// at bytes 4 to 7 little-endian, time stamp at 8 to 11, payload), so its
// length is 12 + that payload length, and it can go to Vidplay's
// PLAY_PutDecStreamData as it is; check the start code before trusting the
// length. data is valid during the call only.
//
// What goes on, case by case. A TCP connection carries the device's packets
// alone and in its order: a frame goes on once its pieces came, a key
// frame's first piece of another frame starts that frame at once, a newer
// frame that cannot start one drops the frames up to the next key frame, an
// older frame's packet is ignored, a key frame the device sent twice goes on
// once, and every whole audio payload goes on. Datagrams (UDP, multicast,
// center mode):
// - Source. A stream takes the datagrams of the device's address and one
//   port: over UDP the port the open's answer came from, for multicast and
//   center mode the first port whose datagrams pass probation. Another
//   port's datagrams never reach the stream. The stream moves to another
//   port only when 3 of that port's datagrams in a row follow each other's
//   numbering (from one frame or payload to the next among them) while the
//   stream's port has been silent 300 ms: a device whose sender restarted
//   on a new socket goes on, and what its new port sent meanwhile (up to 64
//   datagrams) goes on first; a second stream beside the device's, or a
//   stray, never takes it. Center mode's keep-alives, resend requests and
//   bye go to the stream's port.
// - Loss. Delivery starts at a key frame; a frame with a piece lost goes,
//   with the frames after it up to the next key frame. Center mode first
//   asks the device again for what is missing, and gives a frame up once
//   the frames behind it waited 1.5 s, or once a packet more than 20 frames
//   ahead came. A lost audio payload costs itself alone.
// - Reordering. A frame's pieces may come in any order. Over UDP and
//   multicast frames are built as packets come: a key frame's piece up to 8
//   frames early waits for the stream, and a packet of a frame up to 8
//   behind is late and ignored. Of sound one payload is held back: one that
//   came ahead of the next goes on once the payload that shows its place
//   comes (the next, with which it swapped places, or one past it), so
//   neighbours that swap lose nothing, and a payload that comes after the
//   one past it is late. In center mode packets wait to be put in order, so
//   reordering alone loses nothing; payloads that wait behind a gap go on
//   once the gap is given up (more than 50 waiting, a confirmed jump, or
//   1.5 s after the oldest of them came), and one that comes after its gap
//   was given up is late.
// - Copies. A second copy of a piece with the same bytes is dropped, and so
//   is a piece that announces another count (over UDP and multicast also
//   another type, a key frame's or not) than its frame's pieces before it.
//   Over UDP and multicast a copy with other bytes drops its frame, with the
//   frames after it up to the next key frame (which copy is the device's
//   cannot be told). In center mode such a copy, or a piece of another
//   count, shows a numbering that started again (below). A copy of an audio
//   payload handed on lately is dropped; in center mode one with other
//   bytes than a payload waiting shows a numbering that started again on
//   its number: the payloads waiting from it on go, and it waits in their
//   place.
// - A numbering that jumps or starts again (the device's encoder
//   restarted). A packet that follows nothing of the stream (more than the
//   next frame ahead over UDP and multicast, or 8 past it for a key frame's;
//   more than 20 ahead in center mode; more than 8 frames behind) moves the
//   stream only when the next packet follows it (the next piece of its
//   frame, or the first of the frame after it), and only a key frame's can
//   (in center mode, ahead, any: the stream then goes on at the next whole
//   key frame waiting). A
//   numbering that starts again at most 8 lower loses its frames up to the
//   old number; in center mode the frames of the one before that wait go on
//   (those not whole yet may still complete for one frame interval), its own
//   up to the newest that came are late and not asked for, and its frames
//   after the old number go on. An audio payload off the numbering goes on
//   with the payload right after it that follows it.
// - Steps. Key frames alone numbered by a steady step (every tenth number,
//   say) are followed by the step their own arrivals show: two moves from
//   one key frame to the next with none but their own pieces between (a
//   frame that is no key frame shows frames numbered one by one again). A
//   lost key frame costs itself; in center mode one asked for again is asked
//   for under its number a step on, and one that comes more than 20 numbers
//   late, after the next a step on moved the stream, is late.
//   Sound numbered by a step is followed by the step its arrivals show:
//   three moves since the numbering last turned back (two at a stream's
//   start), with the last 4 payloads that came (center mode: 8) whole steps
//   apart; a payload at a number between gives the step up at once, and a
//   changed step is learnt again the same way. Center mode learns no sound
//   step above 16; its payloads wait while the step is learnt.
// - Numbers wrap at 32 bits.
// - A sender that forges the device's address and port is the device to the
//   library: its packets may go on and cost the device's items, but nothing
//   crashes, every item is whole pieces each as a packet carried it, and no
//   item of a sender goes on twice or behind a newer one of its.
//
// The limits: over TCP, UDP and multicast a media packet carries 1 to 1024
// bytes of video or 1 to 1400 of audio, and a frame at most 1229 pieces
// (1,258,496 bytes); a packet beyond them, or with an empty payload, ends a
// TCP stream (close notice 1) and is dropped alone over UDP and multicast
// (its frame then misses a piece), and a frame that announces more pieces
// is dropped with the frames after it up to the next key frame. In center
// mode a frame holds at most 2048 pieces and 2 MiB; a larger one is
// dropped. A frame whose item head announces more payload than it holds is
// dropped on every transport.
int NET_OpenPreviewChn(const char* address, uint16_t port, const char* id_text, const char* user,
                       const char* password, _OPEN_PREVIEW_INFO_S* open_record, void** out_handle,
                       NET_WINDOW notice_window);
int NET_ClosePreviewChn(void* handle);  // 0 always
// 0, 100 for a bad handle or a null buffer, 1 for an exception.
int NET_ReadPreviewChnInfo(void* handle, _PREVIEW_CHN_INFO_S* buffer);

// --- picture channel -----------------------------------------------------------
// 0 with *out_handle set; 1 for a null address or open record, objects that
// could not be made (not 120), or an exception (not 999); 100 for a null
// id_text or out_handle, a text too long for its request field (user or
// password above 16 characters, id_text above 65), a channel above 3 or an
// unresolvable address; null user and password travel empty; otherwise the
// open's results (998, 103, 102, 996, 10, the device's result).
int NET_OpenPicChn(const char* address, uint16_t port, const char* id_text, const char* user,
                   const char* password, _OPEN_PICTURE_INFO_S* open_record, void** out_handle,
                   NET_WINDOW notice_window);
int NET_ClosePicChn(void* handle);  // 0 always
// 0 once the request went out (the picture comes to the callback); 100 for
// a bad handle; 1 when the request could not be sent or an exception.
int NET_CapturePicFile(void* handle);
// 0, 100 for a bad handle or null buffer, 1 for an exception.
int NET_GetPicInfo(void* handle, _PICTURE_INFO_S* buffer);

// --- talk ----------------------------------------------------------------------
// 0 with *out_handle set; 100 for a null address, id_text, user, password
// or out_handle, a text too long (as NET_OpenPreviewChn) or an
// unresolvable address; 1 for objects that could not be made or an
// exception; otherwise the open's results (998, 103, 102, 996, 10, the
// device's).
int NET_StartTalk(const char* address, uint16_t port, const char* id_text, const char* user,
                  const char* password, NET_TALK_CALLBACK callback, uintptr_t user_value, void** out_handle,
                  NET_WINDOW notice_window);
int NET_StopTalk(void* handle);  // 0; 100 for a bad handle; 1 for an exception
// 0, 100 for a bad handle or null buffer, 1 for an exception.
int NET_QueryTalkInfo(void* handle, _TALK_INFO_S* buffer);
// 0; 100 for a bad handle, null data or length 0; 103 when the connection
// write fails; 1 when the channel is gone or an exception.
int NET_SendTalkData(void* handle, const void* data, uint32_t length);

// --- device search and remote configuration -------------------------------------
// Both need NET_InitLib (in a forked child, the child's own): before it they
// answer 1; an exception answers 999. NET_FindDevOnLine: 0 when the search started (a search that still
// runs is stopped and a new one started, so a running search gives no 1);
// 100 for a time-out of 0 or below or a null callback; 1 when another
// call's search started at the same moment. NET_ConfigDev: 100 for a null
// mac. With the low 16 bits of third_port 0xEFEF the raw block (fifth_text,
// its length the low 16 bits of first_port) is sent without an answer
// awaited: 0, or 100 for a null block with a length or a length above
// 1380. Otherwise 100 for a null user or password or one longer than 16
// characters, an id_text of 64 characters or more, or an address text
// (ip_text, second to fifth) that is null or not a dotted IPv4 address; 1
// when no matching answer came within the reply wait; else the device's
// result (10 after both scramblers).
int NET_FindDevOnLine(int timeout_ms, NET_FINDDEV_CALLBACK callback);
int NET_ConfigDev(const unsigned char* mac, const char* user, const char* password, const char* ip_text,
                  const char* id_text, const char* second_text, const char* third_text,
                  const char* fourth_text, const char* fifth_text, int first_port, int second_port,
                  int third_port);

// --- decoder channel --------------------------------------------------------------
int NET_StopDecoder(void* handle);  // 0 always (null or another object's handle: ignored)
// -2 bad handle, -1 null frame or fewer than 12 bytes, -3 write failed, -999
// exception, else the length.
int NET_SendDecoderData(void* handle, const void* frame, uint32_t length, int tag);
// 0, 100 for a bad handle or null buffer, 1 for an exception. The record
// keeps the ID text and the user in clear and the password empty: the
// library does not hand back a scrambled credential that a reader could
// unscramble.
int NET_ReadDecoderInfo(void* handle, _DECODER_INFO_S* buffer);
// 0; 100 for a bad handle; 1 when the frame could not be sent in whole or
// an exception.
int NET_SetDecoderScreenMode(void* handle, uint32_t mode, uint32_t second);

// --- voice broadcast -----------------------------------------------------------------
// In this group an exception answers 1, and "not started" means before
// NET_StartAudioBroadcast or after NET_CloseAudioBroadcast (in a forked
// child: before the child's own NET_StartAudioBroadcast).
int NET_StartAudioBroadcast(NET_WINDOW notice_window);  // 0
// 0 with *out_handle set, at once (the device's open runs on a thread of
// its own; a device already open gives its handle); 100 for a null id_text,
// user, password or out_handle, user or password longer than 16 characters
// or id_text of 64 or more; then 1 when not started; then 100 for a null,
// too long or unresolvable address; 120 no memory for a new device.
int NET_AddAudioBroadcastDev(const char* address, uint16_t port, const char* id_text, const char* user,
                             const char* password, void** out_handle);
int NET_DelAudioBroadcastDev(void* handle);  // 0; 100 bad handle; 1 not started
// 0; 100 for a bad handle or null record; 1 for a handle not in the list.
int NET_GetAudioBroadcastDevInfo(void* handle, _BROADCAST_DEV_INFO_S* record);
// 100 for a null size_in_out; buffer null: *size_in_out = count x
// sizeof(_BROADCAST_DEV_INFO_S), 0; too small: the needed size and 105;
// else the records, 0.
int NET_GetAllAudioBroadcastDevInfo(_BROADCAST_DEV_INFO_S* buffer, uint32_t* size_in_out);
int NET_CloseAudioBroadcast(void);  // 0; 1 not started
// 0 (each device's send is not looked at); 1 not started; 105 above 1024
// bytes.
int NET_SendAudioBroadcastData(const void* data, uint32_t length, uint32_t selector);

// --- DDNS ------------------------------------------------------------------------------
// Asks the DDNS server at server:server_port for the device registered
// under name. 0: the device's address text is in out_address (at most
// NET_DDNS_ADDRESS_SIZE bytes, its zero included) as the server wrote it,
// empty when the answer has none; it need not be a plain dotted address or
// host name ("192.168.001.010", "cam_1.local"): connecting to it tells. Its
// ports are in out_port and out_port2. Each port, and the answer's length,
// is read as the usual decimal conversion reads it: leading white space,
// then the leading digits (" 80" and "80/tcp" give 80); a port field
// without digits, or a missing field, gives 0. 1, with nothing written: a
// null argument; a name longer than 1024 characters, or one whose
// percent-encoded request would pass 2047 characters (characters other than
// letters, digits and -._~ travel as three each); no connection; no whole
// answer in time; an answer length other than 1 to 2048; an answer that does
// not begin with "ook"; a field of 100 characters or more closed by its
// ">" (an unread field that no ">" closes, as the last one left open, is
// not looked at, whatever its length); an address or port not closed by ">"
// before the next "<"; an address with a control character; a port below 0
// or above 65535; an exception. Runs on the caller's thread. Once a server
// given by name is resolved (the system's resolver has its own waits), the
// call returns within 20 s whatever the server does: connecting may take up
// to 15 s of them, and a read or write that moves nothing waits at most 2 s.
int NET_ParseByDDNS(const char* server, int server_port, const char* name, char* out_address,
                    uint16_t* out_port, uint16_t* out_port2);

// --- center mode: 1 while center mode is not enabled (NET_InitLib) -----------------
int NET_PM_OpenService(NET_CENTER_CHECK_CALLBACK check_callback, int listen_port, uintptr_t value);
// Devices connect to listen_port (on the local address given to NET_InitLib,
// else on every interface) and register by ID;
// check_callback is asked (kind 1, -1 refuses the device) and later told
// when the device goes off line (kind 0). 0, or 1 when the port cannot be
// listened on (or for an exception). When the process is out of file
// descriptors the accept thread takes the oldest queued connection with a
// spare descriptor and closes it: a device that connects during such a
// shortage is refused, not served late, and registers when it connects
// again.
// NET_PM_CloseService (0) closes every device connection; each device that
// was registered is told off line once, on the calling thread.
int NET_PM_CloseService(void);
// The requests ask a device over its main connection and wait (the reply
// wait of NET_SetWorkMode) for the connection it opens in answer: 0 and the
// handle; 100 for a null out_handle (and a null open_record or one with a
// channel above 3, a null file_record); 104 a device that is not
// connected; 102 no answer in time, or at once when the device's main
// connection drops (an answering connection from another address than the
// main connection's is dropped unheard); 997 the device refused; a send
// error minus 10000; 999 for an exception. An object of the kind already
// open on the device gives 0 and its handle, but a live stream already
// open gives 11111 and its handle; after more than ten failed opens of one
// stream the device is disconnected. A stream over UDP (transport 1) is
// sent by the device to a port of the library on the local address, taken
// only from the device's address and put back in order (lost packets are
// asked for again); 103 when that port cannot be opened. Its frames leave
// at the stream's own frame rate (byte 28 of a frame's data, 25 when 0)
// once 50 packets of whole frames are ready or 2 s after the first whole
// frame, whichever comes first; each frame is due one interval after the
// one before it, so late wake-ups of a loaded host do not add up, and what
// waits when the device stops sending is still handed on. Frames behind
// one that never completes go on from the next whole key frame that a
// packet of the frame after it follows, once the head has waited 1.5 s
// (after its last resend request). A media packet
// with an empty payload is malformed and dropped. Talk answers 103
// for a send failure. NET_PM_OpenFile then sends the record file's open on
// the new connection: 103, 102, 996 or the device's result as
// NET_OpenRecFile's. NET_PM_AddAudioBroadcastDev answers 1 while broadcast
// is not started (NET_StartAudioBroadcast), for a device that is not
// connected, a failed send, a refusal and an exception, 102 as above; the
// device joins the broadcast list like an added one, and leaves it when
// its connection ends. The handles take the ordinary calls of their kind
// (NET_SendTalkData, NET_StopTalk, NET_ClosePreviewChn,
// NET_DelAudioBroadcastDev ...) and raise the same close notices.
int NET_PM_Login(uint32_t device_id, uintptr_t user_value, void** out_handle);
int NET_PM_OpenPreviewChn(uint32_t device_id, _OPEN_PREVIEW_INFO_S* open_record, void** out_handle);
int NET_PM_StartTalk(uint32_t device_id, NET_TALK_CALLBACK callback, uintptr_t user_value, void** out_handle);
int NET_PM_OpenSearchRecFileInfo(uint32_t device_id, void** out_handle);
int NET_PM_OpenFile(uint32_t device_id, _REC_FILE_OPEN_S* file_record, void** out_handle);
int NET_PM_AddAudioBroadcastDev(uint32_t device_id, void** out_handle);

// --- record search --------------------------------------------------------------------
// 0 with *out_handle set; 1 for a null address, objects that could not be
// made, or an exception; 100 for a null user, password or out_handle, user
// or password longer than 16 characters, or a too long or unresolvable
// address; otherwise the open's results (998, 103, 102, 996, 10, the
// device's). NET_StartFindRecFileServiceEx sets *out_flag to 1 when the
// device answered with its marked answer (command 58), else 0.
int NET_StartFindRecFIleService(const char* address, uint16_t port, const char* user, const char* password,
                                void** out_handle);
int NET_StartFindRecFileServiceEx(const char* address, uint16_t port, const char* user, const char* password,
                                  void** out_handle, int* out_flag);
int NET_StopFindRecFIleService(void* handle);  // 0 always
// The questions: 0 after the device's last answer; 100 for a bad handle or
// null criteria; 1 while another question runs on the handle, or an
// exception; 103 send failed; 102 no answer within the wait (the
// connection is closed); 996 connection lost; else the device's result.
// The callback runs inside the call, once per record (see Threads above).
int NET_FindRecNVS(void* handle, _REC_FIND_NVS_S* criteria);
int NET_FindRecFile(void* handle, _REC_FIND_FILE_S* criteria);
int NET_FindRecFileEx(void* handle, _REC_FIND_FILE_EX_S* criteria);

// --- remote record file ------------------------------------------------------------------
// The opens: 0 with *out_handle set; 100 for a null address, record,
// id_text, user, password or out_handle, user or password of 16 characters
// or more, id_text of 64 or more, or an unresolvable address; 1 for
// objects that could not be made or an exception; otherwise the open's
// results (998, 103, 102, 996, 10, the device's).
// The requests below answer 0, 100 for a bad handle or a null buffer or out
// argument (and, for seek-ex, speed and step, a file opened with
// NET_OpenRecFile; for a write, size x count above 1263580 bytes), 103
// when the request could not be sent or was answered with another command,
// 102 no answer within the wait, 996 connection lost, 1 for an exception
// (and a frame buffer that could not be allocated), or the device's result.
int NET_OpenRecFile(const char* address, uint16_t port, const char* id_text, const char* user,
                    const char* password, _REC_FILE_OPEN_S* file_record, void** out_handle);
int NET_OpenRecFileEx(const char* address, uint16_t port, const char* id_text, const char* user,
                      const char* password, _REC_STREAM_OPEN_S* stream_record, void** out_handle);
// 0 always. A file opened with NET_OpenRecFile is closed at the device
// first, its answer waited for; but after a request the device left
// unanswered (no answer in time, a failed send, a lost connection) the
// close is only sent, not waited for. A forked child's close of the
// parent's file sends nothing (Forked children above).
int NET_CloseRecFile(void* handle);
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
#ifdef __cplusplus
}

// Three exports are named with their argument types (C++ linkage, mangled
// names): a C program cannot call them and does not see them here.
// NET_StartDecoder opens a decoder channel (a C caller has no other way);
// NET_GetHeadFrame fetches the first frame of a record file (a C caller
// uses NET_GetNextFrame, or NET_ReadRecFile for the file's bytes);
// NET_DebugOpen switches the log (a C caller uses kernnet.ini DEBUG/OPEN).
_ERR_MSG_E NET_DebugOpen(int open);  // ERR_SUCCESS always
// 0 with handle set; 1 for a null decoder_info, objects that could not be
// made, or an exception; 100 for a null address, id_text, user or
// password, user or password longer than 16 characters, id_text longer
// than 63, or a too long or unresolvable address; otherwise the open's
// results (998, 103, 102, 996, 10, the device's).
_ERR_MSG_E NET_StartDecoder(char* address, unsigned short port, char* id_text, char* user, char* password,
                            _OPEN_DECODER_INFO_S* decoder_info, void*& handle, NET_WINDOW window);
// buffer holds NET_FRAME_BUFFER_SIZE bytes. Results as NET_GetNextFrame's.
_ERR_MSG_E NET_GetHeadFrame(void* handle, void* buffer, unsigned int& out_length, long& out_value);
#endif
