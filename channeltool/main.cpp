#include <cstdio>

// The channel dialog is not built yet.
int main() {
    std::printf("Tallyset: the channel encoding dialog is not built yet.\n");
    return 0;
}
