// Free space, directories, drives and memory: the free-space worker with the version query
// and the volume calls substituted in this program's import table, the same against Wine's
// real volumes, and the native methods of KXWindows.dll through the JNI host.
#include "kx_util_windows_KXWindows.h"
#include "windows/storage.h"
#include "windows/storage_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "jni/errors.h"
#include "jnihost/jnihost.h"
#include "tests/support/support.h"
#include "tests/windows/natives_fixture.h"

using namespace kx;

namespace {

using nativestest::describedError;

// Short names for the two platform ids the version query can report; the cases below pick the
// free-space call that the worker should make through them.
constexpr DWORD kNt = VER_PLATFORM_WIN32_NT, kWindows = VER_PLATFORM_WIN32_WINDOWS;
// Put into the output before a call, so a test can see that the worker left freeSpace unwritten;
// none of the fakes ever reports this figure.
constexpr unsigned long long kUntouched = 0x5A5A5A5A5A5A5A5Aull;

// What the substituted system answers, and what it was asked.
struct FakeVolumes {
    // Defaults choose the extended call: the case table below expects NT, major 10, build 19045 to
    // reach GetDiskFreeSpaceExA.
    DWORD platform = kNt, major = 10, build = 19045;
    // Each switch makes the matching fake set lastErrorOfFailure as the thread's last error and
    // return failure.
    bool versionFails = false, loadFails = false, lookupFails = false, extendedFails = false, classicFails = false;
    // Tests compare the worker's message against describedError of this code, so a message built
    // from any other last error shows up as a mismatch.
    DWORD lastErrorOfFailure = ERROR_ACCESS_DENIED;

    // The dwOSVersionInfoSize the worker passed in, checked against 148, the size of
    // OSVERSIONINFOA.
    DWORD versionSizeSeen = 0;
    // Tests check frees == loads, so that every load the worker made is released on every path,
    // failures included.
    int loads = 0, frees = 0, lookups = 0, extendedCalls = 0, classicCalls = 0;
    std::string loadedName, lookedUp, pathSeen;
    // True when all four outputs of the classic call were already zero on entry.
    bool classicOutputsZeroed = false;
    // Starts as all ones, a value no expected mode equals, so a test fails if the volume call
    // never ran.
    UINT errorModeSeen = ~0u;  // the calling thread's, during the volume call
};
// Global because the fakes are plain WINAPI functions with no context argument of their own.
FakeVolumes g_volumes;

// Records the size the worker asked for, then fails or fills in only the platform, major version
// and build.
BOOL WINAPI fakeGetVersionExA(LPOSVERSIONINFOA version) {
    g_volumes.versionSizeSeen = version->dwOSVersionInfoSize;
    // The comma expression sets the last error first and then returns FALSE.
    if (g_volumes.versionFails) return SetLastError(g_volumes.lastErrorOfFailure), FALSE;
    version->dwPlatformId = g_volumes.platform;
    version->dwMajorVersion = g_volumes.major;
    version->dwBuildNumber = g_volumes.build;
    return TRUE;
}

// The real functions, saved by SubstitutedVolumes so that the fakes can forward to them.
decltype(&LoadLibraryA) g_realLoad;
decltype(&FreeLibrary) g_realFree;
decltype(&GetProcAddress) g_realGetProcAddress;
// Counts only loads that succeed, so an injected load failure leaves loads at 0 and the worker
// must then free nothing.
HMODULE WINAPI fakeLoadLibraryA(LPCSTR name) {
    if (g_volumes.loadFails) return SetLastError(g_volumes.lastErrorOfFailure), nullptr;
    ++g_volumes.loads;
    g_volumes.loadedName = name;
    // Loads the real module, so the lookup that follows gets a real handle.
    return g_realLoad(name);
}
// Releasing changes the last error: a message composed afterwards would show it.
BOOL WINAPI fakeFreeLibrary(HMODULE module) {
    ++g_volumes.frees;
    const BOOL freed = g_realFree(module);
    // ERROR_GEN_FAILURE differs from every code the failure cases inject, so a message composed
    // after the release no longer matches.
    SetLastError(ERROR_GEN_FAILURE);
    return freed;
}

// Records the path, and the thread's error mode at the moment of the call. The three figures are
// distinct, so a test can tell that the worker took the one free to the caller.
BOOL WINAPI fakeGetDiskFreeSpaceExA(LPCSTR path, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                    PULARGE_INTEGER totalFree) {
    ++g_volumes.extendedCalls;
    g_volumes.pathSeen = path;
    g_volumes.errorModeSeen = GetThreadErrorMode();
    if (g_volumes.extendedFails) return SetLastError(g_volumes.lastErrorOfFailure), FALSE;
    freeToCaller->QuadPart = 111ull << 30;
    total->QuadPart = 333ull << 30;
    totalFree->QuadPart = 222ull << 30;
    return 7;  // any nonzero value is success
}

// Intercepts only a lookup of GetDiskFreeSpaceExA by name. Any other name, and any lookup by
// ordinal, goes to the real GetProcAddress.
FARPROC WINAPI fakeGetProcAddress(HMODULE module, LPCSTR name) {
    // A name whose high word is zero is an ordinal, not a pointer. It is tested before strcmp so
    // that a small integer is never read as a string.
    const bool byName = HIWORD(reinterpret_cast<ULONG_PTR>(name)) != 0;
    if (!byName || std::strcmp(name, "GetDiskFreeSpaceExA") != 0) return g_realGetProcAddress(module, name);
    ++g_volumes.lookups;
    g_volumes.lookedUp = name;
    if (g_volumes.lookupFails) return SetLastError(g_volumes.lastErrorOfFailure), nullptr;
    // Hands back the fake, so the worker calls it even though Kernel32.dll was really loaded.
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(fakeGetDiskFreeSpaceExA));
}

