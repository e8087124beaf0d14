package kx.bench;

import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import kx.util.kxmedia.KXMediaNative;
import kx.util.kxmedia.KXMediaNativeException;
import kx.util.kxmedia.KXMediaNativeParamMinMax;

/**
 * One measurement per process: {@code Bench <row> <milliseconds>} warms the row up for about
 * two thirds of the budget, times five rounds in the rest and prints the median nanoseconds
 * of the thread's CPU time per call, then a note (which method a row called, where that can
 * vary). bench/run.sh forks it once per row and repetition, and once per hand-written floor
 * and KXMedia's row together (see main). Only the rows asked for are built, so that a process
 * starts quickly. The engine arguments match bench/engine_loop.cpp.
 */
public final class Bench {
    interface Row { long run() throws Exception; }

    static final int ROUNDS = 5;
    // The calling thread's own CPU time: on a shared machine the time others take from this
    // thread would otherwise count as the call's.
    static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();
    static final String FILE_NAME = "m".repeat(1000);
    static long sink;
    static String note = "";

    static double nanosPerCall(Row row, long calls) throws Exception {
        long sum = 0;
        long start = THREADS.getCurrentThreadCpuTime();
        for (long i = 0; i < calls; i++) sum += row.run();
        long elapsed = THREADS.getCurrentThreadCpuTime() - start;
        sink += sum;
        return (double) elapsed / calls;
    }

    static String latin1(byte[] text) {
        int length = 0;
        while (length < text.length && text[length] != 0) length++;
        return new String(text, 0, length, StandardCharsets.ISO_8859_1);
    }

    static Row row(String name) throws Exception {
        if (name.startsWith("jna.direct.")) return jnaDirect(name);
        if (name.startsWith("jna.interface.")) return jnaInterface(name);
        System.loadLibrary("KXMedia");
        System.loadLibrary("KXBench");
        if (name.startsWith("str.")) return conversion(name);
        final long h = KXMediaNative.createMatrix(4, 2, 0);
        // The hand-written functions' own matrix, named by the engine's reference.
        final long r = name.startsWith("hand.") ? Natives.engineMatrix() : 0;
        switch (name) {
            case "jni.empty": return () -> Natives.empty(h, 0);
            case "jni.lock": return () -> Natives.lockAndRelease(h, 0);
            case "jni.add": return () -> Natives.lockedAdd(h, 0);
            case "jni.addsub": return () -> Natives.lockedAddAndSubtract(h, 0);
            case "jni.findclass": return () -> Natives.findClass(h, 0);
            case "jni.findclass.kept": return () -> Natives.findClassKept(h, 0);
            case "jni.lookups": return () -> Natives.findClassAndConstructor(h, 0);

            case "hand.plain": return () -> Natives.handPlainGetter(r, 0);
            case "hand.cell": return () -> Natives.handCellGetter(r, 2);
            case "hand.float": return () -> { Natives.handFloatSetter(r, 1, 0, 0.5f); return 1; };
            case "hand.text": return () -> Natives.handTextGetter(r, 2).length();
            case "hand.pair": return () -> Natives.handPairGetter(r, 2, 1).max;
            case "hand.start": return () -> { Natives.handStartOperation(r, 1, FILE_NAME, 0); return 1; };
            case "hand.failure":
                return () -> {
                    try {
                        return Natives.handFailure(r, 99);
                    } catch (Exception e) {
                        return 1;
                    }
                };

            case "kx.plain": return () -> KXMediaNative.getMatrixNofInputs(h, 0);
            // The plain getter while a second thread calls it without pause, on the same
            // matrix or on another one (created next, so its cell lies beside the first).
            case "kx.plain.same": return alongside(h, h);
            case "kx.plain.apart": return alongside(h, KXMediaNative.createMatrix(4, 2, 0));
            case "kx.cell": return () -> KXMediaNative.getMatrixProcessorNofParams(h, 2);
            case "kx.float":
                return () -> { KXMediaNative.setInputVolume(h, 1, 0, 0.5f); return 1; };
            case "kx.text": return () -> KXMediaNative.getMatrixProcessorName(h, 2).length();
            case "kx.pair": return () -> KXMediaNative.getMatrixProcessorParamMinMax(h, 2, 1).max;
            case "kx.start":
                return () -> { KXMediaNative.startInputMessageFile(h, 1, FILE_NAME, 0); return 1; };
            case "kx.failure":
                return () -> {
                    try {
                        return KXMediaNative.getMatrixProcessorNofParams(h, 99);
                    } catch (KXMediaNativeException e) {
                        return e.getStatus();
                    }
                };

            case "raise.ours":
                return () -> {
                    try {
                        Natives.raiseThroughConstructor();
                    } catch (Exception e) {
                        return 1;
                    }
                    throw new AssertionError("nothing raised");
                };
            case "raise.thrownew":
                return () -> {
                    try {
                        Natives.raiseWithThrowNew();
                    } catch (Exception e) {
                        return 1;
                    }
                    throw new AssertionError("nothing raised");
                };
            default: return null;
        }
    }

