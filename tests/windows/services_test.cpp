// The service native methods of KXWindows.dll, called through the JNI host as a JVM calls
// them, against the project's own test services in Wine's service manager; failures the
// manager does not give on demand, and the waits' clock, are injected through the DLL's imports.
#include "kx_util_windows_KXWindows.h"

#include "jni/errors.h"
#include "jnihost/jnihost.h"
#include "tests/support/support.h"
#include "tests/windows/natives_fixture.h"
#include "tests/windows/service_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace kx;

namespace {

using jnihost::widen;
using servicetest::TestService;

using nativestest::describedError;

// Calls that reach the service manager while a test's patches are in place.
struct ManagerCalls {
    // total() lets the refused-manager test check that the openManager calls were the only manager
    // calls made.
    int openManager = 0, keyName = 0, openService = 0, enumerate = 0, close = 0;
    int total() const { return openManager + keyName + openService + enumerate + close; }
};
// Reset in ServiceNatives::SetUp, so each test counts from zero.
ManagerCalls g_calls;

// Fails with ERROR_ACCESS_DENIED, which sends every native down its manager-refused path.
SC_HANDLE WINAPI refuseManager(LPCSTR, LPCSTR, DWORD) {
    ++g_calls.openManager;
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
}
BOOL WINAPI countKeyName(SC_HANDLE, LPCSTR, LPSTR, LPDWORD) { return ++g_calls.keyName, FALSE; }
SC_HANDLE WINAPI countOpenService(SC_HANDLE, LPCSTR, DWORD) { return ++g_calls.openService, nullptr; }
BOOL WINAPI countEnumerate(SC_HANDLE, DWORD, DWORD, LPENUM_SERVICE_STATUSA, DWORD, LPDWORD, LPDWORD, LPDWORD) {
    return ++g_calls.enumerate, FALSE;
}
BOOL WINAPI countClose(SC_HANDLE) { return ++g_calls.close, TRUE; }
SC_HANDLE WINAPI refuseService(SC_HANDLE, LPCSTR, DWORD) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
}
BOOL WINAPI refuseStart(SC_HANDLE, DWORD, LPCSTR*) {
    SetLastError(ERROR_SERVICE_DISABLED);
    return FALSE;
}
BOOL WINAPI refuseControl(SC_HANDLE, DWORD, LPSERVICE_STATUS) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
BOOL WINAPI refuseQuery(SC_HANDLE, LPSERVICE_STATUS) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

// The waits' clock: every Sleep really sleeps and moves the clock on by g_clockStep.
DWORD g_clock = 0;
// Set through WaitWatch; with 0 the waits' clock stands still, so only the service's own progress
// can end a wait.
DWORD g_clockStep = 0;
std::vector<DWORD> g_sleeps;
int g_queries = 0;
decltype(&Sleep) g_realSleep;
decltype(&QueryServiceStatus) g_realQuery;
DWORD WINAPI fakeTickCount() { return g_clock; }
// The pause is recorded and the clock moved on before the real sleep, so a tick-count reading
// right after sees the whole step. The real sleep still gives the service time to progress.
void WINAPI recordSleep(DWORD milliseconds) {
    g_sleeps.push_back(milliseconds);
    g_clock += g_clockStep;
    g_realSleep(milliseconds);
}
// A wait that would never end reads STOPPED after 100 pauses: the test then fails on its
// clock or its sleeps instead of hanging.
constexpr std::size_t kRunawayPauses = 100;
// From the 101st pause on, the real state is overwritten with STOPPED while the call's own result
// is kept. A runaway wait then ends, and the test fails on its clock or its sleeps instead of
// hanging.
BOOL WINAPI countQuery(SC_HANDLE service, LPSERVICE_STATUS status) {
    ++g_queries;
    const BOOL result = g_realQuery(service, status);
    if (g_sleeps.size() > kRunawayPauses) status->dwCurrentState = SERVICE_STOPPED;
    return result;
}

