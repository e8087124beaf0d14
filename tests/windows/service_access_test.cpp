// What the service native methods ask the service manager for, and what they give back:
// the access rights of every manager and service they open, what a standard user can do
// with them, and every handle closed once on every path, against the made-up manager.
#include "kx_util_windows_KXWindows.h"

#include "jni/errors.h"
#include "jnihost/jnihost.h"
#include "tests/windows/fake_service_manager.h"
#include "tests/windows/natives_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using servicefake::Failure;

// Besides the failures of the made-up manager, a refused manager and a refused service.
enum class Refusal { none, manager, service };

enum class Operation { start, stop, status, list };

struct Case {
    Operation operation;
    Failure failure = Failure::none;
    Refusal refusal = Refusal::none;
};

std::string describe(const Case& c) {
    static const char* const operations[] = {"start", "stop", "status", "list"};
    static const char* const failures[] = {"none", "keyName", "operation", "staysPending"};
    static const char* const refusals[] = {"", ", manager refused", ", service refused"};
    return std::string(operations[static_cast<int>(c.operation)]) + ", failing at " +
           failures[static_cast<int>(c.failure)] + refusals[static_cast<int>(c.refusal)];
}

using nativestest::describedError;

class ServiceAccess : public nativestest::KXWindowsServiceNatives {
protected:
    servicefake::FakeServiceManager fake{module};
    servicefake::Manager& manager = servicefake::manager();

    // Runs the case on a fresh made-up manager holding one service, where the caller holds the
    // rights given; whether the method succeeded. The message it raised is left pending.
    bool run(const Case& c, DWORD managerRights = SC_MANAGER_ALL_ACCESS, DWORD serviceRights = SERVICE_ALL_ACCESS) {
        manager = servicefake::Manager{};
        manager.managerRights = c.refusal == Refusal::manager ? 0 : managerRights;
        manager.serviceRights = c.refusal == Refusal::service ? 0 : serviceRights;
        manager.failure = c.failure;
        manager.services = {{"KXMadeUpKey", "KX made-up service"}};
        const jstring name = host.latin1("KX made-up service");
        switch (c.operation) {
            case Operation::start:
                manager.currentState = SERVICE_STOPPED;
                manager.settledState = SERVICE_RUNNING;
                startNative(env, cls, name);
                break;
            case Operation::stop:
                manager.currentState = SERVICE_RUNNING;
                manager.settledState = SERVICE_STOPPED;
                stopNative(env, cls, name);
                break;
            case Operation::status: {
                manager.currentState = SERVICE_RUNNING;
                const jint state = statusNative(env, cls, name);
                EXPECT_EQ(state == SERVICE_RUNNING, !host.pending());
                break;
            }
            case Operation::list: {
                const jstring names = listNative(env, cls, JNI_FALSE);
                EXPECT_EQ(names != nullptr, !host.pending());
                if (names != nullptr) { EXPECT_EQ(jnihost::narrow(host.text(names)), "KX made-up service"); }
                break;
            }
        }
        host.resetLocalReferences();
        return !host.pending();
    }
};

TEST_F(ServiceAccess, TheManagerIsOpenedToConnectOrToListAndTheServiceWithWhatTheOperationNeeds) {
    struct Expected {
        Operation operation;
        DWORD managerAccess, serviceAccess;  // 0: no service opened
    };
    const Expected cases[] = {
        {Operation::start, SC_MANAGER_CONNECT, SERVICE_START | SERVICE_QUERY_STATUS},  // 0x14
        {Operation::stop, SC_MANAGER_CONNECT, SERVICE_STOP | SERVICE_QUERY_STATUS},    // 0x24
        {Operation::status, SC_MANAGER_CONNECT, SERVICE_QUERY_STATUS},                 // 0x4
        {Operation::list, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE, 0},
    };
    for (const Expected& e : cases) {
        const Case c{e.operation};
        SCOPED_TRACE(describe(c));
        EXPECT_TRUE(run(c));
        EXPECT_EQ(manager.managerAccess, std::vector<DWORD>{e.managerAccess});
        EXPECT_EQ(manager.serviceAccess,
                  e.serviceAccess == 0 ? std::vector<DWORD>{} : std::vector<DWORD>{e.serviceAccess});
        EXPECT_FALSE(manager.foreignHandle) << "each call's handle holds the right the call needs";
    }
}

// A standard user (or an administrator without elevation) reads states and lists services;
// starting and stopping depend on the service's own rights, refused when opening it.
TEST_F(ServiceAccess, AStandardUserReadsStatesAndListsAndControlsWhatTheServiceAllows) {
    const std::string refusedOpen =
        "Unable to open service 'KX made-up service' (key 'KXMadeUpKey') : Windows error : ";
    struct Expected {
        Operation operation;
        DWORD serviceRights;
        bool succeeds;
    };
    const Expected cases[] = {
        {Operation::status, servicefake::kStandardUserOnService, true},
        {Operation::list, servicefake::kStandardUserOnService, true},
        {Operation::start, servicefake::kStandardUserOnService, false},
        {Operation::stop, servicefake::kStandardUserOnService, false},
        // Control delegated to the user on the service itself.
        {Operation::start, servicefake::kStandardUserOnService | SERVICE_START, true},
        {Operation::stop, servicefake::kStandardUserOnService | SERVICE_STOP, true},
    };
    for (const Expected& e : cases) {
        const Case c{e.operation};
        SCOPED_TRACE(describe(c) + ", service rights " + std::to_string(e.serviceRights));
        EXPECT_EQ(run(c, servicefake::kStandardUserAtManager, e.serviceRights), e.succeeds);
        if (!e.succeeds) expectRaised(refusedOpen + describedError(ERROR_ACCESS_DENIED));
        host.clearPending();
    }
}

TEST_F(ServiceAccess, EveryHandleOpenedIsClosedOnceOnEveryPath) {
    std::vector<Case> cases;
    for (Operation op : {Operation::start, Operation::stop, Operation::status}) {
        for (Failure f : {Failure::none, Failure::keyName, Failure::operation}) cases.push_back({op, f});
        for (Refusal r : {Refusal::manager, Refusal::service}) cases.push_back({op, Failure::none, r});
    }
    cases.push_back({Operation::start, Failure::staysPending});
    cases.push_back({Operation::stop, Failure::staysPending});
    cases.push_back({Operation::list});
    cases.push_back({Operation::list, Failure::none, Refusal::manager});
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c));
        EXPECT_EQ(run(c), c.failure == Failure::none && c.refusal == Refusal::none);
        host.clearPending();
        // Services are opened only after their manager, each closed once, in any order.
        const bool reachesService =
            c.operation != Operation::list && c.refusal == Refusal::none && c.failure != Failure::keyName;
        EXPECT_EQ(manager.opened.size(), (c.refusal == Refusal::manager ? 0u : 1u) + (reachesService ? 1u : 0u));
        std::vector<SC_HANDLE> opened = manager.opened, closed = manager.closed;
        std::sort(opened.begin(), opened.end());
        std::sort(closed.begin(), closed.end());
        EXPECT_EQ(closed, opened);
        EXPECT_FALSE(manager.foreignHandle);
    }
}

}  // namespace
