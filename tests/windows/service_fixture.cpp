/*
 * Installs, starts, stops and removes the test services of kx_test_service.exe through the real
 * service manager, each entry point opening its own full-access manager handle, held in a
 * ServiceHandle. Installing first removes any leftover under the same key, and removing stops the
 * service before deleting it. Every stop goes through stopOpen: it signals the service's named
 * quit event, waits for SERVICE_STOPPED and then for the service process to end, terminating it
 * after 5 s. It then pauses kSettleMilliseconds so that the next start is not refused. start
 * retries a refused StartServiceA up to three times, then waits while the service stays
 * START_PENDING.
 */
#include "tests/windows/service_fixture.h"

#include "windows/owned.h"

#include <cstdio>
#include <stdexcept>
#include <string>

using namespace kx;

namespace servicetest {

// Each arguments string is a mode of the test service program, for some followed by a time;
// kStuckStart and kStuckLongHint share a mode and differ only in that time, 1000 against 60000,
// which the wait tests read as a 1 s and a 60 s hint.
const TestService kRun{"KXTestSvcRun", "KX test service, runs", "run"};
const TestService kSlowStart{"KXTestSvcSlowStart", "KX test service \xE9 slow start", "slow-start 1000"};
const TestService kStopInStart{"KXTestSvcStopInStart", "KX test service stops in its start", "stop-start"};
const TestService kPause{"KXTestSvcPause", "KX test service pauses", "pause"};
const TestService kSlowStop{"KXTestSvcSlowStop", "KX test service slow stop", "slow-stop 1000"};
const TestService kBounce{"KXTestSvcBounce", "KX test service refuses to stop", "bounce"};
const TestService kStuckStart{"KXTestSvcStuckStart", "KX test service stuck starting", "stuck-start 1000"};
const TestService kStuckLongHint{"KXTestSvcStuckLongHint", "KX test service stuck with a long hint",
                                 "stuck-start 60000"};
const TestService kStuckStop{"KXTestSvcStuckStop", "KX test service stuck stopping", "stuck-stop 1000"};
// installAll, stopAll and removeAll reach the services only through kAll, so a service left out of
// it would never be installed or cleaned up; its size must match the header's declaration.
const TestService* const kAll[9] = {&kRun,    &kSlowStart,  &kStopInStart,   &kPause,    &kSlowStop,
                                    &kBounce, &kStuckStart, &kStuckLongHint, &kStuckStop};

namespace {

// Between one run of a service and the next: Wine's manager may answer a start that follows
// a stop too closely with a broken pipe.
constexpr DWORD kSettleMilliseconds = 300;

// Full access is needed because the same handle is used to delete and create services. A failure
// throws instead of returning null, so no caller checks the handle.
ServiceHandle openManager() {
    const SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr)
        throw std::runtime_error("cannot open the service manager: " + std::to_string(GetLastError()));
    return ServiceHandle(manager);
}

// SERVICE_STATUS_PROCESS is asked for because stopOpen needs its dwProcessId; the buffer is
// exactly one structure, so needed is not read. On failure, status keeps what it held.
bool query(SC_HANDLE service, SERVICE_STATUS_PROCESS& status) {
    DWORD needed = 0;
    return QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                &needed) != 0;
}

// Polls until the state is no longer the given one, for at most timeout milliseconds.
DWORD waitWhile(SC_HANDLE service, DWORD state, DWORD timeout) {
    SERVICE_STATUS_PROCESS status{};
    // waited counts planned pauses, not real time: with timeout 5000 it makes 101 queries and 100
    // pauses of 50 ms, then returns the last state read, which may still be the given one. 0 means
    // a query failed.
    for (DWORD waited = 0;; waited += 50) {
        if (!query(service, status)) return 0;
        if (status.dwCurrentState != state || waited >= timeout) return status.dwCurrentState;
        Sleep(50);
    }
}

// Polls until the state is the given one, for at most timeout milliseconds.
void waitUntil(SC_HANDLE service, DWORD state, DWORD timeout) {
    SERVICE_STATUS_PROCESS status{};
    // Ends silently on timeout or on a failed query; the caller cannot tell which.
    for (DWORD waited = 0; waited < timeout && query(service, status) && status.dwCurrentState != state; waited += 50)
        Sleep(50);
}

void stopOpen(SC_HANDLE service, const char* keyName) {
    SERVICE_STATUS_PROCESS status{};
    // Without a readable status nothing is done, not even the settle pause.
    if (!query(service, status)) return;
    // The process is opened first so that it can still be waited on after the manager reports
    // STOPPED. A zero process id gives no handle.
    const KernelHandle process(
        status.dwProcessId != 0 ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, status.dwProcessId) : nullptr);
    // Returns early only when the service is stopped and no process could be opened; a stopped
    // service whose process is still open goes through the waits below.
    if (status.dwCurrentState == SERVICE_STOPPED && !process) return;
    // The quit event lives in the Global namespace and is named after the key name. When it cannot
    // be opened, nothing is signalled, and only the waits and the termination below remain.
    const KernelHandle quit(
        OpenEventA(EVENT_MODIFY_STATE, FALSE, (std::string("Global\\KXTestService.") + keyName + ".quit").c_str()));
    if (quit) SetEvent(quit.get());
    waitUntil(service, SERVICE_STOPPED, 5000);
    // A process still alive 5 s after the stop wait is terminated with exit code 1 and waited on
    // again, so that a hung test service does not outlive its test.
    if (process && WaitForSingleObject(process.get(), 5000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "test service %s did not end: terminated\n", keyName);
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), 5000);
    }
    Sleep(kSettleMilliseconds);
}

