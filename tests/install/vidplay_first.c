/* A first Vidplay program: plays a record file into a window of its own and
 * keeps the last picture shown as a BMP file.
 *
 *   mkrec hhdv first.hhdv 50             (a 2-second H.264 recording)
 *   cc -std=c99 vidplay_first.c $(pkg-config --cflags --libs vidplay x11) -o vidplay_first
 *   ./vidplay_first first.hhdv first.bmp
 *
 * Without a screen, run it on a virtual one: xvfb-run -a ./vidplay_first ...
 * The library draws into an X11 window that the caller owns; it learns the
 * end of the recording from the play status message, which reaches the
 * window as an X11 ClientMessage of type "SUITE_WINDOW_MESSAGE". Exits 0
 * when the picture was written. */
#define _POSIX_C_SOURCE 200112L
#include <stdio.h>
#include <sys/select.h>

#include <X11/Xlib.h>

#include <Vidplay.h>

enum { kPort = 0, kWidth = 352, kHeight = 288, kStatusMessage = 0x0401 };

static int fail(const char* what, int result)
{
    fprintf(stderr, "vidplay_first: %s answered %d\n", what, result);
    return 1;
}

/* Waits up to `ms` for the next X event of the window; 0 when none came. */
static int nextEvent(Display* display, XEvent* event, int ms)
{
    if (XPending(display) == 0) {
        int fd = ConnectionNumber(display);
        fd_set readable;
        struct timeval wait = {ms / 1000, (ms % 1000) * 1000};
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        if (select(fd + 1, &readable, NULL, NULL, &wait) <= 0 || XPending(display) == 0)
            return 0;
    }
    XNextEvent(display, event);
    return 1;
}

/* Plays until the status message says the recording ended (lParam -1), or
 * until `seconds` + 10 have passed. Answers whether the end came. */
static int playToEnd(Display* display, Window window, int seconds)
{
    Atom status = XInternAtom(display, "SUITE_WINDOW_MESSAGE", False);
    for (int waited = 0; waited < (seconds + 10) * 1000; waited += 100) {
        XEvent event;
        if (!nextEvent(display, &event, 100))
            continue;
        if (event.type != ClientMessage || event.xclient.window != window ||
            event.xclient.message_type != status || event.xclient.data.l[0] != kStatusMessage)
            continue;
        /* data: the message, the port, the play time in seconds or -1. */
        int value = (int)event.xclient.data.l[2];
        if (value == -1)
            return 1;
        printf("played %d s\n", value);
    }
    return 0;
}

/* The end message comes when the last frame was read; the decoder may still
 * hold a few. Waits (up to 5 s) until it has taken them all, and a moment
 * more for the last one to decode. */
static void waitForDecoder(void)
{
    int emptyPolls = 0;
    for (int waited = 0; waited < 5000 && emptyPolls < 2; waited += 100) {
        struct timeval pause = {0, 100 * 1000};
        select(0, NULL, NULL, NULL, &pause);
        emptyPolls = PLAY_GetStreamFrameSize(kPort) == 0 ? emptyPolls + 1 : 0;
    }
}

static int writeFile(const char* path, const unsigned char* bytes, int size)
{
    FILE* f = fopen(path, "wb");
    if (f == NULL)
        return 0;
    int ok = fwrite(bytes, 1, (size_t)size, f) == (size_t)size;
    return fclose(f) == 0 && ok;
}

static int play(Display* display, Window window, const char* recording, const char* bmpPath)
{
    int result = PLAY_InitPlayer(kPort, (PLAY_HWND)window);
    if (result != 0)
        return fail("PLAY_InitPlayer", result);
    int seconds = 0;
    result = PLAY_OpenStreamFileM(kPort, &recording, 1, &seconds);
    if (result != 0)
        return fail("PLAY_OpenStreamFileM", result);
    PLAY_RegPlayStatusMsg(kPort, (PLAY_HWND)window, kStatusMessage);
    PLAY_StartPlay(kPort);
    if (!playToEnd(display, window, seconds)) {
        fprintf(stderr, "vidplay_first: %s did not end within %d s\n", recording, seconds + 10);
        return 1;
    }
    waitForDecoder();
    unsigned char* bmp = NULL;
    int size = 0;
    result = PLAY_CaptureOnePicture(kPort, &bmp, &size);
    if (result != 0)
        return fail("PLAY_CaptureOnePicture", result);
    /* The BMP is the player's until the next capture: write it out now. */
    if (!writeFile(bmpPath, bmp, size)) {
        fprintf(stderr, "vidplay_first: cannot write %s\n", bmpPath);
        return 1;
    }
    int lengthMs = 0, bytes = 0, width = 0, height = 0;
    PLAY_GetStreamFileInfo(kPort, &lengthMs, &bytes, &width, &height);
    printf("%s: the last picture of %s (%d x %d, %d ms), %d bytes\n", bmpPath, recording, width, height,
           lengthMs, size);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: vidplay_first <record file> <picture.bmp>\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "vidplay_first: no X display; without a screen: xvfb-run -a %s ...\n", argv[0]);
        return 2;
    }
    int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0,
                                        BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, window, "vidplay_first");
    XMapWindow(display, window);
    XSync(display, False);

    PLAY_InitLib(0);
    int status = play(display, window, argv[1], argv[2]);
    PLAY_ReleasePlayer(kPort);
    PLAY_ReleaseLib();
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return status;
}