// An enumeration of made-up services, laid out as the manager lays out its block.
struct Enumeration {
    // Each name serves as both the key name and the display name of its record.
    std::vector<std::string> names;
    std::vector<std::string> addedAfterSizing;  // appear between the sizing and the listing call
    // What the sizing call, the one with a null block, answers: by default ERROR_MORE_DATA with
    // FALSE.
    DWORD sizingCode = ERROR_MORE_DATA;
    BOOL sizingResult = FALSE;
    int listingsTooSmall = 0;  // listing calls answered with ERROR_MORE_DATA whatever the size
    DWORD listingCode = 0;     // nonzero: every listing call fails with it
    // Every call is recorded, sizing ones included, so the sizes of these vectors also count the
    // calls.
    std::vector<DWORD> states;
    std::vector<DWORD> types;

    // One record per name, plus the name twice with its terminator each, e.g. "ab" needs
    // sizeof(ENUM_SERVICE_STATUSA) + 6 bytes; the block is filled in exactly that layout, without
    // padding.
    DWORD required() const {
        DWORD size = 0;
        for (const std::string& name : names)
            size += static_cast<DWORD>(sizeof(ENUM_SERVICE_STATUSA) + 2 * (name.size() + 1));
        return size;
    }
};
Enumeration g_enumeration;

// Stands in for EnumServicesStatusA, with the resume handle ignored, so everything comes in one
// call. A null block answers the sizing call with the current need. Any other call first adds the
// late services, so its need can exceed what sizing reported. It then fails with listingCode, or
// with ERROR_MORE_DATA while listingsTooSmall lasts or the block is short; otherwise it fills the
// block.
BOOL WINAPI fakeEnumerate(SC_HANDLE, DWORD type, DWORD state, LPENUM_SERVICE_STATUSA block, DWORD size, LPDWORD needed,
                          LPDWORD returned, LPDWORD) {
    Enumeration& e = g_enumeration;
    e.types.push_back(type);
    e.states.push_back(state);
    *returned = 0;
    *needed = e.required();
    if (block == nullptr) {
        SetLastError(e.sizingCode);
        return e.sizingResult;
    }
    // The late services are added once only, so a retry with a larger block succeeds.
    e.names.insert(e.names.end(), e.addedAfterSizing.begin(), e.addedAfterSizing.end());
    e.addedAfterSizing.clear();
    *needed = e.required();
    if (e.listingCode != 0) {
        SetLastError(e.listingCode);
        return FALSE;
    }
    // listingsTooSmall fails that many calls whatever their size; 1000 outlasts any sensible
    // number of retries.
    if (e.listingsTooSmall > 0 || size < e.required()) {
        e.listingsTooSmall -= e.listingsTooSmall > 0 ? 1 : 0;
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    // Records first, their texts after them (key name, then display name, both the name).
    char* text = reinterpret_cast<char*>(block + e.names.size());
    for (std::size_t i = 0; i < e.names.size(); ++i) {
        block[i].lpServiceName = text;
        block[i].lpDisplayName = text + e.names[i].size() + 1;
        for (int copy = 0; copy < 2; ++copy) {
            std::memcpy(text, e.names[i].c_str(), e.names[i].size() + 1);
            text += e.names[i].size() + 1;
        }
        // Every record reads RUNNING: the state asked for is only recorded, never applied.
        block[i].ServiceStatus.dwCurrentState = SERVICE_RUNNING;
    }
    *returned = static_cast<DWORD>(e.names.size());
    return TRUE;
}

// The expected native result: names joined by commas, without spaces; no names give an empty
// string.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) text += (i > 0 ? "," : "") + names[i];
    return text;
}

// Every test service installed for the program's run, removed after it.
class Installation : public ::testing::Environment {
public:
    // installAll runs once before the first test and removeAll once after the last.
    void SetUp() override { servicetest::installAll(); }
    void TearDown() override { servicetest::removeAll(); }
};
// gtest takes ownership of the environment; the pointer exists only so that registration happens
// at namespace scope.
[[maybe_unused]] ::testing::Environment* const g_installation = ::testing::AddGlobalTestEnvironment(new Installation);

class ServiceNatives : public nativestest::KXWindowsServiceNatives {
protected:
    kxtest::HeapBlocks heap{module};

    // stopAll comes first so that no service left running by an earlier test changes the states
    // read here.
    void SetUp() override {
        servicetest::stopAll();
        g_calls = {};
        g_enumeration = {};
        g_sleeps.clear();
        g_queries = 0;
        g_clock = 0;
        g_clockStep = 0;
    }
    void TearDown() override { servicetest::stopAll(); }

