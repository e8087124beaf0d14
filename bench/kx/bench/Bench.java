package kx.bench;

import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.charset.StandardCharsets;
import java.util.LinkedHashMap;
import java.util.Map;
import kx.util.kxmedia.KXMediaNative;
import kx.util.kxmedia.KXMediaNativeException;
import kx.util.kxmedia.KXMediaNativeParamMinMax;

/**
 * One measurement per process: {@code Bench <row> <milliseconds>} warms the row up for about
 * two thirds of the budget, times five rounds in the rest and prints the median nanoseconds
 * of the thread's CPU time per call, then a note (which method a row called, where that can vary). bench/run.sh forks
 * it once per row and repetition. The engine arguments match bench/engine_loop.cpp.
 */
public final class Bench {
    interface Row { long run() throws Exception; }

    static final int ROUNDS = 5;
    static long sink;
    static String note = "";

    // The calling thread's own CPU time: on a shared machine the time others take from this
    // thread would otherwise count as the call's.
    static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();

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

    // A method of the library where it exists, else the same family instantiated in libKXBench.
    static Row libraryOrFamily(String method, Row library, Row family) throws Exception {
        try {
            library.run();
            note = "KXMediaNative." + method;
            return library;
        } catch (UnsatisfiedLinkError missing) {
            note = "bench-local family (" + method + " not in KXMedia yet)";
            return family;
        }
    }

    static Map<String, Row> rows(String wanted) throws Exception {
        Map<String, Row> rows = new LinkedHashMap<>();
        if (wanted.startsWith("jna.")) {
            jnaRows(rows, wanted);
            return rows;
        }
        System.loadLibrary("KXMedia");
        System.loadLibrary("KXBench");
        final long h = KXMediaNative.createMatrix(4, 2, 0);
        final String fileName = "m".repeat(1000);

        rows.put("jni.empty", () -> Natives.empty(h, 0));

        rows.put("hand.plain", () -> Natives.handPlainGetter(h, 0));
        rows.put("hand.cell", () -> Natives.handCellGetter(h, 2));
        rows.put("hand.float", () -> { Natives.handFloatSetter(h, 1, 0, 0.5f); return 1; });
        rows.put("hand.text", () -> Natives.handTextGetter(h, 2).length());
        rows.put("hand.pair", () -> Natives.handPairGetter(h, 2, 1).max);
        rows.put("hand.start", () -> { Natives.handStartOperation(h, 1, fileName, 0); return 1; });
        rows.put("hand.failure", () -> {
            try {
                return Natives.handFailure(h, 99);
            } catch (Exception e) {
                return 1;
            }
        });

        rows.put("kx.plain", () -> KXMediaNative.getMatrixNofInputs(h, 0));
        rows.put("kx.cell", () -> KXMediaNative.getMatrixProcessorNofParams(h, 2));
        if (wanted.equals("kx.float"))
            rows.put("kx.float", libraryOrFamily("setInputVolume",
                    () -> { KXMediaNative.setInputVolume(h, 1, 0, 0.5f); return 1; },
                    () -> { Natives.familySetInputVolume(h, 1, 0, 0.5f); return 1; }));
        rows.put("kx.text", () -> KXMediaNative.getMatrixProcessorName(h, 2).length());
        rows.put("kx.pair", () -> KXMediaNative.getMatrixProcessorParamMinMax(h, 2, 1).max);
        if (wanted.equals("kx.start"))
            rows.put("kx.start", libraryOrFamily("startInputMessageFile",
                    () -> { KXMediaNative.startInputMessageFile(h, 1, fileName, 0); return 1; },
                    () -> { Natives.familyStartInputMessageFile(h, 1, fileName, 0); return 1; }));
        rows.put("kx.failure", () -> {
            try {
                return KXMediaNative.getMatrixProcessorNofParams(h, 99);
            } catch (KXMediaNativeException e) {
                return e.getStatus();
            }
        });

        for (int length : new int[] {10, 1_000, 100_000}) {
            final String text = "x".repeat(length);
            final long area = Natives.newText(length);
            rows.put("str.in.ours." + length, () -> Natives.toAnsi(text));
            rows.put("str.in.utf." + length, () -> Natives.toUtf(text));
            rows.put("str.out.ours." + length, () -> Natives.fromAnsi(area).length());
            rows.put("str.out.utf." + length, () -> Natives.fromUtf(area).length());
        }

        rows.put("raise.ours", () -> {
            try {
                Natives.raiseThroughConstructor();
            } catch (Exception e) {
                return 1;
            }
            throw new AssertionError("nothing raised");
        });
        rows.put("raise.thrownew", () -> {
            try {
                Natives.raiseWithThrowNew();
            } catch (Exception e) {
                return 1;
            }
            throw new AssertionError("nothing raised");
        });
        return rows;
    }

