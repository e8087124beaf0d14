// CPU usage: the worker against a substituted NtQuerySystemInformation (reached, as in
// production, through GetProcAddress, replaced in the import table of the module under
// test), against Wine's own counters, and the native method through the JNI host.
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

namespace {

struct Query {
    ULONG infoClass;
    ULONG size;
    bool noReturnedSize;
    bool operator==(const Query& other) const {
        return infoClass == other.infoClass && size == other.size && noReturnedSize == other.noReturnedSize;
    }
};

// What the substituted system answers, and what it was asked.
struct FakeSystem {
    bool entryPointMissing = false;
    int failingQuery = -1;  // 0 basic, 1 and 2 the first sample, 3 and 4 the second
    LONG failingStatus = 0;
    DWORD lastErrorOfFailure = 0;
    unsigned char processors = 2;
    std::int64_t times[2] = {1000000000000, 1000010000000};
    std::int64_t idles[2] = {500000000000, 500015000000};

    int lookups = 0;
    HMODULE lookupModule = nullptr;
    std::vector<Query> queries;
    std::vector<DWORD> sleeps;
    std::size_t queriesBeforeSleep = 0;
};
FakeSystem g_system;

void store(unsigned char* at, std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    const auto low = static_cast<std::uint32_t>(bits), high = static_cast<std::uint32_t>(bits >> 32);
    std::memcpy(at, &low, 4);
    std::memcpy(at + 4, &high, 4);
}

LONG WINAPI fakeQuery(ULONG infoClass, void* record, ULONG size, ULONG* returnedSize) {
    const int call = static_cast<int>(g_system.queries.size());
    g_system.queries.push_back({infoClass, size, returnedSize == nullptr});
    if (call == g_system.failingQuery) {
        SetLastError(g_system.lastErrorOfFailure);
        return g_system.failingStatus;
    }
    // Bytes around the fields read are junk: a wrong offset shows.
    auto* bytes = static_cast<unsigned char*>(record);
    std::memset(bytes, 0xA5, size);
    const int sample = g_system.sleeps.empty() ? 0 : 1;
    if (infoClass == 0 && size > kCpuRecords.processorsOffset)
        bytes[kCpuRecords.processorsOffset] = g_system.processors;
    if (infoClass == 3 && size >= kCpuRecords.timeOffset + 8)
        store(bytes + kCpuRecords.timeOffset, g_system.times[sample]);
    if (infoClass == 2 && size >= kCpuRecords.idleOffset + 8)
        store(bytes + kCpuRecords.idleOffset, g_system.idles[sample]);
    return 0;
}

decltype(&GetProcAddress) g_realGetProcAddress;
FARPROC WINAPI fakeGetProcAddress(HMODULE module, LPCSTR name) {
    const bool byName = HIWORD(reinterpret_cast<ULONG_PTR>(name)) != 0;
    if (!byName || std::strcmp(name, "NtQuerySystemInformation") != 0) return g_realGetProcAddress(module, name);
    ++g_system.lookups;
    g_system.lookupModule = module;
    if (g_system.entryPointMissing) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(fakeQuery));
}

VOID WINAPI fakeSleep(DWORD milliseconds) {
    g_system.sleeps.push_back(milliseconds);
    g_system.queriesBeforeSleep = g_system.queries.size();
}

// The system query and the pause of one module replaced for the guard's life.
class SubstitutedSystem {
public:
    explicit SubstitutedSystem(HMODULE module)
        : lookup_(module, "KERNEL32.dll", "GetProcAddress", static_cast<decltype(&GetProcAddress)>(fakeGetProcAddress)),
          sleep_(module, "KERNEL32.dll", "Sleep", static_cast<decltype(&Sleep)>(fakeSleep)) {
        g_realGetProcAddress = lookup_.original<decltype(GetProcAddress)>();
        g_system = FakeSystem{};
    }

private:
    kxtest::ImportPatch lookup_, sleep_;
};

std::string systemText(DWORD code) {
    char text[kSystemTextCapacity];
    return formatWindowsError(code, text, sizeof text);
}

class CpuWorker : public ::testing::Test {
protected:
    SubstitutedSystem system{GetModuleHandleA(nullptr)};
    char error[kErrorTextCapacity] = "";
    int percentage = -7;
};

