/*
 * Stands in for a module's service-control calls and for its pause and clock, all working on one
 * shared Manager that tests set up beforehand and inspect afterwards. Handles are addresses inside
 * a 64-byte array, and each is stored in g_granted with the rights it was granted. Every later
 * call looks its handle up there for the one right it needs and sets foreignHandle when the handle
 * is missing or lacks that right. Start and stop move currentState to a pending state, and the
 * next status query settles it. The listing fills the caller's block and carries on through the
 * resume handle. The constructor installs every patch and then resets Manager and the grant table.
 */
#include "tests/windows/fake_service_manager.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace servicefake {
namespace {

// Shared by every replacement below and reachable through manager(); each FakeServiceManager
// replaces it with a fresh Manager.
Manager g_manager;

// Made-up handles, addresses no real handle can share, each with the access it was granted.
char g_handleSlots[64];
// An entry is erased on close, so closing the same handle twice is flagged as foreign the second
// time.
std::map<SC_HANDLE, DWORD> g_granted;

// The index comes from opened.size(), which closing never shrinks, so no two handles ever share a
// slot. The 65th request of one guard fails with ERROR_NOT_ENOUGH_MEMORY.
SC_HANDLE handOut(DWORD granted) {
    const std::size_t next = g_manager.opened.size();
    if (next == sizeof g_handleSlots) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), nullptr;
    const auto handle = reinterpret_cast<SC_HANDLE>(&g_handleSlots[next]);
    g_manager.opened.push_back(handle);
    g_granted[handle] = granted;
    return handle;
}

// Whether handle was handed out with every right in needed; refused as Windows does otherwise.
bool holds(SC_HANDLE handle, DWORD needed) {
    const auto found = g_granted.find(handle);
    if (found != g_granted.end() && (found->second & needed) == needed) return true;
    // An unknown handle gets ERROR_INVALID_HANDLE and a known one without the right gets
    // ERROR_ACCESS_DENIED; both set the flag.
    g_manager.foreignHandle = true;
    SetLastError(found == g_granted.end() ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
    return false;
}

// Granted when the caller holds every right asked for (generic rights are not mapped).
SC_HANDLE grant(DWORD asked, DWORD held) {
    // The handle keeps only the rights asked for, not everything held. Example: asking for
    // SERVICE_START while holding kStandardUserOnService fails, because SERVICE_START is outside
    // held.
    if ((asked & held) != asked) return SetLastError(ERROR_ACCESS_DENIED), nullptr;
    return handOut(asked);
}

SC_HANDLE WINAPI openManager(LPCSTR, LPCSTR, DWORD access) {
    // Recorded before the grant, so refused opens appear as well.
    g_manager.managerAccess.push_back(access);
    return grant(access | SC_MANAGER_CONNECT, g_manager.managerRights);  // connecting is implied
}

BOOL WINAPI keyName(SC_HANDLE manager, LPCSTR, LPSTR key, LPDWORD capacity) {
    if (!holds(manager, SC_MANAGER_CONNECT)) return FALSE;
    // Checked after the handle, so a bad handle still reports its own error first.
    if (g_manager.failure == Failure::keyName) return SetLastError(ERROR_SERVICE_DOES_NOT_EXIST), FALSE;
    const char name[] = "KXMadeUpKey";
    // The buffer must fit the terminator too. On success, capacity becomes the length without it.
    if (*capacity < sizeof name) return SetLastError(ERROR_INSUFFICIENT_BUFFER), FALSE;
    std::memcpy(key, name, sizeof name);
    *capacity = sizeof name - 1;
    return TRUE;
}

SC_HANDLE WINAPI openService(SC_HANDLE manager, LPCSTR, DWORD access) {
    // Recorded even when the manager handle is refused.
    g_manager.serviceAccess.push_back(access);
    if (!holds(manager, SC_MANAGER_CONNECT)) return nullptr;
    // Judged against serviceRights alone; managerRights plays no part here.
    return grant(access, g_manager.serviceRights);
}

BOOL WINAPI closeHandle(SC_HANDLE handle) {
    g_manager.closed.push_back(handle);
    // Every close lands in closed before the check, so foreign and repeated closes are visible
    // there too.
    if (g_granted.erase(handle) == 1) return TRUE;
    g_manager.foreignHandle = true;
    return SetLastError(ERROR_INVALID_HANDLE), FALSE;
}

void fillStatus(LPSERVICE_STATUS status) {
    *status = SERVICE_STATUS{};
    status->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    // Whatever state the last start, stop or query left.
    status->dwCurrentState = g_manager.currentState;
    status->dwWaitHint = 1000;
}

BOOL WINAPI startService(SC_HANDLE service, DWORD, LPCSTR*) {
    if (!holds(service, SERVICE_START)) return FALSE;
    // With Failure::operation the start fails and the state stays as it was.
    if (g_manager.failure == Failure::operation) return SetLastError(ERROR_SERVICE_DISABLED), FALSE;
    g_manager.currentState = SERVICE_START_PENDING;
    return TRUE;
}

BOOL WINAPI controlService(SC_HANDLE service, DWORD, LPSERVICE_STATUS status) {
    if (!holds(service, SERVICE_STOP)) return FALSE;
    if (g_manager.failure == Failure::operation) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
    // The new pending state is also reported back through status.
    g_manager.currentState = SERVICE_STOP_PENDING;
    fillStatus(status);
    return TRUE;
}

BOOL WINAPI queryStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
    if (!holds(service, SERVICE_QUERY_STATUS)) return FALSE;
    const bool pending =
        g_manager.currentState == SERVICE_START_PENDING || g_manager.currentState == SERVICE_STOP_PENDING;
    // A pending service settles at its first query unless staysPending is set. In that case it
    // never settles, and the caller's wait ends only when the fake clock passes its limit.
    if (pending && g_manager.failure != Failure::staysPending) g_manager.currentState = g_manager.settledState;
    // With Failure::operation, only a query of a service that is not pending fails; a pending one
    // settles and succeeds.
    if (!pending && g_manager.failure == Failure::operation) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
    fillStatus(status);
    return TRUE;
}