    // The natives with 8-bit arguments; each checks what every call must leave behind.
    bool start(const std::string& displayName) {
        startNative(env, cls, host.latin1(displayName));
        return settled();
    }
    bool stop(const std::string& displayName) {
        stopNative(env, cls, host.latin1(displayName));
        return settled();
    }
    std::optional<jint> status(const std::string& displayName) {
        const jint state = statusNative(env, cls, host.latin1(displayName));
        // 0 is no SERVICE_* state, so statusNative can keep it for failure.
        EXPECT_EQ(state == 0, host.pending()) << "0 only together with an exception";
        return settled() ? std::optional<jint>(state) : std::nullopt;
    }
    std::optional<std::string> list(bool activeOnly) {
        const jstring names = listNative(env, cls, activeOnly ? JNI_TRUE : JNI_FALSE);
        EXPECT_EQ(names == nullptr, host.pending());
        std::optional<std::string> text;
        if (names != nullptr) text = jnihost::narrow(host.text(names));
        // Called for its checks; whether something is pending is already known from names.
        settled();
        return text;
    }
    // True when no exception is pending; nothing pinned, every heap block released.
    bool settled() {
        EXPECT_EQ(host.pinnedStrings(), 0);
        EXPECT_EQ(heap.live(), 0u);
        // Local references are dropped after each call, so the repeated-call test does not pile
        // them up.
        host.resetLocalReferences();
        return !host.pending();
    }

    // Records the waits' pauses and queries; the clock moves on by clockStep at each pause.
    struct WaitWatch {
        // Patches Sleep, GetTickCount and QueryServiceStatus in the DLL's imports while it lives,
        // and saves the originals for recordSleep and countQuery. The globals are shared, so only
        // one WaitWatch may exist at a time.
        WaitWatch(HMODULE module, DWORD clockStep)
            : sleep(module, "KERNEL32.dll", "Sleep", static_cast<decltype(&Sleep)>(recordSleep)),
              clock(module, "KERNEL32.dll", "GetTickCount", static_cast<decltype(&GetTickCount)>(fakeTickCount)),
              query(module, "ADVAPI32.dll", "QueryServiceStatus",
                    static_cast<decltype(&QueryServiceStatus)>(countQuery)) {
            g_realSleep = sleep.original<decltype(Sleep)>();
            g_realQuery = query.original<decltype(QueryServiceStatus)>();
            g_clockStep = clockStep;
        }
        kxtest::ImportPatch sleep, clock, query;
    };
};

// The cases that start, stop or read the state of the installed test services.
class ServiceControl : public ServiceNatives {};

// The cases whose calls end before any real service manager call.
class ServiceNativesBeforeTheManager : public ServiceNatives {};

TEST_F(ServiceControl, StartStopAndStatusFollowTheServiceThroughItsPendingStates) {
    // Step 0: the clock stands still, so only the services' own progress ends the waits.
    const WaitWatch watch(module, 0);
    for (const TestService* service : {&servicetest::kRun, &servicetest::kSlowStart, &servicetest::kSlowStop}) {
        SCOPED_TRACE(service->keyName);
        EXPECT_EQ(status(service->displayName), SERVICE_STOPPED);
        g_sleeps.clear();
        g_queries = 0;
        EXPECT_TRUE(start(service->displayName));
        EXPECT_EQ(status(service->displayName), SERVICE_RUNNING);
        EXPECT_TRUE(stop(service->displayName));
        EXPECT_EQ(status(service->displayName), SERVICE_STOPPED);
        // Every pause is 200 ms and is followed by one query; the slow ones take several.
        ASSERT_GE(g_sleeps.size(), 2u);
        EXPECT_EQ(g_sleeps, std::vector<DWORD>(g_sleeps.size(), 200));
        // The two status queries aside.
        EXPECT_EQ(static_cast<std::size_t>(g_queries) - 2, g_sleeps.size());
        // The slow services spend 1000 ms in their slow phase, which at 200 ms per pause is at
        // least 5 pauses.
        if (service != &servicetest::kRun) { EXPECT_GE(g_sleeps.size(), 5u); }
    }
}

