#include <cstdio>

// The dialog is not built yet: the program says so and ends, so that the
// run command shows what exists today.
int main() {
    std::printf("Lanscout: the device SDK base is built; the search dialog is not built yet.\n");
    return 0;
}
