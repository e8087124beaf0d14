// Worker messages that end in the text of the calling thread's last error.
#pragma once

#include <cstddef>

#include "jni/errors.h"
#include "windows/system_messages.h"

// "<context> : Windows error : <system text of the last error>", cut at capacity. Call it
// right after the failing call, before anything else can change the last error.
inline char* lastErrorMessage(char* message, std::size_t capacity, const char* context) {
    char systemText[kSystemTextCapacity];
    formatLastError(systemText, sizeof systemText);
    return windowsErrorMessage(message, capacity, context, systemText);
}
