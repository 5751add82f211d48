#ifndef VIDPLAY_H
#define VIDPLAY_H

/*
 * libvidplay.so: the stream playing library (the PLAY_ interface).
 *
 * Results: 0 success, -1 bad port or argument (or a missing renderer, sound
 * output or talk object), -2 set-up failure or stream buffer overflow, -4 no
 * player on the port (or no codec bank), -5 stream out of step. Getters
 * share the result with these codes.
 *
 * A port is a player slot 0 to 127; only the low 16 bits of a port argument
 * count (0x10000 is port 0), 128 and above answer -1.
 *
 * Sizes on this platform: BOOL, LONG and DWORD stay 32-bit (int, int32_t,
 * uint32_t). These became pointer-sized (uintptr_t or a pointer), because
 * they carry a window, a pointer or a caller's value:
 *   - every window handle (PLAY_HWND: an X11 window id);
 *   - the user value of PLAY_RegYUVDataCallBack and PLAY_RegCBOnDraw;
 *   - the draw callback's device context and user value;
 *   - PLAY_SetPartDisplay: a window and a rectangle pointer (formerly "two
 *     32-bit values");
 *   - PLAY_SetDisplayWndEx and PLAY_SetDisplayGUIDEx: two pointer-sized
 *     values;
 *   - the talk handle (a pointer) and the FAAD2 handles;
 *   - FaacDecInit's result and FaacDecPostSeekReset's frame number (long);
 *   - the window handle of PLAY_RegPlayStatusMsg.
 */

#include <stdint.h>

#ifdef __cplusplus
#define PLAY_EXTERN_C extern "C"
#else
#define PLAY_EXTERN_C
#endif
#define PLAY_API PLAY_EXTERN_C __attribute__((visibility("default")))

typedef uintptr_t PLAY_HWND; /* an X11 window id; 0 is no window */
/* A caller's value, handed back unchanged to the draw callback
 * (PLAY_RegCBOnDraw); PLAY_RegYUVDataCallBack keeps only its low byte (see
 * there). */
typedef uintptr_t PLAY_USER;

typedef struct PLAY_RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} PLAY_RECT;

/* Stream information of PLAY_PutDecStreamDataEx: the first value is the
 * format (resolution) code of a whole video packet, the fourth the audio
 * code, which has no use. */
typedef struct PLAY_STREAM_INFO {
    int32_t formatCode;
    int32_t reserved1;
    int32_t reserved2;
    int32_t audioCode;
} PLAY_STREAM_INFO;

/* Callbacks. The draw callback runs on the port's display thread with the
 * picture's drawing surface; it must return quickly and must not call back
 * into the same port. */
typedef void (*PLAY_YUVDataCallBack)(int port, const unsigned char* data, int size, int width, int height,
                                     int user);
typedef void (*PLAY_DrawImageCallBack)(int port, const unsigned char* data, int size, int width, int height);
typedef void (*PLAY_DrawCallBack)(int port, uintptr_t drawContext, int pitchPixels, int height,
                                  PLAY_USER user);
typedef void (*PLAY_TalkCaptureCallBack)(const unsigned char* data, int size, uint32_t value1,
                                         uint32_t value2);

/* Library, settings and callbacks. */
PLAY_API int PLAY_InitLib(PLAY_HWND soundWindow);
PLAY_API int PLAY_ReleaseLib(void);
PLAY_API int PLAY_SetDecoderQulity(int quality);
PLAY_API int PLAY_SetDecoderParam(int valueOne, int valueTwo, int smoothStart);
PLAY_API int PLAY_SetVideoBufferSize(int frames);
PLAY_API int PLAY_WaitForVerticalBlank(int on);
/* The callback gets the decoded pictures of every port. Of user only the low
 * byte is kept: the callback's last argument is user & 0xFF, so a pointer
 * cannot travel through it. 0, or -1 for a null callback. */
