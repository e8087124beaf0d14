// Moments on the Java time scale (milliseconds since 1970-01-01 UTC) and on the platform's
// file time scale (100-nanosecond units since 1601-01-01 UTC). No Windows call is made here.
#pragma once

#include <cstdint>

namespace kx {

// File time units per millisecond.
constexpr std::uint64_t kFileTimeUnitsPerMillisecond = 10000;
// The file time of 1970-01-01 00:00:00 UTC: the 134774 days from 1601 in file time units.
constexpr std::uint64_t kFileTimeOfJavaEpoch = 116444736000000000ull;
// The platform converts file times below 2^63 only.
constexpr std::uint64_t kFileTimeLimit = 1ull << 63;
// What the routines below give for a moment outside the platform's range: a file time that
// the platform's own conversion refuses, whatever the arithmetic would have wrapped to.
constexpr std::uint64_t kNoFileTime = ~0ull;

// javaTime * 10000 + the epoch's file time, or kNoFileTime when the moment lies before 1601
// or at 2^63 file time units or later (a 64-bit product or sum that would wrap included).
std::uint64_t fileTimeFromJavaTime(std::int64_t javaTime);

// fileTime moved by shiftMillis (negative moves it back), or kNoFileTime when fileTime is
// not convertible or the result would lie before 1601 or at 2^63 units or later.
std::uint64_t shiftFileTime(std::uint64_t fileTime, std::int64_t shiftMillis);

}  // namespace kx