// Records the path and the error mode like the extended fake, and also whether the worker zeroed
// all four outputs before calling.
BOOL WINAPI fakeGetDiskFreeSpaceA(LPCSTR path, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                                  LPDWORD totalClusters) {
    ++g_volumes.classicCalls;
    g_volumes.pathSeen = path;
    g_volumes.errorModeSeen = GetThreadErrorMode();
    g_volumes.classicOutputsZeroed =
        *sectorsPerCluster == 0 && *bytesPerSector == 0 && *freeClusters == 0 && *totalClusters == 0;
    // On success, 8 sectors × 512 bytes × 1310720 free clusters gives 5368709120 bytes. A product
    // kept in 32 bits would wrap to 1073741824, or 1 GiB.
    if (g_volumes.classicFails) return SetLastError(g_volumes.lastErrorOfFailure), FALSE;
    *sectorsPerCluster = 8;
    *bytesPerSector = 512;
    *freeClusters = 1310720;  // 5 GiB
    *totalClusters = 2621440;
    return TRUE;
}

// The version query and the volume calls of one module replaced for the guard's life.
class SubstitutedVolumes {
public:
    // GetDiskFreeSpaceExA is not patched here, because the worker reaches it through
    // GetProcAddress, and fakeGetProcAddress answers that lookup.
    explicit SubstitutedVolumes(HMODULE module)
        : version_(module, "KERNEL32.dll", "GetVersionExA", static_cast<decltype(&GetVersionExA)>(fakeGetVersionExA)),
          load_(module, "KERNEL32.dll", "LoadLibraryA", static_cast<decltype(&LoadLibraryA)>(fakeLoadLibraryA)),
          free_(module, "KERNEL32.dll", "FreeLibrary", static_cast<decltype(&FreeLibrary)>(fakeFreeLibrary)),
          lookup_(module, "KERNEL32.dll", "GetProcAddress", static_cast<decltype(&GetProcAddress)>(fakeGetProcAddress)),
          classic_(module, "KERNEL32.dll", "GetDiskFreeSpaceA",
                   static_cast<decltype(&GetDiskFreeSpaceA)>(fakeGetDiskFreeSpaceA)) {
        // The originals are taken from the patches just made, so each fake forwards to what the
        // module called before.
        g_realLoad = load_.original<decltype(LoadLibraryA)>();
        g_realFree = free_.original<decltype(FreeLibrary)>();
        g_realGetProcAddress = lookup_.original<decltype(GetProcAddress)>();
        // Every guard starts the fakes from their defaults with zero counts.
        g_volumes = FakeVolumes{};
    }

private:
    kxtest::ImportPatch version_, load_, free_, lookup_, classic_;
};

// Patches the test program's own module, so the queryFreeDiskSpace linked into this program sees
// the fakes.
class FreeSpaceWorker : public ::testing::Test {
protected:
    SubstitutedVolumes volumes{GetModuleHandleA(nullptr)};
    FreeSpaceError error;
    // Starts at kUntouched, so that a failure case can check that nothing was written.
    unsigned long long freeSpace = kUntouched;
};

