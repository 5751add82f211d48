#ifndef VIDPLAY_H
#define VIDPLAY_H

/*
 * libvidplay.so: the stream playing library (the PLAY_ interface).
 *
 * Results: 0 success, -1 bad port or argument (or a missing renderer, sound
 * output or talk object), -2 set-up failure or stream buffer overflow, -4 no
 * player on the port (or no codec bank; in a forked child, a player its
 * parent made; any call once the library's end has begun, see "Players
 * left at the end"), -5 stream out of step. Getters share the result with
 * these codes.
 *
 * A port is a player slot 0 to 127; only the low 16 bits of a port argument
 * count (0x10000 is port 0), 128 and above answer -1.
 *
 * Seeing the pictures. A port decodes for its display: PLAY_InitPlayer gives
 * it an X11 window of the caller's, and each decoded picture is shown there,
 * stretched over the window. Through that display a caller also reaches the
 * pictures themselves:
 *   - PLAY_CaptureOnePicture: the newest decoded picture as a BMP file image;
 *   - PLAY_RegCBOnDraw: a callback on the display thread with the pixels of
 *     every picture shown (RGB picture surfaces only, see PLAY_InitPlayer2).
 * Without a window nothing is decoded (see PLAY_InitPlayer). A program
 * without a screen runs on a virtual X server (Xvfb; xvfb-run -a program).
 * PLAY_RegYUVDataCallBack and PLAY_RegDrawImageCallBack hand out nothing:
 * their callbacks are never called.
 *
 * Messages. The library writes nothing to the program's standard error but
 * MainDecoder's report on the AAC stream it decodes (its banner, progress
 * and errors). The H.264 decoder's messages about a stream and the report
 * of a player thread left running after its stop go to the library's log:
 * the file the environment variable VIDPLAY_LOG names, appended to (the
 * first file opened stays the log to the process's end), else nowhere. The
 * H.264 decoder (libavcodec) logs some messages where no setting of the
 * library's own decoders reaches them, so the first H.264 decoder installs
 * libavcodec's process-wide log callback, with or without VIDPLAY_LOG: it
 * keeps the messages logged while the library's decoders run inside
 * libavcodec and hands every other message to libavcodec's default output
 * unchanged. It replaces a log callback the program installed before, which
 * is never put back. One the program installs later replaces it and then
 * gets the decoders' messages as well: those logged on a decoder's codec
 * context at their level plus 128, the others at their own level.
 * libavcodec cannot say which callback it holds, so the library's stays
 * installed (also after PLAY_ReleaseLib) until the program installs one,
 * and the library stays in memory from its first H.264 decoder to the end
 * of the process, whatever callback is installed later: a dlclose leaves it
 * loaded (a later dlopen finds it as it was left), and the program's
 * messages still reach libavcodec's default output through its callback. A
 * library that made no H.264 decoder unloads as usual.
 *
 * Players left at the end. PLAY_ReleaseLib (the last of as many calls as
 * PLAY_InitLib had) releases every port: it tells the threads of every port
 * to stop before it waits for any, and waits for them all against one bound
 * of about 1 s, however many ports are busy (a thread still busy then is
 * left to end by itself, as by PLAY_ReleasePlayer). A program need not call
 * it. When the process ends (a return from main or exit(), also with ports
 * playing and while other threads of the program still call in) or the
 * program unloads the library with dlclose, the library's end begins: from
 * then on every PLAY_ function returns -4 at once and makes nothing (no
 * player, stream, talk object or thread); a call already inside the library
 * is waited for. The library then tells the threads of every player left to
 * stop, and the capture threads of the talk objects, all at once, and waits
 * for calls and threads that are busy against one deadline, however many
 * ports are busy (a capture callback that is still busy then leaves its talk
 * object unfreed): 10 s in all, a thread at least 1 s after it was told
 * (about 11 s at most). It lets the players, the sound output and the codec
 * banks go before its statics and those of the libraries it loaded go:
 * nothing crashes, the program's exit status stays its own and its stdio
 * buffers are written out as usual. exit() called from a callback on one of
 * the library's threads waits at most about 1 s for calls (one may wait for
 * that very callback) and about 1 s for the library's other threads, which
 * it stops, and frees none of the players (the calling thread is inside one
 * of them); it still closes the sound output and frees the codec banks when
 * no other thread of the library runs any more, since the sound device's
 * thread would otherwise go on calling into the library while its statics
 * go. An unload also closes the X connections the library made, so that no
 * thread, connection or memory of the library stays behind; at the process's
 * exit they are left to the exit. An unload is the one end that waits past
 * its deadline: dlclose unmaps the library's code when it returns, so a call
 * or a thread of the library still inside at the deadline (a draw callback
 * that waits for something of the program's) is waited for until it has
 * left, and the library's log says so. A program that holds, across dlclose,
 * what its callback or its calls into the library wait for does not get
 * dlclose back. A library that made an H.264 decoder stays loaded (see
 * above): its players end at the exit. dlclose holds the dynamic loader's
 * lock while the library ends: release the ports (PLAY_ReleasePlayer or
 * PLAY_ReleaseLib) before dlclose where you can, and let no thread call into
 * the library while it is unloaded: even a refused call runs the library's
 * code. A program may load and unload the library as often as it likes; the
 * libraries of its chain that take static TLS (libgomp, through libavcodec)
 * stay loaded from their first load.
 *
 * Forked children. A child the program forks inherits the library with
 * its players, sound output and codec banks, but none of the library's
 * threads. Players belong to the process that made them: the child's calls
 * on a port whose player its parent made return -4 and leave it alone, and
 * the child's end (and its PLAY_ReleaseLib) stops and frees the players the
 * child made and leaves what it inherited as it is, unclosed and unfreed,
 * waiting for none of the parent's threads. A child of a process that has
 * only called PLAY_InitLib may make players and play as any process; a
 * child of a process that has made players, whose renderers, display
 * connections and threads are the parent's, may only end or exec.
 *
 * Display. Whatever the setting, pictures are converted, scaled and drawn
 * in memory by SDL's software renderer and put into the window over the
 * library's own X connection, through MIT-SHM shared memory where the X
 * server takes it, else in PutImage requests of at most 128 KiB each
 * (VIDPLAY_XSHM=0 asks for those). No GL driver is ever loaded into the
 * program, SDL's video subsystem is not started and no SDL hint is set: the
 * program's own SDL windows and settings are its own.
 * VIDPLAY_SOFTWARE_RENDERER=1, which once turned off a GL-accelerated
 * renderer, is still accepted and changes nothing. A window of any
 * TrueColor or DirectColor visual is drawn in its own colours (8, 15, 16,
 * 24 and 30 bits, either image byte order) and opaque (the alpha of a
 * 32-bit ARGB visual is written full); a channel narrower than 8 bits
 * takes the nearest of its levels, at most half a level off (42.5 of 255
 * in the 2-bit channel of an 8-bit 3-3-2 window, 18.2 in a 3-bit one, 4.1
 * in the 5-bit ones of a 16-bit (565) or 15-bit (555) window), but for the
 * RGB surface (renderer modes other than 0) of a 16- or 15-bit window in
 * the machine's byte order: it is in the window's own format, which the
 * decoders write keeping each channel's top bits (see PLAY_InitPlayer2),
 * so that a channel there shows up to 7 of 255 off (248 as 255, 7 as 0).
 * A window of an indexed visual
 * (PseudoColor, StaticColor, GrayScale, StaticGray) is refused. A picture
 * in an ARGB window costs the CPU no more than in a 24-bit one; one in a
 * window whose pixels the library converts (10-bit channels, the other
 * image byte order, 8 bits, and a 16- or 15-bit window's in mode 0) about
 * one and a half times as much, the conversion being one more pass over the
 * picture. Each picture waits for
 * the X server to draw it. An X server that takes and answers nothing
 * (stopped, or behind a stalled link) holds up no call for more than about
 * 1 s in all, also a call that waits for pictures being drawn
 * (PLAY_ReleasePlayer, PLAY_CloseStream, any call on the port's display,
 * PLAY_ReleaseLib however many ports draw, the process's exit) and the
 * library's first connection to the server (PLAY_InitPlayer and
 * PLAY_InitPlayer2 then answer -2): once calls have waited that long on a
 * server that answered nothing asked meanwhile (the answers it sent before
 * it stopped, read afterwards, and the requests its socket still takes do
 * not count), the library gives up on the server as if it had gone away,
 * and the calls after them do not wait for it again. A call that
 * waits for nothing (a drawing call on a port whose display is idle, a call
 * on a port that does not draw) never makes it give up. While no call
 * waits, a picture waits for the server as long as the server takes: a
 * server that stalls for a while costs the pictures of that while, nothing
 * more. After a give-up the library tries the server again by itself, half
 * a second after the give-up and after each try, each try bounded as above,
 * and no call or picture waits for those tries; after a server that went
 * away, a port that draws or a call that needs the server connects again,
 * a try at most every half second. Until a try succeeds the windows get no
 * pictures and no player can be made on them (-2). Once the server answers
 * again the ports draw into the same windows within about a second, with
 * nothing asked of the host; a window that no longer exists is left
 * alone. The connection a try made is taken by the next picture or call
 * that needs the server; it shows every open port's last picture again (a
 * paused port's too, as below), and the windows' changes after it are
 * followed as before. No call takes a lock that calls on other ports take
 * for its wait on the server: a call only notes, in its own thread, that it
 * is inside the library. The calls on one port take turns, so a call on a
 * port waits while another call on that port waits on the server, within
 * the same bound: a PLAY_PutDecStreamData behind a PLAY_ClearImage on a
 * stopped server returns once the fill has (about 1 s).
 * A window that grows, shrinks, moves or is mapped shows the background
 * where X cleared it; once the port has drawn into the window, its last
 * picture (or PLAY_ClearImage's colour, whichever came last) is shown again
 * at once, scaled to the window's new size, in the part window too, while
 * the port's stream is open (its display thread draws it, as it draws every
 * picture), without waiting for the next picture, also on a paused or slow
 * stream. It is not a new picture: the draw callback is not called for it.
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
 * into the same port. The YUV data and draw image callbacks are never
 * called. */
