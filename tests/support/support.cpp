/*
 * Redirects calls a loaded Windows module makes through its import address table, and builds test
 * probes on that. ImportPatch finds a named import's slot by walking the PE headers, keeps the old
 * address and writes a replacement; its destructor writes the old one back. HeapBlocks patches a
 * module's four msvcrt.dll allocation imports so that a global set records the blocks still live,
 * and SubstitutedSystemText patches the program's FormatMessageW so that it hands out a chosen
 * text. The tracked functions and the text live in globals, so live instances of one helper share
 * that state.
 */
#include "tests/support/support.h"

#if defined(_WIN32)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace kxtest {
namespace {

// The import address table entry through which the module calls dll!function, found by
// name through the import name table; nullptr when there is none.
void** findImport(HMODULE module, const char* dll, const char* function) {
    // A null module has no headers to read.
    if (module == nullptr) return nullptr;
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
    // e_lfanew is the offset from the module base to the NT headers.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return nullptr;
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return nullptr;
    // The descriptor list ends with an entry whose Name is 0.
    for (auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        // Names are compared ignoring case, so "KERNEL32.dll" matches "kernel32.dll".
        if (_stricmp(reinterpret_cast<const char*>(base + descriptor->Name), dll) != 0) continue;
        // Without a name table the address table holds addresses by now, not names.
        if (descriptor->OriginalFirstThunk == 0) return nullptr;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(const_cast<BYTE*>(base) + descriptor->FirstThunk);
        // The name table and the address table run in step: entry i of one names slot i of the
        // other.
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&addresses->u1.Function);
        }
    }
    return nullptr;
}

bool write(void** slot, void* value) {
    DWORD protection = 0;
    // Import tables are normally read-only once loaded, so the slot is made writable, written, and
    // given its old protection back; the result of that restore is not checked.
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return false;
    *slot = value;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return true;
}

std::string moduleName(HMODULE module) {
    char path[MAX_PATH] = "?";
    if (module != nullptr) GetModuleFileNameA(module, path, sizeof path);
    return path;
}

}  // namespace

ImportPatch::ImportPatch(HMODULE module, const char* dll, const char* function, const void* replacement)
    : slot_(findImport(module, dll, function)) {
    if (slot_ == nullptr) {
        const std::string message =
            "ImportPatch: " + moduleName(module) + " does not import " + function + " by name from " + dll;
        std::fprintf(stderr, "%s\n", message.c_str());
        throw std::runtime_error(message);
    }
    // Saved before the overwrite so that the destructor, and original(), can give back the real
    // function.
    original_ = *slot_;
    if (!write(slot_, const_cast<void*>(replacement)))
        throw std::runtime_error(std::string("ImportPatch: cannot write the import slot of ") + function + ", error " +
                                 std::to_string(GetLastError()));
}

ImportPatch::~ImportPatch() {
    // A destructor cannot report the failure by throwing, and the slot would otherwise keep
    // pointing at the replacement.
    if (!write(slot_, original_)) {
        std::fprintf(stderr, "ImportPatch: cannot restore an import slot\n");
        std::abort();
    }
}

bool ImportPatch::imports(HMODULE module, const char* dll, const char* function) {
    return findImport(module, dll, function) != nullptr;
}

std::vector<HANDLE> openHandles() {
    // Handle values are multiples of 4, handed out lowest free first (by Windows and by
    // Wine), so the scan stops after a long run of invalid values past the last valid
    // one: a probe costs a server call under Wine (~30 us), a full 64K range seconds.
    constexpr std::uintptr_t kLastValue = 0x10000 * 4;
    constexpr std::uintptr_t kRunPastLast = 1024 * 4;
    std::vector<HANDLE> open;
    std::uintptr_t stop = kRunPastLast;
    // Scanning starts at 4, since 0 is never a handle; a valid value at 0x40, for example, moves
    // stop to 0x40 + 0x1000 = 0x1040.
    for (std::uintptr_t value = 4; value < stop && value < kLastValue; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            open.push_back(reinterpret_cast<HANDLE>(value));
            stop = value + kRunPastLast;
        }
    }
    return open;
}