TEST_F(FreeSpaceWorker, TheVersionChoosesTheCall) {
    enum Call { extended, classic, none };
    struct Case {
        DWORD platform, major, build;
        Call call;
    };
    // Only the low 16 bits of the build count. 0xFFFF03E8 has 1000 there and gets the classic
    // call, while 0x040003E9 has 1001 and gets the extended one. NT major 3 gets the classic call
    // whatever its build, and Win32s and platform 3 get no call at all.
    const std::vector<Case> cases = {
        {kWindows, 4, 1001, extended},
        {kWindows, 4, 1000, classic},
        {kWindows, 4, 0xFFFF03E8, classic},
        {kWindows, 4, 0x040003E9, extended},
        {kNt, 4, 1001, extended},
        {kNt, 4, 1000, classic},
        {kNt, 3, 0xFFFF, classic},
        {kNt, 10, 19045, extended},
        {VER_PLATFORM_WIN32s, 4, 1001, none},
        {3, 10, 19045, none},
    };
    for (const Case& c : cases) {
        // Counters and switches accumulate in the global, so each case resets them first.
        g_volumes = FakeVolumes{};
        g_volumes.platform = c.platform;
        g_volumes.major = c.major;
        g_volumes.build = c.build;
        freeSpace = kUntouched;
        const std::string context =
            std::to_string(c.platform) + " " + std::to_string(c.major) + " " + std::to_string(c.build);
        const int result = queryFreeDiskSpace("D:\\", &freeSpace, error);
        // 148 is the size of OSVERSIONINFOA: the worker asks for the plain structure on every
        // platform.
        EXPECT_EQ(g_volumes.versionSizeSeen, 148u) << context;
        EXPECT_EQ(g_volumes.extendedCalls, c.call == extended ? 1 : 0) << context;
        EXPECT_EQ(g_volumes.classicCalls, c.call == classic ? 1 : 0) << context;
        switch (c.call) {
            case extended:
                EXPECT_EQ(result, kSucceeded) << context;
                EXPECT_EQ(freeSpace, 111ull << 30) << "the bytes free to the caller; " << context;
                break;
            case classic:
                EXPECT_EQ(result, kSucceeded) << context;
                // 5 GiB from the classic fake's clusters, which would read 1 GiB if the product
                // were taken in 32 bits.
                EXPECT_EQ(freeSpace, 5ull << 30) << "no wrap at 4 GiB; " << context;
                EXPECT_TRUE(g_volumes.classicOutputsZeroed) << context;
                break;
            case none:
                EXPECT_EQ(result, kFailed) << context;
                EXPECT_STREQ(error.text(), "Platform not supported") << context;
                EXPECT_EQ(freeSpace, kUntouched) << context;
                EXPECT_EQ(g_volumes.loads, 0) << "no call after the version query; " << context;
                break;
        }
        // Holds for all three outcomes, including no load at all.
        EXPECT_EQ(g_volumes.frees, g_volumes.loads) << context;
    }
}

TEST_F(FreeSpaceWorker, TheExtendedCallIsLookedUpInKernel32ByNameAndGivenThePath) {
    EXPECT_EQ(queryFreeDiskSpace("C:\\some dir\\", &freeSpace, error), kSucceeded);
    // The name is compared exactly as the worker passes it to LoadLibraryA.
    EXPECT_EQ(g_volumes.loadedName, "Kernel32.dll");
    EXPECT_EQ(g_volumes.lookedUp, "GetDiskFreeSpaceExA");
    EXPECT_EQ(g_volumes.pathSeen, "C:\\some dir\\");
    EXPECT_EQ(g_volumes.loads, 1);
    EXPECT_EQ(g_volumes.frees, 1);
    EXPECT_STREQ(error.text(), "") << "no message on success";
}

// Because fakeFreeLibrary overwrites the last error, a message that matches the injected code
// shows that its text was read before the release.
TEST_F(FreeSpaceWorker, EachFailureHasItsMessageComposedBeforeTheLibraryIsReleased) {
    struct Case {
        void (*inject)();
        DWORD code;
        std::string message;
    };
    // The last case makes the version NT major 3, so the classic call runs and is the one that
    // fails.
    const std::vector<Case> cases = {
        {[] { g_volumes.versionFails = true; }, ERROR_ACCESS_DENIED, "Could not get the system version"},
        {[] { g_volumes.loadFails = true; }, ERROR_MOD_NOT_FOUND, "Could not load Kernel32.dll"},
        {[] { g_volumes.lookupFails = true; }, ERROR_PROC_NOT_FOUND,
         "Could not get the address for 'GetDiskFreeSpaceExA' fonction"},
        {[] { g_volumes.extendedFails = true; }, ERROR_PATH_NOT_FOUND, "Error calling 'GetDiskFreeSpaceExA' fonction"},
        {[] { g_volumes.platform = kNt, g_volumes.major = 3, g_volumes.classicFails = true; }, ERROR_NOT_READY,
         "Error calling 'GetDiskFreeSpace' fonction"},
    };
    for (const Case& c : cases) {
        g_volumes = FakeVolumes{};
        c.inject();
        // Set after inject, since none of the inject functions touches the code.
        g_volumes.lastErrorOfFailure = c.code;
        freeSpace = kUntouched;
        EXPECT_EQ(queryFreeDiskSpace("C:\\", &freeSpace, error), kFailed) << c.message;
        EXPECT_EQ(std::string(error.text()), c.message + " : Windows error : " + describedError(c.code));
        EXPECT_EQ(freeSpace, kUntouched) << c.message;
        EXPECT_EQ(g_volumes.frees, g_volumes.loads) << c.message;
        // 0 is the mode these tests leave the thread in; the worker must restore it after a
        // failure as well.
        EXPECT_EQ(GetThreadErrorMode(), 0u) << c.message;
    }
}