typedef void (*PLAY_YUVDataCallBack)(int port, const unsigned char* data, int size, int width, int height,
                                     int user);
typedef void (*PLAY_DrawImageCallBack)(int port, const unsigned char* data, int size, int width, int height);
typedef void (*PLAY_DrawCallBack)(int port, uintptr_t drawContext, int pitchPixels, int height,
                                  PLAY_USER user);
typedef void (*PLAY_TalkCaptureCallBack)(const unsigned char* data, int size, uint32_t value1,
                                         uint32_t value2);

/* Library, settings and callbacks. */
/* PLAY_InitLib and PLAY_ReleaseLib are counted and answer 0: the first
 * PLAY_InitLib makes the sound output (for soundWindow) and the codec banks,
 * and the PLAY_ReleaseLib that matches the last one left releases every
 * port and lets them go. A PLAY_ReleaseLib with no PLAY_InitLib left to
 * match (before the first, or once as many releases came) answers 0 and
 * changes nothing: the count stays at 0, so the next pairs count as if it
 * had not come. */
PLAY_API int PLAY_InitLib(PLAY_HWND soundWindow);
PLAY_API int PLAY_ReleaseLib(void);
/* Stores the quality (low byte), which no decoder reads: 0. */
PLAY_API int PLAY_SetDecoderQulity(int quality);
/* Stores the low bytes of the three values: 0. The first two are read by
 * nothing. smoothStart non-zero: a live port decodes nothing after a start
 * or a clear until PLAY_SetVideoBufferSize's number of video packets (at
 * least 2) are queued, and then shows each picture for its full time, where
 * otherwise more than 8 queued packets shorten each to 0.8 of it. */