int countOpenHandles() { return static_cast<int>(openHandles().size()); }

namespace {

// Addresses returned to the patched module and not yet freed.
std::set<void*> g_liveBlocks;
decltype(&malloc) g_malloc;
decltype(&calloc) g_calloc;
decltype(&realloc) g_realloc;
decltype(&free) g_free;

void* __cdecl trackedMalloc(size_t size) {
    void* block = g_malloc(size);
    if (block != nullptr) g_liveBlocks.insert(block);
    return block;
}
void* __cdecl trackedCalloc(size_t count, size_t size) {
    void* block = g_calloc(count, size);
    if (block != nullptr) g_liveBlocks.insert(block);
    return block;
}
// On failure the old block stays valid and recorded; on success the old address is erased before
// the new one is inserted, so an unmoved block stays counted once.
void* __cdecl trackedRealloc(void* old, size_t size) {
    void* block = g_realloc(old, size);
    if (block != nullptr) {
        g_liveBlocks.erase(old);
        g_liveBlocks.insert(block);
    }
    return block;
}
// Erasing first keeps the set from holding an address after it has been freed; free(nullptr)
// erases nothing.
void __cdecl trackedFree(void* block) {
    g_liveBlocks.erase(block);
    g_free(block);
}

}  // namespace

HeapBlocks::HeapBlocks(HMODULE module)
    : malloc_(module, "msvcrt.dll", "malloc", static_cast<decltype(&malloc)>(trackedMalloc)),
      calloc_(module, "msvcrt.dll", "calloc", static_cast<decltype(&calloc)>(trackedCalloc)),
      realloc_(module, "msvcrt.dll", "realloc", static_cast<decltype(&realloc)>(trackedRealloc)),
      free_(module, "msvcrt.dll", "free", static_cast<decltype(&free)>(trackedFree)) {
    // The members build the four patches first, so their saved originals are ready to copy here;
    // clearing the set makes live() count only blocks allocated from now on.
    g_malloc = malloc_.original<decltype(malloc)>();
    g_calloc = calloc_.original<decltype(calloc)>();
    g_realloc = realloc_.original<decltype(realloc)>();
    g_free = free_.original<decltype(free)>();
    g_liveBlocks.clear();
}

std::size_t HeapBlocks::live() const { return g_liveBlocks.size(); }

DWORD handOutSystemText(const char* text, LPWSTR buffer) {
    // With length -1 the count includes the terminator, hence the -1: "abc" gives 4, so length is
    // 3 and 4 WCHARs are allocated; an empty text returns 0 and allocates nothing.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0) - 1;
    if (length <= 0) return 0;
    auto* block = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, (length + 1) * sizeof(WCHAR)));
    MultiByteToWideChar(CP_UTF8, 0, text, -1, block, length + 1);
    *reinterpret_cast<WCHAR**>(buffer) = block;
    return static_cast<DWORD>(length);
}

namespace {

std::string g_substitutedText;

// Every argument but buffer is ignored, so each message id and flag gets the same text.
DWORD WINAPI substitutedFormatMessageW(DWORD, LPCVOID, DWORD, DWORD, LPWSTR buffer, DWORD, va_list*) {
    return handOutSystemText(g_substitutedText.c_str(), buffer);
}

}  // namespace

SubstitutedSystemText::SubstitutedSystemText(std::string text)
    : patch_(GetModuleHandleA(nullptr), "KERNEL32.dll", "FormatMessageW",
             static_cast<decltype(&FormatMessageW)>(substitutedFormatMessageW)) {
    g_substitutedText = std::move(text);
}

// After the body, the patch_ member puts the real FormatMessageW back.
SubstitutedSystemText::~SubstitutedSystemText() { g_substitutedText.clear(); }

}  // namespace kxtest
#endif