PLAY_API int PLAY_RegYUVDataCallBack(PLAY_YUVDataCallBack callback, PLAY_USER user);
PLAY_API int PLAY_RegDrawImageCallBack(PLAY_DrawImageCallBack callback);
PLAY_API int PLAY_SetDisplayGUID(uint32_t value);
PLAY_API int PLAY_SetDisplayGUIDEx(uintptr_t value1, uintptr_t value2);
PLAY_API int PLAY_SetDisplayWndEx(uintptr_t value1, uintptr_t value2);
PLAY_API int PLAY_SetAudio(int port, int on);
PLAY_API int PLAY_SetVolume(int port, int volume);
PLAY_API int PLAY_GetVolume(int port, int* volume);

/* Player lifecycle and display. */
/* Makes the port's player. Without a window (0), or with one the renderer
 * cannot draw on, the answer is -2, yet the player stays on the port: its
 * stream calls (PLAY_OpenStream, PLAY_PutDecStreamData, ...) and the decoded
 * picture callbacks work, only nothing is drawn. A second call on a port
 * that has a player answers 0 and keeps it. -1 for a bad port. */
PLAY_API int PLAY_InitPlayer(int port, PLAY_HWND window);
PLAY_API int PLAY_InitPlayer2(int port, PLAY_HWND window, int rendererMode);
/* Stops the port's player and deletes it: 0, also when the port has no
 * player (there is nothing to release, so a second release or one after a
 * failed PLAY_InitPlayer is not an error); -1 for a bad port. */
PLAY_API int PLAY_ReleasePlayer(int port);
PLAY_API int PLAY_SelectH264(int port, int implementation);
PLAY_API int PLAY_SetDisplayhWnd(int port, PLAY_HWND window);
PLAY_API int PLAY_SetPartDisplay(int port, PLAY_HWND partWindow, const PLAY_RECT* rect);
PLAY_API int PLAY_UpDateImage(int port);
PLAY_API int PLAY_UpdateBounds(int port);
PLAY_API int PLAY_ClearImage(int port, uint32_t colour);
/* The port's newest decoded picture as a 24-bit BMP file image: *bmp points
 * at it, *size holds its length. 54 header bytes (file header, 40-byte
 * information header: positive height, one plane, 24 bits, no compression,
 * 2834 pixels per metre), then the rows, the picture's bottom row first,
 * B, G, R per pixel, each row padded with zero bytes to a multiple of 4 so
 * that every BMP reader reads it: the size is 54 + height x ((width x 3 + 3)
 * rounded down to a multiple of 4), which is width x height x 3 + 54 for
 * widths that are multiples of 4 (304,182 bytes for 352 x 288). The memory
 * is the player's: valid until the next capture on the port or the release
 * of its player; copy it, free nothing. -1 (with a null pointer and a size
 * of 0) without a renderer, before the first decoded picture, or for a null
 * argument; -4 without a player. */
PLAY_API int PLAY_CaptureOnePicture(int port, unsigned char** bmp, int* size);

/* Stream input.
 *
 * A stream is a sequence of packets, fed in pieces of any size (a packet may
 * be split across calls, several may come in one call; bytes before a packet
 * start are skipped). Each packet is
 *   bytes 0-2   00 00 01 (start code)
 *   byte  3     type: 0x0E video key frame, 0x0B other video frame, 0x0D audio
 *   bytes 4-7   payload length, little-endian (below 2 MiB)
 *   bytes 8-11  time stamp, little-endian
 *   bytes 12-   the payload.
 * A video payload may start with a 32-byte media header: the magic word
 * 0x06070809 (little-endian, bytes 12-15), the codec type (16 bits at bytes
 * 20-21), the time stamp (bytes 36-39, used instead of the head's) and the
 * magic word 0x0A0B0C0D (bytes 40-43); the coded picture follows.
 * formatCode is the resolution code of the packets fed (0 to 61440); a whole
 * video packet given in one call with a media header takes the header's
 * codec type instead. The stream buffer holds 2 MiB: more unconsumed bytes
 * answer -2 and empty it. Decoding starts at the first key frame. */
PLAY_API int PLAY_OpenStream(int port);
PLAY_API int PLAY_PutDecStreamData(int port, const unsigned char* data, int length, int formatCode);
PLAY_API int PLAY_PutDecStreamDataEx(int port, const unsigned char* data, int length, int formatCode,
                                     const PLAY_STREAM_INFO* info);