TEST_F(ServiceControl, OperationsThatEndInAnotherStateRaiseTheirMessages) {
    // kStopInStart ends its start in STOPPED instead of RUNNING.
    const TestService& stopsItself = servicetest::kStopInStart;
    EXPECT_FALSE(start(stopsItself.displayName));
    expectRaised(std::string("Service '") + stopsItself.displayName + "' (key '" + stopsItself.keyName +
                 "') seems not to be started");
    EXPECT_EQ(status(stopsItself.displayName), SERVICE_STOPPED);

    // kPause ends its start in PAUSED, which is refused as a start but can still be stopped.
    const TestService& pauses = servicetest::kPause;
    EXPECT_FALSE(start(pauses.displayName));
    expectRaised(std::string("Service '") + pauses.displayName + "' (key '" + pauses.keyName +
                 "') seems not to be started");
    EXPECT_EQ(status(pauses.displayName), SERVICE_PAUSED);
    EXPECT_TRUE(stop(pauses.displayName));

    // kBounce starts normally but refuses to stop and stays RUNNING.
    const TestService& bounces = servicetest::kBounce;
    EXPECT_TRUE(start(bounces.displayName));
    EXPECT_FALSE(stop(bounces.displayName));
    expectRaised(std::string("Service '") + bounces.displayName + "' (key '" + bounces.keyName +
                 "') seems not to be stopped");
    EXPECT_EQ(status(bounces.displayName), SERVICE_RUNNING);
}

TEST_F(ServiceControl, RefusalsOfTheManagerRaiseWithItsText) {
    const TestService& run = servicetest::kRun;
    const std::string names = std::string("'") + run.displayName + "' (key '" + run.keyName + "')";
    // Stopping a stopped service, starting a running one: the manager's own refusals, no wait.
    const WaitWatch watch(module, 0);
    EXPECT_FALSE(stop(run.displayName));
    expectRaised("Unable to stop service " + names + " : Windows error : " + describedError(ERROR_SERVICE_NOT_ACTIVE));
    EXPECT_TRUE(start(run.displayName));
    g_sleeps.clear();
    EXPECT_FALSE(start(run.displayName));
    expectRaised("Unable to start service " + names +
                 " : Windows error : " + describedError(ERROR_SERVICE_ALREADY_RUNNING));
    // No pause recorded: the manager's refusal is raised at once, without a wait.
    EXPECT_TRUE(g_sleeps.empty());

    // A key name where a display name is expected is not found as a display name.
    const std::vector<std::function<bool()>> operations = {[&] { return start(run.keyName); },
                                                           [&] { return stop(run.keyName); }};
    for (const auto& operation : operations) {
        EXPECT_FALSE(operation());
        expectRaised(std::string("Unable to get service key for service '") + run.keyName +
                     "' : Windows error : " + describedError(ERROR_SERVICE_DOES_NOT_EXIST));
    }
    // The status native looks the name up the same way and raises the same message.
    EXPECT_EQ(status(run.keyName), std::nullopt);
    expectRaised(std::string("Unable to get service key for service '") + run.keyName +
                 "' : Windows error : " + describedError(ERROR_SERVICE_DOES_NOT_EXIST));
}

TEST_F(ServiceControl, InjectedFailuresRaiseTheirMessages) {
    const TestService& run = servicetest::kRun;
    const std::string names = std::string("'") + run.displayName + "' (key '" + run.keyName + "')";
    const std::string denied = describedError(ERROR_ACCESS_DENIED);
    {
        // Each patch lasts to its closing brace, so later blocks and the final status use the real
        // functions.
        KX_PATCH_IMPORT(patch, module, "ADVAPI32.dll", OpenServiceA, refuseService);
        EXPECT_FALSE(start(run.displayName));
        expectRaised("Unable to open service " + names + " : Windows error : " + denied);
    }
    {
        const WaitWatch watch(module, 0);
        KX_PATCH_IMPORT(patch, module, "ADVAPI32.dll", StartServiceA, refuseStart);
        EXPECT_FALSE(start(run.displayName));
        expectRaised("Unable to start service " + names +
                     " : Windows error : " + describedError(ERROR_SERVICE_DISABLED));
        EXPECT_TRUE(g_sleeps.empty()) << "no wait after a refused start";
    }
    // ASSERT: the stop and status blocks below need a running service to reach ControlService and
    // the query.
    ASSERT_TRUE(start(run.displayName));
    {
        const WaitWatch watch(module, 0);
        KX_PATCH_IMPORT(patch, module, "ADVAPI32.dll", ControlService, refuseControl);
        EXPECT_FALSE(stop(run.displayName));
        expectRaised("Unable to stop service " + names + " : Windows error : " + denied);
        EXPECT_TRUE(g_sleeps.empty()) << "no wait after a refused stop";
    }
    {
        KX_PATCH_IMPORT(patch, module, "ADVAPI32.dll", QueryServiceStatus, refuseQuery);
        EXPECT_EQ(status(run.displayName), std::nullopt);
        expectRaised("Unable to get status for service " + names +
                     " : Windows error : " + describedError(ERROR_INVALID_HANDLE));
    }
    // With the patch gone, the real query still reads RUNNING: the refused stop changed nothing.
    EXPECT_EQ(status(run.displayName), SERVICE_RUNNING);
}