TEST_F(CpuWorker, OneBasicRecordThenTimeBeforeIdleInEachSampleAroundOnePause) {
    EXPECT_EQ(measureCpuUsage(&percentage, 250, error), 1);
    EXPECT_EQ(percentage, 25) << "two processors, 1.5 s idle in 1 s";
    EXPECT_STREQ(error, "");
    const ULONG basicSize = sizeof(void*) == 8 ? 64 : 44;
    const std::vector<Query> expected = {
        {0, basicSize, true}, {3, 32, true}, {2, 312, true}, {3, 32, true}, {2, 312, true}};
    EXPECT_EQ(g_system.queries, expected);
    EXPECT_EQ(g_system.sleeps, std::vector<DWORD>{250});
    EXPECT_EQ(g_system.queriesBeforeSleep, 3u);
    EXPECT_EQ(g_system.lookups, 1);
    EXPECT_EQ(g_system.lookupModule, GetModuleHandleA("ntdll"));
}

TEST_F(CpuWorker, FiguresReadFromTheRecordsFields) {
    struct Case {
        unsigned char processors;
        std::int64_t times[2], idles[2];
        int busy;
        const char* why;
    };
    const std::int64_t lowest = INT64_MIN, quarter = -(std::int64_t{1} << 62);
    const std::vector<Case> cases = {
        {1, {0, 10000000}, {0, 3750000}, 62, "37.5 idle goes up to 38"},
        {200, {0, 10000000}, {0, 1000000000}, 50, "200 processors: the count is an unsigned byte"},
        {1, {lowest, lowest + 10000384}, {quarter, quarter + 5000192}, 50, "high halves 0x80000000 and 0xC0000000"},
        {1, {0, 4294967296}, {0, 2147483648}, 50, "a counter crossing into its high half; a low half from 2^31 up"},
        {2, {5000, 5000}, {0, 10}, 100, "equal time samples"},
        {1, {0, 128}, {0, 129}, -1, "not clamped below"},
        {1, {10000000, 0}, {0, 5000000}, 149, "clock set back: not clamped above"},
    };
    for (const Case& c : cases) {
        g_system = FakeSystem{};
        g_system.processors = c.processors;
        std::memcpy(g_system.times, c.times, sizeof c.times);
        std::memcpy(g_system.idles, c.idles, sizeof c.idles);
        EXPECT_EQ(measureCpuUsage(&percentage, 0, error), 1) << c.why;
        EXPECT_EQ(percentage, c.busy) << c.why;
    }
}

TEST_F(CpuWorker, AnyNonzeroStatusFailsWithTheLastErrorsTextAndLeavesTheResult) {
    const char* const kWhat[] = {"Unable to get processor number", "Unable to get system time",
                                 "Unable to get CPU idle time", "Unable to get system time",
                                 "Unable to get CPU idle time"};
    const LONG kStatuses[] = {static_cast<LONG>(0xC0000004), 0x40000000, static_cast<LONG>(0x80000005), 1};
    const DWORD kLastErrors[] = {ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER};
    int round = 0;
    for (int failing = 0; failing < 5; ++failing) {
        for (const LONG status : kStatuses) {
            g_system = FakeSystem{};
            g_system.failingQuery = failing;
            g_system.failingStatus = status;
            g_system.lastErrorOfFailure = kLastErrors[round++ % 3];
            const std::string context = "query " + std::to_string(failing) + " status " + std::to_string(status);
            EXPECT_EQ(measureCpuUsage(&percentage, 40, error), 0) << context;
            EXPECT_EQ(std::string(error),
                      std::string(kWhat[failing]) + " : Windows error : " + systemText(g_system.lastErrorOfFailure))
                << context;
            EXPECT_EQ(percentage, -7) << context;
            EXPECT_EQ(g_system.queries.size(), static_cast<std::size_t>(failing + 1)) << "nothing after the failure";
            EXPECT_EQ(g_system.sleeps, failing >= 3 ? std::vector<DWORD>{40} : std::vector<DWORD>{})
                << "a second sample fails after the full pause; " << context;
        }
    }
}