PLAY_API int PLAY_StopStream(int port);
PLAY_API int PLAY_CloseStream(int port);
PLAY_API int PLAY_ClearAllBuffer(int port);
PLAY_API int PLAY_ClearVideoBuffer(int port);
PLAY_API int PLAY_ClearAudioBuffer(int port);
PLAY_API int PLAY_GetStreamFrameSize(int port);
PLAY_API int PLAY_GetAudioFrameSize(int port);
PLAY_API int PLAY_SetStreamPlaySpeed(int port, int speed);
PLAY_API int PLAY_SetStreamPlaySpeed2(int port, float intervalMs, int unused);
PLAY_API int PLAY_GetStreamPlaySpeed(int port);

/* Record file playback.
 *
 * PLAY_OpenStreamFileM opens a recording: an indexed file (one that begins
 * with an 80-byte "HHDV" header; its first path only) or plain stream files
 * played one after another as a list. It puts the port in file mode, starts
 * its threads and a timer worker, and leaves playback paused until
 * PLAY_StartPlay. 0; -2 when no reader accepts the paths (missing,
 * unreadable, not a regular file, or not a recording); -1 when the worker
 * cannot start; seconds (may be null) gets the length in whole seconds:
 * rounded down for an indexed file, up for stream files. A FIFO, a folder
 * or a device is refused at once, before any open that could wait.
 *
 * An indexed file's index of video frames is taken from its end, else from
 * its separate index file (the path with every "mp6" replaced by "idx0"),
 * else built by reading the packets; an index whose entries do not fit the
 * file is built again the same way. A built index is written into the file
 * (appended, with the header pointing at it; then the separate index file
 * is deleted) only when the path contains "mp6", no process has the file
 * open for writing and the process may take a lease on it (its user's own
 * file, or any file with CAP_LEASE); a write that fails leaves the file as
 * it was. A path without "mp6" is never written, and never read as an
 * index.
 *
 * Lengths. Byte 8 of every packet is its frame number. An indexed file's
 * length is its header's length in milliseconds; for a built index it is
 * entries x 40 ms (x 33.33 ms when the header's standard field is 1), with
 * one entry per frame number from the first frame to the last (missing
 * numbers repeat the frame before). In stream files frame f stands for
 * trunc(1000 / r x f) ms, r = 25 frames per second, or 29 for the video
 * resolution codes 7, 8, 9, 10, 14, 23, 24, 25, 26 and 30 (from a "KWRB"
 * header) or media headers of kind 17; the length is the time of the last
 * video frame of the last file minus that of the first key frame found
 * behind byte 512 of the first file. A stream that writes milliseconds
 * into the frame number counts 40 times too long.
 *
 * Normal play steps every 40 ms (32 ms for stream files whose audio plays
 * in 32 ms steps). PLAY_FastPlayGo: below 1000 key frames only every
 * interval ms, 1000 to 2000 all frames every interval - 1000 ms, above 2000
 * -1. PLAY_FastPlayBack: key frames backward every interval ms, -1 for 0 or
 * less and above 1000. PLAY_FramePlayGO and PLAY_FramePlayBack hand on one
 * frame at once and pause. PLAY_StopPlay rewinds to second 0 and pauses.
 * These answer 0 (also before a recording is open).
 *
 * Seeks (the next frame read is the one sought). PLAY_SetPlayPosition takes
 * a fraction x of the recording. Indexed file: entry trunc(entries x x);
 * x = 1 is the end (the next read ends the recording); x above 1, below 0
 * or not a number goes to the start; 0. Stream files: byte trunc(size x x)
 * of the current file, then the next key frame; -9 at or beyond the end of
 * the file (x of 1 and above), -7 when no key frame follows; x below 0 is
 * byte 0. PLAY_SeekToSecond (s): indexed file: entry trunc(s x 1000 / 40)
 * (33.3333 ms per entry for standard 1), the start for s below 0 or beyond
 * the last entry; 0. Stream files: with L = length in ms / 1000 (rounded
 * down) s is held to 0..L and goes to byte trunc(s / L x size) of the
 * current file, then the next key frame; s of L and above is the file's end
 * (-9), as is every s in a recording shorter than one second. A refused
 * seek leaves the place where it was.
 *
 * PLAY_GetPlayPosition gives the time of the last frame read in
 * milliseconds (indexed: entry x 40 ms rounded; stream files: its time
 * minus the first key frame's). PLAY_GetStreamFileInfo gives the length in
 * milliseconds, the size in bytes (indexed: the header's index offset plus
 * index size, also for an index kept in memory; stream files: the current
 * file's size) and the width and height of the last decoded picture (-1
 * before the first). Questions and seeks answer -2 without an open
 * recording (live mode included), else the reader's code; an answer other
 * than 0 writes nothing into the caller's variables, except that
 * PLAY_GetStreamFileInfo on a port with a player always fills width and
 * height: in live mode it answers -2 and is the way to read the decoded
 * picture size (length and size are then left as they were).
 *
 * PLAY_RegPlayStatusMsg: the message is posted with wParam the port and
 * lParam the play time in whole seconds of a frame handed on, whenever it
 * differs from the last one posted (the first frame after an open always
 * posts, 0 from the start); and -1 once when the recording ends or a read
 * fails (a damaged, cut or vanished file). Playback then pauses until a
 * seek and PLAY_StartPlay; PLAY_ResumePlay reads on from where it stopped
 * (a read that fails again posts -1 again). A window registered with the
 * window-message layer of this process (libsuite_winmsg) receives it there;
 * any other window id gets an X11 ClientMessage of type
 * "SUITE_WINDOW_MESSAGE" (data: message, port, value); window 0 none. */
