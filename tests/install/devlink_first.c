/* A library user's first Devlink program, built against the install tree
 * through pkg-config alone (scripts/install_test.sh):
 *   cc -std=c99 devlink_first.c $(pkg-config --cflags --libs devlink)
 *   devlink_first <port> <user> <password>
 * It opens the library, logs in to the simulated device on 127.0.0.1:<port>,
 * logs out and releases the library. Exits 0 when every call answered 0. */
#include <stdio.h>
#include <stdlib.h>

#include <netclient/DevlinkApi.h>

int main(int argc, char** argv)
{
    void* handle = NULL;
    int result;
    if (argc != 4) {
        fprintf(stderr, "usage: devlink_first <port> <user> <password>\n");
        return 2;
    }
    result = NET_InitLib(NULL, 0, 0, 0, 0, "127.0.0.1");
    if (result != 0) {
        fprintf(stderr, "devlink_first: NET_InitLib answered %d\n", result);
        return 1;
    }
    result = NET_Login("127.0.0.1", (uint16_t)atoi(argv[1]), "", argv[2], argv[3], 0, &handle, NULL);
    if (result != 0) {
        fprintf(stderr, "devlink_first: NET_Login answered %d\n", result);
        NET_ReleaseLib();
        return 1;
    }
    result = NET_Logout(handle);
    if (result != 0)
        fprintf(stderr, "devlink_first: NET_Logout answered %d\n", result);
    if (NET_ReleaseLib() != 0) {
        fprintf(stderr, "devlink_first: NET_ReleaseLib failed\n");
        return 1;
    }
    if (result == 0)
        printf("devlink_first: init, login, logout and release answered 0\n");
    return result == 0 ? 0 : 1;
}
