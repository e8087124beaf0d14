// The CPU sampler's arithmetic and record reading, the free-space version decision, the
// classic free-space product, the drive list join, the memory figures and the failure
// messages of the system queries and services: no Windows call.
#include "windows/cpu_sample.h"
#include "windows/service_messages.h"
#include "windows/storage_rules.h"
#include "windows/system_messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// 100 ns units.
constexpr double kSecond = 10000000.0;

struct Interval {
    double elapsed;
    double idle;
    unsigned processors;
    std::int32_t busy;
    const char* why;
};

TEST(CpuArithmetic, BusyShareOfIdleTimePerProcessorRoundedHalfUpAndNotClamped) {
    const std::vector<Interval> cases = {
        {kSecond, 1.5 * kSecond, 2, 25, "75.0 idle per processor"},
        {kSecond, 0.375 * kSecond, 1, 62, "37.5 idle goes up to 38"},
        {8, 1, 1, 87, "12.5 idle goes up to 13"},
        {8, 0.99, 1, 88, "12.375 idle stays 12"},
        {kSecond, 4 * kSecond, 4, 0, "4 processors idle for a second each"},
        {kSecond, 0, 3, 100, "no idle time"},
        {kSecond, 100 * kSecond, 200, 50, "200 processors, half idle"},
        {128, 129, 1, -1, "idle share 100.78: the counters of one sample advance in steps"},
        {-kSecond, 0.5 * kSecond, 1, 149, "clock set back: idle share -50 truncates toward zero (-49)"},
        {-8, 1, 1, 112, "idle share -12.5 goes up to -12"},
        {100, 4294967299.0, 1, 97, "beyond 32 bits only the low 32 bits of the figure count"},
    };
    for (const Interval& c : cases)
        EXPECT_EQ(busyPercentage(1e12, 5e11, 1e12 + c.elapsed, 5e11 + c.idle, c.processors), c.busy) << c.why;
}

// Without a defined conversion these would be undefined behaviour; UBSan's float-cast-overflow
// check (on for this code in the Linux build) aborts the test if one reaches it.
TEST(CpuArithmetic, EqualTimeSamplesNoProcessorAndHugeSharesGive100WithoutUndefinedConversion) {
    const std::vector<Interval> cases = {
        {0, kSecond, 2, 100, "equal time samples: infinite share"},
        {0, 0, 2, 100, "equal time samples and no idle time: no number"},
        {0, -kSecond, 2, 100, "equal time samples, negative idle difference"},
        {kSecond, kSecond, 0, 100, "no processor"},
        {1, 1e18, 1, 100, "a share beyond 64-bit range"},
        {-1, 1e18, 1, 100, "a negative share beyond 64-bit range"},
    };
    for (const Interval& c : cases)
        EXPECT_EQ(busyPercentage(7e11, 3e11, 7e11 + c.elapsed, 3e11 + c.idle, c.processors), c.busy) << c.why;
}

// A record of exactly `size` bytes on the heap, so that AddressSanitizer catches a read past
// it, filled with a pattern that no expected figure contains.
std::unique_ptr<unsigned char[]> record(std::size_t size) {
    auto bytes = std::make_unique<unsigned char[]>(size);
    std::memset(bytes.get(), 0xA5, size);
    return bytes;
}

void put(unsigned char* record, std::size_t offset, std::uint32_t low, std::uint32_t high) {
    std::memcpy(record + offset, &low, 4);
    std::memcpy(record + offset + 4, &high, 4);
}

TEST(CpuRecords, CountersAreSignedHighHalfTimes2To32PlusUnsignedLowHalf) {
    struct Counter {
        std::uint32_t low, high;
        double value;
    };
    const std::vector<Counter> cases = {
        {5, 1, 4294967301.0},
        {0xFFFFFFFFu, 0, 4294967295.0},
        {0xFFFFFFFFu, 0xFFFFFFFFu, -1.0},
        {0, 0x80000000u, -9223372036854775808.0},
        {0xFFFFFFFFu, 0x7FFFFFFFu, 9223372036854775807.0},
    };
    // The time record's counter ends at its last byte.
    for (const Counter& c : cases) {
        auto time = record(32);
        put(time.get(), 24, c.low, c.high);
        EXPECT_EQ(counterAt(time.get(), 24), c.value) << c.low << " " << c.high;
    }
}