PLAY_API int PLAY_OpenStreamFileM(int port, const char* const* paths, int count, int* seconds);
PLAY_API int PLAY_StartPlay(int port);
PLAY_API int PLAY_StopPlay(int port);
PLAY_API int PLAY_PausePlay(int port);
PLAY_API int PLAY_ResumePlay(int port);
PLAY_API int PLAY_FastPlayGo(int port, int interval);
PLAY_API int PLAY_FastPlayBack(int port, int interval);
PLAY_API int PLAY_FramePlayGO(int port);
PLAY_API int PLAY_FramePlayBack(int port);
PLAY_API int PLAY_SetPlayPosition(int port, float fraction);
PLAY_API int PLAY_GetPlayPosition(int port, int* milliseconds);
PLAY_API int PLAY_SeekToSecond(int port, int second);
PLAY_API int PLAY_SetPlayLoop(int port, int on);
PLAY_API int PLAY_GetStreamFileInfo(int port, int* lengthMs, int* sizeBytes, int* width, int* height);
PLAY_API int PLAY_RegPlayStatusMsg(int port, PLAY_HWND window, uint32_t message);

/* Drawing on the video. Elements are painted over every picture of the port
 * in picture pixels (so they scale with it): images first, then texts, then
 * lines and rectangles, each kind oldest first; nothing is painted when the
 * port shows YUY2 pictures (renderer mode 0 on display hardware that takes
 * them). A change of picture size makes a new renderer, which starts with no
 * elements and the default pen (solid, 1 pixel, red); the draw callback
 * stays. Colours are 0x00BBGGRR (red in the low byte). Each export answers
 * -4 without a player and -1 when the player has no renderer. A renderer
 * keeps at most 4096 elements of each kind (lines and rectangles share one
 * list) and 64 MiB of image copies and texts: an element beyond answers -1
 * and is not kept.
 *
 * PLAY_DrawText takes its record by value after the port, one argument (on
 * x86-64 the whole 88-byte record is copied onto the stack; the text
 * pointer makes it 8 bytes longer than on 32-bit systems). A record, not
 * the separate x, y, text, font and colour arguments some callers know:
 * a 32-bit caller pushed the same bytes for both forms, while on x86-64
 * they are different calls, and the record is the one form a C caller
 * cannot get wrong. The font's height is a size in points (at 96 dpi a
 * 12-point font is 16 pixels high); its face is looked up by name (DejaVu
 * Sans when absent); background 0xFFFFFFFF (-1) writes the text without a
 * box, any other colour on a box of that colour as high as the character
 * cell. The text is UTF-8 and copied.
 *
 * PLAY_DrawImage keeps a copy of a packed bitmap: a 40-byte
 * BITMAPINFOHEADER (one plane, no compression, 16 (5-5-5), 24 or 32 bits)
 * directly followed by its rows, each padded to 4 bytes; a positive height
 * stores the rows bottom-up, and either way the image is shown upright with
 * its top-left corner at (x, y). -1 for a null image or one whose header or
 * length does not hold together.
 *
 * PLAY_SetDrawPen: style 0 solid, 1 dash, 2 dot, 3 dash-dot,
 * 4 dash-dot-dot, 5 none, 6 solid; width in pixels (held to 64; dashes only
 * at width 1, as wider pens are solid); it applies to every line and
 * rectangle, those already added included. A line leaves out its end
 * point; a rectangle (left, top, right, bottom) is four such strokes.
 *
 * PLAY_ClearDraw: 0 everything, 1 images, 2 texts, 3 lines and rectangles;
 * another kind changes nothing (and answers 0).
 *
 * PLAY_RegCBOnDraw: while a callback is set the elements stay but are not
 * painted; the callback runs on the display thread for every picture with
 * the port, the address of a PLAY_DRAW_SURFACE (valid during the call) as
 * its drawing context, the pitch in pixels, the picture height and the
 * user value. A null callback paints the elements again. */