    static void jnaRows(Map<String, Row> rows, String wanted) {
        final String fileName = "m".repeat(1000);
        if (wanted.startsWith("jna.direct.")) {
            int[] cell = new int[1];
            OndrixDirect.oxCreateMatrix(4, 2, 0, cell);
            final int m = cell[0];
            rows.put("jna.direct.plain", () -> OndrixDirect.oxGetMatrixNofInputs(m, 0));
            rows.put("jna.direct.cell", () -> {
                int[] count = new int[1];
                OndrixDirect.oxGetMatrixProcessorNofParams(m, 2, count);
                return count[0];
            });
            rows.put("jna.direct.float", () -> OndrixDirect.oxSetInputVolume(m, 1, 0, 0.5f));
            rows.put("jna.direct.text", () -> {
                byte[] text = new byte[500];
                OndrixDirect.oxGetMatrixProcessorName(m, 2, text, text.length);
                return latin1(text).length();
            });
            rows.put("jna.direct.pair", () -> {
                int[] min = new int[1];
                int[] max = new int[1];
                OndrixDirect.oxGetMatrixProcessorParamMinMax(m, 2, 1, min, max);
                return new KXMediaNativeParamMinMax(min[0], max[0]).max;
            });
            rows.put("jna.direct.start", () -> OndrixDirect.oxStartInputMessageFile(m, 1, fileName, 0));
        } else {
            final OndrixLibrary ondrix = OndrixLibrary.INSTANCE;
            int[] cell = new int[1];
            ondrix.oxCreateMatrix(4, 2, 0, cell);
            final int m = cell[0];
            rows.put("jna.interface.plain", () -> ondrix.oxGetMatrixNofInputs(m, 0));
            rows.put("jna.interface.cell", () -> {
                int[] count = new int[1];
                ondrix.oxGetMatrixProcessorNofParams(m, 2, count);
                return count[0];
            });
            rows.put("jna.interface.float", () -> ondrix.oxSetInputVolume(m, 1, 0, 0.5f));
            rows.put("jna.interface.text", () -> {
                byte[] text = new byte[500];
                ondrix.oxGetMatrixProcessorName(m, 2, text, text.length);
                return latin1(text).length();
            });
            rows.put("jna.interface.pair", () -> {
                int[] min = new int[1];
                int[] max = new int[1];
                ondrix.oxGetMatrixProcessorParamMinMax(m, 2, 1, min, max);
                return new KXMediaNativeParamMinMax(min[0], max[0]).max;
            });
            rows.put("jna.interface.start", () -> ondrix.oxStartInputMessageFile(m, 1, fileName, 0));
        }
    }

    public static void main(String[] args) throws Exception {
        Row row = rows(args[0]).get(args[0]);
        if (row == null) throw new IllegalArgumentException("no row " + args[0]);
        double budget = Double.parseDouble(args[1]) * 1e6;
        long calls = 100;
        double perCall = nanosPerCall(row, calls);
        while (calls * perCall < budget / 3) {
            calls *= 2;
            perCall = nanosPerCall(row, calls);
        }
        long roundCalls = Math.max(1, (long) (budget / ROUNDS / perCall));
        double[] rounds = new double[ROUNDS];
        for (int round = 0; round < ROUNDS; round++) rounds[round] = nanosPerCall(row, roundCalls);
        java.util.Arrays.sort(rounds);
        System.out.printf("%.2f\t%s%n", rounds[ROUNDS / 2], note);
        if (sink == 42) System.out.print("");
    }
}
