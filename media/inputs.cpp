// The inputs of the matrix, one by one: state, volume, metering, processing chain, live
// source, message file, oscillator and stream. Each method is one engine operation over
// its family; the engine numbers the chain's index query before insertion and removal.
#include "kx_util_kxmedia_KXMediaNative.h"

#include "media/frame.h"

// The exports stay global and unmangled; the families they name live in kx.
using namespace kx;

extern "C" {

// The three ints reach oxSetInputState after the matrix reference, in the order Java gave them; a
// nonzero status leaves KXMediaNativeException(status) pending and the method just returns, so
// Java sees the exception as soon as the native call ends.
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_setInputState(JNIEnv* env, jclass, jlong handle, jint input,
                                                                        jint b, jint value) {
    setter<oxSetInputState>(env, handle, input, b, value);
}
// A result of 0 can mean a stored 0 or a failure: a dead handle or a nonzero status also gives 0,
// with an exception pending, so callers must go by the exception and not by the value.
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getInputState(JNIEnv* env, jclass, jlong handle, jint input,
                                                                        jint b) {
    return cellGetter<oxGetInputState>(env, handle, input, b);
}
// value stays a float all the way to the engine, being the volume setter's last argument; no
// rounding to int happens here.
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_setInputVolume(JNIEnv* env, jclass, jlong handle, jint input,
                                                                         jint b, jfloat value) {
    setter<oxSetInputVolume>(env, handle, input, b, value);
}
// Returns jfloat because oxGetInputVolume's out cell points to float, which makes CellResult pick
// jfloat; a failure gives 0.0f.
JNIEXPORT jfloat JNICALL Java_kx_util_kxmedia_KXMediaNative_getInputVolume(JNIEnv* env, jclass, jlong handle,
                                                                           jint input, jint b) {
    return cellGetter<oxGetInputVolume>(env, handle, input, b);
}
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_setInputMeterPoint(JNIEnv* env, jclass, jlong handle,
                                                                             jint input, jint value) {
    setter<oxSetInputMeterPoint>(env, handle, input, value);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getInputMeterPoint(JNIEnv* env, jclass, jlong handle,
                                                                             jint input) {
    return cellGetter<oxGetInputMeterPoint>(env, handle, input);
}
// Both out cells start at -1, so on success a side the engine left unwritten shows as -1 in the
// KXMediaNativeValueLeftRight; if that class or its (II)V constructor is missing, the result is
// null after the diagnostic, with no engine status raised.
JNIEXPORT jobject JNICALL Java_kx_util_kxmedia_KXMediaNative_getInputMeterValue(JNIEnv* env, jclass, jlong handle,
                                                                                jint input) {
    return pairGetter<oxGetInputMeterValue, kValueLeftRightClass>(env, handle, input);
}
// b and c reach the engine unchecked, so an out-of-range position comes back only as the engine's
// status, raised as KXMediaNativeException.
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_insertInputProcessor(JNIEnv* env, jclass, jlong handle,
                                                                               jint input, jint b, jint c) {
    setter<oxInsertInputProcessor>(env, handle, input, b, c);
}
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_removeInputProcessor(JNIEnv* env, jclass, jlong handle,
                                                                               jint input, jint b) {
    setter<oxRemoveInputProcessor>(env, handle, input, b);
}
// The cell is preset to 0, so an engine that succeeds without writing it gives a result that
// cannot be told from a written 0.
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getInputProcessorIndex(JNIEnv* env, jclass, jlong handle,
                                                                                 jint input, jint b) {
    return cellGetter<oxGetInputProcessorIndex>(env, handle, input, b);
}
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_setInputProcessorParamValue(JNIEnv* env, jclass, jlong handle,
                                                                                      jint input, jint b, jint c,
                                                                                      jint value) {
    setter<oxSetInputProcessorParamValue>(env, handle, input, b, c, value);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getInputProcessorParamValue(JNIEnv* env, jclass, jlong handle,
                                                                                      jint input, jint b, jint c) {
    return cellGetter<oxGetInputProcessorParamValue>(env, handle, input, b, c);
}
// The four ints come before the buffer of kEngineTextCapacity bytes; a text that fills the buffer
// is cut before its last byte at a whole ANSI character, then turned into a Java string; null
// after any failure.
JNIEXPORT jstring JNICALL Java_kx_util_kxmedia_KXMediaNative_getInputProcessorParamValueText(JNIEnv* env, jclass,
                                                                                             jlong handle, jint input,
                                                                                             jint b, jint c, jint d) {
    return textGetter<oxGetInputProcessorParamValueText>(env, handle, input, b, c, d);
}
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_setInputLivePriority(JNIEnv* env, jclass, jlong handle,
                                                                               jint input, jint value) {
    setter<oxSetInputLivePriority>(env, handle, input, value);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getInputLivePriority(JNIEnv* env, jclass, jlong handle,
                                                                               jint input) {
    return cellGetter<oxGetInputLivePriority>(env, handle, input);
}
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_setInputLiveMode(JNIEnv* env, jclass, jlong handle,
                                                                           jint input, jint value) {
    setter<oxSetInputLiveMode>(env, handle, input, value);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getInputLiveMode(JNIEnv* env, jclass, jlong handle,
                                                                           jint input) {
    return cellGetter<oxGetInputLiveMode>(env, handle, input);
}
// The buffer starts empty, so an engine that succeeds without writing a name gives "" rather than
// null.
JNIEXPORT jstring JNICALL Java_kx_util_kxmedia_KXMediaNative_getInputLiveName(JNIEnv* env, jclass, jlong handle,
                                                                              jint input) {
    return textGetter<oxGetInputLiveName>(env, handle, input);
}
// A null fileName raises NullPointerException naming "fileName" before the handle is looked up, so
// a dead handle passed with a null name reports the null and never the handle.
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_startInputMessageFile(JNIEnv* env, jclass, jlong handle,
                                                                                jint input, jstring fileName, jint c) {
    startOperation<oxStartInputMessageFile>(env, handle, input, fileName, "fileName", c);
}
// Only the input reaches the engine, so the outcome is either nothing or a raised status, as with
// any setter.
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_stopInputMessageFile(JNIEnv* env, jclass, jlong handle,
                                                                               jint input) {
    setter<oxStopInputMessageFile>(env, handle, input);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getInputMessagePlaybackState(JNIEnv* env, jclass,
                                                                                       jlong handle, jint input) {
    return cellGetter<oxGetInputMessagePlaybackState>(env, handle, input);
}
// The frequency goes to the engine as a jint, unlike the input volume, which goes as a float.
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_setInputOscFrequency(JNIEnv* env, jclass, jlong handle,
                                                                               jint input, jint value) {
    setter<oxSetInputOscFrequency>(env, handle, input, value);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getInputOscFrequency(JNIEnv* env, jclass, jlong handle,
                                                                               jint input) {
    return cellGetter<oxGetInputOscFrequency>(env, handle, input);
}
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_setInputOscType(JNIEnv* env, jclass, jlong handle, jint input,
                                                                          jint value) {
    setter<oxSetInputOscType>(env, handle, input, value);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getInputOscType(JNIEnv* env, jclass, jlong handle,
                                                                          jint input) {
    return cellGetter<oxGetInputOscType>(env, handle, input);
}
// The Java parameter is named s, so a null stream string raises NullPointerException naming "s";
// otherwise the engine gets the string's 8-bit ANSI copy between input and c.
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_startInputStream(JNIEnv* env, jclass, jlong handle,
                                                                           jint input, jstring s, jint c) {
    startOperation<oxStartInputStream>(env, handle, input, s, "s", c);
}
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_stopInputStream(JNIEnv* env, jclass, jlong handle,
                                                                          jint input) {
    setter<oxStopInputStream>(env, handle, input);
}
// A dead handle raises IllegalArgumentException before any engine call; handle 0, for example,
// gives "matrix handle 0 designates no matrix" and a result of 0.
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getInputStreamState(JNIEnv* env, jclass, jlong handle,
                                                                              jint input) {
    return cellGetter<oxGetInputStreamState>(env, handle, input);
}
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_setInputStreamPriority(JNIEnv* env, jclass, jlong handle,
                                                                                 jint input, jint value) {
    setter<oxSetInputStreamPriority>(env, handle, input, value);
}
// The call counts in flight only while oxGetInputStreamPriority runs, so a deleteMatrix on another
// thread waits just for that operation and not for any raise that follows it.
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getInputStreamPriority(JNIEnv* env, jclass, jlong handle,
                                                                                 jint input) {
    return cellGetter<oxGetInputStreamPriority>(env, handle, input);
}
}  // extern "C"
