/*
 * Converts Java strings to and from 8-bit text in the process code page and raises Java exceptions
 * carrying such text. javaToAnsi pins the string's UTF-16 units and tries a one-pass ASCII copy.
 * Only when that copy is refused does it size and encode the text through ProcessCodePage. The
 * reverse direction decodes into a heap buffer of one unit per byte and hands it to NewString.
 * AnsiText wraps javaToAnsi for one method argument and remembers whether Java passed null, so
 * require() can raise afterwards.
 */
#include "jni/strings.h"

#include "jni/format.h"
#include "jni/message_text.h"
#include "jni/owner.h"
#include "jni/process_code_page.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

// The units from GetStringChars are reinterpreted as std::uint16_t for the encoders, which needs
// the sizes to match.
static_assert(sizeof(jchar) == sizeof(std::uint16_t), "a Java char is one UTF-16 unit");

// The characters of a Java string that GetStringChars handed out.
struct ReleasePinnedChars {
    using Value = const jchar*;
    // Kept in the kind because ReleaseStringChars needs both the environment and the very string
    // the characters came from.
    JNIEnv* env;
    jstring string;
    void operator()(const jchar* units) const { env->ReleaseStringChars(string, units); }
};
using PinnedChars = Owner<ReleasePinnedChars>;

// ThrowNew, not throwWithMessage: the message is ASCII, and building a Java string for it
// would need the very allocation that just failed.
void throwOutOfMemory(JNIEnv* env) {
    // The class reference is deleted when cls leaves scope; if FindClass failed, its own error
    // stays pending instead.
    const LocalRef<jclass> cls(env, env->FindClass("java/lang/OutOfMemoryError"));
    if (cls != nullptr) env->ThrowNew(cls, "8-bit text copy");
}

}  // namespace

char* javaToAnsi(JNIEnv* env, jstring string) {
    if (string == nullptr) return nullptr;
    // PinnedChars releases the characters on every return below, including the allocation
    // failures.
    const PinnedChars pinned(env->GetStringChars(string, nullptr), ReleasePinnedChars{env, string});
    if (!pinned) return nullptr;  // the VM has raised OutOfMemoryError
    const auto count = static_cast<size_t>(env->GetStringLength(string));
    const auto* units = reinterpret_cast<const std::uint16_t*>(pinned.get());
    // Sized exactly: the bytes in the code page and the terminator; ASCII, the common case, in
    // one pass.
    char* text = static_cast<char*>(std::malloc(count + 1));
    size_t length = count;
    // The first buffer has one byte per unit plus the terminator. When encodeAscii refuses, that
    // buffer is dropped and a second one is sized by ansiLength for the code page.
    if (text != nullptr && !encodeAscii(units, count, text)) {
        const ProcessCodePage page;
        length = ansiLength(units, count, page);
        std::free(text);
        // A length of SIZE_MAX from ansiLength leaves text null, which joins the
        // allocation-failure path below.
        text = length == SIZE_MAX ? nullptr : static_cast<char*>(std::malloc(length + 1));
        if (text != nullptr) encodeAnsi(units, count, page, text, length);
    }
    if (text == nullptr) {
        throwOutOfMemory(env);
        return nullptr;
    }
    // Works for both paths, since length is count for the ASCII copy and the ansiLength result
    // otherwise; "abc" gives a 4-byte block ending in '\0' at index 3.
    text[length] = '\0';
    return text;
}

// Plain free, matching the malloc in javaToAnsi; env is not used.
void freeAnsi(JNIEnv*, char* text) { std::free(text); }

namespace {

// A new Java string of the units that decode gives for text; decode writes at most one unit
// per byte.
template <class Decode>
jstring decodedToJava(JNIEnv* env, const char* text, Decode decode) {
    const size_t length = std::strlen(text);
    // The extra unit keeps the request nonzero for an empty text, where malloc(0) may return null
    // and be taken for a failure.
    const HeapBlock<jchar> units(static_cast<jchar*>(std::malloc((length + 1) * sizeof(jchar))));
    if (!units) {
        throwOutOfMemory(env);
        return nullptr;
    }
    // decode returns the count it wrote, which can be fewer than length; only that many units go
    // into the Java string.
    const size_t count = decode(text, length, reinterpret_cast<std::uint16_t*>(units.get()));
    return env->NewString(units.get(), static_cast<jsize>(count));
}

template <class ToJava>
void throwWith(JNIEnv* env, const char* className, const char* message, ToJava toJava) {
    // Each step returns on null so that whatever the failing JNI call left pending stays the
    // pending exception.
    const LocalRef<jclass> cls(env, env->FindClass(className));
    if (cls == nullptr) return;
    jmethodID constructor = env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V");
    if (constructor == nullptr) return;
    // A null here means toJava could not build the string and left its own error pending.
    const LocalRef<jstring> text(env, toJava(env, message));
    if (text == nullptr) return;
    // Every local reference made here is deleted on return, so the caller is left with only the
    // pending exception.
    const LocalRef<jthrowable> exception(env, static_cast<jthrowable>(env->NewObject(cls, constructor, text.get())));
    if (exception != nullptr) env->Throw(exception);
}

}  // namespace

// Each call builds a ProcessCodePage, so the code page is read per conversion.
jstring ansiToJava(JNIEnv* env, const char* text) {
    return decodedToJava(env, text, [](const char* bytes, size_t length, std::uint16_t* out) {
        return decodeAnsi(bytes, length, ProcessCodePage(), out);
    });
}

jstring messageToJava(JNIEnv* env, const char* message) {
    return decodedToJava(env, message, [](const char* bytes, size_t length, std::uint16_t* out) {
        return decodeMessage(bytes, length, ProcessCodePage(), out);
    });
}

void throwWithMessage(JNIEnv* env, const char* className, const char* message) {
    // Passing the function itself as toJava lets throwWith share one construction path with the
    // composed-message variant.
    throwWith(env, className, message, ansiToJava);
}

void throwWithComposedMessage(JNIEnv* env, const char* className, const char* message) {
    throwWith(env, className, message, messageToJava);
}

AnsiText::AnsiText(JNIEnv* env, jstring string, const char* parameterName)
    : env_(env), parameterName_(parameterName), javaNull_(string == nullptr) {
    // No conversion runs when Java passed null or an exception is already pending, so no further
    // JNI calls are made in that state.
    if (!javaNull_ && !env->ExceptionCheck()) text_.reset(javaToAnsi(env, string));
}

bool AnsiText::require() const {
    // A null copy while the argument was non-null means conversion failed and already left an
    // error, so only false is returned.
    if (text_) return true;
    if (javaNull_ && !env_->ExceptionCheck()) {
        // formatInto writes into this fixed buffer, and the NullPointerException message names the
        // parameter, as in "path is null".
        char message[128];
        throwWithMessage(env_, "java/lang/NullPointerException",
                         formatInto(message, sizeof message, "%s is null", parameterName_));
    }
    return false;
}

}  // namespace kx
