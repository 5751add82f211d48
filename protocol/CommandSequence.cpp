#include "protocol/CommandSequence.h"

#include <atomic>

namespace {

// A plain static so that it is zero before any constructor runs: senders in
// other static initialisers still start at 0.
std::atomic<uint16_t> g_sequence{0};

}  // namespace

uint16_t nextSequence()
{
    // Unsigned 16-bit arithmetic wraps from 65535 to 0.
    return g_sequence.fetch_add(1, std::memory_order_relaxed);
}
