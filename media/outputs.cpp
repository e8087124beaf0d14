// The outputs of the matrix, one by one: state, volume, metering, processing chain, live
// name, recording and stream. Each method is one engine operation over its family; the
// engine numbers the chain's index query before insertion and removal.
#include "kx_util_kxmedia_KXMediaNative.h"

#include "media/frame.h"

// The exports stay global and unmangled; the families they name live in kx.
using namespace kx;

extern "C" {

JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_setOutputState(JNIEnv* env, jclass, jlong handle, jint output,
                                                                         jint b, jint value) {
    setter<oxSetOutputState>(env, handle, output, b, value);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getOutputState(JNIEnv* env, jclass, jlong handle, jint output,
                                                                         jint b) {
    return cellGetter<oxGetOutputState>(env, handle, output, b);
}
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_setOutputVolume(JNIEnv* env, jclass, jlong handle,
                                                                          jint output, jint b, jfloat value) {
    setter<oxSetOutputVolume>(env, handle, output, b, value);
}
JNIEXPORT jfloat JNICALL Java_kx_util_kxmedia_KXMediaNative_getOutputVolume(JNIEnv* env, jclass, jlong handle,
                                                                            jint output, jint b) {
    return cellGetter<oxGetOutputVolume>(env, handle, output, b);
}
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_setOutputMeterPoint(JNIEnv* env, jclass, jlong handle,
                                                                              jint output, jint value) {
    setter<oxSetOutputMeterPoint>(env, handle, output, value);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getOutputMeterPoint(JNIEnv* env, jclass, jlong handle,
                                                                              jint output) {
    return cellGetter<oxGetOutputMeterPoint>(env, handle, output);
}
JNIEXPORT jobject JNICALL Java_kx_util_kxmedia_KXMediaNative_getOutputMeterValue(JNIEnv* env, jclass, jlong handle,
                                                                                 jint output) {
    return pairGetter<oxGetOutputMeterValue, kValueLeftRightClass>(env, handle, output);
}
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_insertOutputProcessor(JNIEnv* env, jclass, jlong handle,
                                                                                jint output, jint b, jint c) {
    setter<oxInsertOutputProcessor>(env, handle, output, b, c);
}
// Entries after position b move down one place, so a position read earlier through
// getOutputProcessorIndex may name another processor afterwards.
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_removeOutputProcessor(JNIEnv* env, jclass, jlong handle,
                                                                                jint output, jint b) {
    setter<oxRemoveOutputProcessor>(env, handle, output, b);
}
// b is a chain position, and the answer is the catalogue index of the processor that
// insertOutputProcessor placed there.
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getOutputProcessorIndex(JNIEnv* env, jclass, jlong handle,
                                                                                  jint output, jint b) {
    return cellGetter<oxGetOutputProcessorIndex>(env, handle, output, b);
}
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_setOutputProcessorParamValue(JNIEnv* env, jclass,
                                                                                       jlong handle, jint output,
                                                                                       jint b, jint c, jint value) {
    setter<oxSetOutputProcessorParamValue>(env, handle, output, b, c, value);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getOutputProcessorParamValue(JNIEnv* env, jclass,
                                                                                       jlong handle, jint output,
                                                                                       jint b, jint c) {
    return cellGetter<oxGetOutputProcessorParamValue>(env, handle, output, b, c);
}
JNIEXPORT jstring JNICALL Java_kx_util_kxmedia_KXMediaNative_getOutputProcessorParamValueText(JNIEnv* env, jclass,
                                                                                              jlong handle, jint output,
                                                                                              jint b, jint c, jint d) {
    return textGetter<oxGetOutputProcessorParamValueText>(env, handle, output, b, c, d);
}
JNIEXPORT jstring JNICALL Java_kx_util_kxmedia_KXMediaNative_getOutputLiveName(JNIEnv* env, jclass, jlong handle,
                                                                               jint output) {
    return textGetter<oxGetOutputLiveName>(env, handle, output);
}
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_startOutputRecordFile(JNIEnv* env, jclass, jlong handle,
                                                                                jint output, jstring fileName, jint c) {
    startOperation<oxStartOutputRecordFile>(env, handle, output, fileName, "fileName", c);
}
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_stopOutputRecordFile(JNIEnv* env, jclass, jlong handle,
                                                                               jint output) {
    setter<oxStopOutputRecordFile>(env, handle, output);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getOutputRecordState(JNIEnv* env, jclass, jlong handle,
                                                                               jint output) {
    return cellGetter<oxGetOutputRecordState>(env, handle, output);
}
// The stream state is kept apart from the recording state, so an output may record and stream at
// once, and stopOutputStream leaves recording as it is.
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_startOutputStream(JNIEnv* env, jclass, jlong handle,
                                                                            jint output, jstring s, jint c) {
    startOperation<oxStartOutputStream>(env, handle, output, s, "s", c);
}
JNIEXPORT void JNICALL Java_kx_util_kxmedia_KXMediaNative_stopOutputStream(JNIEnv* env, jclass, jlong handle,
                                                                           jint output) {
    setter<oxStopOutputStream>(env, handle, output);
}
JNIEXPORT jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getOutputStreamState(JNIEnv* env, jclass, jlong handle,
                                                                               jint output) {
    return cellGetter<oxGetOutputStreamState>(env, handle, output);
}
}  // extern "C"
