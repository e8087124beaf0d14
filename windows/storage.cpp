/*
 * Answers the Java side's storage and memory questions: the Windows and system directories, the
 * logical drive list, a drive's type, a volume's free space and physical memory figures. Free
 * space goes through queryFreeDiskSpace, which picks by the system's version between
 * GetDiskFreeSpaceExA, found by name in a loaded Kernel32, and GetDiskFreeSpaceA. Those workers
 * write failures into a FreeSpaceError that freeSpaceOrRaise then raises; the directory and drive
 * helpers raise a Windows error themselves and return null. The version choice, cluster
 * arithmetic, list joining and 32-bit clipping come from storage_rules.
 */
#include "windows/storage.h"

#include <windows.h>

#include "jni/strings.h"
#include "kx_util_windows_KXWindows.h"
#include "windows/error_mode.h"
#include "windows/owned.h"
#include "windows/storage_rules.h"
#include "windows/system_messages.h"

namespace kx {

namespace {

using GetDiskFreeSpaceEx = BOOL(WINAPI*)(LPCSTR path, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                                         ULARGE_INTEGER* totalFree);

// The entry point is looked up at run time rather than linked, and each step that can fail reports
// GetLastError under its own message.
int queryExtended(const char* path, unsigned long long* freeSpace, FreeSpaceError& error) {
    // Released when the worker returns, after its message.
    const LoadedLibrary kernel(LoadLibraryA("Kernel32.dll"));
    if (kernel.get() == nullptr)
        return windowsFailure(error, GetLastError(), windowsErrorMessage, "Could not load Kernel32.dll");
    constexpr char name[] = "GetDiskFreeSpaceExA";
    const auto getDiskFreeSpaceEx =
        reinterpret_cast<GetDiskFreeSpaceEx>(reinterpret_cast<void (*)()>(GetProcAddress(kernel.get(), name)));
    if (getDiskFreeSpaceEx == nullptr) return windowsFailure(error, GetLastError(), entryPointMissingMessage, name);
    ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
    // The free bytes available to the caller, which take the caller's quota into account, are the
    // only figure kept from the three.
    if (!getDiskFreeSpaceEx(path, &freeToCaller, &total, &totalFree))
        return windowsFailure(error, GetLastError(), entryPointFailedMessage, name);
    *freeSpace = freeToCaller.QuadPart;
    return kSucceeded;
}

int queryClassic(const char* path, unsigned long long* freeSpace, FreeSpaceError& error) {
    // Example: 8 sectors of 512 bytes with 2,000,000 free clusters gives 8,192,000,000 bytes, past
    // the 32-bit range, which is why the product is taken in 64 bits.
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (!GetDiskFreeSpaceA(path, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return windowsFailure(error, GetLastError(), windowsErrorMessage, "Error calling 'GetDiskFreeSpace' fonction");
    *freeSpace = freeBytesFromClusters(sectorsPerCluster, bytesPerSector, freeClusters);
    return kSucceeded;
}

}  // namespace

int queryFreeDiskSpace(const char* path, unsigned long long* freeSpace, FreeSpaceError& error) {
    const CriticalErrorsFail noDiskBox;
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version))
        return windowsFailure(error, GetLastError(), windowsErrorMessage, "Could not get the system version");
    switch (chooseFreeSpaceQuery(version.dwPlatformId, version.dwMajorVersion, version.dwBuildNumber)) {
        case FreeSpaceQuery::extended: return queryExtended(path, freeSpace, error);
        case FreeSpaceQuery::classic: return queryClassic(path, freeSpace, error);
        // Only the unsupported case leaves the switch; the other two return the worker's status
        // directly.
        case FreeSpaceQuery::unsupported: break;
    }
    // No system call failed here, so the message carries no Windows error text.
    platformNotSupportedMessage(error.get(), error.capacity);
    return kFailed;
}

}  // namespace kx

// The exports stay global and unmangled; the workers they call live in kx.
using namespace kx;

// Native methods of kx.util.windows.KXWindows.