// A drive without its medium (an empty card reader or DVD drive) answers ERROR_NOT_READY only
// where the thread's error mode fails critical errors; otherwise Windows shows a "No disk" box
// and the call waits for someone to answer it. The caller's own mode is back afterwards.
TEST_F(FreeSpaceWorker, AVolumeWithoutItsMediumFailsWithoutABoxAndTheThreadsModeIsPutBack) {
    const struct {
        const char* call;
        DWORD major;
    } calls[] = {{"GetDiskFreeSpaceExA", 10}, {"GetDiskFreeSpace", 3}};
    for (const auto& call : calls) {
        // A nonzero caller's mode checks that the worker adds SEM_FAILCRITICALERRORS to the
        // caller's mode rather than replacing it.
        for (const UINT callersMode : {0u, static_cast<UINT>(SEM_NOOPENFILEERRORBOX)}) {
            SCOPED_TRACE(std::string(call.call) + ", caller's mode " + std::to_string(callersMode));
            ASSERT_TRUE(SetThreadErrorMode(callersMode, nullptr));
            g_volumes = FakeVolumes{};
            g_volumes.major = call.major;
            // Both switches are set, but only the call chosen by the version runs.
            g_volumes.extendedFails = g_volumes.classicFails = true;
            g_volumes.lastErrorOfFailure = ERROR_NOT_READY;
            EXPECT_EQ(queryFreeDiskSpace("E:\\", &freeSpace, error), kFailed);
            EXPECT_EQ(g_volumes.errorModeSeen, callersMode | SEM_FAILCRITICALERRORS);
            EXPECT_EQ(std::string(error.text()), std::string("Error calling '") + call.call +
                                                     "' fonction : Windows error : " + describedError(ERROR_NOT_READY));
            EXPECT_EQ(GetThreadErrorMode(), callersMode);
        }
    }
    // Put back to 0, the mode that the failure test above expects on the thread.
    SetThreadErrorMode(0, nullptr);
}

TEST_F(FreeSpaceWorker, ALongMessageIsCutAtTheErrorArea) {
    // The system text is longer than the error area, so the whole message cannot fit.
    const kxtest::SubstitutedSystemText longText(std::string(480, 't') + "\r\n");
    g_volumes.lookupFails = true;
    g_volumes.lastErrorOfFailure = ERROR_PROC_NOT_FOUND;
    // The area comes with guard bytes past its end, which guardIntact checks after the call.
    kxtest::GuardedArea<FreeSpaceError> area;
    EXPECT_EQ(queryFreeDiskSpace("C:\\", &freeSpace, area.get()), kFailed);
    const std::string whole =
        "Could not get the address for 'GetDiskFreeSpaceExA' fonction : Windows error : " + std::string(480, 't') +
        " (127=0x7F)";
    // Only the first kFreeSpaceErrorCapacity - 1 characters fit, followed by the terminator.
    EXPECT_EQ(area.text(), whole.substr(0, kFreeSpaceErrorCapacity - 1));
    EXPECT_TRUE(area.guardIntact()) << "written past the area";
    // The library is released on this failure path as well.
    EXPECT_EQ(g_volumes.frees, 1);
}

// Free bytes of a volume change while others use the disk (where the disk is shared, other
// machines too): figures agree within this.
constexpr unsigned long long kDrift = 256ull << 20;

// The system's own figure for the bytes free to the caller, to compare with the worker's. It is 0
// if the call fails, since the outputs start zeroed.
unsigned long long freeToCaller(const char* path) {
    ULARGE_INTEGER available{}, total{}, totalFree{};
    EXPECT_TRUE(GetDiskFreeSpaceExA(path, &available, &total, &totalFree)) << path;
    return available.QuadPart;
}

