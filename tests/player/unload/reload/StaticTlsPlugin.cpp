// A host's own plugin whose thread-local state takes the initial-exec model
// (static TLS), as many system libraries' does: loaded while the player
// library is, it takes a block of the static TLS space behind the
// library's chain.
extern "C" __attribute__((visibility("default"))) int pluginTouch();

namespace {
thread_local int calls = 0;
}  // namespace

int pluginTouch()
{
    return ++calls;
}