namespace {

// A path that does not fit the area leaves it unfilled: that is a failure too.
jstring directoryOrRaise(JNIEnv* env, UINT(WINAPI* getDirectory)(LPSTR, UINT), const char* context) {
    char path[MAX_PATH];
    // These calls return the length without the terminator when the path fits, and the size
    // needed, terminator included, when it does not, so any length at or above the area's size
    // means nothing usable was copied.
    const UINT length = getDirectory(path, sizeof path);
    if (length == 0) {
        throwWindowsError(env, context);
        return nullptr;
    }
    if (length >= sizeof path) {
        // The error code is set explicitly so that the raised message names the short area rather
        // than whatever code was last left on the thread.
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        throwWindowsError(env, context);
        return nullptr;
    }
    return ansiToJava(env, path);
}

jstring driveListOrRaise(JNIEnv* env) {
    constexpr const char* kContext = "Error getting drives strings list";
    // Each root such as "C:\" takes four bytes with its null, so 26 roots and the final null need
    // 105 bytes, well within the area.
    char drives[512];
    const DWORD length = GetLogicalDriveStringsA(sizeof drives, drives);
    if (length == 0) {
        throwWindowsError(env, kContext);
        return nullptr;
    }
    // The join is tried only once the length shows the whole list was copied; a list without its
    // closing double null is reported as the same short-area error.
    if (length >= sizeof drives || !joinDriveList(drives, sizeof drives)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        throwWindowsError(env, kContext);
        return nullptr;
    }
    return ansiToJava(env, drives);
}

jlong freeSpaceOrRaise(JNIEnv* env, jstring directory) {
    FreeSpaceError error;
    unsigned long long freeSpace = 0;
    // Zero stands for both a failure and an empty volume.
    int status;
    {
        const AnsiText path(env, directory, "directory");
        if (!path.require()) return 0;
        status = queryFreeDiskSpace(path, &freeSpace, error);
    }  // the path's copy is released before the message is raised
    return error.succeededOrRaise(status, env) ? static_cast<jlong>(freeSpace) : 0;
}

// MEMORYSTATUS counts are 32-bit on the 32-bit system and 64-bit on the 64-bit one.
jint memoryFigure(SIZE_T MEMORYSTATUS::*figure) {
    // The member pointer selects one SIZE_T field of a freshly filled status, which is then
    // clipped to 32 bits.
    MEMORYSTATUS status{};
    GlobalMemoryStatus(&status);
    return javaMemoryCount(status.*figure);
}

}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_kx_util_windows_KXWindows_getWindowsDirectory(JNIEnv* env, jclass) {
    return directoryOrRaise(env, GetWindowsDirectoryA, "Error getting windows directory");
}

JNIEXPORT jstring JNICALL Java_kx_util_windows_KXWindows_getSystemDirectory(JNIEnv* env, jclass) {
    return directoryOrRaise(env, GetSystemDirectoryA, "Error getting system directory");
}

JNIEXPORT jstring JNICALL Java_kx_util_windows_KXWindows_GetLogicalDriveStrings(JNIEnv* env, jclass) {
    return driveListOrRaise(env);
}

JNIEXPORT jint JNICALL Java_kx_util_windows_KXWindows_getDriveType(JNIEnv* env, jclass, jstring rootPath) {
    const AnsiText path(env, rootPath, "rootPath");
    // A path that cannot be copied gives DRIVE_UNKNOWN (0), the same value the system returns for
    // a root it cannot classify.
    return path.require() ? static_cast<jint>(GetDriveTypeA(path)) : DRIVE_UNKNOWN;
}

JNIEXPORT jlong JNICALL Java_kx_util_windows_KXWindows_getFreeDiskSpace(JNIEnv* env, jclass, jstring directory) {
    return freeSpaceOrRaise(env, directory);
}

JNIEXPORT jint JNICALL Java_kx_util_windows_KXWindows_getTotalPhysicalMemorySize(JNIEnv*, jclass) {
    return memoryFigure(&MEMORYSTATUS::dwTotalPhys);
}

JNIEXPORT jint JNICALL Java_kx_util_windows_KXWindows_getAvailablePhysicalMemorySize(JNIEnv*, jclass) {
    return memoryFigure(&MEMORYSTATUS::dwAvailPhys);
}

}  // extern "C"
