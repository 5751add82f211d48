// libvidplay.so is the player library linked whole; the version script
// (vidplay.map) keeps the exports and nothing else in its symbol table.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <string>
#include <vector>

namespace {

// Whether the object asks for static TLS (DF_STATIC_TLS): its thread-local
// block must come from the space the loader set aside at the process's
// start, which is small and is given back at an unload only when the block
// is the last one handed out.
bool takesStaticTls(const dl_phdr_info& info)
{
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info.dlpi_phdr[i];
        if (header.p_type != PT_DYNAMIC)
            continue;
        const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + header.p_vaddr);
        for (; entry->d_tag != DT_NULL; ++entry)
            if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_STATIC_TLS) != 0)
                return true;
    }
    return false;
}

// Whether `address` lies in one of the object's loaded segments.
bool holds(const dl_phdr_info& info, uintptr_t address)
{
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info.dlpi_phdr[i];
        const uintptr_t start = info.dlpi_addr + header.p_vaddr;
        if (header.p_type == PT_LOAD && address >= start && address - start < header.p_memsz)
            return true;
    }
    return false;
}

struct Walk {
    uintptr_t own = 0;
    bool pastOwn = false;
    std::vector<std::string> staticTls;
};

// The objects that take static TLS and came in with this library: the
// loader lists the objects a load brings in behind the one it was asked
// for, and runs this before the load returns, so nothing loaded later is
// among them.
std::vector<std::string> staticTlsObjectsLoadedWithUs()
{
    Walk walk;
    walk.own = reinterpret_cast<uintptr_t>(&takesStaticTls);
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            Walk& w = *static_cast<Walk*>(data);
            if (!w.pastOwn) {
                w.pastOwn = holds(*info, w.own);
                return 0;
            }
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' && takesStaticTls(*info))
                w.staticTls.emplace_back(info->dlpi_name);
            return 0;
        },
        &walk);
    return walk.staticTls;
}

// A host may load and unload the library as often as it likes. An object of
// its chain that takes static TLS (libgomp, through libavcodec's) would get
// a new block at every load, and its old block is not given back when the
// host holds a library that took a block after it (a plugin of its own, or
// a GL driver it loaded): after a dozen cycles the load fails ("cannot
// allocate memory in static TLS block"). Such objects therefore stay mapped
// from their first load on, taking their block once; the rest of the chain
// and this library still unload. RTLD_NOLOAD only marks objects already
// mapped. Linked into a program at its start, nothing of it is unloaded
// anyway.
__attribute__((constructor)) void keepStaticTlsObjectsMapped()
{
    for (const std::string& name : staticTlsObjectsLoadedWithUs())
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace
