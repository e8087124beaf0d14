// A service manager made up in a module's imports, for the service methods' tests: nothing
// reaches Wine's manager (whose calls have crashed 32-bit Wine under qemu-user), and each
// refusal or failure comes on demand. It grants access as Windows does, by the caller's
// rights at the manager and on the service, and checks each call's handle for the right that
// call needs; it lists its services as Windows does a long list, at most 256 KB of records a
// call and the rest through the resume handle; and it records what it was asked and every
// handle it handed out and took back.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace servicefake {

constexpr DWORD kMostBytesPerCall = 256 * 1024;

// What a standard user holds at the manager (an administrator without elevation too).
constexpr DWORD kStandardUserAtManager =
    SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS | READ_CONTROL;
// What a standard user holds on most services: everything but changing them.
constexpr DWORD kStandardUserOnService = SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS |
                                         SERVICE_INTERROGATE | SERVICE_USER_DEFINED_CONTROL | READ_CONTROL;

// Where the manager fails, if anywhere, besides the access it refuses.
enum class Failure { none, keyName, operation, staysPending };

struct Service {
    std::string keyName, displayName;
    // The bytes its record and texts take in a listing.
    DWORD size() const {
        return static_cast<DWORD>(sizeof(ENUM_SERVICE_STATUSA) + keyName.size() + 1 + displayName.size() + 1);
    }
};

struct Manager {
    // What the caller holds, and how the manager behaves.
    DWORD managerRights = SC_MANAGER_ALL_ACCESS;
    DWORD serviceRights = SERVICE_ALL_ACCESS;  // on the one service that control finds
    Failure failure = Failure::none;
    DWORD currentState = SERVICE_STOPPED;
    DWORD settledState = SERVICE_RUNNING;  // what the service reports once no longer pending
    std::vector<Service> services;         // listed in this order
    int failingPage = -1;                  // a listing call, counted from 0, that fails with pageError
    DWORD pageError = 0;

    // What it was asked, and what it handed out and took back.
    std::vector<DWORD> managerAccess, serviceAccess;
    std::vector<SC_HANDLE> opened, closed;
    int listings = 0;  // listing calls with a block
    std::vector<DWORD> states, blockSizes;
    bool foreignHandle = false;  // a handle it never handed out, or one without the right the call needs
    DWORD clock = 0;             // the waits' clock, 20 s a pause

    DWORD bytesFrom(std::size_t first) const;
};

// The made-up manager, fresh for each FakeServiceManager.
Manager& manager();

// The service calls of module (KXWindows.dll), and its waits' pause and clock, replaced for the
// guard's life.
class FakeServiceManager {
public:
    explicit FakeServiceManager(HMODULE module);

private:
    kxtest::ImportPatch open_, keyName_, openService_, close_, start_, control_, query_, enumerate_, sleep_, clock_;
};

}  // namespace servicefake
