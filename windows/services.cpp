#include "windows/services.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "jni/errors.h"
#include "jni/strings.h"
#include "kx_util_windows_KXWindows.h"
#include "windows/service_list.h"
#include "windows/service_messages.h"
#include "windows/owned.h"

namespace kx {

namespace {

// GetServiceKeyNameA is told the key name area holds this many characters.
constexpr DWORD kKeyNameCapacity = 256;
constexpr DWORD kPollMilliseconds = 200;
// A pending service whose checkpoint stands still is given its wait hint, and never less.
constexpr DWORD kLeastPatience = 30000;
// The manager hands out at most this many bytes of records per listing call, and the rest
// through the resume handle.
constexpr DWORD kMostListingBytes = 256 * 1024;

bool openManagerFailed(const ServiceHandle& manager, WorkerError& error) {
    if (manager) return false;
    windowsFailure(error, GetLastError(), managerOpenFailedMessage);
    return true;
}

// Opens the service that bears displayName with the given access and hands it, with its key
// name, to operation, which returns the worker's result.
template <class Operation>
int onService(const char* displayName, DWORD access, WorkerError& error, Operation operation) {
    // Connecting is all that finding and opening a service asks of the manager: a standard user
    // holds it, and the service's own rights then decide what may be done with it.
    const ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (openManagerFailed(manager, error)) return kFailed;
    char keyName[kKeyNameCapacity];
    DWORD capacity = kKeyNameCapacity;
    if (!GetServiceKeyNameA(manager.get(), displayName, keyName, &capacity))
        return windowsFailure(error, GetLastError(), serviceKeyFailedMessage, displayName);
    const ServiceHandle service(OpenServiceA(manager.get(), keyName, access));
    if (!service)
        return windowsFailure(error, GetLastError(), serviceOpenFailedMessage, displayName,
                              static_cast<const char*>(keyName));
    return operation(service.get(), static_cast<const char*>(keyName));
}

// Polls every 200 ms while the service reports pendingState, at least once, and returns the
// state it ended in. status holds what the manager last reported (a failed query leaves it as
// it was). A service whose checkpoint stands still for longer than its wait hint (at least
// 30 s) is given up on, still pending.
DWORD waitWhilePending(SC_HANDLE service, SERVICE_STATUS& status, DWORD pendingState) {
    DWORD checkpoint = status.dwCheckPoint;
    DWORD lastProgress = GetTickCount();
    for (;;) {
        Sleep(kPollMilliseconds);
        QueryServiceStatus(service, &status);
        if (status.dwCurrentState != pendingState) return status.dwCurrentState;
        const DWORD now = GetTickCount();
        if (status.dwCheckPoint != checkpoint) {
            checkpoint = status.dwCheckPoint;
            lastProgress = now;
        } else if (now - lastProgress > (status.dwWaitHint > kLeastPatience ? status.dwWaitHint : kLeastPatience)) {
            return status.dwCurrentState;
        }
    }
}

// Joins the display names of each page to those before, by ",", in the caller's text, which
// grows as pages come.
class NameList {
public:
    explicit NameList(HeapText& text) : text_(text) {}

    // Appends the display names of count records; false when there is no room.
    bool appendPage(const ENUM_SERVICE_STATUSA* records, DWORD count) {
        auto nameOf = [&](std::size_t i) -> const char* {
            return records[i].lpDisplayName != nullptr ? records[i].lpDisplayName : "";
        };
        if (count == 0) return true;
        const std::size_t separator = names_ > 0 ? 1 : 0;
        const std::size_t needed = length_ + separator + joinedNamesSize(count, nameOf);
        if (needed > capacity_ && !grow(needed)) return false;
        if (separator != 0) text_.get()[length_++] = ',';
        joinNames(text_.get() + length_, count, nameOf);
        length_ = needed - 1;
        names_ += count;
        return true;
    }

    // Once every page is in: the text, "" when no page held a name.
    bool finish() {
        if (capacity_ == 0 && !grow(1)) return false;
        text_.get()[length_] = '\0';
        return true;
    }

private:
    bool grow(std::size_t needed) {
        std::size_t capacity = capacity_ > 0 ? capacity_ : 4096;
        while (capacity < needed) capacity *= 2;
        // The block grown, its content kept; on failure the block held stays as it was.
        char* resized = static_cast<char*>(std::realloc(text_.get(), capacity));
        if (resized == nullptr) return false;
        text_.disown();
        text_.reset(resized);
        capacity_ = capacity;
        return true;
    }

