// The system clock, in UTC: set to a Java time, or shifted by a number of milliseconds.
// Neither asks for a privilege: the process must already be allowed to change the time.
#pragma once

#include <cstdint>

#include "jni/errors.h"

namespace kx {

// kSucceeded when the clock was set to javaTime (milliseconds since 1970-01-01 UTC), kFailed
// (no message) when the moment is outside the platform's range (the clock is then not
// touched) or the clock refused it.
int setSystemClock(std::int64_t javaTime);

// Moves the clock by shiftMillis (negative moves it back); the part of the current time below
// one millisecond is dropped. kSucceeded, or kFailed with "<step> : Windows error : <text of
// the failing call's error>" in error when a step fails, the clock
// then unchanged.
int adjustSystemClock(std::int64_t shiftMillis, WorkerError& error);

}  // namespace kx