// The figure that measure() gives for path lies between the caller's own reads just before and
// just after it, give or take kDrift: a disk that fills or empties meanwhile moves both bounds.
template <class Measure>
void expectFreeSpaceOf(const char* path, Measure measure) {
    // With before = 10 GiB and after = 9.9 GiB, a figure between 9.9 GiB − 256 MiB and 10 GiB +
    // 256 MiB passes.
    const unsigned long long before = freeToCaller(path);
    const unsigned long long figure = measure();
    const unsigned long long after = freeToCaller(path);
    // kDrift is added to the figure rather than taken from the bound, so a small bound never wraps
    // below zero in unsigned arithmetic.
    EXPECT_GE(figure + kDrift, std::min(before, after))
        << path << ": " << figure << " against " << before << ", " << after;
    EXPECT_LE(figure, std::max(before, after) + kDrift)
        << path << ": " << figure << " against " << before << ", " << after;
}

TEST(FreeSpaceUnderWine, RealVolumesThroughTheExtendedCall) {
    FreeSpaceError error;
    char system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(system, sizeof system), 0u);
    // A drive root and a path below one, both through the extended call.
    for (const char* path : {"C:\\", static_cast<const char*>(system)}) {
        expectFreeSpaceOf(path, [&] {
            unsigned long long freeSpace = 0;
            EXPECT_EQ(queryFreeDiskSpace(path, &freeSpace, error), kSucceeded) << path << ": " << error.text();
            EXPECT_GT(freeSpace, 0u) << path;
            return freeSpace;
        });
    }
    // The real call runs first, to learn which code Wine gives for a missing folder; the worker's
    // message must carry that same code.
    const char* const missing = "C:\\no such folder\\below\\";
    ULARGE_INTEGER a{}, b{}, c{};
    ASSERT_FALSE(GetDiskFreeSpaceExA(missing, &a, &b, &c));
    const DWORD code = GetLastError();
    unsigned long long freeSpace = kUntouched;
    EXPECT_EQ(queryFreeDiskSpace(missing, &freeSpace, error), kFailed);
    EXPECT_EQ(std::string(error.text()),
              "Error calling 'GetDiskFreeSpaceExA' fonction : Windows error : " + describedError(code));
    EXPECT_EQ(freeSpace, kUntouched);
}

// Native methods.

// Blocks freed by the library, and whether an exception was pending at the time.
int g_freed = 0;
// Set if any block was freed while the host had an exception pending.
bool g_freedWhileRaised = false;
// watchFree receives only the block, so it reaches the host through this pointer.
jnihost::Host* g_host = nullptr;
decltype(&free) g_realCrtFree;
// Counts non-null blocks, notes whether an exception was pending at the time, and forwards every
// block, null included, to the real free.
void __cdecl watchFree(void* block) {
    if (block != nullptr) {
        ++g_freed;
        g_freedWhileRaised = g_freedWhileRaised || g_host->pending();
    }
    g_realCrtFree(block);
}

// Substituted directory, drive list, drive type and memory queries of the library.
struct FakeQueries {
    // What the directory fake returns. 0 makes it fail with ERROR_ACCESS_DENIED, and a nonzero
    // value sets no error.
    UINT directoryResult = 0;
    UINT capacitySeen = 0;
    std::string driveList;
    // What the drive list fake returns. 0 makes it fail with ERROR_NOT_READY.
    DWORD driveListResult = 0;
    int driveTypeCalls = 0;
    SIZE_T totalPhys = 0, availPhys = 0;
};
FakeQueries g_queries;

// Fills the whole area without a terminator, as a text that does not fit would leave it.
UINT WINAPI fakeDirectory(LPSTR buffer, UINT capacity) {
    g_queries.capacitySeen = capacity;
    std::memset(buffer, 'x', capacity);
    if (g_queries.directoryResult == 0) SetLastError(ERROR_ACCESS_DENIED);
    return g_queries.directoryResult;
}
// Fills the area with 'x', then copies the list, cut at the capacity. Bytes after the list are
// therefore not zeros, and a native that reads past its end finds no terminator.
DWORD WINAPI fakeDriveStrings(DWORD capacity, LPSTR buffer) {
    g_queries.capacitySeen = capacity;
    std::memset(buffer, 'x', capacity);
    std::memcpy(buffer, g_queries.driveList.data(), std::min<std::size_t>(g_queries.driveList.size(), capacity));
    if (g_queries.driveListResult == 0) SetLastError(ERROR_NOT_READY);
    return g_queries.driveListResult;
}
// Counts its calls and answers DRIVE_FIXED for any path.
UINT WINAPI countDriveType(LPCSTR) { return ++g_queries.driveTypeCalls, DRIVE_FIXED; }
// Fills in only the length and the two physical counts, which are the fields the natives' figures
// come from.
VOID WINAPI fakeMemoryStatus(LPMEMORYSTATUS status) {
    status->dwLength = sizeof *status;
    status->dwTotalPhys = g_queries.totalPhys;
    status->dwAvailPhys = g_queries.availPhys;
}

