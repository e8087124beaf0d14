#include "media/frame.h"

#include "jni/ansi_encoding.h"
#include "jni/format.h"

#if defined(_WIN32)
#include <windows.h>

#include <cstring>
#else
#include <cstdio>
#endif

namespace kx {

namespace {

// The diagnostics are UTF-8, whatever the process's ANSI code page: the box is given them
// in UTF-16, so "é" shows as itself under every code page.
constexpr const char kDiagnosticPrefix[] = "C_KX_MEDIA -- ";
constexpr size_t kDiagnosticCapacity = 500;

void showClassNotFound(const char* className) {
    char text[kDiagnosticCapacity];
    showDiagnostic(
        formatIn(Utf8CodePage(), text, sizeof text, "%s FindClass sur %s retourne null", kDiagnosticPrefix, className));
}

}  // namespace

void raiseNoMatrix(JNIEnv* env, jlong handle) {
    char message[64];
    throwWithMessage(
        env, "java/lang/IllegalArgumentException",
        formatInto(message, sizeof message, "matrix handle %lld designates no matrix", static_cast<long long>(handle)));
}

void throwMediaException(jint status, JNIEnv* env) {
    const LocalRef<jclass> cls(env, env->FindClass(kExceptionClass));
    if (cls == nullptr) {
        showClassNotFound(kExceptionClass);
        return;
    }
    jmethodID constructor = env->GetMethodID(cls, "<init>", "(I)V");
    if (constructor == nullptr) {
        char text[kDiagnosticCapacity];
        showDiagnostic(formatIn(Utf8CodePage(), text, sizeof text,
                                "%s GetMethodID sur constructeur de %s avec la signature '(I)V' retourne 0",
                                kDiagnosticPrefix, kExceptionClass));
        return;
    }
    // A null object means the virtual machine could not build it and has its own error pending.
    const LocalRef<jthrowable> exception(env, static_cast<jthrowable>(env->NewObject(cls, constructor, status)));
    if (exception != nullptr) env->Throw(exception);
}

jobject newValueObject(const char* className, jint first, jint second, JNIEnv* env) {
    const LocalRef<jclass> cls(env, env->FindClass(className));
    if (cls == nullptr) {
        showClassNotFound(className);
        return nullptr;
    }
    jmethodID constructor = nullptr;
    if (!lookupMethod(&constructor, cls, className, "<init>", "(II)V", env)) return nullptr;
    return env->NewObject(cls, constructor, first, second);
}

int lookupMethod(jmethodID* place, jclass cls, const char* className, const char* methodName, const char* signature,
                 JNIEnv* env) {
    *place = env->GetMethodID(cls, methodName, signature);
    if (*place != nullptr) return 1;
    char text[kDiagnosticCapacity];
    // "Méthode " and the format's blank make two before the name.
    showDiagnostic(formatIn(Utf8CodePage(), text, sizeof text, "%s %s avec la signature %s de %s non trouvée",
                            "Méthode ", methodName, signature, className));
    return 0;
}

#if defined(_WIN32)
namespace {

// A modal box returns only when someone closes it. In a window station that is not visible
// (a service's, in session 0) nobody can, and the calling thread would wait for ever; so the
// box is shown only where the station is known to be visible, and not when the question
// itself finds no answer.
bool windowStationVisible() {
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    if (!GetUserObjectInformationA(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, &needed)) return false;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

// Session 0's window station reports itself visible to an "interactive" service, yet nobody
// has seen a desktop of session 0 since Windows Vista: no box there either, nor when the
// session is not known.
bool outsideSessionZero() {
    DWORD session = 0;
    return ProcessIdToSessionId(GetCurrentProcessId(), &session) && session != 0;
}

}  // namespace
#endif

void showDiagnostic(const char* text) {
#if defined(_WIN32)
    // Skipped, the caller goes on as after the box: the virtual machine's own error stays pending.
    if (!windowStationVisible() || !outsideSessionZero()) return;
    WCHAR units[kDiagnosticCapacity + 1];
    const size_t length = strnlen(text, kDiagnosticCapacity);
    units[decodeAnsi(text, length, Utf8CodePage(), reinterpret_cast<std::uint16_t*>(units))] = L'\0';
    MessageBoxW(nullptr, units, L"Error", MB_ICONINFORMATION);
#else
    std::fprintf(stderr, "%s\n", text);
#endif
}

}  // namespace kx
