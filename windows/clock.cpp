#include "windows/clock.h"

#include <windows.h>

#include "jni/format.h"
#include "kx_util_windows_KXWindows.h"
#include "windows/clock_time.h"

namespace kx {

namespace {

FILETIME toFileTime(std::uint64_t value) { return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)}; }

std::uint64_t fromFileTime(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

int setSystemClock(std::int64_t javaTime) {
    const std::uint64_t fileTime = fileTimeFromJavaTime(javaTime);
    if (fileTime == kNoFileTime) return kFailed;
    const FILETIME halves = toFileTime(fileTime);
    SYSTEMTIME calendar{};
    if (!FileTimeToSystemTime(&halves, &calendar)) return kFailed;
    return SetSystemTime(&calendar) ? kSucceeded : kFailed;
}

int adjustSystemClock(std::int64_t shiftMillis, WorkerError& error) {
    SYSTEMTIME calendar{};
    GetSystemTime(&calendar);
    FILETIME now{};
    // Each failure described right after its step, so that its last error is the one described.
    if (!SystemTimeToFileTime(&calendar, &now))
        return windowsFailure(error, GetLastError(), windowsErrorMessage, "Error converting SystemTime to FileTime");
    // Out of range, the shifted time is one the conversion refuses with its own error.
    const FILETIME shifted = toFileTime(shiftFileTime(fromFileTime(now), shiftMillis));
    if (!FileTimeToSystemTime(&shifted, &calendar))
        return windowsFailure(error, GetLastError(), windowsErrorMessage, "Error converting FileTime to SystemTime");
    if (!SetSystemTime(&calendar))
        return windowsFailure(error, GetLastError(), windowsErrorMessage, "Error setting new SystemTime");
    return kSucceeded;
}

}  // namespace kx

// The exports stay global and unmangled; the workers they call live in kx.
using namespace kx;

// Native methods of kx.util.windows.KXWindows.

extern "C" {

JNIEXPORT jboolean JNICALL Java_kx_util_windows_KXWindows_setSystemTime(JNIEnv*, jclass, jlong javaTime) {
    return setSystemClock(javaTime) == kSucceeded ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_kx_util_windows_KXWindows_adjustSystemTime(JNIEnv* env, jclass, jlong shiftMillis) {
    WorkerError error;
    error.succeededOrRaise(adjustSystemClock(shiftMillis, error), env);
}

}  // extern "C"
