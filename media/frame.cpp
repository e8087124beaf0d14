#include "media/frame.h"

#include "jni/format.h"

#if defined(_WIN32)
#include <windows.h>

#include <cstdint>
#include <cstring>
#else
#include <cstdio>
#endif

namespace {

constexpr const char kDiagnosticPrefix[] = "C_KX_MEDIA -- ";
constexpr size_t kDiagnosticCapacity = 500;

void showClassNotFound(const char* className) {
    char text[kDiagnosticCapacity];
    showDiagnostic(formatInto(text, sizeof text, "%s FindClass sur %s retourne null", kDiagnosticPrefix, className));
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
        showDiagnostic(formatInto(text, sizeof text,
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
    // "Méthode " in Windows-1252; its blank and the format's make two before the name.
    showDiagnostic(formatInto(text, sizeof text,
                              "%s %s avec la signature %s de %s non trouv\xE9"
                              "e",
                              "M\xE9thode ", methodName, signature, className));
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

// The box reads its text in the ANSI code page. Under UTF-8 the diagnostics' own
// Windows-1252 letters are recoded, read as ansiToJava reads them; otherwise the text is
// given as it is. Each byte takes at most two in UTF-8, so recoded needs twice the text.
const char* inAnsiCodePage(const char* text, char* recoded, size_t capacity) {
    if (processAnsiEncoding() != AnsiEncoding::utf8) return text;
    std::uint16_t units[kDiagnosticCapacity];
    const size_t length = strnlen(text, kDiagnosticCapacity);
    const size_t count = decodeAnsi(text, length, AnsiEncoding::utf8, units);
    const size_t bytes = ansiLength(units, count, AnsiEncoding::utf8);
    if (bytes >= capacity) return text;
    encodeAnsi(units, count, AnsiEncoding::utf8, recoded);
    recoded[bytes] = '\0';
    return recoded;
}

}  // namespace
#endif

void showDiagnostic(const char* text) {
#if defined(_WIN32)
    // Skipped, the caller goes on as after the box: the virtual machine's own error stays pending.
    if (!windowStationVisible() || !outsideSessionZero()) return;
    char recoded[2 * kDiagnosticCapacity];
    MessageBoxA(nullptr, inAnsiCodePage(text, recoded, sizeof recoded), "Error", MB_ICONINFORMATION);
#else
    std::fprintf(stderr, "%s\n", text);
#endif
}
