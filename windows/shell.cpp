#include "windows/shell.h"

#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shobjidl.h>

#include "jni/errors.h"
#include "jni/strings.h"
#include "kx_util_windows_KXWindows.h"
#include "windows/error_mode.h"
#include "windows/owned.h"

namespace kx {

namespace {

// The calling thread in a COM apartment for the guard's life, left as it was found: a thread
// with none joins a single-threaded one and leaves it again; a thread already in one stays
// there (its count balanced), including the multithreaded one, where the work is done.
class ComApartment {
public:
    ComApartment() {
        const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        leave_ = joined == S_OK || joined == S_FALSE;
    }
    ~ComApartment() {
        if (leave_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool leave_;
};

}  // namespace

int createShellLink(const char* target, const char* workingDirectory, const char* arguments, const char* linkFile,
                    const char* iconFile, const char* description) {
    // Declared first, so that every reference below is released before the apartment is left.
    const ComApartment apartment;
    const CriticalErrorsFail noDiskBox;  // the target's drive and the link file's
    ComReference<IShellLinkA> link;
    // Whatever reference a call hands back is owned, and released, even when it fails.
    HRESULT result = E_FAIL;
    const auto kept = [&result](auto call) {
        return [&result, call](auto** out) {
            result = call(reinterpret_cast<void**>(out));
            return *out != nullptr;
        };
    };
    link.acquire(kept([](void** out) {
        return CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, out);
    }));
    if (result != S_OK) return kFailed;
    // A setter that fails leaves its field as the object had it; the shortcut is saved anyway.
    link.get()->SetPath(target);
    link.get()->SetWorkingDirectory(workingDirectory);
    link.get()->SetArguments(arguments);
    link.get()->SetIconLocation(iconFile, 0);
    link.get()->SetDescription(description);

    ComReference<IPersistFile> file;
    file.acquire(kept([&link](void** out) { return link.get()->QueryInterface(IID_IPersistFile, out); }));
    if (result != S_OK) return kFailed;
    WCHAR widePath[MAX_PATH];
    // 0 when the path does not fit: the area is then not a terminated path.
    if (MultiByteToWideChar(CP_ACP, 0, linkFile, -1, widePath, MAX_PATH) == 0) return kFailed;
    return file.get()->Save(widePath, TRUE) == S_OK ? kSucceeded : kFailed;
}

}  // namespace kx

// The exports stay global and unmangled; the workers they call live in kx.
using namespace kx;

// Native methods of kx.util.windows.KXWindows.

extern "C" {

JNIEXPORT jboolean JNICALL Java_kx_util_windows_KXWindows_createLink(JNIEnv* env, jclass, jstring target,
                                                                     jstring workingDirectory, jstring arguments,
                                                                     jstring linkFile, jstring iconFile,
                                                                     jstring description) {
    const AnsiText targetText(env, target, "target"), directory(env, workingDirectory, "workingDirectory"),
        argumentText(env, arguments, "arguments"), file(env, linkFile, "linkFile"), icon(env, iconFile, "iconFile"),
        descriptionText(env, description, "description");
    return requireAll(targetText, directory, argumentText, file, icon, descriptionText) &&
           createShellLink(targetText, directory, argumentText, file, icon, descriptionText) == kSucceeded;
}

// True when the break was sent to every process attached to this process's console.
JNIEXPORT jboolean JNICALL Java_kx_util_windows_KXWindows_sendCtrlBreak(JNIEnv*, jclass) {
    return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_kx_util_windows_KXWindows_changeStdStream(JNIEnv* env, jclass, jint, jint) {
    throwJavaException(env, "changeStdStream not implemented");
}

}  // extern "C"