PLAY_API int PLAY_SetDecoderParam(int valueOne, int valueTwo, int smoothStart);
/* 1 to 60 video packets for the smooth start (default 5): 0; -1 else. */
PLAY_API int PLAY_SetVideoBufferSize(int frames);
PLAY_API int PLAY_WaitForVerticalBlank(int on);
/* Stores the callback and the low byte of user (user & 0xFF) for the whole
 * library; nothing ever calls the callback, and no decoded picture leaves
 * the library this way (see "Seeing the pictures" at the top). 0, or -1 for
 * a null callback. */
PLAY_API int PLAY_RegYUVDataCallBack(PLAY_YUVDataCallBack callback, PLAY_USER user);
/* 0, or -1 for a null callback; nothing else: the callback is not kept. */
PLAY_API int PLAY_RegDrawImageCallBack(PLAY_DrawImageCallBack callback);
/* These three answer 0 and have no effect. */
PLAY_API int PLAY_SetDisplayGUID(uint32_t value);
PLAY_API int PLAY_SetDisplayGUIDEx(uintptr_t value1, uintptr_t value2);
PLAY_API int PLAY_SetDisplayWndEx(uintptr_t value1, uintptr_t value2);
/* The sound of one port plays at a time: PLAY_SetAudio(port, 1) makes it
 * that port's, PLAY_SetAudio(port, 0) plays none; each answers 0 for a port
 * in range, -1 for one out of it. PLAY_SetVolume takes
 * hundredths of a decibel, 0 (full) down to -10000 (silence), for the
 * library's one sound output; both volume calls answer -1 without one
 * (before PLAY_InitLib, after the last PLAY_ReleaseLib, no sound device).
 * A call that runs beside that release finishes on the output it took,
 * closed by then (-1 for the volume), never on a freed one. */