typedef struct PLAY_LOGFONT {
    int32_t height;
    int32_t width;
    int32_t escapement;
    int32_t orientation;
    int32_t weight;
    uint8_t italic;
    uint8_t underline;
    uint8_t strikeOut;
    uint8_t charSet;
    uint8_t outPrecision;
    uint8_t clipPrecision;
    uint8_t quality;
    uint8_t pitchAndFamily;
    char faceName[32];
} PLAY_LOGFONT;

typedef struct PLAY_DRAW_TEXT {
    int32_t x;
    int32_t y;
    const char* text;
    PLAY_LOGFONT font;
    uint32_t textColour;
    uint32_t backColour;
} PLAY_DRAW_TEXT;

/* The picture a draw callback may paint on: height rows of pitch bytes,
 * width pixels each, in the output format (0x0204 32-bit B, G, R, 0;
 * 0x0303 24-bit; 0x0402 RGB565; 0x0502 RGB555). */
typedef struct PLAY_DRAW_SURFACE {
    unsigned char* pixels;
    int32_t pitch;
    int32_t width;
    int32_t height;
    uint32_t format;
} PLAY_DRAW_SURFACE;

PLAY_API int PLAY_DrawImage(int port, int x, int y, const unsigned char* image, int length);
PLAY_API int PLAY_DrawText(int port, PLAY_DRAW_TEXT text);
PLAY_API int PLAY_SetDrawPen(int port, int style, int width, uint32_t colour);
PLAY_API int PLAY_DrawLine(int port, int x1, int y1, int x2, int y2);
PLAY_API int PLAY_DrawRect(int port, int left, int top, int right, int bottom);
PLAY_API int PLAY_ClearDraw(int port, int kind);
PLAY_API int PLAY_RegCBOnDraw(int port, PLAY_DrawCallBack callback, PLAY_USER user);

/* Audio codec services (no port). Each answers -4 before PLAY_InitLib. */
PLAY_API int PLAY_AudioDecodeData(const unsigned char* input, int length, unsigned char* output);
PLAY_API int PLAY_AudioEncodeData(const unsigned char* input, int length, unsigned char* output);
/* G.726 at 32 kbit/s. An input of exactly 192 or 384 bytes is four or eight
 * device units of 48 bytes (a 4-byte head not read, 40 code bytes, padding)
 * and gives 160 bytes of PCM a unit; any other input is a run of framed
 * units, each a 4-byte head whose byte 2 is its payload in 16-bit words. */
