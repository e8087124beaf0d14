// A Windows service for the tests, its behaviour chosen by the arguments of its binary path:
//
//   kx_test_service.exe <key name> <mode> [milliseconds]
//
//   run          START_PENDING, then RUNNING
//   slow-start   START_PENDING for <milliseconds>, its checkpoint advancing every 100 ms, then RUNNING
//   stop-start   START_PENDING, then STOPPED on its own a moment later
//   pause        START_PENDING, then PAUSED
//   slow-stop    RUNNING; asked to stop, STOP_PENDING for <milliseconds> with an advancing checkpoint
//   bounce       RUNNING; asked to stop, STOP_PENDING a moment, then RUNNING again
//   stuck-start  START_PENDING for good, checkpoint standing still, wait hint <milliseconds>
//   stuck-stop   RUNNING; asked to stop, STOP_PENDING for good the same way
//
// Whatever its mode and state, setting the event "Global\KXTestService.<key name>.quit" makes it
// report STOPPED and end: the manager takes no stop control from a service that does not accept
// it, and may keep a stale state once the process is gone.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Service {
    std::string keyName;
    std::string mode;
    DWORD milliseconds = 0;
    SERVICE_STATUS_HANDLE statusHandle = nullptr;
    SERVICE_STATUS status{};
    HANDLE stopAsked = nullptr;
    HANDLE quit = nullptr;
};

Service g_service;  // the one service of this process, shared with its control handler

void report(DWORD state, DWORD checkpoint = 0, DWORD waitHint = 0) {
    g_service.status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_service.status.dwCurrentState = state;
    g_service.status.dwControlsAccepted = state == SERVICE_RUNNING || state == SERVICE_PAUSED ? SERVICE_ACCEPT_STOP : 0;
    g_service.status.dwWin32ExitCode = NO_ERROR;
    g_service.status.dwCheckPoint = checkpoint;
    g_service.status.dwWaitHint = waitHint;
    SetServiceStatus(g_service.statusHandle, &g_service.status);
}

// True when told to quit during the wait.
bool pause(DWORD milliseconds) { return WaitForSingleObject(g_service.quit, milliseconds) == WAIT_OBJECT_0; }

// Pending in state for the given time, the checkpoint advancing every 100 ms; false when told
// to quit meanwhile.
bool pendingWithProgress(DWORD state, DWORD milliseconds) {
    DWORD checkpoint = 1;
    for (DWORD waited = 0; waited < milliseconds; waited += 100) {
        report(state, checkpoint++, 1000);
        if (pause(100)) return false;
    }
    return true;
}

DWORD WINAPI control(DWORD code, DWORD, void*, void*) {
    if (code == SERVICE_CONTROL_STOP) {
        // Stopping from now on, so that no query sees it running after the stop was taken.
        report(SERVICE_STOP_PENDING, 1, 1000);
        SetEvent(g_service.stopAsked);
        return NO_ERROR;
    }
    return code == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

// Runs until told to stop; false when told to quit instead.
bool runUntilStopAsked() {
    const HANDLE events[] = {g_service.stopAsked, g_service.quit};
    return WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0;
}

// The whole life of the service after its start, in its mode.
void live() {
    const std::string& mode = g_service.mode;
    const DWORD time = g_service.milliseconds;
    // The manager takes a first state other than START_PENDING or RUNNING as a failed start.
    report(SERVICE_START_PENDING, 1, mode == "stuck-start" ? time : 1000);
    if (mode == "stuck-start") {
        pause(INFINITE);
        return;
    }
    if (mode == "stop-start") {
        pause(300);
        return;
    }
    if (mode == "slow-start" && !pendingWithProgress(SERVICE_START_PENDING, time)) return;
    report(mode == "pause" ? SERVICE_PAUSED : SERVICE_RUNNING);
    for (;;) {
        if (!runUntilStopAsked()) return;
        if (mode == "slow-stop") {
            pendingWithProgress(SERVICE_STOP_PENDING, time);
        } else if (mode == "stuck-stop") {
            report(SERVICE_STOP_PENDING, 1, time);
            pause(INFINITE);
        } else if (mode == "bounce") {
            if (pause(300)) return;
            ResetEvent(g_service.stopAsked);
            report(SERVICE_RUNNING);
            continue;
        }
        return;
    }
}

void WINAPI serviceMain(DWORD, char**) {
    g_service.statusHandle = RegisterServiceCtrlHandlerExA(g_service.keyName.c_str(), control, nullptr);
    if (g_service.statusHandle == nullptr) return;
    live();
    report(SERVICE_STOPPED);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    g_service.keyName = argv[1];
    g_service.mode = argv[2];
    g_service.milliseconds = argc > 3 ? static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)) : 0;
    g_service.stopAsked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_service.quit =
        CreateEventA(nullptr, TRUE, FALSE, ("Global\\KXTestService." + g_service.keyName + ".quit").c_str());
    if (g_service.stopAsked == nullptr || g_service.quit == nullptr) return 3;
    char* name = g_service.keyName.data();
    const SERVICE_TABLE_ENTRYA table[] = {{name, serviceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 4;
}