// Each member is the native of that name taken from the library under test. Tests call them
// directly with the host's env and class.
class StorageNatives : public nativestest::KXWindowsNatives {
protected:
    decltype(&Java_kx_util_windows_KXWindows_getWindowsDirectory) windowsDirectory =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_getWindowsDirectory);
    decltype(&Java_kx_util_windows_KXWindows_getSystemDirectory) systemDirectory =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_getSystemDirectory);
    decltype(&Java_kx_util_windows_KXWindows_GetLogicalDriveStrings) driveStrings =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_GetLogicalDriveStrings);
    decltype(&Java_kx_util_windows_KXWindows_getDriveType) driveType =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_getDriveType);
    decltype(&Java_kx_util_windows_KXWindows_getFreeDiskSpace) freeDiskSpace =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_getFreeDiskSpace);
    decltype(&Java_kx_util_windows_KXWindows_getTotalPhysicalMemorySize) totalMemory =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_getTotalPhysicalMemorySize);
    decltype(&Java_kx_util_windows_KXWindows_getAvailablePhysicalMemorySize) availableMemory =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_getAvailablePhysicalMemorySize);

    // The fakes' state is global and starts fresh for every test.
    void SetUp() override { g_queries = FakeQueries{}; }

    // The text of a returned string, or nothing for null (which must come with an exception).
    std::optional<std::string> text(jstring result) {
        // A null result must come with a pending exception, and a string result with none.
        EXPECT_EQ(result == nullptr, host.pending());
        if (result == nullptr) return std::nullopt;
        return jnihost::narrow(host.text(result));
    }
};

TEST_F(StorageNatives, DirectoriesAreWinesOwnOrAFailureWhenTheyDoNotFit) {
    char windows[MAX_PATH], system[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, sizeof windows), 0u);
    ASSERT_GT(GetSystemDirectoryA(system, sizeof system), 0u);
    // Unpatched, the natives report Wine's own directories.
    EXPECT_EQ(text(windowsDirectory(env, cls)), std::string(windows));
    EXPECT_EQ(text(systemDirectory(env, cls)), std::string(system));

    struct Case {
        const char* function;
        decltype(&Java_kx_util_windows_KXWindows_getWindowsDirectory) native;
        const char* context;
    };
    // Both system functions have the same signature, so one fake serves both natives.
    for (const Case& c : {Case{"GetWindowsDirectoryA", windowsDirectory, "Error getting windows directory"},
                          Case{"GetSystemDirectoryA", systemDirectory, "Error getting system directory"}}) {
        const kxtest::ImportPatch patch(module, "KERNEL32.dll", c.function,
                                        static_cast<decltype(&GetWindowsDirectoryA)>(fakeDirectory));
        // 300 is more than the 260-character area. The fake sets no error for a nonzero result, so
        // the code in the expected message comes from the native itself.
        g_queries.directoryResult = 300;
        EXPECT_EQ(text(c.native(env, cls)), std::nullopt);
        // 260 is MAX_PATH, the capacity the native offers.
        EXPECT_EQ(g_queries.capacitySeen, 260u);
        expectRaised(std::string(c.context) + " : Windows error : " + describedError(ERROR_INSUFFICIENT_BUFFER));
        g_queries.directoryResult = 260;
        EXPECT_EQ(text(c.native(env, cls)), std::nullopt) << "260 characters leave no room for the zero";
        expectRaised(std::string(c.context) + " : Windows error : " + describedError(ERROR_INSUFFICIENT_BUFFER));
        // A zero result carries the fake's own ERROR_ACCESS_DENIED into the message.
        g_queries.directoryResult = 0;
        EXPECT_EQ(text(c.native(env, cls)), std::nullopt);
        expectRaised(std::string(c.context) + " : Windows error : " + describedError(ERROR_ACCESS_DENIED));
    }
}

