#include "tests/windows/natives_fixture.h"

#include <cstdlib>
#include <set>

#include "jni/errors.h"

namespace nativestest {

namespace {

std::set<void*> g_blocks;
decltype(&malloc) g_malloc;
decltype(&free) g_free;
void* __cdecl trackMalloc(size_t size) {
    void* block = g_malloc(size);
    if (block != nullptr) g_blocks.insert(block);
    return block;
}
void __cdecl trackFree(void* block) {
    g_blocks.erase(block);
    g_free(block);
}

}  // namespace

HeapBlocks::HeapBlocks(HMODULE module)
    : malloc_(module, "msvcrt.dll", "malloc", static_cast<decltype(&malloc)>(trackMalloc)),
      free_(module, "msvcrt.dll", "free", static_cast<decltype(&free)>(trackFree)) {
    g_malloc = malloc_.original<decltype(malloc)>();
    g_free = free_.original<decltype(free)>();
    g_blocks.clear();
}

std::size_t HeapBlocks::live() const { return g_blocks.size(); }

bool underWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

std::string describedError(DWORD code) {
    char text[kSystemTextCapacity];
    return formatWindowsError(code, text, sizeof text);
}

}  // namespace nativestest
