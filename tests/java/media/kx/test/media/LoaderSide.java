package kx.test.media;

import kx.util.kxmedia.KXMediaNative;
import kx.util.kxmedia.KXMediaNativeException;

/**
 * KXMedia as a class loader of its own sees it: DeleteInsideACallTest defines this class and
 * the kx.util.kxmedia classes again in such a loader, bound to a copy of the library.
 */
public final class LoaderSide {
    private LoaderSide() {}

    public static void load(String library) {
        System.load(library);
    }

    public static long create() throws KXMediaNativeException {
        return KXMediaNative.createMatrix(4, 2, 0);
    }

    public static Object paramMinMax(long handle) throws KXMediaNativeException {
        return KXMediaNative.getMatrixProcessorParamMinMax(handle, 1, 0);
    }

    public static Object outputMeter(long handle) throws KXMediaNativeException {
        return KXMediaNative.getOutputMeterValue(handle, 1);
    }

    public static void delete(long handle) throws KXMediaNativeException {
        KXMediaNative.deleteMatrix(handle);
    }

    public static int inputs(long handle) {
        return KXMediaNative.getMatrixNofInputs(handle, -1);
    }
}