TEST_F(ServiceNativesBeforeTheManager, ARefusedManagerRaisesForEachOperationWithNothingElseCalled) {
    // Every other manager function is replaced by a counter, so any call reaching one of them
    // would raise total() above the four OpenSCManagerA calls.
    KX_PATCH_IMPORT(open, module, "ADVAPI32.dll", OpenSCManagerA, refuseManager);
    KX_PATCH_IMPORT(key, module, "ADVAPI32.dll", GetServiceKeyNameA, countKeyName);
    KX_PATCH_IMPORT(service, module, "ADVAPI32.dll", OpenServiceA, countOpenService);
    KX_PATCH_IMPORT(enumerate, module, "ADVAPI32.dll", EnumServicesStatusA, countEnumerate);
    KX_PATCH_IMPORT(close, module, "ADVAPI32.dll", CloseServiceHandle, countClose);
    const std::string message = "Unable to open SCManager : Windows error : " + describedError(ERROR_ACCESS_DENIED);
    const char* name = servicetest::kRun.displayName;
    EXPECT_FALSE(start(name));
    expectRaised(message);
    EXPECT_FALSE(stop(name));
    expectRaised(message);
    EXPECT_EQ(status(name), std::nullopt);
    expectRaised(message);
    EXPECT_EQ(list(false), std::nullopt);
    expectRaised(message);
    // One refused open per operation and no close, since nothing was opened.
    EXPECT_EQ(g_calls.openManager, 4);
    EXPECT_EQ(g_calls.total(), 4);
}

TEST_F(ServiceControl, WaitsGiveUpOnAServiceWhoseCheckpointStandsStill) {
    // Each pause moves the waits' clock on by 20 s.
    const WaitWatch watch(module, 20000);
    struct Case {
        const TestService* service;
        bool starting;
        DWORD earliest, latest;  // clock at give-up: past the patience, within one pause of it
    };
    // With 20 s steps, the first reading past a 30 s patience is 40000 and the first past 60 s is
    // 80000; the latest bound allows one further step.
    const std::vector<Case> cases = {
        {&servicetest::kStuckStart, true, 40000, 60000},      // hint 1 s: 30 s apply
        {&servicetest::kStuckLongHint, true, 80000, 100000},  // hint 60 s
        {&servicetest::kStuckStop, false, 40000, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service->keyName);
        const std::string names = std::string("'") + c.service->displayName + "' (key '" + c.service->keyName + "')";
        if (c.starting) {
            // Reset just before the operation, so only its own pauses move the clock.
            g_clock = 0;
            EXPECT_FALSE(start(c.service->displayName));
            expectRaised("Service " + names + " seems not to be started");
            EXPECT_EQ(status(c.service->displayName), SERVICE_START_PENDING);
        } else {
            // kStuckStop gets stuck only in its stop, so its start succeeds first.
            EXPECT_TRUE(start(c.service->displayName));
            g_clock = 0;
            EXPECT_FALSE(stop(c.service->displayName));
            expectRaised("Service " + names + " seems not to be stopped");
            // The native gives up without ending the service; TearDown's stopAll brings it down.
            EXPECT_EQ(status(c.service->displayName), SERVICE_STOP_PENDING);
        }
        EXPECT_GE(g_clock, c.earliest);
        EXPECT_LE(g_clock, c.latest);
    }
    // A checkpoint that advances at every pause is waited for, however long it takes.
    g_clock = 0;
    // Its checkpoint advances, so the wait goes on to at least 60000, past the 40000 where a
    // standing checkpoint with a 1 s hint is given up.
    EXPECT_TRUE(start(servicetest::kSlowStart.displayName));
    EXPECT_GE(g_clock, 60000u);
}

