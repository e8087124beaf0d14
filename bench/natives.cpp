// The benchmark's own native methods: the floor that KXMedia's calls are measured against
// (an empty native method, and minimal hand-written JNI functions calling the same engine
// operations directly, as one would write them without this library), and the string
// conversions next to the JNI shortcuts they replace.
#include <jni.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "jni/errors.h"
#include "jni/format.h"
#include "jni/strings.h"
#include "media/frame.h"

using namespace kx;

namespace {

// The hand-written functions are given the engine's reference itself as their handle, as one
// would write them without this library: no table, no check, no counting.
MatrixRef matrixOf(jlong handle) { return static_cast<MatrixRef>(handle); }

// The JVM's own error is pending when the class is missing; nothing to add to it.
void throwStatus(JNIEnv* env, jint status) {
    jclass cls = env->FindClass("java/lang/Exception");
    if (cls == nullptr) return;
    char message[32];
    formatInto(message, sizeof message, "engine status %d", static_cast<int>(status));
    env->ThrowNew(cls, message);
}

}  // namespace

extern "C" {

// --- Floor ---------------------------------------------------------------------------------

// A matrix of the engine's own for the hand-written functions (the arguments of KXMedia's).
JNIEXPORT jlong JNICALL Java_kx_bench_Natives_engineMatrix(JNIEnv*, jclass) {
    MatrixRef matrix = 0;
    return oxCreateMatrix(4, 2, 0, &matrix) == 0 ? matrix : 0;
}

JNIEXPORT jint JNICALL Java_kx_bench_Natives_empty(JNIEnv*, jclass, jlong, jint) { return 0; }

// A mutex taken and released, as the stand-in engine does for every operation: its atomic
// instructions cost more right after the JVM's transition into native code than in a loop
// from C (engine_loop lock), which is why the hand-written floor costs more than an empty
// call plus the operation from C.
JNIEXPORT jint JNICALL Java_kx_bench_Natives_lockAndRelease(JNIEnv*, jclass, jlong, jint) {
    std::mutex mutex;
    const std::lock_guard<std::mutex> held(mutex);
    return 0;
}

// The counting that KXMedia's calls do on their matrix cell's word (a locked add as the call
// is admitted, a locked subtract as it ends), and one locked instruction alone: what each costs
// right after the JVM's transition into native code.
JNIEXPORT jint JNICALL Java_kx_bench_Natives_lockedAdd(JNIEnv*, jclass, jlong, jint) {
    std::atomic<std::uint32_t> word{0};
    return static_cast<jint>(word.fetch_add(1, std::memory_order_acquire));
}

JNIEXPORT jint JNICALL Java_kx_bench_Natives_lockedAddAndSubtract(JNIEnv*, jclass, jlong, jint) {
    std::atomic<std::uint32_t> word{0};
    const std::uint32_t before = word.fetch_add(1, std::memory_order_acquire);
    word.fetch_sub(1, std::memory_order_release);
    return static_cast<jint>(before);
}

// The pair getter's look-ups alone, to show their shares: the class, then the class and its
// constructor, each local reference deleted as the bridge does.
JNIEXPORT jint JNICALL Java_kx_bench_Natives_findClass(JNIEnv* env, jclass, jlong, jint) {
    jclass cls = env->FindClass(kParamMinMaxClass);
    if (cls == nullptr) return 0;
    env->DeleteLocalRef(cls);
    return 1;
}

// The same without deleting the reference, as the hand-written pair getter: the difference is
// what the bridge's DeleteLocalRef costs.
JNIEXPORT jint JNICALL Java_kx_bench_Natives_findClassKept(JNIEnv* env, jclass, jlong, jint) {
    return env->FindClass(kParamMinMaxClass) != nullptr;
}

JNIEXPORT jint JNICALL Java_kx_bench_Natives_findClassAndConstructor(JNIEnv* env, jclass, jlong, jint) {
    jclass cls = env->FindClass(kParamMinMaxClass);
    if (cls == nullptr) return 0;
    const jint found = env->GetMethodID(cls, "<init>", "(II)V") != nullptr;
    env->DeleteLocalRef(cls);
    return found;
}

JNIEXPORT jint JNICALL Java_kx_bench_Natives_handPlainGetter(JNIEnv*, jclass, jlong handle, jint a) {
    return oxGetMatrixNofInputs(matrixOf(handle), a);
}

JNIEXPORT jint JNICALL Java_kx_bench_Natives_handCellGetter(JNIEnv*, jclass, jlong handle, jint processor) {
    std::int32_t count = 0;
    oxGetMatrixProcessorNofParams(matrixOf(handle), processor, &count);
    return count;
}

JNIEXPORT void JNICALL Java_kx_bench_Natives_handFloatSetter(JNIEnv*, jclass, jlong handle, jint input, jint b,
                                                             jfloat value) {
    oxSetInputVolume(matrixOf(handle), input, b, value);
}

JNIEXPORT jstring JNICALL Java_kx_bench_Natives_handTextGetter(JNIEnv* env, jclass, jlong handle, jint processor) {
    char text[kEngineTextCapacity] = "";
    oxGetMatrixProcessorName(matrixOf(handle), processor, text, kEngineTextCapacity);
    return env->NewStringUTF(text);
}

// The same class and constructor look-ups as the bridge makes for each value object.
JNIEXPORT jobject JNICALL Java_kx_bench_Natives_handPairGetter(JNIEnv* env, jclass, jlong handle, jint processor,
                                                               jint param) {
    std::int32_t min = -1;
    std::int32_t max = -1;
    oxGetMatrixProcessorParamMinMax(matrixOf(handle), processor, param, &min, &max);
    jclass cls = env->FindClass(kParamMinMaxClass);
    if (cls == nullptr) return nullptr;
    jmethodID constructor = env->GetMethodID(cls, "<init>", "(II)V");
    if (constructor == nullptr) return nullptr;
    return env->NewObject(cls, constructor, min, max);
}

JNIEXPORT void JNICALL Java_kx_bench_Natives_handStartOperation(JNIEnv* env, jclass, jlong handle, jint input,
                                                                jstring fileName, jint c) {
    const char* name = env->GetStringUTFChars(fileName, nullptr);
    if (name == nullptr) return;
    oxStartInputMessageFile(matrixOf(handle), input, name, c);
    env->ReleaseStringUTFChars(fileName, name);
}

// A failed status raised the plain way: ThrowNew of java.lang.Exception with a message.
JNIEXPORT jint JNICALL Java_kx_bench_Natives_handFailure(JNIEnv* env, jclass, jlong handle, jint processor) {
    std::int32_t count = 0;
    const EngineStatus status = oxGetMatrixProcessorNofParams(matrixOf(handle), processor, &count);
    if (status != 0) throwStatus(env, status);
    return count;
}

// --- String conversions ---------------------------------------------------------------------

JNIEXPORT jint JNICALL Java_kx_bench_Natives_toAnsi(JNIEnv* env, jclass, jstring value) {
    char* text = javaToAnsi(env, value);
    const jint first = static_cast<unsigned char>(text[0]);
    freeAnsi(env, text);
    return first;
}

JNIEXPORT jint JNICALL Java_kx_bench_Natives_toUtf(JNIEnv* env, jclass, jstring value) {
    const char* text = env->GetStringUTFChars(value, nullptr);
    const jint first = static_cast<unsigned char>(text[0]);
    env->ReleaseStringUTFChars(value, text);
    return first;
}

// The text handed back to Java is the first length bytes of the benchmark's own area.
JNIEXPORT jstring JNICALL Java_kx_bench_Natives_fromAnsi(JNIEnv* env, jclass, jlong text) {
    return ansiToJava(env, reinterpret_cast<const char*>(static_cast<std::intptr_t>(text)));
}

JNIEXPORT jstring JNICALL Java_kx_bench_Natives_fromUtf(JNIEnv* env, jclass, jlong text) {
    return env->NewStringUTF(reinterpret_cast<const char*>(static_cast<std::intptr_t>(text)));
}

JNIEXPORT jlong JNICALL Java_kx_bench_Natives_newText(JNIEnv*, jclass, jint length) {
    char* text = new char[static_cast<size_t>(length) + 1];
    for (jint i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
    text[length] = '\0';
    return static_cast<jlong>(reinterpret_cast<std::intptr_t>(text));
}

// --- Raising ----------------------------------------------------------------------------------

JNIEXPORT void JNICALL Java_kx_bench_Natives_raiseThroughConstructor(JNIEnv* env, jclass) {
    throwJavaException(env, "ERREUR : cl\xE9 non-valide : HKEY_LOCAL_MACHINE");
}

JNIEXPORT void JNICALL Java_kx_bench_Natives_raiseWithThrowNew(JNIEnv* env, jclass) {
    if (jclass cls = env->FindClass("java/lang/Exception"))
        env->ThrowNew(cls, "ERREUR : cl\xE9 non-valide : HKEY_LOCAL_MACHINE");
}

}  // extern "C"