// The service program is expected beside the running test executable. The path is cut after its
// last slash or backslash; if there is none, npos + 1 wraps to 0 and the folder is empty. The
// program path is quoted, then the key name and the arguments follow, e.g.
// "...\kx_test_service.exe" KXTestSvcRun run.
std::string binaryPath(const TestService& service) {
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    std::string folder(program, length);
    folder.erase(folder.find_last_of("\\/") + 1);
    return "\"" + folder + "kx_test_service.exe\" " + service.keyName + " " + service.arguments;
}

// A missing service is not an error, which lets install and uninstall run against a manager that
// has never seen it. The result of DeleteService is not checked.
void remove(SC_HANDLE manager, const TestService& service) {
    const ServiceHandle existing(OpenServiceA(manager, service.keyName, SERVICE_ALL_ACCESS));
    if (!existing) return;
    stopOpen(existing.get(), service.keyName);
    DeleteService(existing.get());
}

}  // namespace

// Demand start: the services run only when a test starts them. A failure to create the service
// throws with the last error, after any older copy has already been removed.
void install(const TestService& service) {
    const ServiceHandle manager = openManager();
    remove(manager.get(), service);
    const ServiceHandle created(CreateServiceA(manager.get(), service.keyName, service.displayName, SERVICE_ALL_ACCESS,
                                               SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                               binaryPath(service).c_str(), nullptr, nullptr, nullptr, nullptr,
                                               nullptr));
    if (!created)
        throw std::runtime_error(std::string("cannot install ") + service.keyName + ": " +
                                 std::to_string(GetLastError()));
}

void uninstall(const TestService& service) {
    const ServiceHandle manager = openManager();
    remove(manager.get(), service);
}

void installAll() {
    for (const TestService* service : kAll) install(*service);
}

// One manager handle serves every service; a service that cannot be opened is skipped.
void stopAll() {
    const ServiceHandle manager = openManager();
    for (const TestService* service : kAll) {
        const ServiceHandle opened(OpenServiceA(manager.get(), service->keyName, SERVICE_ALL_ACCESS));
        if (opened) stopOpen(opened.get(), service->keyName);
    }
}

void removeAll() {
    for (const TestService* service : kAll) uninstall(*service);
}

// Opens the service for querying only. 0 stands both for a service that cannot be opened and for a
// status that cannot be read; no SERVICE_* state is 0.
DWORD stateOf(const TestService& service) {
    const ServiceHandle manager = openManager();
    const ServiceHandle opened(OpenServiceA(manager.get(), service.keyName, SERVICE_QUERY_STATUS));
    SERVICE_STATUS_PROCESS status{};
    return opened && query(opened.get(), status) ? status.dwCurrentState : 0;
}

void stop(const TestService& service) {
    const ServiceHandle manager = openManager();
    const ServiceHandle opened(OpenServiceA(manager.get(), service.keyName, SERVICE_ALL_ACCESS));
    if (opened) stopOpen(opened.get(), service.keyName);
}

::testing::AssertionResult start(const TestService& service) {
    const ServiceHandle manager = openManager();
    const ServiceHandle opened(OpenServiceA(manager.get(), service.keyName, SERVICE_ALL_ACCESS));
    if (!opened) return ::testing::AssertionFailure() << "OpenServiceA(" << service.keyName << "): " << GetLastError();
    // The settle after a stop is not always enough on a busy machine (a start refused a second
    // after the previous test's stops was seen): a refused start is made again after a longer
    // pause, three times in all.
    std::string refusals;
    // attempt counts StartServiceA calls, and each refusal's error is appended, so errors a, b and
    // c give "refused: a, b, c". Refusals are 3 × 300 = 900 ms apart, and the third returns at
    // once.
    for (int attempt = 1; !StartServiceA(opened.get(), 0, nullptr); ++attempt) {
        refusals += (attempt > 1 ? ", " : "") + std::to_string(GetLastError());
        if (attempt == 3)
            return ::testing::AssertionFailure() << "StartServiceA(" << service.keyName << ") refused: " << refusals;
        Sleep(3 * kSettleMilliseconds);
    }
    // The result of the wait is ignored: a service that is still pending after 5 s, or that
    // paused, still counts as started. TheListHoldsTheTestServicesByState relies on this with
    // kPause and kStuckStart.
    waitWhile(opened.get(), SERVICE_START_PENDING, 5000);
    return ::testing::AssertionSuccess();
}

}  // namespace servicetest