TEST_F(ServiceControl, TheListHoldsTheTestServicesByState) {
    // Started directly through the manager: kPause ends PAUSED and kStuckStart stays
    // START_PENDING, and both must still count as active.
    ASSERT_TRUE(servicetest::start(servicetest::kRun));
    ASSERT_TRUE(servicetest::start(servicetest::kPause));
    ASSERT_TRUE(servicetest::start(servicetest::kStuckStart));
    const std::optional<std::string> all = list(false), active = list(true);
    ASSERT_TRUE(all && active);
    // Padding with commas matches whole entries only, so a name that is a prefix of another does
    // not match; a display name containing a comma is still found as a whole.
    const auto holds = [](const std::string& list, const char* name) {
        const std::string padded = "," + list + ",";
        return padded.find(std::string(",") + name + ",") != std::string::npos;
    };
    for (const TestService* service : servicetest::kAll) {
        SCOPED_TRACE(service->keyName);
        EXPECT_TRUE(holds(*all, service->displayName));
        const bool running =
            service == &servicetest::kRun || service == &servicetest::kPause || service == &servicetest::kStuckStart;
        EXPECT_EQ(holds(*active, service->displayName), running);
    }
}

TEST_F(ServiceNatives, TheListComesBackWholeInEnumerationOrder) {
    // The real enumeration is replaced for the whole test.
    KX_PATCH_IMPORT(patch, module, "ADVAPI32.dll", EnumServicesStatusA, fakeEnumerate);
    std::vector<std::string> many;
    for (int i = 0; i < 400; ++i) many.push_back("Service number " + std::to_string(i) + " with a longer name");
    // Cases: 400 long names, a single name with a comma, no names, empty names, and a
    // 3000-character name beside one with a byte above 0x7F.
    const std::vector<std::vector<std::string>> cases = {
        many, {"Only, one"}, {}, {"", "b", ""}, {std::string(3000, 'x'), "caf\xE9"}};
    for (const std::vector<std::string>& names : cases) {
        g_enumeration = {};
        g_enumeration.names = names;
        EXPECT_EQ(list(true), joined(names));
        // Two calls per list: sizing always asks for SERVICE_STATE_ALL, and the listing asks for
        // the state requested.
        EXPECT_EQ(g_enumeration.states, (std::vector<DWORD>{SERVICE_STATE_ALL, SERVICE_ACTIVE}));
        EXPECT_EQ(g_enumeration.types, std::vector<DWORD>(2, SERVICE_WIN32));
    }
    // Confirms that the first case really was long, over 15000 characters.
    ASSERT_GT(joined(many).size(), 5000u * 3);
    g_enumeration = {};
    g_enumeration.names = {"a"};
    EXPECT_EQ(list(false), "a");
    EXPECT_EQ(g_enumeration.states, (std::vector<DWORD>{SERVICE_STATE_ALL, SERVICE_STATE_ALL}));

    // Services added between the sizing and the listing call: a larger block.
    g_enumeration = {};
    g_enumeration.names = {"first"};
    g_enumeration.addedAfterSizing = many;
    std::vector<std::string> all = {"first"};
    all.insert(all.end(), many.begin(), many.end());
    EXPECT_EQ(list(false), joined(all));
    // Sizing, a listing that comes back short once the late services appear, then one with a block
    // large enough.
    EXPECT_EQ(g_enumeration.states.size(), 3u);
}