TEST(CpuRecords, EachTargetReadsItsOwnRecordsAtTheirOffsets) {
    for (const CpuRecordLayout& layout : {k32BitCpuRecords, k64BitCpuRecords}) {
        auto basic = record(layout.basicSize);
        basic[layout.processorsOffset] = 200;
        EXPECT_EQ(processorCount(basic.get(), layout), 200u) << "an unsigned byte";

        auto time = record(layout.timeSize);
        put(time.get(), layout.timeOffset, 123456789u, 42u);
        EXPECT_EQ(counterAt(time.get(), layout.timeOffset), 42 * 4294967296.0 + 123456789);

        auto performance = record(layout.performanceSize);
        put(performance.get(), layout.idleOffset, 987654321u, 7u);
        EXPECT_EQ(counterAt(performance.get(), layout.idleOffset), 7 * 4294967296.0 + 987654321);
    }
    EXPECT_EQ(kCpuRecords.basicSize, sizeof(void*) == 8 ? 64u : 44u);
}

struct Version {
    std::uint32_t platform, major, build;
    FreeSpaceQuery query;
};

TEST(FreeSpaceVersion, ExtendedFromBuild1001InTheLow16BitsOnWindowsAndNt4OnUnsupportedBeyond) {
    using Q = FreeSpaceQuery;
    const std::vector<Version> cases = {
        {1, 4, 1001, Q::extended},
        {1, 4, 1000, Q::classic},
        {1, 0, 0, Q::classic},
        {1, 4, 0x04000457, Q::extended},
        {1, 4, 0x040A03E8, Q::classic},
        {1, 4, 0xFFFF03E8, Q::classic},
        {1, 4, 0x000103E9, Q::extended},
        {2, 4, 1001, Q::extended},
        {2, 4, 1000, Q::classic},
        {2, 10, 19045, Q::extended},
        {2, 10, 0x000103E8, Q::classic},
        {2, 3, 1001, Q::classic},
        {2, 3, 0xFFFF, Q::classic},
        {2, 0xFFFFFFFFu, 1001, Q::extended},
        {0, 4, 1001, Q::unsupported},
        {3, 10, 19045, Q::unsupported},
        {0xFFFFFFFFu, 6, 7601, Q::unsupported},
    };
    for (const Version& v : cases)
        EXPECT_EQ(chooseFreeSpaceQuery(v.platform, v.major, v.build), v.query)
            << v.platform << " " << v.major << " " << std::hex << v.build;
}

TEST(FreeSpaceClassic, ProductIsTakenIn64BitsAndSaturates) {
    EXPECT_EQ(freeBytesFromClusters(8, 512, 1310720), 5ull << 30) << "5 GiB stays 5 GiB";
    EXPECT_EQ(freeBytesFromClusters(8, 512, 1048576), 4ull << 30);
    EXPECT_EQ(freeBytesFromClusters(1, 512, 3), 1536u);
    EXPECT_EQ(freeBytesFromClusters(0, 512, 3), 0u);
    EXPECT_EQ(freeBytesFromClusters(0xFFFFFFFFu, 0xFFFFFFFFu, 1), 0xFFFFFFFE00000001ull);
    EXPECT_EQ(freeBytesFromClusters(0xFFFFFFFFu, 0xFFFFFFFFu, 2), UINT64_MAX);
}

// The list as the system writes it, in an area of exactly `capacity` bytes.
std::string joined(const std::string& list, std::size_t capacity, bool* ended) {
    std::vector<char> area(list.begin(), list.end());
    area.resize(capacity, 'x');
    auto bytes = std::make_unique<char[]>(capacity);
    std::memcpy(bytes.get(), area.data(), capacity);
    *ended = joinDriveList(bytes.get(), capacity);
    return *ended ? std::string(bytes.get()) : std::string();
}

TEST(DriveList, JoinedByCommasWithNoneBeforeTheFirstOrAfterTheLast) {
    struct Case {
        std::string list;
        std::string text;
    };
    std::string all, allJoined;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        all += std::string{letter, ':', '\\', '\0'};
        allJoined += std::string(allJoined.empty() ? "" : ",") + letter + ":\\";
    }
    const std::vector<Case> cases = {
        {std::string("A:\\\0C:\\\0D:\\\0\0", 13), "A:\\,C:\\,D:\\"},
        {std::string("C:\\\0\0", 5), "C:\\"},
        {std::string("\0\0", 2), ""},
        {all + '\0', allJoined},
    };
    for (const Case& c : cases) {
        bool ended = false;
        EXPECT_EQ(joined(c.list, 512, &ended), c.text);
        EXPECT_TRUE(ended);
        EXPECT_EQ(joined(c.list, c.list.size(), &ended), c.text) << "the list fills its area exactly";
        EXPECT_TRUE(ended);
    }
}

