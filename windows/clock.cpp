#include "windows/clock.h"

#include <windows.h>

#include "jni/errors.h"
#include "jni/format.h"
#include "kx_util_windows_KXWindows.h"
#include "windows/clock_time.h"
#include "windows/last_error.h"

namespace {

FILETIME toFileTime(std::uint64_t value) { return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)}; }

std::uint64_t fromFileTime(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Called right after the failing step, so that its last error is the one described.
int stepFailed(const char* step, char* error) {
    lastErrorMessage(error, kErrorTextCapacity, step);
    return -1;
}

}  // namespace

int setSystemClock(std::int64_t javaTime) {
    const std::uint64_t fileTime = fileTimeFromJavaTime(javaTime);
    if (fileTime == kNoFileTime) return 0;
    const FILETIME halves = toFileTime(fileTime);
    SYSTEMTIME calendar{};
    if (!FileTimeToSystemTime(&halves, &calendar)) return 0;
    return SetSystemTime(&calendar) ? 1 : 0;
}

int adjustSystemClock(std::int64_t shiftMillis, char* error) {
    SYSTEMTIME calendar{};
    GetSystemTime(&calendar);
    FILETIME now{};
    if (!SystemTimeToFileTime(&calendar, &now)) return stepFailed("Error converting SystemTime to FileTime", error);
    // Out of range, the shifted time is one the conversion refuses with its own error.
    const FILETIME shifted = toFileTime(shiftFileTime(fromFileTime(now), shiftMillis));
    if (!FileTimeToSystemTime(&shifted, &calendar)) return stepFailed("Error converting FileTime to SystemTime", error);
    if (!SetSystemTime(&calendar)) return stepFailed("Error setting new SystemTime", error);
    return 0;
}

// Native methods of kx.util.windows.KXWindows.

extern "C" {

JNIEXPORT jboolean JNICALL Java_kx_util_windows_KXWindows_setSystemTime(JNIEnv*, jclass, jlong javaTime) {
    return setSystemClock(javaTime) == 1 ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_kx_util_windows_KXWindows_adjustSystemTime(JNIEnv* env, jclass, jlong shiftMillis) {
    char error[kErrorTextCapacity] = "";
    if (adjustSystemClock(shiftMillis, error) != 0) throwJavaException(env, error);
}

}  // extern "C"