TEST_F(ServiceNatives, ListFailuresRaiseTheirMessages) {
    KX_PATCH_IMPORT(patch, module, "ADVAPI32.dll", EnumServicesStatusA, fakeEnumerate);
    const std::string sizing = "Unable to get size needed for services list : Windows error : ";
    const std::string listing = "Unable to get services list : Windows error : ";
    struct Case {
        DWORD sizingCode;
        BOOL sizingResult;
        DWORD listingCode;
        int listingsTooSmall;
        std::string message;
    };
    // Sizing that fails, sizing that reports success (still raised, with its last error, even
    // ERROR_SUCCESS), a failing listing, and a listing that stays too small.
    const std::vector<Case> cases = {
        {ERROR_ACCESS_DENIED, FALSE, 0, 0, sizing + describedError(ERROR_ACCESS_DENIED)},
        {ERROR_ACCESS_DENIED, TRUE, 0, 0, sizing + describedError(ERROR_ACCESS_DENIED)},
        {ERROR_SUCCESS, TRUE, 0, 0, sizing + describedError(ERROR_SUCCESS)},
        {ERROR_MORE_DATA, FALSE, ERROR_INVALID_HANDLE, 0, listing + describedError(ERROR_INVALID_HANDLE)},
        {ERROR_MORE_DATA, FALSE, 0, 1000, listing + describedError(ERROR_MORE_DATA)},
    };
    for (const Case& c : cases) {
        g_enumeration = {};
        g_enumeration.names = {"a", "b"};
        g_enumeration.sizingCode = c.sizingCode;
        g_enumeration.sizingResult = c.sizingResult;
        g_enumeration.listingCode = c.listingCode;
        g_enumeration.listingsTooSmall = c.listingsTooSmall;
        EXPECT_EQ(list(false), std::nullopt);
        expectRaised(c.message);
    }
    // States belong to the last case only, the one answering 1000 calls too small, so the natives
    // give up within 10 calls.
    EXPECT_LE(g_enumeration.states.size(), 10u) << "a listing that brings nothing is not repeated for ever";
}

TEST_F(ServiceNatives, MessagesAreCutAtTheErrorTextArea) {
    // A 1000-character name, not found as a display name, makes a message longer than the error
    // text area.
    const std::string longName(1000, 'n');
    EXPECT_EQ(status(longName), std::nullopt);
    ASSERT_TRUE(host.pending());
    const std::u16string message = host.exception().message();
    // The raised message keeps only the first kErrorTextCapacity - 1 characters of the full
    // message.
    EXPECT_EQ(message.size(), static_cast<std::size_t>(kErrorTextCapacity - 1));
    EXPECT_EQ(message, widen(("Unable to get service key for service '" + longName).substr(0, kErrorTextCapacity - 1)));
    host.clearPending();
}

TEST_F(ServiceNativesBeforeTheManager, NullDisplayNamesRaiseNullPointerExceptionWithoutOpeningTheManager) {
    // The manager is patched only to count; a null name must be rejected before it is opened.
    KX_PATCH_IMPORT(open, module, "ADVAPI32.dll", OpenSCManagerA, refuseManager);
    startNative(env, cls, nullptr);
    EXPECT_FALSE(settled());
    expectRaised("displayName is null", "java/lang/NullPointerException");
    stopNative(env, cls, nullptr);
    EXPECT_FALSE(settled());
    expectRaised("displayName is null", "java/lang/NullPointerException");
    // 0 together with a NullPointerException, as for every failed status.
    EXPECT_EQ(statusNative(env, cls, nullptr), 0);
    EXPECT_FALSE(settled());
    expectRaised("displayName is null", "java/lang/NullPointerException");
    EXPECT_EQ(g_calls.openManager, 0);
}

TEST_F(ServiceControl, RepeatedCallsLeaveHandlesAndHeapWhereTheyWere) {
    const TestService& run = servicetest::kRun;
    ASSERT_EQ(status(run.displayName), SERVICE_STOPPED);
    ASSERT_TRUE(list(false).has_value());
    // Baseline taken after one status and one list, so handles the first calls keep for good are
    // not counted as leaks.
    const int before = kxtest::countOpenHandles();
    for (int i = 0; i < 1000 && !HasFailure(); ++i) {
        EXPECT_EQ(status(run.displayName), SERVICE_STOPPED);
        if (i % 100 == 0) {
            // Every 100th round also takes a failure path, a key name given for a display name,
            // and lists, alternating active-only.
            EXPECT_EQ(status(run.keyName), std::nullopt);
            host.clearPending();
            EXPECT_TRUE(list(i % 200 == 0).has_value());
        }
    }
    for (int i = 0; i < 50 && !HasFailure(); ++i) {
        EXPECT_TRUE(start(run.displayName)) << i;
        EXPECT_TRUE(stop(run.displayName)) << i;
        servicetest::stop(run);  // the process gone and a moment's rest before the next run
    }
    // 1000 status calls, the error and list paths, and 50 start/stop pairs must leave the
    // process's handle count where it was.
    EXPECT_EQ(kxtest::countOpenHandles(), before);
    EXPECT_EQ(heap.live(), 0u);
}

}  // namespace
