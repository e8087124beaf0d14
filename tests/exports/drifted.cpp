// A library whose native methods went wrong in the ways the export check must catch.
#include "kx_util_windows_KXWindows.h"

// The int parameter drifted to long: outside extern "C" this compiles as a C++ overload of
// the declared function, exported under a mangled name the JVM never looks up.
JNIEXPORT jboolean JNICALL
Java_kx_util_windows_KXWindows_writeRegisterKeyValue__Ljava_lang_String_2Ljava_lang_String_2I(JNIEnv*, jclass, jstring,
                                                                                              jstring, jlong) {
    return JNI_FALSE;
}

extern "C" {

// Declared in Java and defined with C linkage, but never marked for export (its header,
// which would mark it, is not included): the JVM would not find it.
jint JNICALL Java_kx_util_kxmedia_KXMediaNative_getMatrixNofProcessors(JNIEnv*, jclass, jlong) { return 0; }

// Exported by the compiler's own rule, without the 32-bit JVM's "_...@N" spelling there.
JNIEXPORT jboolean JNICALL Java_kx_util_windows_KXWindows_deleteRegisterKey(JNIEnv*, jclass, jstring) {
    return JNI_FALSE;
}

}  // extern "C"
