/* A library user's first Vidplay program, built against the install tree
 * through pkg-config alone (scripts/install_test.sh):
 *   cc -std=c99 vidplay_first.c $(pkg-config --cflags --libs vidplay)
 * It opens the library and one port without a window, feeds the port's
 * stream one video packet and releases everything. Exits 0 when every call
 * answered as the header says. */
#include <stdio.h>
#include <string.h>

#include <Vidplay.h>

static int failures = 0;

static void expect(const char* call, int got, int wanted)
{
    if (got == wanted)
        return;
    fprintf(stderr, "vidplay_first: %s answered %d, expected %d\n", call, got, wanted);
    ++failures;
}

int main(void)
{
    /* One P-frame packet: 00 00 01, type 0x0B, payload length and time stamp
     * (little-endian), then the payload. */
    unsigned char packet[12 + 4] = {0x00, 0x00, 0x01, 0x0B, 4, 0, 0, 0, 40, 0, 0, 0, 1, 2, 3, 4};
    const int port = 0;

    expect("PLAY_InitLib", PLAY_InitLib(0), 0);
    /* Without a window the player has nothing to draw on: -2, yet the port's
     * stream calls work. */
    expect("PLAY_InitPlayer", PLAY_InitPlayer(port, 0), -2);
    expect("PLAY_OpenStream", PLAY_OpenStream(port), 0);
    expect("PLAY_PutDecStreamData", PLAY_PutDecStreamData(port, packet, (int)sizeof packet, 0), 0);
    expect("PLAY_CloseStream", PLAY_CloseStream(port), 0);
    expect("PLAY_ReleasePlayer", PLAY_ReleasePlayer(port), 0);
    expect("PLAY_ReleaseLib", PLAY_ReleaseLib(), 0);
    if (failures == 0)
        printf("vidplay_first: library, port, stream and release answered as documented\n");
    return failures == 0 ? 0 : 1;
}
