// CPU usage: the worker against a substituted GetSystemTimes (replaced in the import table
// of the module under test), against Wine's own counters, and the native method through the
// JNI host.
#include "kx_util_windows_KXWindows.h"
#include "windows/cpu.h"
#include "windows/cpu_sample.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "jni/errors.h"
#include "jnihost/jnihost.h"
#include "tests/support/support.h"
#include "tests/windows/natives_fixture.h"

using namespace kx;

namespace {

using kxtest::kFileTimeSecond;

// Two samples of a machine with this many processors over one second, busy for the given
// share of it, from counters whose low halves lie beyond 2^31 and whose high halves are in
// use. A busy processor spends 2/5 of its time in the kernel, 3/5 in user mode; idle time is
// kernel time too.
std::vector<ProcessorTimes> machine(std::uint64_t processors, double busyShare) {
    const ProcessorTimes before{0x1234ABCD0000ull + 0x80000001u, 0x2345BCDE0000ull + 0xC0000000u,
                                0x3456CDEF0000ull + 0x90000000u};
    const auto busy = static_cast<std::uint64_t>(static_cast<double>(processors * kFileTimeSecond) * busyShare);
    const std::uint64_t idle = processors * kFileTimeSecond - busy, kernelBusy = busy / 5 * 2;
    return {before, {before.idle + idle, before.kernel + idle + kernelBusy, before.user + busy - kernelBusy}};
}

// What the substituted system answers, and what it was asked.
struct FakeSystem {
    std::vector<ProcessorTimes> samples = machine(2, 0.25);  // handed out in turn
    int failingCall = -1;                                    // 0 the sample before the pause, 1 the one after
    DWORD errorOfFailure = 0;

