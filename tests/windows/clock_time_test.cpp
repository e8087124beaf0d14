// Java time and file time arithmetic of the clock, checked against a calendar of the test's
// own (days counted from the civil date), so that the epoch constant is not taken on trust.
#include "windows/clock_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace kx;

namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct Moment {
    int year, month, day, hour, minute, second, millisecond;
};

// The moment in file time units since 1601-01-01, computed from the calendar alone.
std::uint64_t fileTimeOf(const Moment& m) {
    const std::int64_t days = daysFromCivil(m.year, m.month, m.day) - daysFromCivil(1601, 1, 1);
    const std::int64_t millis = ((days * 24 + m.hour) * 60 + m.minute) * 60000 + m.second * 1000 + m.millisecond;
    return static_cast<std::uint64_t>(millis) * 10000;
}

TEST(ClockTime, EpochIsThe134774DaysFrom1601) {
    EXPECT_EQ(daysFromCivil(1970, 1, 1) - daysFromCivil(1601, 1, 1), 134774);
    EXPECT_EQ(kFileTimeOfJavaEpoch, fileTimeOf({1970, 1, 1, 0, 0, 0, 0}));
}

TEST(ClockTime, JavaTimesBecomeTheirMomentInWholeMilliseconds) {
    const struct {
        std::int64_t javaTime;
        Moment moment;
    } cases[] = {
        {0, {1970, 1, 1, 0, 0, 0, 0}},
        {86400000, {1970, 1, 2, 0, 0, 0, 0}},
        {std::int64_t{1} << 31, {1970, 1, 25, 20, 31, 23, 648}},  // every bit of the long counts
        {std::int64_t{1} << 32, {1970, 2, 19, 17, 2, 47, 296}},
        {1765540898123, {2025, 12, 12, 12, 1, 38, 123}},
        {-1, {1969, 12, 31, 23, 59, 59, 999}},
        {-11644473600000, {1601, 1, 1, 0, 0, 0, 0}},  // the first moment of the file time scale
        {253402300799999, {9999, 12, 31, 23, 59, 59, 999}},
    };
    for (const auto& c : cases) {
        const std::uint64_t fileTime = fileTimeFromJavaTime(c.javaTime);
        EXPECT_EQ(fileTime, fileTimeOf(c.moment)) << c.javaTime;
        EXPECT_EQ(fileTime % 10000, 0u) << c.javaTime;
        EXPECT_EQ(static_cast<std::int64_t>(fileTime - kFileTimeOfJavaEpoch) / 10000, c.javaTime) << "and back";
    }
}

TEST(ClockTime, MomentsOutsideThePlatformsRangeHaveNoFileTime) {
    // By design the arithmetic never wraps: a moment outside the range has no file time.
    // The last Java time below 2^63 file time units, and the first beyond it.
    const std::int64_t last = static_cast<std::int64_t>((kFileTimeLimit - 1 - kFileTimeOfJavaEpoch) / 10000);
    EXPECT_EQ(fileTimeFromJavaTime(last), kFileTimeOfJavaEpoch + static_cast<std::uint64_t>(last) * 10000);
    EXPECT_LT(fileTimeFromJavaTime(last), kFileTimeLimit);
    for (const std::int64_t javaTime : {last + 1, -11644473600001, std::int64_t{1} << 62, kInt64Max, kInt64Min,
                                        kInt64Min / 10000, kInt64Max / 10000 + 1}) {
        // 2^62 ms times 10000 wraps to exactly 0 modulo 2^64: 1970 again, were the wrap kept.
        EXPECT_EQ(fileTimeFromJavaTime(javaTime), kNoFileTime) << javaTime;
    }
    EXPECT_GE(kNoFileTime, kFileTimeLimit);
}

TEST(ClockTime, ShiftsMoveByWholeMillisecondsBothWays) {
    const std::uint64_t now = fileTimeOf({2025, 12, 12, 12, 1, 38, 123}) + 4567;  // below one millisecond kept
    const struct {
        std::uint64_t start;
        std::int64_t shift;
        std::uint64_t expected;
    } cases[] = {
        {now, 0, now},
        {now, 1, now + 10000},
        {now, -86400000, now - 864000000000},
        {fileTimeOf({2024, 2, 28, 23, 59, 59, 999}), 1, fileTimeOf({2024, 2, 29, 0, 0, 0, 0})},
        {0xFFFFF000u, 1, 0x100001710u},   // the low half's carry reaches the high half
        {0x100000000u, -1, 0xFFFFD8F0u},  // and the borrow
        {50000, -5, 0},                   // 1601-01-01 00:00:00.000 exactly
        {kFileTimeLimit - 10000, 0, kFileTimeLimit - 10000},
    };
    for (const auto& c : cases) EXPECT_EQ(shiftFileTime(c.start, c.shift), c.expected) << c.start << " " << c.shift;
}

TEST(ClockTime, ShiftsLeavingThePlatformsRangeHaveNoFileTime) {
    const std::uint64_t now = fileTimeOf({2025, 12, 12, 12, 1, 38, 123});
    const struct {
        std::uint64_t start;
        std::int64_t shift;
    } cases[] = {
        {50000, -6},                                         // before 1601
        {now, -static_cast<std::int64_t>(now / 10000) - 1},  // back to just before 1601
        {kFileTimeLimit - 10000, 1},                         // to 2^63
        {now, kInt64Max},                                    // the product wraps
        {now, kInt64Min},
        {now, std::int64_t{1} << 62},  // a product of exactly 2^64 would bring back the start itself
        {kFileTimeLimit, 0},           // a start the platform does not convert
        {kNoFileTime, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(shiftFileTime(c.start, c.shift), kNoFileTime) << c.start << " " << c.shift;
}

}  // namespace
