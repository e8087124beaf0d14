// The CPU sampler's arithmetic, the free-space version decision, the
// classic free-space product, the drive list join, the memory figures and the failure
// messages of the system queries and services: no Windows call.
#include "windows/cpu_sample.h"
#include "windows/service_messages.h"
#include "windows/storage_rules.h"
#include "windows/system_messages.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace kx;

namespace {

using kxtest::kFileTimeSecond;

// Two processor samples, the busy percentage expected between them, and the reason, for messages.
struct Interval {
    ProcessorTimes before, after;
    std::int32_t busy;
    const char* why;
};

// Times after an interval in which the processors spent idle, kernel-but-not-idle and user
// time as given, from a sample whose counters are far from 0 (kernel includes idle).
Interval interval(std::uint64_t idle, std::uint64_t kernelBusy, std::uint64_t user, std::int32_t busy,
                  const char* why) {
    // The before sample sits far from 0. The idle delta is added to both idle and kernel time,
    // since kernel time includes idle. E.g. idle 36 s, kernel-busy 5 s and user 7 s give a total
    // of 48 s, and 12 s busy of 48 s is 25.
    const ProcessorTimes before{900 * kFileTimeSecond, 1500 * kFileTimeSecond, 700 * kFileTimeSecond};
    return {before, {before.idle + idle, before.kernel + idle + kernelBusy, before.user + user}, busy, why};
}

TEST(CpuArithmetic, BusyShareOfAllProcessorTimeRoundedHalfUpAndNotClamped) {
    // The busy share is 100 minus the idle share, and the idle share is rounded by adding 0.5 and
    // truncating. Idle 3 of 8 is 37.5, which becomes 38, so busy is 62. Idle 99 of 800 is 12.375,
    // which becomes 12, so busy is 88.
    const std::vector<Interval> cases = {
        interval(48 * kFileTimeSecond, 0, 0, 0, "48 processors idle for a second"),
        interval(36 * kFileTimeSecond, 5 * kFileTimeSecond, 7 * kFileTimeSecond, 25, "48 processors, a quarter busy"),
        interval(0, 20 * kFileTimeSecond, 28 * kFileTimeSecond, 100, "48 processors, all busy"),
        interval(3 * kFileTimeSecond, 4 * kFileTimeSecond, 1 * kFileTimeSecond, 62, "37.5 idle goes up to 38"),
        interval(1, 6, 1, 87, "12.5 idle goes up to 13"),
        interval(99, 600, 101, 88, "12.375 idle stays 12"),
        interval(3 * kFileTimeSecond, 0, kFileTimeSecond, 25, "idle counted once though kernel time includes it"),
        interval(kFileTimeSecond, 0, 3 * kFileTimeSecond, 75, "user time counts as busy"),
        interval(kFileTimeSecond, 3 * kFileTimeSecond, 0, 75, "kernel time beyond idle counts as busy"),
    };
    for (const Interval& c : cases) EXPECT_EQ(busyPercentage(c.before, c.after), c.busy) << c.why;
}

// Counters that a faulty source moves back, and two equal samples. Without a defined
// conversion some of these would be undefined behaviour; UBSan's float-cast-overflow check
// (on for this code in the Linux build) aborts the test if one reaches it.
TEST(CpuArithmetic, CountersGoingBackAndEqualSamplesWithoutUndefinedConversion) {
    // Far from 0, so deltas can go back without the counters going below zero.
    const ProcessorTimes high{900 * kFileTimeSecond, 1500 * kFileTimeSecond, 700 * kFileTimeSecond};
    const std::uint64_t most = ~std::uint64_t{0};
    // Truncation is toward zero. Idle −1 s over a total of 2 s is −50 + 0.5 = −49.5, which becomes
    // −49, so busy is 149. The 4294967299 case is 2^32 + 3 percent idle: its low 32 bits are 3, so
    // busy is 97.
    const std::vector<Interval> cases = {
        {high, high, 100, "equal samples: no number"},
        {high,
         {high.idle + kFileTimeSecond, high.kernel, high.user},
         100,
         "idle time but no processor time: infinite share"},
        {high,
         {high.idle - kFileTimeSecond, high.kernel, high.user},
         100,
         "a negative idle delta over no processor time"},
        {high,
         {high.idle - kFileTimeSecond, high.kernel + 2 * kFileTimeSecond, high.user},
         149,
         "idle going back: -49.5 truncates toward zero"},
        {high,
         {high.idle + 3, high.kernel + 4, high.user - 12},
         137,
         "total going back: idle share -37.5 goes up to -37"},
        {{0, 0, 0}, {most, 1, 0}, 100, "a share beyond 64-bit range"},
        {{most, 0, 0}, {0, 1, 0}, 100, "a negative share beyond 64-bit range"},
        {{0, 0, 0}, {4294967299, 100, 0}, 97, "beyond 32 bits only the low 32 bits of the figure count"},
        {{most - 1000, most - 1000, 0}, {most - 250, most, 0}, 25, "counters near their top: deltas taken in 64 bits"},
    };
    for (const Interval& c : cases) EXPECT_EQ(busyPercentage(c.before, c.after), c.busy) << c.why;
}

TEST(CpuTimes, AFileTimeIsItsHighHalfTimes2To32PlusItsLowHalf) {
    // 5 × 2^32 + 1 = 4294967301.
    EXPECT_EQ(fileTimeValue(5, 1), 4294967301u);
    EXPECT_EQ(fileTimeValue(0x80000000u, 0), 2147483648u) << "a low half from 2^31 up is unsigned";
    EXPECT_EQ(fileTimeValue(0xFFFFFFFFu, 0xFFFFFFFFu), ~std::uint64_t{0}) << "a high half from 2^31 up too";
}

// A platform id, major version and build, with the query expected for them.
struct Version {
    std::uint32_t platform, major, build;
    FreeSpaceQuery query;
};

TEST(FreeSpaceVersion, ExtendedFromBuild1001InTheLow16BitsOnWindowsAndNt4OnUnsupportedBeyond) {
    using Q = FreeSpaceQuery;
    // Platforms 1 and 2 compare only the low 16 bits of the build against 1001. 0x04000457 has
    // 1111 there, which chooses extended, and 0x040A03E8 has 1000, which chooses classic. NT with
    // major 3 is classic even at build 1001. Any other platform value is unsupported.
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
    // 8 × 512 × 1310720 = 5368709120, past 2^32, so the product must be taken in 64 bits.
    EXPECT_EQ(freeBytesFromClusters(8, 512, 1310720), 5ull << 30) << "5 GiB stays 5 GiB";
    EXPECT_EQ(freeBytesFromClusters(8, 512, 1048576), 4ull << 30);
    EXPECT_EQ(freeBytesFromClusters(1, 512, 3), 1536u);
    EXPECT_EQ(freeBytesFromClusters(0, 512, 3), 0u);
    // (2^32 − 1)² still fits in 64 bits, while twice it does not and saturates to UINT64_MAX.
    EXPECT_EQ(freeBytesFromClusters(0xFFFFFFFFu, 0xFFFFFFFFu, 1), 0xFFFFFFFE00000001ull);
    EXPECT_EQ(freeBytesFromClusters(0xFFFFFFFFu, 0xFFFFFFFFu, 2), UINT64_MAX);
}

// The list as the system writes it, in an area of exactly `capacity` bytes.
std::string joined(const std::string& list, std::size_t capacity, bool* ended) {
    // Pads the list with 'x' up to capacity, or cuts it there, and copies it into a heap block of
    // exactly capacity bytes, so any read past the area leaves the allocation. The text is
    // returned only when joinDriveList reports an end; the join happens in place.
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
    // The empty list, a lone pair of zeros, joins to the empty string.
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
        // With capacity equal to the list's size, the final zero is the area's last byte.
        EXPECT_EQ(joined(c.list, c.list.size(), &ended), c.text) << "the list fills its area exactly";
        EXPECT_TRUE(ended);
    }
}

