// The service operations' failure messages. Each writes one whole message into area, cut at
// capacity and always terminated, and returns area; with a null area nothing is written. The
// system text is the error's text as the worker formatted it.
#pragma once

#include <cstddef>

namespace kx {

// "Unable to open SCManager : Windows error : <system text>"
char* managerOpenFailedMessage(char* area, std::size_t capacity, const char* systemText);
// "Unable to get service key for service '<display name>' : Windows error : <system text>"
char* serviceKeyFailedMessage(char* area, std::size_t capacity, const char* displayName, const char* systemText);
// "Unable to open service '<display name>' (key '<key name>') : Windows error : <system text>"
char* serviceOpenFailedMessage(char* area, std::size_t capacity, const char* displayName, const char* keyName,
                               const char* systemText);
// "Unable to start service '<display name>' (key '<key name>') : Windows error : <system text>"
char* serviceStartFailedMessage(char* area, std::size_t capacity, const char* displayName, const char* keyName,
                                const char* systemText);
// "Unable to stop service '<display name>' (key '<key name>') : Windows error : <system text>"
char* serviceStopFailedMessage(char* area, std::size_t capacity, const char* displayName, const char* keyName,
                               const char* systemText);
// "Unable to get status for service '<display name>' (key '<key name>') : Windows error : <system text>"
char* serviceStatusFailedMessage(char* area, std::size_t capacity, const char* displayName, const char* keyName,
                                 const char* systemText);
// "Service '<display name>' (key '<key name>') seems not to be started"
char* serviceNotStartedMessage(char* area, std::size_t capacity, const char* displayName, const char* keyName);
// "Service '<display name>' (key '<key name>') seems not to be stopped"
char* serviceNotStoppedMessage(char* area, std::size_t capacity, const char* displayName, const char* keyName);
// "Unable to get size needed for services list : Windows error : <system text>"
char* listSizingFailedMessage(char* area, std::size_t capacity, const char* systemText);
// "Unable to get services list : Windows error : <system text>"
char* listFailedMessage(char* area, std::size_t capacity, const char* systemText);

}  // namespace kx