PLAY_API int PLAY_SetAudio(int port, int on);
PLAY_API int PLAY_SetVolume(int port, int volume);
PLAY_API int PLAY_GetVolume(int port, int* volume);

/* Player lifecycle and display. */
/* Makes the port's player and its renderer on the window, an X11 window of
 * the caller's display (it stays the caller's; the library never destroys
 * it): 0. A second call on a port that has a player answers 0 and keeps it
 * (-4 in a forked child whose parent made that player). -1 for a bad port.
 * Without a window (0), or with one the renderer cannot
 * draw on (no X display, an unknown window, a window of an indexed visual
 * such as 8-bit PseudoColor), the answer is -2 and the player stays on the
 * port without a renderer. Such a port decodes
 * nothing: its calls answer as said beside them (those that need a
 * renderer -1), but the first video packet a stream brings needs a
 * renderer for its picture size, and when none can be made on the window
 * the player is released as by PLAY_ReleasePlayer's teardown, though it
 * stays on the port: its threads stop, its queues empty, and later packets
 * are dropped while PLAY_PutDecStreamData goes on answering 0. */
PLAY_API int PLAY_InitPlayer(int port, PLAY_HWND window);
/* As PLAY_InitPlayer, with the renderer mode stored first. Mode 0 (what
 * PLAY_InitPlayer uses) takes a YUY2 picture surface, which the display
 * scales and converts itself and an X display nearly always grants; on it
 * nothing is drawn over the video and the draw callback is not called. Any
 * other mode makes an RGB surface, which drawing on the video and
 * PLAY_RegCBOnDraw need: in the window's format where it is 32-bit, 24-bit,
 * 565 or 555 RGB in the machine's byte order, else 32-bit RGB (a 30-bit or
 * an ARGB window, the other byte order), which the library converts to the
 * window's pixels. Into a 565 or 555 surface the decoders write each
 * channel's top bits (the draw callback's formats 0x0402 and 0x0502), so
 * such a window shows these pictures up to 7 of 255 off, where mode 0's
 * take the nearest level. */
PLAY_API int PLAY_InitPlayer2(int port, PLAY_HWND window, int rendererMode);
/* Stops the port's player and deletes it: 0, also when the port has no
 * player (there is nothing to release, so a second release or one after a
 * failed PLAY_InitPlayer is not an error); -1 for a bad port; -4 in a
 * forked child whose parent made the player, which stays as it is. An X
 * server that answers nothing holds it up for about 1 s at most in all,
 * its wait for the port's threads and for its display together (see
 * "Display" above). */
