// The failure messages of the clock, CPU usage and storage queries. Each writes one whole
// message into area, cut at capacity and always terminated, and returns area; with a null
// area nothing is written. The system text is the error's text as the worker formatted it.
#pragma once

#include <cstddef>

#include "jni/format.h"  // windowsErrorMessage, "<context> : Windows error : <system text>"

namespace kx {

// "Invalid sampling interval : <interval> milliseconds"
char* invalidIntervalMessage(char* area, std::size_t capacity, int intervalMillis);
// "Could not get the address for '<entry point>' fonction : Windows error : <system text>"
char* entryPointMissingMessage(char* area, std::size_t capacity, const char* entryPoint, const char* systemText);
// "Error calling '<entry point>' fonction : Windows error : <system text>"
char* entryPointFailedMessage(char* area, std::size_t capacity, const char* entryPoint, const char* systemText);
// "Platform not supported"
char* platformNotSupportedMessage(char* area, std::size_t capacity);

}  // namespace kx
