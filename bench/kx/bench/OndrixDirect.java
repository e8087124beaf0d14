package kx.bench;

import com.sun.jna.Native;

/** The engine through JNA's direct mapping, as a user without the library would bind it. */
final class OndrixDirect {
    private OndrixDirect() {}

    static {
        Native.register("Ondrix");
    }

    static native int oxCreateMatrix(int a, int b, int c, int[] cell);
    static native int oxGetMatrixNofInputs(int matrix, int a);
    static native int oxGetMatrixProcessorNofParams(int matrix, int processor, int[] count);
    static native int oxSetInputVolume(int matrix, int input, int b, float value);
    static native int oxGetMatrixProcessorName(int matrix, int processor, byte[] text, int capacity);
    static native int oxGetMatrixProcessorParamMinMax(int matrix, int processor, int param, int[] min, int[] max);
    static native int oxStartInputMessageFile(int matrix, int input, String fileName, int c);
}
