/*
 * Java times become file times, and file times are shifted, through one checked multiply-and-add
 * that gives kNoFileTime rather than wrapping or going before 1601.
 */
#include "windows/clock_time.h"

namespace kx {

namespace {

constexpr auto kUnits = static_cast<std::int64_t>(kFileTimeUnitsPerMillisecond);

// start + shiftMillis * 10000 in exact arithmetic, when that lands in [0, 2^63).
std::uint64_t addMilliseconds(std::int64_t start, std::int64_t shiftMillis) {
    std::int64_t shift = 0;
    std::int64_t sum = 0;
    // Example: javaTime -11644473600000 lands exactly on 0 (1601), while one millisecond earlier
    // gives -10000 and so kNoFileTime.
    if (__builtin_mul_overflow(shiftMillis, kUnits, &shift) || __builtin_add_overflow(start, shift, &sum) || sum < 0)
        return kNoFileTime;
    return static_cast<std::uint64_t>(sum);
}

}  // namespace

std::uint64_t fileTimeFromJavaTime(std::int64_t javaTime) {
    return addMilliseconds(static_cast<std::int64_t>(kFileTimeOfJavaEpoch), javaTime);
}

std::uint64_t shiftFileTime(std::uint64_t fileTime, std::int64_t shiftMillis) {
    // Checked before the cast, because a value at 2^63 or above would turn negative as an int64.
    if (fileTime >= kFileTimeLimit) return kNoFileTime;
    return addMilliseconds(static_cast<std::int64_t>(fileTime), shiftMillis);
}

}  // namespace kx