TEST_F(StorageNatives, DriveListJoinedByCommasOrAFailureWhenItDoesNotFit) {
    char list[512];
    ASSERT_GT(GetLogicalDriveStringsA(sizeof list, list), 0u);
    std::string wine;
    // Walks Wine's list of zero-terminated roots up to the empty one and joins them with commas,
    // giving the figure to compare with the native.
    for (const char* drive = list; *drive != '\0'; drive += std::strlen(drive) + 1)
        wine += (wine.empty() ? "" : ",") + std::string(drive);
    EXPECT_EQ(text(driveStrings(env, cls)), wine) << "Wine's own drives";

    // From here on the native sees the fake list.
    KX_PATCH_IMPORT(patch, module, "KERNEL32.dll", GetLogicalDriveStringsA, fakeDriveStrings);
    std::string all, allJoined;
    // 26 roots of 4 bytes each make 104 bytes, the result given for the full list below.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        all += std::string{letter, ':', '\\', '\0'};
        allJoined += std::string(allJoined.empty() ? "" : ",") + letter + ":\\";
    }
    struct Case {
        std::string list;
        DWORD result;
        std::optional<std::string> text;
    };
    // A result is the list's length without its final zero, e.g. 12 for the 13-byte three-drive
    // list. 600 claims more than the 512-byte area, and 511 'y' bytes have no end within it.
    const std::vector<Case> cases = {
        {std::string("A:\\\0C:\\\0D:\\\0\0", 13), 12, "A:\\,C:\\,D:\\"},
        {std::string("C:\\\0\0", 5), 4, "C:\\"},
        {all + '\0', 104, allJoined},
        {"", 600, std::nullopt},                     // needs more than the area: left unfilled
        {std::string(512, 'y'), 511, std::nullopt},  // no end within the area
    };
    for (const Case& c : cases) {
        g_queries.driveList = c.list;
        g_queries.driveListResult = c.result;
        EXPECT_EQ(text(driveStrings(env, cls)), c.text) << c.result;
        // The native always offers a 512-byte area.
        EXPECT_EQ(g_queries.capacitySeen, 512u);
        if (!c.text)
            expectRaised("Error getting drives strings list : Windows error : " +
                         describedError(ERROR_INSUFFICIENT_BUFFER));
    }
    // A zero result carries the fake's ERROR_NOT_READY into the message.
    g_queries.driveListResult = 0;
    EXPECT_EQ(text(driveStrings(env, cls)), std::nullopt);
    expectRaised("Error getting drives strings list : Windows error : " + describedError(ERROR_NOT_READY));
}

TEST_F(StorageNatives, DriveTypeOfARootAndOfAnotherPath) {
    char unmapped[] = "?:\\";
    // Bit n of GetLogicalDrives stands for letter 'A' + n. The scan goes from Z down and stops at
    // the first letter with no drive.
    for (char letter = 'Z'; letter >= 'A' && unmapped[0] == '?'; --letter)
        if ((GetLogicalDrives() & (1u << (letter - 'A'))) == 0) unmapped[0] = letter;
    ASSERT_NE(unmapped[0], '?');
    EXPECT_EQ(driveType(env, cls, host.latin1("C:\\")), DRIVE_FIXED);
    EXPECT_EQ(driveType(env, cls, host.latin1(unmapped)), DRIVE_NO_ROOT_DIR) << unmapped;
    // Wine, unlike Windows, types a path below a root by its drive.
    EXPECT_EQ(driveType(env, cls, host.latin1("C:\\windows\\")), static_cast<jint>(GetDriveTypeA("C:\\windows\\")));
    // No exception for an unmapped drive: the native returns the system's answer as it is.
    EXPECT_FALSE(host.pending());
}

// A null path must raise before any query runs and leave no string pinned.
TEST_F(StorageNatives, DriveTypeOfNullIsRefusedBeforeAnyQuery) {
    KX_PATCH_IMPORT(patch, module, "KERNEL32.dll", GetDriveTypeA, countDriveType);
    EXPECT_EQ(driveType(env, cls, nullptr), DRIVE_UNKNOWN);
    expectRaised("rootPath is null", "java/lang/NullPointerException");
    EXPECT_EQ(g_queries.driveTypeCalls, 0);
    EXPECT_EQ(host.pinnedStrings(), 0);
}

