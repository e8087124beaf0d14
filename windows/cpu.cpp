#include "windows/cpu.h"

#include <windows.h>

#include "kx_util_windows_KXWindows.h"
#include "windows/cpu_sample.h"
#include "windows/last_error.h"
#include "windows/system_messages.h"

namespace {

using QuerySystemInformation = LONG(WINAPI*)(ULONG infoClass, void* record, ULONG size, ULONG* returnedSize);

template <std::size_t Size>
struct Record {
    alignas(8) unsigned char bytes[Size];
};

// One sample: the clock, then the idle time, each in a record of its own.
struct Sample {
    Record<kCpuRecords.timeSize> time;
    Record<kCpuRecords.performanceSize> performance;
};

// Any status but 0, informational and warning ones included, is a failure.
template <std::size_t Size>
bool query(QuerySystemInformation querySystem, ULONG infoClass, Record<Size>& record) {
    return querySystem(infoClass, record.bytes, Size, nullptr) == 0;
}

int failed(char* error, const char* context) {
    lastErrorMessage(error, kErrorTextCapacity, context);
    return 0;
}

int take(QuerySystemInformation querySystem, Sample& sample, char* error) {
    if (!query(querySystem, kTimeOfDayInformationClass, sample.time)) return failed(error, "Unable to get system time");
    if (!query(querySystem, kPerformanceInformationClass, sample.performance))
        return failed(error, "Unable to get CPU idle time");
    return 1;
}

}  // namespace

int measureCpuUsage(int* percentage, int intervalMillis, char* error) {
    // Sleep would take a negative interval for weeks, or for ever.
    if (intervalMillis < 0) {
        invalidIntervalMessage(error, kErrorTextCapacity, intervalMillis);
        return 0;
    }
    // Looked up at each call: not every system has it.
    const auto querySystem = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll"), "NtQuerySystemInformation")));
    if (querySystem == nullptr)
        return failed(error, "Could not get the address for 'NtQuerySystemInformation' fonction in 'ntdll' module");

    Record<kCpuRecords.basicSize> basic;
    if (!query(querySystem, kBasicInformationClass, basic)) return failed(error, "Unable to get processor number");
    Sample before, after;
    if (!take(querySystem, before, error)) return 0;
    Sleep(static_cast<DWORD>(intervalMillis));
    if (!take(querySystem, after, error)) return 0;

    *percentage = busyPercentage(counterAt(before.time.bytes, kCpuRecords.timeOffset),
                                 counterAt(before.performance.bytes, kCpuRecords.idleOffset),
                                 counterAt(after.time.bytes, kCpuRecords.timeOffset),
                                 counterAt(after.performance.bytes, kCpuRecords.idleOffset),
                                 processorCount(basic.bytes, kCpuRecords));
    return 1;
}

// Native method of kx.util.windows.KXWindows.

extern "C" {

JNIEXPORT jint JNICALL Java_kx_util_windows_KXWindows_getCpuUsage(JNIEnv* env, jclass, jint intervalMillis) {
    char error[kErrorTextCapacity] = "";
    int percentage = 0;
    if (measureCpuUsage(&percentage, intervalMillis, error) != 0) return percentage;
    throwJavaException(env, error);
    return 0;
}

}  // extern "C"