    static Row alongside(long measured, long other) {
        Thread second = new Thread(() -> {
            long sum = 0;
            while (true) sum += KXMediaNative.getMatrixNofInputs(other, 0);
        });
        second.setDaemon(true);
        second.start();
        note = "second thread " + (measured == other ? "on the same matrix" : "on another matrix");
        return () -> KXMediaNative.getMatrixNofInputs(measured, 0);
    }

    // str.<in|out>.<ours|utf>.<length>
    static Row conversion(String name) {
        String[] parts = name.split("\\.");
        final int length = Integer.parseInt(parts[3]);
        final String text = "x".repeat(length);
        final long area = Natives.newText(length);
        switch (parts[1] + "." + parts[2]) {
            case "in.ours": return () -> Natives.toAnsi(text);
            case "in.utf": return () -> Natives.toUtf(text);
            case "out.ours": return () -> Natives.fromAnsi(area).length();
            case "out.utf": return () -> Natives.fromUtf(area).length();
            default: return null;
        }
    }

    static Row jnaDirect(String name) {
        int[] cell = new int[1];
        OndrixDirect.oxCreateMatrix(4, 2, 0, cell);
        final int m = cell[0];
        switch (name) {
            case "jna.direct.plain": return () -> OndrixDirect.oxGetMatrixNofInputs(m, 0);
            case "jna.direct.cell":
                return () -> {
                    int[] count = new int[1];
                    OndrixDirect.oxGetMatrixProcessorNofParams(m, 2, count);
                    return count[0];
                };
            case "jna.direct.float": return () -> OndrixDirect.oxSetInputVolume(m, 1, 0, 0.5f);
            case "jna.direct.text":
                return () -> {
                    byte[] text = new byte[500];
                    OndrixDirect.oxGetMatrixProcessorName(m, 2, text, text.length);
                    return latin1(text).length();
                };
            case "jna.direct.pair":
                return () -> {
                    int[] min = new int[1];
                    int[] max = new int[1];
                    OndrixDirect.oxGetMatrixProcessorParamMinMax(m, 2, 1, min, max);
                    return new KXMediaNativeParamMinMax(min[0], max[0]).max;
                };
            case "jna.direct.start": return () -> OndrixDirect.oxStartInputMessageFile(m, 1, FILE_NAME, 0);
            default: return null;
        }
    }

    static Row jnaInterface(String name) {
        final OndrixLibrary ondrix = OndrixLibrary.INSTANCE;
        int[] cell = new int[1];
        ondrix.oxCreateMatrix(4, 2, 0, cell);
        final int m = cell[0];
        switch (name) {
            case "jna.interface.plain": return () -> ondrix.oxGetMatrixNofInputs(m, 0);
            case "jna.interface.cell":
                return () -> {
                    int[] count = new int[1];
                    ondrix.oxGetMatrixProcessorNofParams(m, 2, count);
                    return count[0];
                };
            case "jna.interface.float": return () -> ondrix.oxSetInputVolume(m, 1, 0, 0.5f);
            case "jna.interface.text":
                return () -> {
                    byte[] text = new byte[500];
                    ondrix.oxGetMatrixProcessorName(m, 2, text, text.length);
                    return latin1(text).length();
                };
            case "jna.interface.pair":
                return () -> {
                    int[] min = new int[1];
                    int[] max = new int[1];
                    ondrix.oxGetMatrixProcessorParamMinMax(m, 2, 1, min, max);
                    return new KXMediaNativeParamMinMax(min[0], max[0]).max;
                };
            case "jna.interface.start": return () -> ondrix.oxStartInputMessageFile(m, 1, FILE_NAME, 0);
            default: return null;
        }
    }

    /**
     * {@code Bench <row>[+<row>...] <milliseconds>}: rows joined by + are measured in this one
     * process, their timed rounds taken in turn, and each is printed on a line of its own
     * ({@code row, ns, note}); a single row prints its figure and note alone.
     */
    public static void main(String[] args) throws Exception {
        String[] names = args[0].split("\\+");
        double budget = Double.parseDouble(args[1]) * 1e6;
        Row[] rows = new Row[names.length];
        long[] roundCalls = new long[names.length];
        for (int i = 0; i < names.length; i++) {
            rows[i] = row(names[i]);
            if (rows[i] == null) throw new IllegalArgumentException("no row " + names[i]);
            long calls = 100;
            double perCall = nanosPerCall(rows[i], calls);
            while (calls * perCall < budget / 3) {
                calls *= 2;
                perCall = nanosPerCall(rows[i], calls);
            }
            roundCalls[i] = Math.max(1, (long) (budget / ROUNDS / perCall));
        }
        double[][] rounds = new double[names.length][ROUNDS];
        for (int round = 0; round < ROUNDS; round++) {
            for (int i = 0; i < names.length; i++) rounds[i][round] = nanosPerCall(rows[i], roundCalls[i]);
        }
        for (int i = 0; i < names.length; i++) {
            Arrays.sort(rounds[i]);
            if (names.length > 1) System.out.print(names[i] + "\t");
            System.out.printf("%.2f\t%s%n", rounds[i][ROUNDS / 2], note);
        }
        if (sink == 42) System.out.print("");
    }
}
