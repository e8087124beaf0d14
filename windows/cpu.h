// CPU usage: the share of an interval during which the machine's processors were busy.
#pragma once

#include "jni/errors.h"

namespace kx {

// Samples the processors' idle, kernel and user times, sleeps intervalMillis, samples again,
// and stores the busy percentage (not clamped) in *percentage: returns kSucceeded. On failure
// writes a message into error, leaves *percentage as it was and
// returns kFailed; a negative interval fails at once.
int measureCpuUsage(int* percentage, int intervalMillis, WorkerError& error);

}  // namespace kx