PLAY_API int PLAY_ReleasePlayer(int port);
PLAY_API int PLAY_SelectH264(int port, int implementation);
/* Shows the port's pictures in another window: 0; -1 without a renderer;
 * -2 when the renderer cannot draw on that window; -4 without a player. */
PLAY_API int PLAY_SetDisplayhWnd(int port, PLAY_HWND window);
/* Shows the part `rect` of the picture (picture pixels) in `partWindow` as
 * well: 0; -1 without a renderer, or for a missing window or rectangle or
 * one beyond the picture (the part display is then off); -2 when the
 * renderer cannot draw on that window; -4 without a player. Naming the
 * current part window again keeps its rectangle. */
PLAY_API int PLAY_SetPartDisplay(int port, PLAY_HWND partWindow, const PLAY_RECT* rect);
/* 0 with no other effect; -2 (not -1) without a renderer; -4 without a
 * player. */
PLAY_API int PLAY_UpDateImage(int port);
/* Reads the window's place on the screen again: 0; -2 (not -1) without a
 * renderer; -4 without a player. */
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
 * start are skipped). Values are little-endian. A packet:
 *
 *   offset size  field
 *    0      3    start code 00 00 01
 *    3      1    type: 0x0E video key frame, 0x0B other video frame, 0x0D audio
 *    4      4    payload length in bytes, without these 12 (below 2 MiB)
 *    8      4    time: in a live stream milliseconds (a picture is shown until
 *                the next one's time); in a record file the frame number n,
 *                which stands for (n - n0) x 40 ms in an "HHDV" file, n0
 *                being the frame number of the file's first video packet
 *                (x 33.33 ms when its standard flag is 1), and for
 *                trunc(n x 1000 / 25) ms
 *                in a stream file (/ 29 when its "KWRB" header's video code
 *                is 7-10, 14, 23-26 or 30, or a media header has kind 17)
 *   12      -    payload; it may begin with the 32-byte media header
 *
 * The media header counts when the packet is longer than 44 bytes and both
 * magic words are in place:
 *
 *   offset size  video packet                       audio packet
 *   12      4    magic 0x06070809                   magic 0x06070809
 *   16      2    header kind: 0 (17: a stream of    header kind: 0
 *                the kit H.264 decoder, see
 *                PLAY_SelectH264)
 *   18      2    header length: 32                  header length: 32
 *   20      2    codec type (below)                 audio type (below)
 *   22      2    picture width                      channels
 *   24      2    picture height                     bits per sample
 *   26      2    standard flag (not read)           0
 *   28      4    not read                           sample rate
 *   32      4    not read                           bit rate (G.726's rate)
 *   36      4    time in ms, used instead of +8     not read
 *   40      4    magic 0x0A0B0C0D                   magic 0x0A0B0C0D
 *
 *   codec type  video                 audio type  audio
 *   1           H.264                 1           G.726, rate from the bit rate
 *   2           type 2                2           G.722 at 48 kbit/s
 *   3, 4        MJPEG                 3           G.711 A-law
 *   other       the frame is dropped  4           voice kit (IMA ADPCM)
 *                                     7           G.711 mu-law
 *                                     8           AAC; plays in 32 ms steps
 *                                     1280        G.726 (the G.726A exports)
 *                                     other       not played
 *
 * A video picture is shown at the size its packet announces (the media
 * header's, else the resolution code's), cut from the top left of a larger
 * decoded picture: an H.264 stream decoded in whole 16 x 16 macroblocks
 * (960 x 540 as 960 x 544; a picture of a few pixels, 4 x 4 say, in one)
 * shows every row and column of the announced size.
 * MJPEG frames are baseline JPEGs (sequential, Huffman-coded, 8-bit, one
 * interleaved scan): one grey component sampled 1x1, or three whose Cb and
 * Cr are sampled alike, each factor 1, 2 or 4, luma's factors over chroma's
 * 2x2 (4:2:0), 2x1 (4:2:2), 1x1 (4:4:4), 1x2 or 4x1 (4:1:1), at most 10
 * blocks to a unit; so luma 2x2 over chroma 1x2 plays as 4:2:2 and 1x2 over
 * 1x2 as 4:4:4. Any other frame (progressive, arithmetic-coded, 12-bit,
 * other samplings) shows no picture.
 *
 * formatCode (0 to 61440; packets with another are dropped) is the
 * resolution code of the packets fed. A video frame without a media header
 * takes its codec type and picture size from it: codes 16 to 30 are H.264,
 * the others type 2, and a code without a size drops the frame. D1W is the
 * "H264D1Width" key of "DirectX.ini" when it is 704 or 720, else 704.
 *
 *   code  type 2 size   code  H.264 size        code  type 2 size   code  H.264 size
 *    0    704 x 576     16    D1W x 576          8    704 x 480     24    D1W x 480
 *    1    704 x 288     17    D1W x 288          9    704 x 240     25    D1W x 240
 *    2    352 x 288     18    352 x 288         10    352 x 240     26    352 x 240
 *    3    640 x 480     19    640 x 480         14    176 x 120     30    176 x 120
 *    4    640 x 240     20    640 x 240         11-13, 15, 27-29, 31 and above:
 *    5    320 x 240     21    320 x 240          no size, the frame is dropped
 *    6    176 x 144     22    176 x 144
 *    7    160 x 120     23    160 x 120
 *
 * A whole video packet given in one call with a media header takes the
 * header's codec type as its resolution code instead of formatCode (with
 * PLAY_PutDecStreamDataEx: the record's formatCode unless the header gives
 * one). Video decoding starts at the first key frame. Other bytes go through
 * a 2 MiB stream buffer: a call whose bytes, with those of an incomplete
 * packet held from earlier calls, exceed 2 MiB answers -2, and the buffer is
 * emptied (the call's bytes and the held ones are lost); a payload length of
 * 2 MiB or more answers -5 and empties it.
 *
 * Pace. Packets are queued only while the port's threads run (from
 * PLAY_OpenStream or PLAY_OpenStreamFileM to PLAY_CloseStream). A live port
 * decodes a video packet once the next one is queued and shows each picture
 * for the time to the next one's (shifted by the speed level); with more
 * than 8 queued each is shown for 0.8 of it, to catch up. A port fed faster
 * than it shows does not hold the data back: when a video packet arrives
 * while more than 50 (or "VideoQueueKB" of "DirectX.ini", default 32 MiB)
 * wait, the queue is emptied, that packet is kept and the packets after it
 * are dropped up to the next key frame; the audio queue is emptied beyond 100
 * packets. The audio port's sound goes through a 4-second ring that takes
 * a packet while it holds at most 3 s not yet played (a faster feed waits
 * in the audio queue, whose limit it meets there); it plays every sample
 * once, and silence when the feed stalls or ends, never older sound; after
 * it ran dry it gathers again before it plays on (240 ms for 40 ms packets
 * of 8 kHz sound).
 * PLAY_PutDecStreamData answers 0 all the same: the result never
 * tells of a drop. A caller that feeds a recording faster than it was made
 * paces itself: it feeds each frame at its time (the differences of the
 * times at +8 or +36), or it holds back while PLAY_GetStreamFrameSize
 * answers 8 or more (the video packets not yet decoded). A record file is
 * better played by PLAY_OpenStreamFileM, which reads at the frames' pace
 * itself.
 *
 * A live port's picture size: PLAY_GetStreamFileInfo answers -2 (no
 * recording open) and fills width and height all the same (-1 before the
 * first picture); it leaves the length and size untouched. */