TEST_F(CpuWorker, MissingEntryPointAndNegativeIntervalFailBeforeAnyQueryOrPause) {
    g_system.entryPointMissing = true;
    EXPECT_EQ(measureCpuUsage(&percentage, 100, error), 0);
    EXPECT_EQ(std::string(error),
              "Could not get the address for 'NtQuerySystemInformation' fonction in 'ntdll' module : Windows error : " +
                  systemText(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(g_system.lookups, 1);
    EXPECT_TRUE(g_system.queries.empty());

    for (const int interval : {-1, INT_MIN}) {
        g_system = FakeSystem{};
        EXPECT_EQ(measureCpuUsage(&percentage, interval, error), 0);
        EXPECT_EQ(std::string(error), "Invalid sampling interval : " + std::to_string(interval) + " milliseconds");
        EXPECT_EQ(g_system.lookups, 0);
        EXPECT_TRUE(g_system.sleeps.empty());
    }
    EXPECT_EQ(percentage, -7);
}

// A system text of a chosen length, handed out by a substituted FormatMessageA.
std::string g_longText;
DWORD WINAPI longFormatMessageA(DWORD, LPCVOID, DWORD, DWORD, LPSTR buffer, DWORD, va_list*) {
    char* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, g_longText.size() + 1));
    std::memcpy(block, g_longText.c_str(), g_longText.size() + 1);
    *reinterpret_cast<char**>(buffer) = block;
    return static_cast<DWORD>(g_longText.size());
}

TEST_F(CpuWorker, ALongMessageIsCutAtTheErrorArea) {
    g_longText = std::string(480, 't') + "\r\n";
    KX_PATCH_IMPORT(patch, GetModuleHandleA(nullptr), "KERNEL32.dll", FormatMessageA, longFormatMessageA);
    g_system.entryPointMissing = true;
    std::vector<char> area(kErrorTextCapacity + 64, '\x5A');
    EXPECT_EQ(measureCpuUsage(&percentage, 0, area.data()), 0);
    const std::string whole =
        "Could not get the address for 'NtQuerySystemInformation' fonction in 'ntdll' module : "
        "Windows error : " +
        std::string(480, 't') + " (127=0x7F)";
    EXPECT_EQ(std::string(area.data()), whole.substr(0, kErrorTextCapacity - 1));
    for (std::size_t i = kErrorTextCapacity; i < area.size(); ++i)
        ASSERT_EQ(area[i], '\x5A') << "written past at " << i;
}

TEST(CpuUnderWine, RealCountersGiveAPlausibleFigureAfterAboutTheInterval) {
    char error[kErrorTextCapacity] = "";
    int percentage = -1000;
    const ULONGLONG start = GetTickCount64();
    ASSERT_EQ(measureCpuUsage(&percentage, 300, error), 1) << error;
    const ULONGLONG elapsed = GetTickCount64() - start;
    // The tick count and the pause each round to their own ticks: 289 ms was seen here.
    EXPECT_GE(elapsed, 280u);
    EXPECT_LT(elapsed, 2300u);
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
    EXPECT_LT(GetTickCount64() - start, 1000u) << "no pause";
    expectRaised("Invalid sampling interval : -1 milliseconds");

    const SubstitutedSystem system(module);
    g_system.processors = 3;
    EXPECT_EQ(getCpuUsage(env, cls, 20), 50);
    EXPECT_EQ(g_system.sleeps, std::vector<DWORD>{20});
    g_system = FakeSystem{};
    g_system.failingQuery = 4;
    g_system.failingStatus = static_cast<LONG>(0xC0000004);
    g_system.lastErrorOfFailure = ERROR_ACCESS_DENIED;
    EXPECT_EQ(getCpuUsage(env, cls, 20), 0);
    expectRaised("Unable to get CPU idle time : Windows error : " + systemText(ERROR_ACCESS_DENIED));
    g_system = FakeSystem{};
    g_system.entryPointMissing = true;
    EXPECT_EQ(getCpuUsage(env, cls, 20), 0);
    expectRaised(
        "Could not get the address for 'NtQuerySystemInformation' fonction in 'ntdll' module : Windows "
        "error : " +
        systemText(ERROR_PROC_NOT_FOUND));
}

}  // namespace
