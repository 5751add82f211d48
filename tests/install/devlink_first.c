/* A library user's first Devlink program, built against the install tree
 * through pkg-config alone (scripts/install_test.sh):
 *   cc -std=c99 devlink_first.c $(pkg-config --cflags --libs devlink vidplay)
 *   devlink_first <port> <user> <password> [<login result>]
 * Against the simulated device commdev_run on 127.0.0.1:<port> it logs in
 * and out, previews channel 0 for 5 s counting the frames, sound blocks and
 * bytes that arrive, asks the device's record search for its files,
 * downloads the first one and plays the download with Vidplay without a
 * window to its last frame. Exits 0 when every step did its part. With a
 * login result given it only checks that the login answers that (998:
 * nothing listens on the port). */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <Vidplay.h>
#include <netclient/DevlinkApi.h>

/* What the callbacks saw; they run on the library's threads. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static unsigned long video_frames, key_frames, sound_blocks, bytes_received, bad_items;
static char found_name[sizeof(((_REC_FILE_FOUND_S*)0)->name)];

/* Each item is a packet of the player's stream format: 00 00 01, the type,
 * the payload length (bytes 4 to 7, little-endian), so its length is 12 +
 * that. */
static void on_preview(void* handle, const unsigned char* data, uintptr_t user, uintptr_t context,
                       uint32_t kind, const _STREAM_FORMAT_S* format)
{
    unsigned long length;
    (void)handle, (void)user, (void)context, (void)kind, (void)format;
    pthread_mutex_lock(&lock);
    if (data[0] != 0 || data[1] != 0 || data[2] != 1) {
        ++bad_items;
    } else {
        length = 12 + ((unsigned long)data[4] | (unsigned long)data[5] << 8 | (unsigned long)data[6] << 16 |
                       (unsigned long)data[7] << 24);
        bytes_received += length;
        if (data[3] == 0x0D) {
            ++sound_blocks;
        } else {
            ++video_frames;
            key_frames += data[3] == 0x0E;
        }
    }
    pthread_mutex_unlock(&lock);
}

static void on_found(uintptr_t user, const _REC_FILE_FOUND_S* record)
{
    (void)user;
    if (found_name[0] == '\0' && memchr(record->name, 0, sizeof record->name) != NULL)
        strcpy(found_name, record->name);
}

static int preview(const char* address, uint16_t port, const char* user, const char* password)
{
    const struct timespec five_seconds = {5, 0};
    _OPEN_PREVIEW_INFO_S open;
    void* handle = NULL;
    int result;
    memset(&open, 0, sizeof open);
    open.channel = 0;
    open.transport = 0; /* TCP */
    open.callback = on_preview;
    result = NET_OpenPreviewChn(address, port, "", user, password, &open, &handle, NULL);
    if (result != 0) {
        fprintf(stderr, "devlink_first: NET_OpenPreviewChn answered %d\n", result);
        return 1;
    }
    nanosleep(&five_seconds, NULL); /* the stream runs meanwhile */
    NET_ClosePreviewChn(handle);
    pthread_mutex_lock(&lock);
    printf("devlink_first: 5 s of preview: %lu frames (%lu key frames), %lu sound blocks, %lu bytes\n",
           video_frames, key_frames, sound_blocks, bytes_received);
    result = video_frames >= 25 && key_frames >= 1 && sound_blocks >= 1 && bad_items == 0 ? 0 : 1;
    pthread_mutex_unlock(&lock);
    if (result != 0)
        fprintf(stderr, "devlink_first: too little of the stream arrived (%lu items not stream packets)\n",
                bad_items);
    return result;
}

static int find_file(const char* address, uint16_t port, const char* user, const char* password)
{
    _REC_FIND_FILE_S query;
    void* search = NULL;
    int result = NET_StartFindRecFIleService(address, port, user, password, &search);
    if (result != 0) {
        fprintf(stderr, "devlink_first: NET_StartFindRecFIleService answered %d\n", result);
        return 1;
    }
    memset(&query, 0, sizeof query);
    query.userValue = 1;
    strcpy(query.text, "commdev"); /* what to look for: the device's business */
    query.sentFirst = 0;           /* the further fields go to the device as they are */
    query.callback = on_found;
    result = NET_FindRecFile(search, &query);
    NET_StopFindRecFIleService(search);
    if (result != 0 || found_name[0] == '\0') {
        fprintf(stderr, "devlink_first: NET_FindRecFile answered %d, found \"%s\"\n", result, found_name);
        return 1;
    }
    printf("devlink_first: the record search found %s\n", found_name);
    return 0;
}