PLAY_API int PLAY_G726ADecodeData(const unsigned char* input, int length, unsigned char* output);
PLAY_API int PLAY_G726AEncodeData(const unsigned char* input, int length, unsigned char* output);
PLAY_API int PLAY_AudioDecodeDataEx(const unsigned char* input, int length, unsigned char* output, int value1,
                                    int value2);
PLAY_API int PLAY_AudioEncodeDataEx(const unsigned char* input, int length, unsigned char* output, int value1,
                                    int value2);

/* Two-way talk. Every export but PLAY_InitTalk answers -1 for a handle that
 * is not a live talk object. */
typedef void* PLAY_TALK;
PLAY_API int PLAY_InitTalk(PLAY_HWND soundWindow, PLAY_TALK* handle);
PLAY_API int PLAY_TKRegCaptureDataCB(PLAY_TALK handle, PLAY_TalkCaptureCallBack callback, uint32_t value1,
                                     uint32_t value2);
PLAY_API int PLAY_StartTalk(PLAY_TALK handle, const uint16_t* decodeType, const void* captureFormat);
PLAY_API int PLAY_StopTalk(PLAY_TALK handle);
PLAY_API int PLAY_ReleaseTalk(PLAY_TALK handle);
PLAY_API int PLAY_TKSendToPCData(PLAY_TALK handle, const unsigned char* data, int length);
PLAY_API int PLAY_TKSetVolume(PLAY_TALK handle, int volume);
PLAY_API int PLAY_TKGetVolume(PLAY_TALK handle, int* volume);

/* AAC front end. FaacFrameInfo is FAAD2's frame information record as it
 * lays it out on LP64 (104 bytes), defined with the AAC front end. */
typedef struct FaacFrameInfo FaacFrameInfo;
PLAY_API int MainDecoder(const uint8_t* input, uint8_t* output, int inputSize, int* leftInWindow);
PLAY_API void* FaacDecOpen(void);
PLAY_API long FaacDecInit(void* handle, uint8_t* data, uint32_t length, uint32_t* sampleRate,
                          uint8_t* channels);
PLAY_API void* FaacDecDecode(void* handle, FaacFrameInfo* info, uint8_t* data, uint32_t length);
PLAY_API void FaacDecPostSeekReset(void* handle, long frame);
PLAY_API void FaacDecClose(void* handle);

/* Voice codec kit, under its own names. */
PLAY_API int VK_VOICE_GetVersion(char* text);
PLAY_API int VK_VOICE_EncReset(void* state, int mode);
PLAY_API int VK_VOICE_DecReset(void* state, int mode);
PLAY_API int VK_VOICE_EncodeFrame(void* state, const int16_t* samples, int16_t* output, int length);
PLAY_API int VK_VOICE_DecodeFrame(void* state, const int16_t* frame, int16_t* samples, int16_t* length);
PLAY_API int VK_VOICE_TransCodeReset(void* state, int mode);
PLAY_API int VK_VOICE_TransCodeFrame(void* state, int16_t* frame);

#ifdef __cplusplus
/* Deinterlacer kit: C++ linkage, as its users link it by the decorated
 * names that carry the argument types. */
struct hiDEINTERLACE_PARA_S {
    int width;
    int fieldHeight;
    int srcLumaStride;
    int srcChromaStride;
    int dstLumaStride;
    int dstChromaStride;
};
struct hiDEINTERLACE_FRAME_S {
    unsigned char* y;
    unsigned char* u;
    unsigned char* v;
};
enum hiPIC_TYPE_E { PIC_FRAME = 0, PIC_TOP_FIELD = 1, PIC_BOTTOM_FIELD = 2 };

__attribute__((visibility("default"))) int VK_InitDeinterlace(void** handle, hiDEINTERLACE_PARA_S para);
__attribute__((visibility("default"))) int VK_Deinterlace(void* handle, hiDEINTERLACE_FRAME_S frame,
                                                          unsigned char* y, unsigned char* u,
                                                          unsigned char* v, hiPIC_TYPE_E type);
__attribute__((visibility("default"))) int VK_ReleaseDeinterlace(void* handle);
__attribute__((visibility("default"))) int VK_GetVersion(const char** text);
#endif

#endif
