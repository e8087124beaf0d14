// The matrix itself, its topology and its catalogues.
#include "kx_util_kxmedia_KXMediaNative.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "jni/owner.h"
#include "media/codec_format.h"
#include "media/frame.h"

namespace kx {

namespace {

// Keeps the engine loaded for the life of the process once it holds a matrix: a class
// loader's collection unloads KXMedia, which would otherwise unload the engine under its own
// threads. Pinning a pinned module again changes nothing, so every successful creation asks.
void pinEngine() {
#if defined(_WIN32)
    HMODULE engine = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, L"Ondrix.dll", &engine);
#else
    // The same on Linux, where the C library does not unload KXMedia as built today (its
    // unique symbols keep it) but may a build without them: the engine that holds
    // oxCreateMatrix, reopened without loading anything, is marked never to be unloaded; the
    // count that reopening took is given back.
    Dl_info engine{};
    if (dladdr(reinterpret_cast<void*>(&oxCreateMatrix), &engine) == 0 || engine.dli_fname == nullptr) return;
    if (void* pinned = dlopen(engine.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(pinned);
#endif
}

// A reserved slot not yet published goes back to the table whatever path the creation takes.
struct UnusedSlot {
    using Value = MatrixSlot*;
    void operator()(MatrixSlot* slot) const { releaseSlot(*slot); }
};

// The engine writes the new matrix's reference straight into its slot, which stays refused
// to every call until the matrix is published, after the engine's success. A refused creation
// gives its slot back before the status is raised.
jlong createMatrix(JNIEnv* env, jint a, jint b, jint c) {
    Owner<UnusedSlot> slot(reserveSlot());
    if (!slot) {
        throwWithMessage(env, "java/lang/OutOfMemoryError", "matrix cell");
        return 0;
    }
    const EngineStatus status = oxCreateMatrix(a, b, c, &slot.get()->reference);
    if (status != 0) {
        slot.reset(nullptr);
        throwMediaException(status, env);
        return 0;
    }
    pinEngine();
    return publishMatrix(*slot.disown());
}

// The delete is itself a call on the matrix: admitted as any call, it marks the cell closing,
// so that only one of two deletes goes on and every call from then on is refused, waits for
// the calls in flight to end and then hands the matrix to the engine. A matrix that the engine
// refuses to delete is live again before the status is raised, so the handle stays usable;
// once deleted, its slot serves a later matrix under another handle.
void deleteMatrix(JNIEnv* env, jlong handle) {
    MatrixSlot* cell = admitCall(handle);
    if (cell == nullptr) {
        raiseNoMatrix(env, handle);
        return;
    }
    if (!beginClose(*cell)) {
        endCall(*cell);
        raiseNoMatrix(env, handle);
        return;
    }
    awaitCallsEnded(*cell);
    const EngineStatus status = oxDeleteMatrix(cell->reference);
    if (status == 0) {
        retire(*cell);
        return;
    }
    reopen(*cell);
    throwMediaException(status, env);
}

// The engine's text and its out cell joined by a comma, composed whole.
jstring codecFormatDescription(JNIEnv* env, jlong handle, jint format) {
    char text[kEngineTextCapacity] = "";
    std::int32_t value = 0;
    if (!callEngine<oxGetMatrixCodecFormatDescription>(env, handle, format, text, kEngineTextCapacity, &value))
        return nullptr;
    terminateEngineText(text);
    CodecFormatDescription description;
    return ansiToJava(env, describeCodecFormat(description, text, value));
}

jobject audioFileDescription(JNIEnv* env, jlong handle, jstring fileName) {
    AnsiText name(env, fileName, "fileName");
    return requireAll(name) ? pairGetter<oxGetMatrixAudioFileDescription, kAudioFileDescClass>(env, handle, name.get())
                            : nullptr;
}

}  // namespace

}  // namespace kx

// The exports stay global and unmangled; the workers they call live in kx.
using namespace kx;

extern "C" {

JNIEXPORT jlong JNICALL Java_kx_util_kxmedia_KXMediaNative_createMatrix(JNIEnv* env, jclass, jint a, jint b, jint c) {
    return createMatrix(env, a, b, c);
}
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_deleteMatrix(JNIEnv* env, jclass, jlong handle) {
    deleteMatrix(env, handle);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getMatrixNofInputs(JNIEnv* env, jclass, jlong handle,
                                                                             jint a) {
    return plainGetter<oxGetMatrixNofInputs>(env, handle, a);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getMatrixNofOutputs(JNIEnv* env, jclass, jlong handle,
                                                                              jint a) {
    return plainGetter<oxGetMatrixNofOutputs>(env, handle, a);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getMatrixInputType(JNIEnv* env, jclass, jlong handle,
                                                                             jint input) {
    return plainGetter<oxGetMatrixInputType>(env, handle, input);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getMatrixOutputType(JNIEnv* env, jclass, jlong handle,
                                                                              jint output) {
    return plainGetter<oxGetMatrixOutputType>(env, handle, output);
}
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_setMatrixInputConnection(JNIEnv* env, jclass, jlong handle,
                                                                                   jint a, jint b, jint c, jint d,
                                                                                   jint value) {
    setter<oxSetMatrixInputConnection>(env, handle, a, b, c, d, value);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getMatrixInputConnection(JNIEnv* env, jclass, jlong handle,
                                                                                   jint a, jint b, jint c, jint d) {
    return cellGetter<oxGetMatrixInputConnection, Preset::minusOne>(env, handle, a, b, c, d);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getMatrixNofCodecFormats(JNIEnv* env, jclass, jlong handle) {
    return plainGetter<oxGetMatrixNofCodecFormats>(env, handle);
}
JNIEXPORT jstring JNICALL Java_kx_util_kxmedia_KXMediaNative_getMatrixCodecFormatDescription(JNIEnv* env, jclass,
                                                                                             jlong handle,
                                                                                             jint format) {
    return codecFormatDescription(env, handle, format);
}
JNIEXPORT jobject JNICALL Java_kx_util_kxmedia_KXMediaNative_getMatrixAudioFileDescription(JNIEnv* env, jclass,
                                                                                           jlong handle,
                                                                                           jstring fileName) {
    return audioFileDescription(env, handle, fileName);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getMatrixNofProcessors(JNIEnv* env, jclass, jlong handle) {
    return plainGetter<oxGetMatrixNofProcessors>(env, handle);
}
JNIEXPORT jstring JNICALL Java_kx_util_kxmedia_KXMediaNative_getMatrixProcessorName(JNIEnv* env, jclass, jlong handle,
                                                                                    jint processor) {
    return textGetter<oxGetMatrixProcessorName>(env, handle, processor);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getMatrixProcessorNofParams(JNIEnv* env, jclass, jlong handle,
                                                                                      jint processor) {
    return cellGetter<oxGetMatrixProcessorNofParams, Preset::minusOne>(env, handle, processor);
}
JNIEXPORT jstring JNICALL Java_kx_util_kxmedia_KXMediaNative_getMatrixProcessorParamName(JNIEnv* env, jclass,
                                                                                         jlong handle, jint processor,
                                                                                         jint param) {
    return textGetter<oxGetMatrixProcessorParamName>(env, handle, processor, param);
}
JNIEXPORT jobject JNICALL Java_kx_util_kxmedia_KXMediaNative_getMatrixProcessorParamMinMax(JNIEnv* env, jclass,
                                                                                           jlong handle, jint processor,
                                                                                           jint param) {
    return pairGetter<oxGetMatrixProcessorParamMinMax, kParamMinMaxClass>(env, handle, processor, param);
}

}  // extern "C"
