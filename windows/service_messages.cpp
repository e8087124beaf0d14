/*
 * Builds the service operations' failure messages with formatInto, a printf-style formatter. Each
 * format is a string literal, and KX_WINDOWS_ERROR_TEXT is pasted after it when a Windows error is
 * reported. The arguments follow the %s conversions in order, so systemText is always last.
 */
#include "windows/service_messages.h"

#include "jni/format.h"

namespace kx {

char* managerOpenFailedMessage(char* area, std::size_t capacity, const char* systemText) {
    // The only text is the system text, since no service has been named yet.
    return formatInto(area, capacity, "Unable to open SCManager" KX_WINDOWS_ERROR_TEXT, systemText);
}

char* serviceKeyFailedMessage(char* area, std::size_t capacity, const char* displayName, const char* systemText) {
    // Only the display name is known here, because finding the key name is what failed.
    return formatInto(area, capacity, "Unable to get service key for service '%s'" KX_WINDOWS_ERROR_TEXT, displayName,
                      systemText);
}

char* serviceOpenFailedMessage(char* area, std::size_t capacity, const char* displayName, const char* keyName,
                               const char* systemText) {
    // From here on both the display name and the key name the manager returned are shown.
    return formatInto(area, capacity, "Unable to open service '%s' (key '%s')" KX_WINDOWS_ERROR_TEXT, displayName,
                      keyName, systemText);
}

char* serviceStartFailedMessage(char* area, std::size_t capacity, const char* displayName, const char* keyName,
                                const char* systemText) {
    return formatInto(area, capacity, "Unable to start service '%s' (key '%s')" KX_WINDOWS_ERROR_TEXT, displayName,
                      keyName, systemText);
}

char* serviceStopFailedMessage(char* area, std::size_t capacity, const char* displayName, const char* keyName,
                               const char* systemText) {
    return formatInto(area, capacity, "Unable to stop service '%s' (key '%s')" KX_WINDOWS_ERROR_TEXT, displayName,
                      keyName, systemText);
}

char* serviceStatusFailedMessage(char* area, std::size_t capacity, const char* displayName, const char* keyName,
                                 const char* systemText) {
    return formatInto(area, capacity, "Unable to get status for service '%s' (key '%s')" KX_WINDOWS_ERROR_TEXT,
                      displayName, keyName, systemText);
}

char* serviceNotStartedMessage(char* area, std::size_t capacity, const char* displayName, const char* keyName) {
    // There is no system text: the start call succeeded, but the wait ended in another state.
    return formatInto(area, capacity, "Service '%s' (key '%s') seems not to be started", displayName, keyName);
}

char* serviceNotStoppedMessage(char* area, std::size_t capacity, const char* displayName, const char* keyName) {
    // As for starting, the stop request was accepted but the service never reported itself
    // stopped.
    return formatInto(area, capacity, "Service '%s' (key '%s') seems not to be stopped", displayName, keyName);
}

char* listSizingFailedMessage(char* area, std::size_t capacity, const char* systemText) {
    // This is the failure of the sizing call; listFailedMessage covers the paged listing calls
    // after it.
    return formatInto(area, capacity, "Unable to get size needed for services list" KX_WINDOWS_ERROR_TEXT, systemText);
}

char* listFailedMessage(char* area, std::size_t capacity, const char* systemText) {
    return formatInto(area, capacity, "Unable to get services list" KX_WINDOWS_ERROR_TEXT, systemText);
}

}  // namespace kx
