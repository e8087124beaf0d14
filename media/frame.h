// What every native method of KXMedia shares: the matrix handle and its cell, the raising of
// a failed engine status as KXMediaNativeException, the value objects, the diagnostics, and
// the six families of native methods. Each family is written once here; a native method is
// one line that names its family and its engine operation, e.g.
//
//   return cellGetter<oxGetInputState>(env, handle, input, b);
//
// The families forward the Java arguments to the operation unchanged and in order, after
// the matrix reference. Each counts its call in flight on the matrix only while the engine
// operation runs (askEngine). Nothing here keeps state between calls or takes a lock.
#pragma once

#include <jni.h>

#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "jni/owner.h"
#include "jni/process_code_page.h"
#include "jni/strings.h"
#include "media/engine.h"
#include "media/matrix_cell.h"

namespace kx {

// --- Matrix handle and cell --------------------------------------------------------------

// Raises IllegalArgumentException "matrix handle N designates no matrix", for every number
// that designates no live matrix: 0, a number createMatrix never returned, the handle of a
// deleted matrix or of one being deleted.
void raiseNoMatrix(JNIEnv* env, jlong handle);

// One call on the matrix that a handle designates, counted in flight while it lives, so that
// a delete of that matrix waits until it ends. False unless the matrix is live. Inline, being
// on every call's path, so that a call makes no call before the engine's.
class MatrixCall {
public:
    explicit MatrixCall(jlong handle) : cell_(admitCall(handle)) {}