TEST_F(StorageNatives, FreeSpaceOfARealVolumeOrTheWorkersMessageRaisedAfterThePathIsReleased) {
    expectFreeSpaceOf("C:\\", [&] {
        const jlong real = freeDiskSpace(env, cls, host.latin1("C:\\"));
        EXPECT_FALSE(host.pending());
        EXPECT_GT(real, 0);
        return static_cast<unsigned long long>(real);
    });

    g_host = &host;
    g_freed = 0;
    g_freedWhileRaised = false;
    // Watches the C runtime's free as the library imports it, forwarding to the original saved
    // just after.
    kxtest::ImportPatch freeWatch(module, "msvcrt.dll", "free", static_cast<decltype(&free)>(watchFree));
    g_realCrtFree = freeWatch.original<decltype(free)>();
    const char* const missing = "C:\\no such folder\\";
    ULARGE_INTEGER a{}, b{}, c{};
    // The real call first, to learn the code Wine gives for this missing folder.
    ASSERT_FALSE(GetDiskFreeSpaceExA(missing, &a, &b, &c));
    const DWORD code = GetLastError();
    // On failure the native returns 0 and raises the worker's message.
    EXPECT_EQ(freeDiskSpace(env, cls, host.latin1(missing)), 0);
    EXPECT_GE(g_freed, 1) << "the path's 8-bit copy";
    EXPECT_FALSE(g_freedWhileRaised) << "released before the exception is raised";
    expectRaised("Error calling 'GetDiskFreeSpaceExA' fonction : Windows error : " + describedError(code));

    // A null directory raises before any query and leaves no string pinned.
    EXPECT_EQ(freeDiskSpace(env, cls, nullptr), 0);
    expectRaised("directory is null", "java/lang/NullPointerException");
    EXPECT_EQ(host.pinnedStrings(), 0);
}

TEST_F(StorageNatives, FreeSpaceThroughTheClassicCallIsNotWrappedAt4GiB) {
    // The fakes are placed in the library's own imports, so the worker inside it sees them.
    const SubstitutedVolumes volumes(module);
    // NT major 3 leads to the classic call, whose clusters give 5 GiB; a 32-bit product would give
    // 1 GiB.
    g_volumes.major = 3;
    EXPECT_EQ(freeDiskSpace(env, cls, host.latin1("C:\\")), jlong{5} << 30);
    EXPECT_EQ(g_volumes.classicCalls, 1);
    g_volumes = FakeVolumes{};
    // Platform 0 is neither Windows nor NT, so the worker answers "Platform not supported".
    g_volumes.platform = 0;
    EXPECT_EQ(freeDiskSpace(env, cls, host.latin1("C:\\")), 0);
    expectRaised("Platform not supported");
}

TEST_F(StorageNatives, MemoryFiguresAreThe32BitPatternOfTheCountsSaturatedBeyond) {
    // The figure as the 32-bit system reports a count: all ones when it does not fit.
    const auto figure = [](unsigned long long count) { return count > 0xFFFFFFFFull ? 0xFFFFFFFFu : unsigned(count); };
    MEMORYSTATUS own{};
    GlobalMemoryStatus(&own);
    EXPECT_EQ(static_cast<unsigned>(totalMemory(env, cls)), figure(own.dwTotalPhys));
    // The cast back through uint32_t recovers the unsigned pattern from the jint. Available memory
    // changes between the two reads, so the figures agree only within kDrift.
    const std::int64_t available = static_cast<std::uint32_t>(availableMemory(env, cls));
    const std::int64_t expected = figure(own.dwAvailPhys);
    EXPECT_LT(std::llabs(available - expected), static_cast<long long>(kDrift));
    EXPECT_NE(totalMemory(env, cls), 0);

    KX_PATCH_IMPORT(patch, module, "KERNEL32.dll", GlobalMemoryStatus, fakeMemoryStatus);
    struct Case {
        unsigned long long total, available;
        jint totalFigure, availableFigure;
    };
    // 3 GiB arrives as -1073741824, the 32-bit pattern read as signed, while 1536 MiB fits and
    // stays positive. 0xFFFFFFFF reads as -1.
    std::vector<Case> cases = {
        {3ull << 30, 1536ull << 20, -1073741824, 1610612736},
        {0xFFFFFFFFull, 0, -1, 0},
        {512ull << 20, 512ull << 20, 536870912, 536870912},
    };
    // Counts beyond 32 bits exist only where SIZE_T has 64 bits. There, 16 GiB and 4 GiB + 1 would
    // truncate to 0 and 1, but must saturate to -1.
    if (sizeof(SIZE_T) == 8) {
        cases.push_back({16ull << 30, (4ull << 30) + 1, -1, -1});  // not 0 and 1: the counts saturate
        cases.push_back({0x100000000ull, 0x7FFFFFFFull, -1, 0x7FFFFFFF});
    }
    for (const Case& c : cases) {
        // On a 32-bit SIZE_T the cast loses nothing, because only cases that fit were added.
        g_queries.totalPhys = static_cast<SIZE_T>(c.total);
        g_queries.availPhys = static_cast<SIZE_T>(c.available);
        EXPECT_EQ(totalMemory(env, cls), c.totalFigure) << c.total;
        EXPECT_EQ(availableMemory(env, cls), c.availableFigure) << c.available;
    }
    EXPECT_FALSE(host.pending());
}

}  // namespace