    HeapText& text_;
    std::size_t length_ = 0, capacity_ = 0, names_ = 0;
};

// A listing block of size bytes in place of the current one.
bool allocateBlock(GlobalBlock& block, DWORD size) {
    block.reset(GlobalAlloc(GMEM_ZEROINIT, size));
    return static_cast<bool>(block);
}

}  // namespace

int startServiceByName(const char* displayName, WorkerError& error) {
    return onService(displayName, SERVICE_START | SERVICE_QUERY_STATUS, error, [&](SC_HANDLE service, const char* key) {
        if (!StartServiceA(service, 0, nullptr))
            return windowsFailure(error, GetLastError(), serviceStartFailedMessage, displayName, key);
        // Started and not yet queried: pending with no checkpoint until the manager says more.
        SERVICE_STATUS status{};
        status.dwCurrentState = SERVICE_START_PENDING;
        if (waitWhilePending(service, status, SERVICE_START_PENDING) == SERVICE_RUNNING) return kSucceeded;
        serviceNotStartedMessage(error.get(), error.capacity, displayName, key);
        return kFailed;
    });
}

int stopServiceByName(const char* displayName, WorkerError& error) {
    return onService(displayName, SERVICE_STOP | SERVICE_QUERY_STATUS, error, [&](SC_HANDLE service, const char* key) {
        SERVICE_STATUS status{};
        if (!ControlService(service, SERVICE_CONTROL_STOP, &status))
            return windowsFailure(error, GetLastError(), serviceStopFailedMessage, displayName, key);
        if (waitWhilePending(service, status, SERVICE_STOP_PENDING) == SERVICE_STOPPED) return kSucceeded;
        serviceNotStoppedMessage(error.get(), error.capacity, displayName, key);
        return kFailed;
    });
}

int queryServiceState(const char* displayName, int* state, WorkerError& error) {
    return onService(displayName, SERVICE_QUERY_STATUS, error, [&](SC_HANDLE service, const char* key) {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service, &status))
            return windowsFailure(error, GetLastError(), serviceStatusFailedMessage, displayName, key);
        *state = static_cast<int>(status.dwCurrentState);
        return kSucceeded;
    });
}

int listServiceNames(HeapText& names, int activeOnly, WorkerError& error) {
    const ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
    if (openManagerFailed(manager, error)) return kFailed;
    // Sized for the services in every state, so that a listing of the active ones fits.
    DWORD bytesNeeded = 0, returned = 0;
    EnumServicesStatusA(manager.get(), SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &bytesNeeded, &returned, nullptr);
    const DWORD sizing = GetLastError();
    if (sizing != ERROR_MORE_DATA) return windowsFailure(error, sizing, listSizingFailedMessage);
    // Page by page through the resume handle: the manager never returns more than 256 KB
    // of records at once.
    DWORD blockSize = bytesNeeded < kMostListingBytes ? bytesNeeded : kMostListingBytes;
    GlobalBlock block;
    if (!allocateBlock(block, blockSize)) return windowsFailure(error, GetLastError(), listFailedMessage);
    NameList list(names);
    DWORD resume = 0;
    for (;;) {
        const DWORD resumedAt = resume;
        auto* records = static_cast<ENUM_SERVICE_STATUSA*>(block.get());
        const BOOL last =
            EnumServicesStatusA(manager.get(), SERVICE_WIN32, activeOnly != 0 ? SERVICE_ACTIVE : SERVICE_STATE_ALL,
                                records, blockSize, &bytesNeeded, &returned, &resume);
        const DWORD listing = last ? ERROR_SUCCESS : GetLastError();
        if (!last && listing != ERROR_MORE_DATA) return windowsFailure(error, listing, listFailedMessage);
        // The count never exceeds the records that the block holds.
        const DWORD fitting = blockSize / sizeof(ENUM_SERVICE_STATUSA);
        if (!list.appendPage(records, returned < fitting ? returned : fitting))
            return windowsFailure(error, ERROR_NOT_ENOUGH_MEMORY, listFailedMessage);
        if (last) break;
        if (returned == 0 && bytesNeeded > blockSize && blockSize < kMostListingBytes) {
            // Not even the next record fits (services were added since the sizing): a larger block.
            blockSize = bytesNeeded < kMostListingBytes ? bytesNeeded : kMostListingBytes;
            if (!allocateBlock(block, blockSize)) return windowsFailure(error, GetLastError(), listFailedMessage);
        } else if (returned == 0 || resume == resumedAt) {
            // A page that moved nothing on would come back for ever.
            return windowsFailure(error, ERROR_MORE_DATA, listFailedMessage);
        }
    }
    if (!list.finish()) return windowsFailure(error, ERROR_NOT_ENOUGH_MEMORY, listFailedMessage);
    return kSucceeded;
}

}  // namespace kx

// The exports stay global and unmangled; the workers they call live in kx.
using namespace kx;

// Native methods of kx.util.windows.KXWindows.

namespace {

// Start and stop: the worker's message raised when it fails.
template <int (*worker)(const char*, WorkerError&)>
void controlOrRaise(JNIEnv* env, jstring displayName) {
    const AnsiText name(env, displayName, "displayName");
    if (!requireAll(name)) return;
    WorkerError error;
    error.succeededOrRaise(worker(name, error), env);
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_kx_util_windows_KXWindows_startService(JNIEnv* env, jclass, jstring displayName) {
    controlOrRaise<startServiceByName>(env, displayName);
}

JNIEXPORT void JNICALL Java_kx_util_windows_KXWindows_stopService(JNIEnv* env, jclass, jstring displayName) {
    controlOrRaise<stopServiceByName>(env, displayName);
}

JNIEXPORT jint JNICALL Java_kx_util_windows_KXWindows_getServiceStatus(JNIEnv* env, jclass, jstring displayName) {
    const AnsiText name(env, displayName, "displayName");
    if (!requireAll(name)) return 0;
    int state = 0;
    WorkerError error;
    return error.succeededOrRaise(queryServiceState(name, &state, error), env) ? state : 0;
}

JNIEXPORT jstring JNICALL Java_kx_util_windows_KXWindows_getServicesList(JNIEnv* env, jclass, jboolean activeOnly) {
    HeapText names;
    WorkerError error;
    return error.succeededOrRaise(listServiceNames(names, activeOnly ? 1 : 0, error), env)
               ? ansiToJava(env, names.get())
               : nullptr;
}

}  // extern "C"