PLAY_API int PLAY_OpenStream(int port);
PLAY_API int PLAY_PutDecStreamData(int port, const unsigned char* data, int length, int formatCode);
PLAY_API int PLAY_PutDecStreamDataEx(int port, const unsigned char* data, int length, int formatCode,
                                     const PLAY_STREAM_INFO* info);
PLAY_API int PLAY_StopStream(int port);
PLAY_API int PLAY_CloseStream(int port);
PLAY_API int PLAY_ClearAllBuffer(int port);
PLAY_API int PLAY_ClearVideoBuffer(int port);
PLAY_API int PLAY_ClearAudioBuffer(int port);
/* The number of video (audio) packets queued and not yet decoded; -1 for a
 * bad port, -4 without a player. */
PLAY_API int PLAY_GetStreamFrameSize(int port);
PLAY_API int PLAY_GetAudioFrameSize(int port);
/* Speed level 0 (normal) to 3 (eight times faster) from the low 16 bits of
 * speed: 0; -1 for another level. Each level halves the time a picture is
 * shown (-1 to -3, set by PLAY_SetStreamPlaySpeed2 and file playback,
 * double it). */
PLAY_API int PLAY_SetStreamPlaySpeed(int port, int speed);
/* The level from a frame interval in ms: up to 6 gives 3, 14 gives 2, 30
 * gives 1, 50 gives 0, 200 gives -1, 500 gives -2, more -3; 1000 is taken
 * off an interval above 1000; below 0 or above 2000 changes nothing. 0. */
