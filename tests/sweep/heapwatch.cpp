// Counts the heap blocks that one loaded shared library holds, for tests in the real JVM:
// the library's own calls of malloc, calloc, realloc, strdup and free are redirected, in its
// global offset table, to counting versions, as an import is patched on Windows. Nothing in
// the library changes but those slots; the JVM's own allocations are not counted.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long long> liveBlocks{0};
void* (*realMalloc)(size_t);
void* (*realCalloc)(size_t, size_t);
void* (*realRealloc)(void*, size_t);
char* (*realStrdup)(const char*);
void (*realFree)(void*);

void* countedMalloc(size_t size) {
    void* block = realMalloc(size);
    if (block != nullptr) ++liveBlocks;
    return block;
}
void* countedCalloc(size_t count, size_t size) {
    void* block = realCalloc(count, size);
    if (block != nullptr) ++liveBlocks;
    return block;
}
void* countedRealloc(void* block, size_t size) {
    void* moved = realRealloc(block, size);
    if (block == nullptr && moved != nullptr) ++liveBlocks;
    if (block != nullptr && size == 0) --liveBlocks;
    return moved;
}
char* countedStrdup(const char* text) {
    char* copy = realStrdup(text);
    if (copy != nullptr) ++liveBlocks;
    return copy;
}
void countedFree(void* block) {
    if (block != nullptr) --liveBlocks;
    realFree(block);
}

struct Counted {
    const char* name;
    void* replacement;
};
const Counted kCounted[] = {{"malloc", reinterpret_cast<void*>(&countedMalloc)},
                            {"calloc", reinterpret_cast<void*>(&countedCalloc)},
                            {"realloc", reinterpret_cast<void*>(&countedRealloc)},
                            {"strdup", reinterpret_cast<void*>(&countedStrdup)},
                            {"free", reinterpret_cast<void*>(&countedFree)}};

// Rewrites one slot, whatever protection the relocation left on its page.
bool rewrite(void** slot, void* value) {
    const long page = sysconf(_SC_PAGESIZE);
    auto* start =
        reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(slot) & ~static_cast<std::uintptr_t>(page - 1));
    if (mprotect(start, static_cast<size_t>(page), PROT_READ | PROT_WRITE) != 0) return false;
    *slot = value;
    return true;
}

int patchRelocations(const link_map* map, const ElfW(Rela) * relocations, size_t bytes, const ElfW(Sym) * symbols,
                     const char* names) {
    int patched = 0;
    for (size_t i = 0; i < bytes / sizeof(ElfW(Rela)); ++i) {
        const ElfW(Rela)& r = relocations[i];
        const auto type = ELF64_R_TYPE(r.r_info);
        if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) continue;
        const char* name = names + symbols[ELF64_R_SYM(r.r_info)].st_name;
        for (const Counted& c : kCounted)
            if (std::strcmp(name, c.name) == 0 &&
                rewrite(reinterpret_cast<void**>(map->l_addr + r.r_offset), c.replacement))
                ++patched;
    }
    return patched;
}

}  // namespace

extern "C" {

// Redirects the library's allocation calls (the library must be loaded already); returns
// how many slots were redirected, -1 when the library is not loaded.
int heapWatchStart(const char* libraryPath) {
    realMalloc = reinterpret_cast<void* (*)(size_t)>(dlsym(RTLD_DEFAULT, "malloc"));
    realCalloc = reinterpret_cast<void* (*)(size_t, size_t)>(dlsym(RTLD_DEFAULT, "calloc"));
    realRealloc = reinterpret_cast<void* (*)(void*, size_t)>(dlsym(RTLD_DEFAULT, "realloc"));
    realStrdup = reinterpret_cast<char* (*)(const char*)>(dlsym(RTLD_DEFAULT, "strdup"));
    realFree = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "free"));
    void* library = dlopen(libraryPath, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return -1;
    link_map* map = nullptr;
    dlinfo(library, RTLD_DI_LINKMAP, &map);
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    const ElfW(Rela)* plt = nullptr;
    const ElfW(Rela)* data = nullptr;
    size_t pltBytes = 0, dataBytes = 0;
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
            case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(d->d_un.d_ptr); break;
            case DT_STRTAB: names = reinterpret_cast<const char*>(d->d_un.d_ptr); break;
            case DT_JMPREL: plt = reinterpret_cast<const ElfW(Rela)*>(d->d_un.d_ptr); break;
            case DT_PLTRELSZ: pltBytes = d->d_un.d_val; break;
            case DT_RELA: data = reinterpret_cast<const ElfW(Rela)*>(d->d_un.d_ptr); break;
            case DT_RELASZ: dataBytes = d->d_un.d_val; break;
            default: break;
        }
    }
    int patched = 0;
    if (symbols != nullptr && names != nullptr) {
        if (plt != nullptr) patched += patchRelocations(map, plt, pltBytes, symbols, names);
        if (data != nullptr) patched += patchRelocations(map, data, dataBytes, symbols, names);
    }
    dlclose(library);
    liveBlocks = 0;
    return patched;
}

// Blocks allocated by the library since heapWatchStart and not yet freed.
long long heapWatchLive() { return liveBlocks; }

}  // extern "C"
