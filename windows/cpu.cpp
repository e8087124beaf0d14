#include "windows/cpu.h"

#include <windows.h>

#include "kx_util_windows_KXWindows.h"
#include "windows/cpu_sample.h"
#include "windows/system_messages.h"

namespace kx {

namespace {

// Idle, kernel and user time from one call, so that all three cover the same processors.
int take(ProcessorTimes& sample, WorkerError& error) {
    FILETIME idle{}, kernel{}, user{};
    if (!GetSystemTimes(&idle, &kernel, &user))
        return windowsFailure(error, GetLastError(), windowsErrorMessage, "Unable to get CPU idle time");
    sample.idle = fileTimeValue(idle.dwLowDateTime, idle.dwHighDateTime);
    sample.kernel = fileTimeValue(kernel.dwLowDateTime, kernel.dwHighDateTime);
    sample.user = fileTimeValue(user.dwLowDateTime, user.dwHighDateTime);
    return kSucceeded;
}

}  // namespace

int measureCpuUsage(int* percentage, int intervalMillis, WorkerError& error) {
    // Sleep would take a negative interval for weeks, or for ever.
    if (intervalMillis < 0) {
        invalidIntervalMessage(error.get(), error.capacity, intervalMillis);
        return kFailed;
    }
    ProcessorTimes before{}, after{};
    if (take(before, error) != kSucceeded) return kFailed;
    Sleep(static_cast<DWORD>(intervalMillis));
    if (take(after, error) != kSucceeded) return kFailed;
    *percentage = busyPercentage(before, after);
    return kSucceeded;
}

}  // namespace kx

// The exports stay global and unmangled; the workers they call live in kx.
using namespace kx;

// Native method of kx.util.windows.KXWindows.

extern "C" {

JNIEXPORT jint JNICALL Java_kx_util_windows_KXWindows_getCpuUsage(JNIEnv* env, jclass, jint intervalMillis) {
    WorkerError error;
    int percentage = 0;
    return error.succeededOrRaise(measureCpuUsage(&percentage, intervalMillis, error), env) ? percentage : 0;
}

}  // extern "C"