    explicit operator bool() const { return static_cast<bool>(cell_); }
    // The engine's reference to the matrix; only for an admitted call.
    MatrixRef reference() const { return cell_.get()->reference; }

private:
    // An admitted call ends when its owner goes.
    struct EndCall {
        using Value = MatrixCell*;
        void operator()(MatrixCell* cell) const { endCall(*cell); }
    };
    Owner<EndCall> cell_;
};

// Calls the operation with the reference of the matrix the handle designates, then args,
// and keeps its answer. The call counts in flight only until the operation returns: whatever
// follows (a raise, a value object, a text, a diagnostic box) runs Java code, which may delete
// the same matrix on this thread. False, with the exception raised and before any engine call,
// when the handle designates no live matrix.
template <auto Operation, class Answer, class... Args>
bool askEngine(JNIEnv* env, jlong handle, Answer& answer, Args... args) {
    if (const MatrixCall call(handle); call) {
        answer = Operation(call.reference(), args...);
        return true;
    }
    raiseNoMatrix(env, handle);
    return false;
}

// --- Raising, value objects, diagnostics --------------------------------------------------

inline constexpr char kExceptionClass[] = "kx/util/kxmedia/KXMediaNativeException";
inline constexpr char kAudioFileDescClass[] = "kx/util/kxmedia/KXMediaNativeAudioFileDesc";
inline constexpr char kParamMinMaxClass[] = "kx/util/kxmedia/KXMediaNativeParamMinMax";
inline constexpr char kValueLeftRightClass[] = "kx/util/kxmedia/KXMediaNativeValueLeftRight";

// Leaves a KXMediaNativeException(status) pending; when that class or its (I)V constructor
// is missing, shows the diagnostic instead and leaves the virtual machine's error pending.
void throwMediaException(jint status, JNIEnv* env);
// A new <className>(first, second), or null after the diagnostic when the class or its
// (II)V constructor is missing.
jobject newValueObject(const char* className, jint first, jint second, JNIEnv* env);
// Looks up a method of cls into place (null when missing); 1 when found, else 0 after the
// diagnostic naming the method, its signature and className.
int lookupMethod(jmethodID* place, jclass cls, const char* className, const char* methodName, const char* signature,
                 JNIEnv* env);
// The modal diagnostic box (captioned "Error", an OK button), shown only when the process's
// window station is visible (not in a service's) and outside session 0; on Linux the text
// goes to standard error.
void showDiagnostic(const char* text);

// True for status 0; otherwise raises it and gives false.
inline bool engineSucceeded(EngineStatus status, JNIEnv* env) {
    if (status == 0) return true;
    throwMediaException(status, env);
    return false;
}

// --- Families ------------------------------------------------------------------------------

// Calls the operation as askEngine does and raises a failed status. True on success; false
// when the handle designates no matrix (before any engine call) or the status failed, in both
// cases with the exception raised.
template <auto Operation, class... Args>
bool callEngine(JNIEnv* env, jlong handle, Args... args) {
    EngineStatus status = 0;
    return askEngine<Operation>(env, handle, status, args...) && engineSucceeded(status, env);
}

// The out cell's type of a cell getter: the pointee of the operation's last parameter.
template <class Function>
struct OutCellOf;
template <class Result, class... Parameters>
struct OutCellOf<Result(KX_ENGINE_CALL*)(Parameters...)> {
    using type = std::remove_pointer_t<std::tuple_element_t<sizeof...(Parameters) - 1, std::tuple<Parameters...>>>;
};
template <auto Operation>
using OutCell = typename OutCellOf<decltype(Operation)>::type;
template <auto Operation>
using CellResult = std::conditional_t<std::is_same_v<OutCell<Operation>, float>, jfloat, jint>;

// Whether a cell getter presets its out cell to -1 (reported as -1 when the engine succeeds
// without writing it). Cells not preset start at 0, so that such an engine never hands Java
// what happened to be on the stack.
enum class Preset { zero, minusOne };

// Plain getter: the operation answers with its int result, which reaches Java unchanged.
template <auto Operation, class... Ints>
jint plainGetter(JNIEnv* env, jlong handle, Ints... ints) {
    std::int32_t answer = 0;
    askEngine<Operation>(env, handle, answer, ints...);
    return answer;
}

// Setter: ints (a volume's float last) in order; nothing returned.
template <auto Operation, class... Args>
void setter(JNIEnv* env, jlong handle, Args... args) {
    callEngine<Operation>(env, handle, args...);
}

// Cell getter: ints in order, then one out cell (int, or float for volumes); 0 or 0.0 after a failure.
template <auto Operation, Preset preset = Preset::zero, class... Ints>
CellResult<Operation> cellGetter(JNIEnv* env, jlong handle, Ints... ints) {
    OutCell<Operation> cell = preset == Preset::minusOne ? -1 : 0;
    return callEngine<Operation>(env, handle, ints..., &cell) ? cell : 0;
}

// Never reads past the engine text buffer, whatever the engine wrote: a text that fills it is
// cut before its last byte, between whole characters of the ANSI code page.
inline void terminateEngineText(char* text) {
    if (strnlen(text, kEngineTextCapacity) == kEngineTextCapacity)
        text[wholeCharacters(text, kEngineTextCapacity - 1, ProcessCodePage())] = '\0';
}

// Text getter: ints in order, then the engine text buffer and its capacity; null after a failure.
template <auto Operation, class... Ints>
jstring textGetter(JNIEnv* env, jlong handle, Ints... ints) {
    char text[kEngineTextCapacity] = "";
    if (!callEngine<Operation>(env, handle, ints..., text, kEngineTextCapacity)) return nullptr;
    terminateEngineText(text);
    return ansiToJava(env, text);
}

// Pair getter: args in order, then two out cells preset to -1, which become the new
// <className>(first, second); null after a failure.
template <auto Operation, const char* className, class... Args>
jobject pairGetter(JNIEnv* env, jlong handle, Args... args) {
    std::int32_t first = -1;
    std::int32_t second = -1;
    if (!callEngine<Operation>(env, handle, args..., &first, &second)) return nullptr;
    return newValueObject(className, first, second, env);
}

// Start operation: the first int, the 8-bit copy of the Java string, the last int. A null
// string raises NullPointerException naming textName; the copy is released on every path.
template <auto Operation>
void startOperation(JNIEnv* env, jlong handle, jint first, jstring text, const char* textName, jint last) {
    AnsiText copy(env, text, textName);
    if (!requireAll(copy)) return;
    callEngine<Operation>(env, handle, first, copy.get(), last);
}

}  // namespace kx