TEST(DriveList, AListThatDoesNotEndWithinTheAreaIsRefusedWithoutReadingPastIt) {
    bool ended = true;
    // The 9-byte list in 8 bytes loses its final zero.
    joined(std::string("A:\\\0C:\\\0\0", 9), 8, &ended);
    EXPECT_FALSE(ended) << "the final zero lies past the area";
    joined(std::string(512, 'x'), 512, &ended);
    EXPECT_FALSE(ended);
    // A single root followed by only one zero, with no byte left for the empty string that ends
    // the list.
    joined(std::string("C:\\\0", 4), 4, &ended);
    EXPECT_FALSE(ended);
    joined(std::string("\0", 1), 1, &ended);
    EXPECT_FALSE(ended);
    // A null area of zero bytes reports no end.
    EXPECT_FALSE(joinDriveList(nullptr, 0));
}

TEST(MemoryFigures, The32BitPatternOfTheCountOrAllOnesBeyond32Bits) {
    EXPECT_EQ(javaMemoryCount(512ull << 20), 536870912);
    // 2 GiB is 0x80000000, which reads as INT32_MIN when signed.
    EXPECT_EQ(javaMemoryCount(2ull << 30), INT32_MIN);
    EXPECT_EQ(javaMemoryCount(3ull << 30), -1073741824) << "3 GiB arrives negative";
    EXPECT_EQ(javaMemoryCount(0xFFFFFFFFull), -1);
    EXPECT_EQ(javaMemoryCount(0x100000000ull), -1);
    EXPECT_EQ(javaMemoryCount(16ull << 30), -1) << "16 GiB must not read as 0";
    EXPECT_EQ(javaMemoryCount(0), 0);
}

// One case for each message; the system text arrives already formatted, line end included.
TEST(SystemMessages, AreComposedByteForByte) {
    // Each result is copied into a std::string as its pair is built. A braced list builds its
    // elements left to right, so this happens before the next composer reuses the area.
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
    // One byte more than the 260 given as capacity, to catch a write past it.
    std::vector<char> area(260 + 1, '#');
    serviceStatusFailedMessage(area.data(), 260, huge.c_str(), huge.c_str(), huge.c_str());
    // The message is cut to 259 characters plus the terminator.
    EXPECT_EQ(std::strlen(area.data()), 259u);
    EXPECT_EQ(std::string(area.data(), 35), "Unable to get status for service 'x");
    EXPECT_EQ(area[260], '#') << "written past the capacity";
    // With no area, the composer composes nothing and returns null.
    EXPECT_EQ(windowsErrorMessage(nullptr, 400, "context", "text"), nullptr);
    // A capacity of 0 returns the area without composing into it.
    EXPECT_EQ(platformNotSupportedMessage(area.data(), 0), area.data());
}

}  // namespace