// As the platform does: records from the front of the block, their texts from its end, as
// many whole services as fit in the block's first 256 KB; the resume handle says where the
// next call goes on, and the bytes needed are those of the services still to come.
BOOL WINAPI enumerate(SC_HANDLE manager, DWORD type, DWORD state, LPENUM_SERVICE_STATUSA block, DWORD size,
                      LPDWORD needed, LPDWORD returned, LPDWORD resume) {
    Manager& m = g_manager;
    if (!holds(manager, SC_MANAGER_ENUMERATE_SERVICE)) return FALSE;
    // A type other than SERVICE_WIN32 is flagged through the same field.
    if (type != SERVICE_WIN32) m.foreignHandle = true;
    // The resume value is the index of the first service not yet returned.
    const std::size_t first = resume != nullptr ? *resume : 0;
    *returned = 0;
    // A size probe reports the bytes still to come. It is not recorded and not counted in
    // listings.
    if (block == nullptr) {
        *needed = m.bytesFrom(first);
        return SetLastError(ERROR_MORE_DATA), FALSE;
    }
    m.states.push_back(state);
    m.blockSizes.push_back(size);
    // Only calls with a block are counted. The call whose count, taken from 0, equals failingPage
    // fails; the default of -1 never matches.
    if (m.listings++ == m.failingPage) return SetLastError(m.pageError), FALSE;
    const DWORD usable = std::min(size, kMostBytesPerCall);
    auto* records = block;
    // Texts are written backward from the end of the usable part, while records grow forward from
    // the start.
    char* textEnd = reinterpret_cast<char*>(block) + usable;
    DWORD used = 0;
    std::size_t next = first;
    // Only whole services are taken. Example: sizes 60 and 50 with 100 usable take the first (used
    // 60) and stop, since 110 exceeds 100. That returns 1, with needed 50 and resume 1.
    for (; next < m.services.size() && used + m.services[next].size() <= usable; ++next) {
        const Service& service = m.services[next];
        used += service.size();
        auto place = [&](const std::string& text) {
            textEnd -= text.size() + 1;
            std::memcpy(textEnd, text.c_str(), text.size() + 1);
            return textEnd;
        };
        ENUM_SERVICE_STATUSA& record = *records++;
        record.lpServiceName = place(service.keyName);
        record.lpDisplayName = place(service.displayName);
        record.ServiceStatus = SERVICE_STATUS{SERVICE_WIN32_OWN_PROCESS, SERVICE_RUNNING, 0, 0, 0, 0, 0};
    }
    *returned = static_cast<DWORD>(next - first);
    // Once the list is finished, needed is 0 and resume goes back to 0, so a later call starts
    // over.
    if (next == m.services.size()) {
        *needed = 0;
        if (resume != nullptr) *resume = 0;
        return TRUE;
    }
    *needed = m.bytesFrom(next);
    if (resume != nullptr) *resume = static_cast<DWORD>(next);
    return SetLastError(ERROR_MORE_DATA), FALSE;
}

// The waits' clock runs 20 s a pause, so that a service that stays pending is given up at once.
void WINAPI noPause(DWORD) { g_manager.clock += 20000; }
// Moves only through noPause, so a wait's limit is reached after a fixed number of pauses,
// whatever the real time.
DWORD WINAPI fakeClock() { return g_manager.clock; }

}  // namespace

// Zero when first is at or past the end of the list.
DWORD Manager::bytesFrom(std::size_t first) const {
    DWORD bytes = 0;
    for (std::size_t i = first; i < services.size(); ++i) bytes += services[i].size();
    return bytes;
}

Manager& manager() { return g_manager; }

// Each member swaps one import of module for its replacement here and keeps it replaced until the
// guard is destroyed.
FakeServiceManager::FakeServiceManager(HMODULE module)
    : open_(module, "ADVAPI32.dll", "OpenSCManagerA", static_cast<decltype(&OpenSCManagerA)>(openManager)),
      keyName_(module, "ADVAPI32.dll", "GetServiceKeyNameA", static_cast<decltype(&GetServiceKeyNameA)>(keyName)),
      openService_(module, "ADVAPI32.dll", "OpenServiceA", static_cast<decltype(&OpenServiceA)>(openService)),
      close_(module, "ADVAPI32.dll", "CloseServiceHandle", static_cast<decltype(&CloseServiceHandle)>(closeHandle)),
      start_(module, "ADVAPI32.dll", "StartServiceA", static_cast<decltype(&StartServiceA)>(startService)),
      control_(module, "ADVAPI32.dll", "ControlService", static_cast<decltype(&ControlService)>(controlService)),
      query_(module, "ADVAPI32.dll", "QueryServiceStatus", static_cast<decltype(&QueryServiceStatus)>(queryStatus)),
      enumerate_(module, "ADVAPI32.dll", "EnumServicesStatusA", static_cast<decltype(&EnumServicesStatusA)>(enumerate)),
      sleep_(module, "KERNEL32.dll", "Sleep", static_cast<decltype(&Sleep)>(noPause)),
      clock_(module, "KERNEL32.dll", "GetTickCount", static_cast<decltype(&GetTickCount)>(fakeClock)) {
    // Done after every patch is in place: any state and handles left by an earlier guard are
    // dropped.
    g_manager = Manager{};
    g_granted.clear();
}

}  // namespace servicefake
