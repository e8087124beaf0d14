// The test services of kx_test_service.exe in Wine's service manager: a program installs the
// ones it drives for its run (leftovers of an earlier run are removed first) and stops and
// removes them again when it ends, whatever its tests did.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace servicetest {

struct TestService {
    const char* keyName;
    const char* displayName;
    const char* arguments;  // mode and time, after the key name
};

// The services, one per mode of the test service program. Display names of their own: one
// with a comma, one with a byte above 0x7F (é in Windows-1252).
extern const TestService kRun, kSlowStart, kStopInStart, kPause, kSlowStop, kBounce, kStuckStart, kStuckLongHint,
    kStuckStop;
extern const TestService* const kAll[9];

// Installs the service (removing what an earlier run left of it), or stops and removes it.
void install(const TestService& service);
void uninstall(const TestService& service);
void installAll();
void removeAll();

// The state the manager reports, 0 when it cannot be read.
DWORD stateOf(const TestService& service);
// Brings the service to SERVICE_STOPPED through its quit event, waits for its process to end
// (ending it as a last resort) and leaves the manager a moment between service runs.
void stop(const TestService& service);
void stopAll();
// Starts the service directly through the manager and waits until it leaves START_PENDING; a
// failure says which call refused and with which errors.
::testing::AssertionResult start(const TestService& service);

}  // namespace servicetest