    int calls = 0;
    bool threeDistinctAreas = true;
    std::vector<DWORD> sleeps;
    int callsBeforeSleep = 0;
};
FakeSystem g_system;

void store(FILETIME* time, std::uint64_t value) {
    time->dwLowDateTime = static_cast<DWORD>(value);
    time->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

BOOL WINAPI fakeGetSystemTimes(FILETIME* idle, FILETIME* kernel, FILETIME* user) {
    const int call = g_system.calls++;
    if (idle == nullptr || kernel == nullptr || user == nullptr || idle == kernel || kernel == user || idle == user)
        g_system.threeDistinctAreas = false;
    if (call == g_system.failingCall) {
        SetLastError(g_system.errorOfFailure);
        return FALSE;
    }
    const ProcessorTimes& times = g_system.samples[call < 2 ? call : 1];
    if (idle != nullptr) store(idle, times.idle);
    if (kernel != nullptr) store(kernel, times.kernel);
    if (user != nullptr) store(user, times.user);
    return TRUE;
}

VOID WINAPI fakeSleep(DWORD milliseconds) {
    g_system.sleeps.push_back(milliseconds);
    g_system.callsBeforeSleep = g_system.calls;
}

// The system times and the pause of one module replaced for the guard's life.
class SubstitutedSystem {
public:
    explicit SubstitutedSystem(HMODULE module)
        : times_(module, "KERNEL32.dll", "GetSystemTimes", static_cast<decltype(&GetSystemTimes)>(fakeGetSystemTimes)),
          sleep_(module, "KERNEL32.dll", "Sleep", static_cast<decltype(&Sleep)>(fakeSleep)) {
        g_system = FakeSystem{};
    }

private:
    kxtest::ImportPatch times_, sleep_;
};

using nativestest::describedError;

class CpuWorker : public ::testing::Test {
protected:
    SubstitutedSystem system{GetModuleHandleA(nullptr)};
    WorkerError error;
    int percentage = -7;
};

TEST_F(CpuWorker, OneSampleOnEachSideOfThePause) {
    EXPECT_EQ(measureCpuUsage(&percentage, 250, error), kSucceeded);
    EXPECT_EQ(percentage, 25);
    EXPECT_STREQ(error.text(), "");
    EXPECT_EQ(g_system.calls, 2);
    EXPECT_TRUE(g_system.threeDistinctAreas);
    EXPECT_EQ(g_system.sleeps, std::vector<DWORD>{250});
    EXPECT_EQ(g_system.callsBeforeSleep, 1);
}

// Idle, kernel and user time all cover every processor, however many: a 48-processor machine
// reads right where a per-process processor count (32 for a 32-bit process, one group of 64
// at most) would have been set against an idle time of all 48.
TEST_F(CpuWorker, TheFigureComesFromIdleKernelAndUserTimeOfOneSource) {
    struct Case {
        std::vector<ProcessorTimes> samples;
        int busy;
        const char* why;
    };
    const ProcessorTimes high{0xFFFFFFFF00000000ull, 0xFFFFFFFF00000000ull, 0x7FFFFFFFFFFFFFFFull};
    const std::vector<Case> cases = {
        {machine(48, 0.0), 0, "48 processors, idle"},
        {machine(48, 0.25), 25, "48 processors, a quarter busy"},
        {machine(48, 1.0), 100, "48 processors, all busy"},
        {machine(72, 0.5), 50, "72 processors, half busy"},
        {machine(1, 0.625), 62, "37.5 idle goes up to 38"},
        {{high, {high.idle + 3 * kFileTimeSecond, high.kernel + 3 * kFileTimeSecond, high.user + kFileTimeSecond}},
         25,
         "idle counted once, though kernel time includes it; counters at their top"},
        {{high, {high.idle + 1, high.kernel + 3, high.user + 5}}, 87, "12.5 idle goes up to 13"},
        {{high, high}, 100, "equal samples"},
    };
    for (const Case& c : cases) {
        g_system = FakeSystem{};
        g_system.samples = c.samples;
        EXPECT_EQ(measureCpuUsage(&percentage, 0, error), kSucceeded) << c.why;
        EXPECT_EQ(percentage, c.busy) << c.why;
    }
}

TEST_F(CpuWorker, AFailingSampleGivesTheIdleTimeMessageWithTheLastErrorAndLeavesTheResult) {
    const DWORD kErrors[] = {ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER};
    for (int failing = 0; failing < 2; ++failing) {
        for (const DWORD code : kErrors) {
            g_system = FakeSystem{};
            g_system.failingCall = failing;
            g_system.errorOfFailure = code;
            const std::string context = "sample " + std::to_string(failing) + " error " + std::to_string(code);
            EXPECT_EQ(measureCpuUsage(&percentage, 40, error), kFailed) << context;
            EXPECT_EQ(std::string(error.text()),
                      "Unable to get CPU idle time : Windows error : " + describedError(code))
                << context;
            EXPECT_EQ(percentage, -7) << context;
            EXPECT_EQ(g_system.calls, failing + 1) << "nothing after the failure";
            EXPECT_EQ(g_system.sleeps, failing == 1 ? std::vector<DWORD>{40} : std::vector<DWORD>{})
                << "the second sample fails after the full pause; " << context;
        }
    }
}

TEST_F(CpuWorker, ANegativeIntervalFailsBeforeAnySampleOrPause) {
    for (const int interval : {-1, INT_MIN}) {
        g_system = FakeSystem{};
        EXPECT_EQ(measureCpuUsage(&percentage, interval, error), kFailed);
        EXPECT_EQ(std::string(error.text()),
                  "Invalid sampling interval : " + std::to_string(interval) + " milliseconds");
        EXPECT_EQ(g_system.calls, 0);
        EXPECT_TRUE(g_system.sleeps.empty());
    }
    EXPECT_EQ(percentage, -7);
}

TEST_F(CpuWorker, ALongMessageIsCutAtTheErrorArea) {
    const kxtest::SubstitutedSystemText longText(std::string(480, 't') + "\r\n");
    g_system.failingCall = 0;
    g_system.errorOfFailure = ERROR_ACCESS_DENIED;
    kxtest::GuardedArea<WorkerError> area;
    EXPECT_EQ(measureCpuUsage(&percentage, 0, area.get()), kFailed);
    const std::string whole = "Unable to get CPU idle time : Windows error : " + std::string(480, 't') + " (5=0x5)";
    EXPECT_EQ(area.text(), whole.substr(0, kErrorTextCapacity - 1));
    EXPECT_TRUE(area.guardIntact()) << "written past the area";
}

TEST(CpuUnderWine, RealCountersGiveAPlausibleFigureAfterAboutTheInterval) {
    WorkerError error;
    int percentage = -1000;
    const ULONGLONG start = GetTickCount64();
    ASSERT_EQ(measureCpuUsage(&percentage, 300, error), kSucceeded) << error.text();
    const ULONGLONG elapsed = GetTickCount64() - start;
    // The tick count and the pause each round to their own ticks: 289 ms was seen here. The upper
    // bound leaves room for a machine that stalls the program a few seconds (qemu-user on two busy
    // cores) and still catches an interval taken in the wrong unit.
    EXPECT_GE(elapsed, 280u);
    EXPECT_LT(elapsed, 10000u);
    EXPECT_GE(percentage, -5);
    EXPECT_LE(percentage, 105);
}

class CpuNative : public nativestest::KXWindowsNatives {
protected:
    decltype(&Java_kx_util_windows_KXWindows_getCpuUsage) getCpuUsage =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_getCpuUsage);
};

TEST_F(CpuNative, ReturnsTheFigureOrRaisesTheWorkersMessageAndReturns0) {
    const jint real = getCpuUsage(env, cls, 50);
    EXPECT_FALSE(host.pending());
    EXPECT_GE(real, -5);
    EXPECT_LE(real, 105);

    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(getCpuUsage(env, cls, -1), 0);
    EXPECT_LT(GetTickCount64() - start, 10000u) << "no pause (the interval as a DWORD would be 49 days)";
    expectRaised("Invalid sampling interval : -1 milliseconds");

    const SubstitutedSystem system(module);
    g_system.samples = machine(3, 0.5);
    EXPECT_EQ(getCpuUsage(env, cls, 20), 50);
    EXPECT_EQ(g_system.sleeps, std::vector<DWORD>{20});
    g_system = FakeSystem{};
    g_system.failingCall = 1;
    g_system.errorOfFailure = ERROR_ACCESS_DENIED;
    EXPECT_EQ(getCpuUsage(env, cls, 20), 0);
    expectRaised("Unable to get CPU idle time : Windows error : " + describedError(ERROR_ACCESS_DENIED));
}

}  // namespace