static int download(const char* address, uint16_t port, const char* user, const char* password,
                    FILE* to, unsigned long* bytes)
{
    static unsigned char buffer[65536];
    _REC_FILE_OPEN_S file;
    void* handle = NULL;
    uint32_t length = 0;
    unsigned long total = 0;
    int result;
    memset(&file, 0, sizeof file);
    memcpy(file.sent, found_name, strlen(found_name) + 1); /* the device opens the file by name */
    result = NET_OpenRecFile(address, port, "", user, password, &file, &handle);
    if (result != 0) {
        fprintf(stderr, "devlink_first: NET_OpenRecFile answered %d\n", result);
        return 1;
    }
    do {
        result = NET_ReadRecFile(handle, 1, sizeof buffer, buffer, &length);
        if (result == 0 && length > sizeof buffer)
            result = 1;
        if (result == 0 && fwrite(buffer, 1, length, to) != length)
            result = 1;
        total += length;
    } while (result == 0 && length > 0);
    NET_CloseRecFile(handle);
    if (result != 0 || fflush(to) != 0 || total == 0) {
        fprintf(stderr, "devlink_first: the download ended with %d after %lu bytes\n", result, total);
        return 1;
    }
    printf("devlink_first: downloaded %lu bytes\n", total);
    *bytes = total;
    return 0;
}

/* Plays the download on a Vidplay port without a window, as far as that
 * goes: Vidplay decodes only for a window it draws on, so this checks that
 * it takes the download as a recording of its length and size and plays it
 * to its last frame. */
static int play(const char* path, unsigned long bytes)
{
    const int port = 0;
    const char* paths[1];
    const struct timespec frame = {0, 40000000};
    int seconds = 0, length_ms = 0, size = 0, width = 0, height = 0, position = 0;
    int steps;
    int result = PLAY_InitLib(0);
    paths[0] = path;
    /* No window: -2, yet the port plays. */
    if (result == 0)
        result = PLAY_InitPlayer(port, 0) == -2 ? 0 : 1;
    if (result == 0)
        result = PLAY_OpenStreamFileM(port, paths, 1, &seconds);
    if (result == 0)
        result = PLAY_GetStreamFileInfo(port, &length_ms, &size, &width, &height);
    if (result == 0 && (length_ms < 1000 || (unsigned long)size != bytes))
        result = 1;
    if (result == 0)
        result = PLAY_StartPlay(port);
    /* Playing takes the recording's length: look every frame, for at most 20 s. */
    for (steps = 0; result == 0 && steps < 500 && position < length_ms - 40; ++steps) {
        nanosleep(&frame, NULL);
        result = PLAY_GetPlayPosition(port, &position);
    }
    PLAY_StopPlay(port);
    PLAY_ReleasePlayer(port);
    PLAY_ReleaseLib();
    printf("devlink_first: Vidplay played the download (%d ms, %d bytes) to %d ms\n", length_ms, size, position);
    if (result == 0 && position >= length_ms - 40)
        return 0;
    fprintf(stderr, "devlink_first: Vidplay answered %d\n", result);
    return 1;
}

static int session(uint16_t port, const char* user, const char* password)
{
    const char* address = "127.0.0.1";
    void* handle = NULL;
    char path[] = "/tmp/devlink_first_XXXXXX";
    FILE* file;
    unsigned long bytes = 0;
    int fd;
    int result = NET_Login(address, port, "", user, password, 0, &handle, NULL);
    if (result != 0) {
        fprintf(stderr, "devlink_first: NET_Login answered %d\n", result);
        return 1;
    }
    if (NET_Logout(handle) != 0)
        return 1;
    printf("devlink_first: login and logout answered 0\n");
    if (preview(address, port, user, password) != 0 || find_file(address, port, user, password) != 0)
        return 1;
    fd = mkstemp(path);
    file = fd >= 0 ? fdopen(fd, "wb") : NULL;
    if (file == NULL) {
        fprintf(stderr, "devlink_first: no file for the download\n");
        return 1;
    }
    result = download(address, port, user, password, file, &bytes);
    fclose(file);
    if (result == 0)
        result = play(path, bytes);
    remove(path);
    return result;
}

int main(int argc, char** argv)
{
    void* handle = NULL;
    int result;
    int expected;
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: devlink_first <port> <user> <password> [<login result>]\n");
        return 2;
    }
    result = NET_InitLib(NULL, 0, 0, 0, 0, "127.0.0.1");
    if (result != 0) {
        fprintf(stderr, "devlink_first: NET_InitLib answered %d\n", result);
        return 1;
    }
    if (argc == 5) {
        expected = atoi(argv[4]);
        result = NET_Login("127.0.0.1", (uint16_t)atoi(argv[1]), "", argv[2], argv[3], 0, &handle, NULL);
        NET_ReleaseLib();
        if (result != expected) {
            fprintf(stderr, "devlink_first: NET_Login answered %d, expected %d\n", result, expected);
            return 1;
        }
        printf("devlink_first: init, login answering %d and release as expected\n", result);
        return 0;
    }
    result = session((uint16_t)atoi(argv[1]), argv[2], argv[3]);
    if (NET_ReleaseLib() != 0)
        result = 1;
    if (result == 0)
        printf("devlink_first: login, preview, record search, download and playback worked\n");
    return result;
}
