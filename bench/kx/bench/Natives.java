package kx.bench;

import kx.util.kxmedia.KXMediaNativeException;
import kx.util.kxmedia.KXMediaNativeParamMinMax;

/** The benchmark's own native methods (bench/natives.cpp), in libKXBench. */
final class Natives {
    private Natives() {}

    static native int empty(long handle, int a);
    static native int lockAndRelease(long handle, int a);
    static native int lockedAdd(long handle, int a);
    static native int lockedAddAndSubtract(long handle, int a);
    static native int findClass(long handle, int a);
    static native int findClassKept(long handle, int a);
    static native int findClassAndConstructor(long handle, int a);

    // Hand-written JNI calling the engine operation directly, given the engine's reference.
    static native long engineMatrix();
    static native int handPlainGetter(long handle, int a);
    static native int handCellGetter(long handle, int processor);
    static native void handFloatSetter(long handle, int input, int b, float value);
    static native String handTextGetter(long handle, int processor);
    static native KXMediaNativeParamMinMax handPairGetter(long handle, int processor, int param);
    static native void handStartOperation(long handle, int input, String fileName, int c);
    static native int handFailure(long handle, int processor) throws Exception;

    static native int toAnsi(String value);
    static native int toUtf(String value);
    static native String fromAnsi(long text);
    static native String fromUtf(long text);
    static native long newText(int length);

    static native void raiseThroughConstructor() throws Exception;
    static native void raiseWithThrowNew() throws Exception;
}
