// Helpers shared by the test programs.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kxtest {

// Fills an output area before a call: a byte past the text's end that no longer holds it was
// written past the capacity.
constexpr char kCanary = '\x5A';

// A worker's error area (an ErrorArea, jni/errors.h) filled with kCanary and followed by guard
// bytes that must stay untouched: get() hands the area itself to the worker.
template <class Area>
class GuardedArea {
public:
    GuardedArea() {
        std::memset(area_.get(), kCanary, Area::capacity);
        std::memset(guard_, kCanary, sizeof guard_);
    }
    Area& get() { return area_; }
    // The text up to its terminator, or to the area's end when it has none.
    std::string text() const { return std::string(area_.text(), strnlen(area_.text(), Area::capacity)); }
    bool written() const { return area_.text()[0] != kCanary; }
    bool guardIntact() const {
        for (const char c : guard_)
            if (c != kCanary) return false;
        return true;
    }

private:
    Area area_;  // the guard follows it at once: both are bytes
    char guard_[64];
};

// One second in FILETIME's 100 ns units, the unit of the system's times and processor counters.
constexpr std::uint64_t kFileTimeSecond = 10000000;

}  // namespace kxtest

#if defined(_WIN32)
#include <windows.h>

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace kxtest {

// Replaces one function that a module imports by name, in the module's import address
// table, for the life of the guard: the production code has no test hooks, the test
// swaps the system call under it. Works on a loaded DLL (LoadLibrary) and on the test
// program itself (GetModuleHandle(nullptr)). The DLL name matches case-insensitively.
// Throws std::runtime_error (a failure of the running gtest case) when the module does
// not import the function.
//
//   static kxtest::ImportPatch* create;
//   LONG WINAPI refuse(HKEY, LPCSTR, PHKEY) { return ERROR_ACCESS_DENIED; }
//   KX_PATCH_IMPORT(patch, module, "ADVAPI32.dll", RegCreateKeyA, refuse);
//   ... patch.original<decltype(RegCreateKeyA)>()(key, name, &out) forwards.
//
// Guards nest; destroy them in reverse order (as scopes do).
class ImportPatch {
public:
    ImportPatch(HMODULE module, const char* dll, const char* function, const void* replacement);
    template <class F, class = std::enable_if_t<std::is_function_v<F>>>
    ImportPatch(HMODULE module, const char* dll, const char* function, F* replacement)
        : ImportPatch(module, dll, function, reinterpret_cast<const void*>(replacement)) {}
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    // The address the slot held before: original<decltype(GetTickCount)>() or
    // original<DWORD(WINAPI*)()>().
    template <class F>
    auto original() const {
        if constexpr (std::is_function_v<F>)
            return reinterpret_cast<F*>(original_);
        else
            return reinterpret_cast<F>(original_);
    }

    // Whether the module imports the function by name from the DLL.
    static bool imports(HMODULE module, const char* dll, const char* function);

private:
    void** slot_;
    void* original_;
};

// Handle values that are open in this process now, probed with GetHandleInformation up to
// 1024 values past the last open one (handles are handed out lowest free first). Wine's
// GetProcessHandleCount answers 0, so leak checks compare these before and after:
//   const int before = kxtest::countOpenHandles();  ...call...  EXPECT_EQ(kxtest::countOpenHandles(), before);
std::vector<HANDLE> openHandles();
int countOpenHandles();

// What a substituted FormatMessageW with FORMAT_MESSAGE_ALLOCATE_BUFFER hands out: text (in
// UTF-8) as a new LocalAlloc block of UTF-16 stored through buffer; returns its length in
// units, 0 (and no block) for the empty text.
DWORD handOutSystemText(const char* text, LPWSTR buffer);

// For the guard's life, the calling program's FormatMessageW hands out text (UTF-8) for every
// code and language, through handOutSystemText; one guard at a time.
class SubstitutedSystemText {
public:
    explicit SubstitutedSystemText(std::string text);
    ~SubstitutedSystemText();
    SubstitutedSystemText(const SubstitutedSystemText&) = delete;
    SubstitutedSystemText& operator=(const SubstitutedSystemText&) = delete;

private:
    ImportPatch patch_;
};

// Heap blocks that a module took from the C runtime (msvcrt's malloc, calloc, realloc) and has
// not given back since the guard was made; one guard at a time, on one thread.
class HeapBlocks {
public:
    explicit HeapBlocks(HMODULE module);
    std::size_t live() const;

private:
    ImportPatch malloc_, calloc_, realloc_, free_;
};

}  // namespace kxtest

// Declares a guard named <guard> that replaces <function>, checking at compile time that
// the replacement has the function's exact type (calling convention included).
#define KX_PATCH_IMPORT(guard, module, dll, function, replacement) \
    ::kxtest::ImportPatch guard((module), (dll), #function, static_cast<decltype(&function)>(replacement))

#endif
