package kx.bench;

import com.sun.jna.Library;
import com.sun.jna.Native;

/** The engine through JNA's interface mapping, as a user without the library would bind it. */
interface OndrixLibrary extends Library {
    OndrixLibrary INSTANCE = Native.load("Ondrix", OndrixLibrary.class);

    int oxCreateMatrix(int a, int b, int c, int[] cell);
    int oxGetMatrixNofInputs(int matrix, int a);
    int oxGetMatrixProcessorNofParams(int matrix, int processor, int[] count);
    int oxSetInputVolume(int matrix, int input, int b, float value);
    int oxGetMatrixProcessorName(int matrix, int processor, byte[] text, int capacity);
    int oxGetMatrixProcessorParamMinMax(int matrix, int processor, int param, int[] min, int[] max);
    int oxStartInputMessageFile(int matrix, int input, String fileName, int c);
}
