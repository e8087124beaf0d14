// The shared test helpers: import patching and the handle count.
#if defined(_WIN32)
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// longerLength reaches its patch through this pointer; each test sets it while its patch is alive
// and clears it after the patch is destroyed.
kxtest::ImportPatch* activeLength = nullptr;

// Calls the real lstrlenA through original(), so the patched result is the true length plus 1000.
int WINAPI longerLength(LPCSTR text) { return activeLength->original<decltype(lstrlenA)>()(text) + 1000; }
// A fixed tick count that shows whether the patched import was called.
DWORD WINAPI frozenTicks() { return 12345; }

// Calls through this program's own import table, not inlined into the test.
__attribute__((noinline)) int ownLength(const char* text) { return lstrlenA(text); }
__attribute__((noinline)) DWORD ownTicks() { return GetTickCount(); }

TEST(ImportPatch, ReplacesAnImportOfTheProgramItselfUntilDestroyed) {
    HMODULE self = GetModuleHandleA(nullptr);
    {
        // Lower-case DLL name: the match ignores case.
        KX_PATCH_IMPORT(ticks, self, "kernel32.dll", GetTickCount, frozenTicks);
        // Both the DLL name and the function are given as arguments; the macro replaces
        // GetTickCount for this module until ticks goes out of scope.
        EXPECT_EQ(ownTicks(), 12345u);
        {
            // A second patch on the same module; when it ends, the outer one must stay in place.
            KX_PATCH_IMPORT(length, self, "KERNEL32.dll", lstrlenA, longerLength);
            activeLength = &length;
            // "abc" has length 3, so the patched result is 1003.
            EXPECT_EQ(ownLength("abc"), 1003);
        }
        // Cleared once the patch's scope has ended, so nothing can reach a destroyed patch through
        // the pointer.
        activeLength = nullptr;
        EXPECT_EQ(ownLength("abc"), 3);
        EXPECT_EQ(ownTicks(), 12345u);
    }
    // Once the outer patch is destroyed, the real GetTickCount is called again.
    EXPECT_NE(ownTicks(), 12345u);
}

TEST(ImportPatch, ReplacesAnImportOfALoadedLibrary) {
    HMODULE probe = LoadLibraryA(KX_PROBE_LIBRARY);
    ASSERT_NE(probe, nullptr);
    auto probeLength =
        reinterpret_cast<int (*)(const char*)>(reinterpret_cast<void*>(GetProcAddress(probe, "probeTextLength")));
    ASSERT_NE(probeLength, nullptr);
    {
        // Patches only the import table of the probe library.
        kxtest::ImportPatch length(probe, "Kernel32.DLL", "lstrlenA", longerLength);
        activeLength = &length;
        EXPECT_EQ(probeLength("abcd"), 1004);
        EXPECT_EQ(ownLength("abcd"), 4);  // the program's own table is untouched
    }
    activeLength = nullptr;
    // Once length is destroyed, the probe's import is the real lstrlenA again.
    EXPECT_EQ(probeLength("abcd"), 4);
    FreeLibrary(probe);
}

TEST(ImportPatch, FailsLoudlyOnAnImportThatIsNotThere) {
    HMODULE self = GetModuleHandleA(nullptr);
    // imports only looks the import up; it never patches.
    EXPECT_TRUE(kxtest::ImportPatch::imports(self, "KERNEL32.DLL", "GetTickCount"));
    EXPECT_FALSE(kxtest::ImportPatch::imports(self, "KERNEL32.DLL", "NoSuchFunction"));
    EXPECT_FALSE(kxtest::ImportPatch::imports(self, "NOSUCH.dll", "GetTickCount"));
    // A real function that the small probe library does not import (a test program may: the
    // 32-bit build links every suite into one).
    HMODULE probe = LoadLibraryA(KX_PROBE_LIBRARY);
    ASSERT_NE(probe, nullptr);
    // This is a function the probe library does not import.
    EXPECT_FALSE(kxtest::ImportPatch::imports(probe, "ADVAPI32.dll", "RegCreateKeyA"));
    try {
        // The constructor has to throw for a missing import, so reaching ADD_FAILURE means it did
        // not.
        kxtest::ImportPatch patch(probe, "ADVAPI32.dll", "RegCreateKeyA", frozenTicks);
        ADD_FAILURE() << "a missing import was patched";
    } catch (const std::runtime_error& error) {
        // The message has to name both the function and the DLL.
        EXPECT_NE(std::string(error.what()).find("does not import RegCreateKeyA by name from ADVAPI32.dll"),
                  std::string::npos)
            << error.what();
    }
    FreeLibrary(probe);
}

TEST(OpenHandles, CountsHandlesAsTheyOpenAndClose) {
    const int before = kxtest::countOpenHandles();
    // A running process always holds some handles, so the count is never zero.
    EXPECT_GT(before, 0);
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE other = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    // The two new events raise the count by exactly two.
    EXPECT_EQ(kxtest::countOpenHandles(), before + 2);
    const auto open = kxtest::openHandles();
    // openHandles lists the handle values themselves, so the new event must appear among them.
    EXPECT_NE(std::find(open.begin(), open.end(), event), open.end());
    CloseHandle(event);
    CloseHandle(other);
    // Closing both events returns the count to where it started.
    EXPECT_EQ(kxtest::countOpenHandles(), before);
}

}  // namespace
#endif
