// Every benchmark runs as the long-running program it stands for would: the
// heap keeps what was freed instead of handing it back to the system after
// every round (by default glibc trims the top of the heap above 128 KiB and
// unmaps every block above its mapping threshold at once), so that neither
// side of a comparison pays page faults a warm process does not. Linked into
// every benchmark program.

#include <malloc.h>

namespace {

[[maybe_unused]] const bool kWarmHeap = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    return true;
}();

}  // namespace
