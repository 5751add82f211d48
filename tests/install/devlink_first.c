/* A library user's first Devlink program, built against the install tree
 * through pkg-config alone (scripts/install_test.sh):
 *   cc -std=c99 devlink_first.c $(pkg-config --cflags --libs devlink)
 *   devlink_first <port> <user> <password> [<login result>]
 * It opens the library, logs in to the simulated device on 127.0.0.1:<port>,
 * logs out and releases the library. Exits 0 when every call answered 0, or,
 * with a login result given, when the login answered that (998: nothing
 * listens on the port). */
#include <stdio.h>
#include <stdlib.h>

#include <netclient/DevlinkApi.h>

int main(int argc, char** argv)
{
    void* handle = NULL;
    int result;
    int expected = ERR_SUCCESS;
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: devlink_first <port> <user> <password> [<login result>]\n");
        return 2;
    }
    if (argc == 5)
        expected = atoi(argv[4]);
    result = NET_InitLib(NULL, 0, 0, 0, 0, "127.0.0.1");
    if (result != 0) {
        fprintf(stderr, "devlink_first: NET_InitLib answered %d\n", result);
        return 1;
    }
    result = NET_Login("127.0.0.1", (uint16_t)atoi(argv[1]), "", argv[2], argv[3], 0, &handle, NULL);
    if (expected != ERR_SUCCESS) {
        NET_ReleaseLib();
        if (result != expected) {
            fprintf(stderr, "devlink_first: NET_Login answered %d, expected %d\n", result, expected);
            return 1;
        }
        printf("devlink_first: init, login answering %d and release as expected\n", result);
        return 0;
    }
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