PLAY_API int PLAY_SetStreamPlaySpeed2(int port, float intervalMs, int unused);
/* The speed level, -3 to 3, or -4 without a player. The level shares its
 * values with the codes: -1 is also a bad port (128 and above), so a caller
 * checks the port itself; -2 is only ever the level. */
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
 * A stream file may begin with a 512-byte "KWRB" header. Reading starts at
 * the first key frame that begins at or behind byte 512 of the first file,
 * header or not: a file without the header loses the frames before that key
 * frame (with a key frame every second, its whole first second, from the
 * play and from the length). The files of a list must continue each
 * other's frame numbers: the length runs from the first file's first key
 * frame to the last file's last frame, so files that each count from 0
 * give about the length of one file.
 *
 * An indexed file's index of video frames is taken from its end when its
 * entries fit the file and no whole video packet follows its last frame;
 * otherwise it is built by reading the packets (so a recording that an
 * older open gave a short index plays whole again). Packets behind the
 * index (a recording that went on after an index was written into it) are
 * read on from behind it. Amid the packets, an index block whose entries
 * are the first entries of the index of the packets before it (as an open
 * writes one into a recording that then grows), or several such blocks in a
 * row, is stepped over, by the open and by playing; any other bytes that
 * are no packet end the recording there, and frames behind them do not
 * play. A built index is written into the file (appended, with the header
 * rewritten to point at it) only when the path contains "mp6", the file is
 * the user's own (any file for root), and it is not still being written: a
 * file that any process, this one included, holds open for writing is only
 * read, however long ago it was last written; so is a file modified less
 * than 60 s before the open, or dated ahead of the clock (a recorder that
 * opens and closes it for each frame). Writers are seen through a read
 * lease, taken and given back at once, whose break signal is SIGURG
 * (ignored by default): a writer that opens the file in that moment sends
 * the calling process a SIGURG, never SIGIO, and waits for the release (an
 * open with O_NONBLOCK is refused then with EWOULDBLOCK). Where no lease
 * can be taken (a file system without leases, a process without the right
 * to take one), only the 60 s tell: a writer that holds such a file open
 * and writes nothing for a minute may find the index behind its last bytes,
 * and the frames it writes next still play. Its separate index file (the
 * path with every "mp6" replaced by "idx0", folders included) is deleted
 * once both writes succeeded, and only when it is a regular file, not a
 * link, holding exactly the built index: so opening "x.mp6" with its own
 * "x.idx0" beside it changes both files. Any other file at that path
 * (another recording's index, an index cut short, a link) is never written
 * or deleted. A write that fails (a full disk) leaves the file byte for
 * byte as it was, and the separate index file too; one that would cross the
 * process's file-size limit is not tried, so no SIGXFSZ is raised. A path
 * without "mp6" is never written, and never read as an index. Packets that
 * start at or beyond 4 GiB are never indexed, played or sought (the index's
 * entry offsets count 32 bits): a longer recording plays up to its last
 * frame that starts below 4 GiB.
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
 * a fraction x of the recording. Indexed file: entry trunc(entries x x),
 * the product of the float x as given and the number of entries, exact;
 * an entry equal to the number of entries is the end (the next read ends
 * the recording): x = 1, and x above 1 by less than 1 / entries (1.0000001
 * on 100 entries); an entry beyond it, x below 0 or not a number goes to
 * the start; 0. Stream files: byte trunc(size x x)
 * of the current file, then the next key frame; -9 at or beyond the end of
 * the file (x of 1 and above), -7 when no key frame follows; x below 0 is
 * byte 0. PLAY_SeekToSecond (s): indexed file: entry e = trunc(s x 1000 /
 * 40) (33.3333 ms per entry for standard 1); e equal to the number of
 * entries is the end (the next read ends the recording), e beyond it or s
 * below 0 the start; 0. Stream files: with L = length in ms / 1000 (rounded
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
 * port shows YUY2 pictures (renderer mode 0, PLAY_InitPlayer's, on a display
 * that grants them, as X displays do: use PLAY_InitPlayer2 with mode 1).
 * Elements and the pen may be set up as soon as PLAY_InitPlayer has made
 * the port's renderer: those set up before the player's first picture
 * (before PLAY_OpenStream or PLAY_OpenStreamFileM, say) are painted from
 * that picture on, whatever its size and video codec. From then on the
 * renderer, and with it the elements and the pen, stays while the pictures
 * keep their size and codec, from one stream or recording to the next as
 * well (closing a stream and opening another keeps them). A picture of
 * another size or codec, in the same stream or a later one, makes a new
 * renderer, which starts with no elements and the default pen (solid, 1
 * pixel, red), as their coordinates were meant for the old picture size:
 * what was set up before a later stream of another size or codec is lost at
 * its first picture. Add them again after that picture (a new size shows in
 * PLAY_GetStreamFileInfo's width and height by then). PLAY_ReleasePlayer
 * and a new PLAY_InitPlayer start the port afresh, as for a first stream.
 * The draw callback stays in every case. Colours are 0x00BBGGRR (red in the
 * low byte). Each export answers -4 without a player and -1 when the player
 * has no renderer. A renderer keeps at most 4096 elements of each kind
 * (lines and rectangles share one list) and 64 MiB of image copies and
 * texts: an element beyond answers -1 and is not kept.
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
 * cell. The text is UTF-8 and copied. On a system without any scalable font
 * the text is kept but not drawn.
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
 * user value. A null callback paints the elements again. Without a
 * renderer at the moment (PLAY_InitPlayer answered -2, or the last one could
 * not be replaced) the answer is -1, yet the callback is kept and handed to
 * every renderer the port makes later: -1 here does not mean refused. */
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

/* Audio codec services (no port). Each answers -4 before PLAY_InitLib and
 * after the last PLAY_ReleaseLib; one that runs beside that release
 * finishes on its codec bank (which goes once such calls are done with it)
 * or answers -4. */
PLAY_API int PLAY_AudioDecodeData(const unsigned char* input, int length, unsigned char* output);
PLAY_API int PLAY_AudioEncodeData(const unsigned char* input, int length, unsigned char* output);
/* G.726, here, in audio type 1 and in the VK_VOICE_ kit, packs its codes
 * in RFC 3551's order at every rate (the first in the least significant
 * bits of the first byte), codes a 16-bit sample by its top 14 bits (an
 * arithmetic shift right by 2) and decodes to 14-bit values times 4, as
 * the files and peers made with the library have them. Other G.726 coders
 * that pack the same way need not compute the same: libavcodec's
 * adpcm_g726le gives the same first codes, then drifts (its 40 kbit/s bytes
 * decode here to noise).
 * G.726 at 32 kbit/s. An input of exactly 192 or 384 bytes is four or eight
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
