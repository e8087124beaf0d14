// The kinds of Windows values that KXWindows acquires, each an Owner (jni/owner.h).
#pragma once

#include <windows.h>

#include "jni/owner.h"

namespace kx {

struct CloseKernelHandle {
    using Value = HANDLE;
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
// A file or pipe: CreateFile and its kin fail with INVALID_HANDLE_VALUE, which is no handle
// to close.
struct CloseFileHandle {
    using Value = HANDLE;
    static HANDLE empty() { return INVALID_HANDLE_VALUE; }
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
struct CloseServiceManagerHandle {
    using Value = SC_HANDLE;
    void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
struct FreeGlobalBlock {
    using Value = HGLOBAL;
    void operator()(HGLOBAL block) const { GlobalFree(block); }
};
struct FreeIdentifier {
    using Value = PSID;
    void operator()(PSID identifier) const { FreeSid(identifier); }
};
struct FreeModule {
    using Value = HMODULE;
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
// A key that a worker opened or created. An empty sub-key hands back the predefined root
// itself, which is never closed: that would drop the process-wide mapping that other threads
// use.
struct CloseOpenedKey {
    using Value = HKEY;
    HKEY root;
    void operator()(HKEY key) const {
        if (key != root) RegCloseKey(key);
    }
};
// One reference to a COM interface.
template <class Interface>
struct ReleaseInterface {
    using Value = Interface*;
    void operator()(Interface* reference) const { reference->Release(); }
};

using KernelHandle = Owner<CloseKernelHandle>;           // a process, an event, a token
using FileHandle = Owner<CloseFileHandle>;               // a file, a pipe
using ServiceHandle = Owner<CloseServiceManagerHandle>;  // the manager or a service
using GlobalBlock = Owner<FreeGlobalBlock>;
using OwnedSid = Owner<FreeIdentifier>;
using LoadedLibrary = Owner<FreeModule>;
using OpenedKey = Owner<CloseOpenedKey>;
template <class Interface>
using ComReference = Owner<ReleaseInterface<Interface>>;

}  // namespace kx