TEST(DriveList, AListThatDoesNotEndWithinTheAreaIsRefusedWithoutReadingPastIt) {
    bool ended = true;
    joined(std::string("A:\\\0C:\\\0\0", 9), 8, &ended);
    EXPECT_FALSE(ended) << "the final zero lies past the area";
    joined(std::string(512, 'x'), 512, &ended);
    EXPECT_FALSE(ended);
    joined(std::string("C:\\\0", 4), 4, &ended);
    EXPECT_FALSE(ended);
    joined(std::string("\0", 1), 1, &ended);
    EXPECT_FALSE(ended);
    EXPECT_FALSE(joinDriveList(nullptr, 0));
}

TEST(MemoryFigures, The32BitPatternOfTheCountOrAllOnesBeyond32Bits) {
    EXPECT_EQ(javaMemoryCount(512ull << 20), 536870912);
    EXPECT_EQ(javaMemoryCount(2ull << 30), INT32_MIN);
    EXPECT_EQ(javaMemoryCount(3ull << 30), -1073741824) << "3 GiB arrives negative";
    EXPECT_EQ(javaMemoryCount(0xFFFFFFFFull), -1);
    EXPECT_EQ(javaMemoryCount(0x100000000ull), -1);
    EXPECT_EQ(javaMemoryCount(16ull << 30), -1) << "16 GiB must not read as 0";
    EXPECT_EQ(javaMemoryCount(0), 0);
}

// One case for each message; the system text arrives already formatted, line end included.
TEST(SystemMessages, AreComposedByteForByte) {
    char area[400];
    const char* denied = "Access denied.\r\n (5=0x5)";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {windowsErrorMessage(area, sizeof area, "Error setting new SystemTime", denied),
         "Error setting new SystemTime : Windows error : Access denied.\r\n (5=0x5)"},
        {windowsErrorMessage(area, sizeof area, "", ""), " : Windows error : "},
        {invalidIntervalMessage(area, sizeof area, -2147483647 - 1),
         "Invalid sampling interval : -2147483648 milliseconds"},
        {entryPointMissingMessage(area, sizeof area, "GetDiskFreeSpaceExA", denied),
         "Could not get the address for 'GetDiskFreeSpaceExA' fonction : Windows error : Access denied.\r\n (5=0x5)"},
        {entryPointFailedMessage(area, sizeof area, "GetDiskFreeSpaceExA", ""),
         "Error calling 'GetDiskFreeSpaceExA' fonction : Windows error : "},
        {platformNotSupportedMessage(area, sizeof area), "Platform not supported"},
        {managerOpenFailedMessage(area, sizeof area, denied),
         "Unable to open SCManager : Windows error : Access denied.\r\n (5=0x5)"},
        {serviceKeyFailedMessage(area, sizeof area, "Svc \xE9", denied),
         "Unable to get service key for service 'Svc \xE9' : Windows error : Access denied.\r\n (5=0x5)"},
        {serviceOpenFailedMessage(area, sizeof area, "Svc", "svc", "x"),
         "Unable to open service 'Svc' (key 'svc') : Windows error : x"},
        {serviceStartFailedMessage(area, sizeof area, "Svc", "svc", "x"),
         "Unable to start service 'Svc' (key 'svc') : Windows error : x"},
        {serviceStopFailedMessage(area, sizeof area, "Svc", "svc", "x"),
         "Unable to stop service 'Svc' (key 'svc') : Windows error : x"},
        {serviceStatusFailedMessage(area, sizeof area, "Svc", "svc", "x"),
         "Unable to get status for service 'Svc' (key 'svc') : Windows error : x"},
        {serviceNotStartedMessage(area, sizeof area, "Svc", "svc"),
         "Service 'Svc' (key 'svc') seems not to be started"},
        {serviceNotStoppedMessage(area, sizeof area, "Svc", ""), "Service 'Svc' (key '') seems not to be stopped"},
        {listSizingFailedMessage(area, sizeof area, "x"),
         "Unable to get size needed for services list : Windows error : x"},
        {listFailedMessage(area, sizeof area, "x"), "Unable to get services list : Windows error : x"},
    };
    for (const auto& [composed, expected] : cases) EXPECT_EQ(composed, expected);
}

TEST(SystemMessages, AreCutAtTheAreaAndSkippedWithoutOne) {
    const std::string huge(10000, 'x');
    std::vector<char> area(260 + 1, '#');
    serviceStatusFailedMessage(area.data(), 260, huge.c_str(), huge.c_str(), huge.c_str());
    EXPECT_EQ(std::strlen(area.data()), 259u);
    EXPECT_EQ(std::string(area.data(), 35), "Unable to get status for service 'x");
    EXPECT_EQ(area[260], '#') << "written past the capacity";
    EXPECT_EQ(windowsErrorMessage(nullptr, 400, "context", "text"), nullptr);
    EXPECT_EQ(platformNotSupportedMessage(area.data(), 0), area.data());
}

}  // namespace
