/*
 * Fills caller areas with the fixed failure texts, one formatInto call per message.
 */
#include "windows/system_messages.h"

#include "jni/format.h"

namespace kx {

char* invalidIntervalMessage(char* area, std::size_t capacity, int intervalMillis) {
    return formatInto(area, capacity, "Invalid sampling interval : %d milliseconds", intervalMillis);
}

// The literals join into one format at compile time, so the arguments follow the combined text:
// entry point first, then system text.
char* entryPointMissingMessage(char* area, std::size_t capacity, const char* entryPoint, const char* systemText) {
    return formatInto(area, capacity, "Could not get the address for '%s' fonction" KX_WINDOWS_ERROR_TEXT, entryPoint,
                      systemText);
}

char* entryPointFailedMessage(char* area, std::size_t capacity, const char* entryPoint, const char* systemText) {
    return formatInto(area, capacity, "Error calling '%s' fonction" KX_WINDOWS_ERROR_TEXT, entryPoint, systemText);
}

char* platformNotSupportedMessage(char* area, std::size_t capacity) {
    return formatInto(area, capacity, "Platform not supported");
}

}  // namespace kx
