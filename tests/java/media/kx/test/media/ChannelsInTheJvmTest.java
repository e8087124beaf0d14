package kx.test.media;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.atomic.AtomicLong;
import kx.util.kxmedia.KXMediaNative;
import kx.util.kxmedia.KXMediaNativeException;
import kx.util.kxmedia.KXMediaNativeValueLeftRight;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** The input and output methods of KXMedia in a real JVM, over the stand-in engine. */
class ChannelsInTheJvmTest {
    private static final Standin ENGINE = Standin.load();

    interface MatrixCall {
        Object call(long handle) throws KXMediaNativeException;
    }

    interface VoidCall {
        void call(long handle) throws KXMediaNativeException;
    }

    record Method(String name, int ordinal, MatrixCall call) {}

    private static MatrixCall nothing(VoidCall call) {
        return h -> {
            call.call(h);
            return null;
        };
    }

    /**
     * Every input and output method with its engine operation, in an order that the stand-in
     * accepts on a new matrix: each quantity set before it is read, a processor inserted before
     * it is used and removed after, each activity started before it is stopped.
     */
    private static List<Method> methods() {
        List<Method> m = new ArrayList<>();
        m.add(new Method("setInputState", 17, nothing(h -> KXMediaNative.setInputState(h, 1, 0, 1))));
        m.add(new Method("getInputState", 18, h -> KXMediaNative.getInputState(h, 1, 0)));
        m.add(new Method("setInputVolume", 19, nothing(h -> KXMediaNative.setInputVolume(h, 1, 0, 0.75f))));
        m.add(new Method("getInputVolume", 20, h -> KXMediaNative.getInputVolume(h, 1, 0)));
        m.add(new Method("setInputMeterPoint", 21, nothing(h -> KXMediaNative.setInputMeterPoint(h, 1, 2))));
        m.add(new Method("getInputMeterPoint", 22, h -> KXMediaNative.getInputMeterPoint(h, 1)));
        m.add(new Method("getInputMeterValue", 23, h -> KXMediaNative.getInputMeterValue(h, 1)));
        m.add(new Method("insertInputProcessor", 25, nothing(h -> KXMediaNative.insertInputProcessor(h, 1, 0, 2))));
        m.add(new Method("getInputProcessorIndex", 24, h -> KXMediaNative.getInputProcessorIndex(h, 1, 0)));
        m.add(new Method("setInputProcessorParamValue", 27,
                nothing(h -> KXMediaNative.setInputProcessorParamValue(h, 1, 0, 2, 120))));
        m.add(new Method("getInputProcessorParamValue", 28,
                h -> KXMediaNative.getInputProcessorParamValue(h, 1, 0, 2)));
        m.add(new Method("getInputProcessorParamValueText", 29,
                h -> KXMediaNative.getInputProcessorParamValueText(h, 1, 0, 0, -18)));
        m.add(new Method("removeInputProcessor", 26, nothing(h -> KXMediaNative.removeInputProcessor(h, 1, 0))));
        m.add(new Method("setInputLivePriority", 30, nothing(h -> KXMediaNative.setInputLivePriority(h, 1, 4))));
        m.add(new Method("getInputLivePriority", 31, h -> KXMediaNative.getInputLivePriority(h, 1)));
        m.add(new Method("setInputLiveMode", 32, nothing(h -> KXMediaNative.setInputLiveMode(h, 1, 3))));
        m.add(new Method("getInputLiveMode", 33, h -> KXMediaNative.getInputLiveMode(h, 1)));
        m.add(new Method("getInputLiveName", 34, h -> KXMediaNative.getInputLiveName(h, 1)));
        m.add(new Method("startInputMessageFile", 35,
                nothing(h -> KXMediaNative.startInputMessageFile(h, 1, "annonce.wav", 0))));
        m.add(new Method("getInputMessagePlaybackState", 37, h -> KXMediaNative.getInputMessagePlaybackState(h, 1)));
        m.add(new Method("stopInputMessageFile", 36, nothing(h -> KXMediaNative.stopInputMessageFile(h, 1))));
        m.add(new Method("setInputOscFrequency", 39, nothing(h -> KXMediaNative.setInputOscFrequency(h, 1, 440))));
        m.add(new Method("getInputOscFrequency", 40, h -> KXMediaNative.getInputOscFrequency(h, 1)));
        m.add(new Method("setInputOscType", 41, nothing(h -> KXMediaNative.setInputOscType(h, 1, 2))));
        m.add(new Method("getInputOscType", 42, h -> KXMediaNative.getInputOscType(h, 1)));
        m.add(new Method("startInputStream", 43, nothing(h -> KXMediaNative.startInputStream(h, 1, "flux", 0))));
        m.add(new Method("getInputStreamState", 45, h -> KXMediaNative.getInputStreamState(h, 1)));
        m.add(new Method("stopInputStream", 44, nothing(h -> KXMediaNative.stopInputStream(h, 1))));
        m.add(new Method("setInputStreamPriority", 46, nothing(h -> KXMediaNative.setInputStreamPriority(h, 1, 6))));
        m.add(new Method("getInputStreamPriority", 47, h -> KXMediaNative.getInputStreamPriority(h, 1)));

        m.add(new Method("setOutputState", 48, nothing(h -> KXMediaNative.setOutputState(h, 0, 0, 1))));
        m.add(new Method("getOutputState", 49, h -> KXMediaNative.getOutputState(h, 0, 0)));
        m.add(new Method("setOutputVolume", 50, nothing(h -> KXMediaNative.setOutputVolume(h, 0, 0, -6.5f))));
        m.add(new Method("getOutputVolume", 51, h -> KXMediaNative.getOutputVolume(h, 0, 0)));
        m.add(new Method("setOutputMeterPoint", 52, nothing(h -> KXMediaNative.setOutputMeterPoint(h, 0, 1))));
        m.add(new Method("getOutputMeterPoint", 53, h -> KXMediaNative.getOutputMeterPoint(h, 0)));
        m.add(new Method("getOutputMeterValue", 54, h -> KXMediaNative.getOutputMeterValue(h, 0)));
        m.add(new Method("insertOutputProcessor", 56, nothing(h -> KXMediaNative.insertOutputProcessor(h, 0, 0, 1))));
        m.add(new Method("getOutputProcessorIndex", 55, h -> KXMediaNative.getOutputProcessorIndex(h, 0, 0)));
        m.add(new Method("setOutputProcessorParamValue", 58,
                nothing(h -> KXMediaNative.setOutputProcessorParamValue(h, 0, 0, 1, -7))));
        m.add(new Method("getOutputProcessorParamValue", 59,
                h -> KXMediaNative.getOutputProcessorParamValue(h, 0, 0, 1)));
        m.add(new Method("getOutputProcessorParamValueText", 60,
                h -> KXMediaNative.getOutputProcessorParamValueText(h, 0, 0, 0, 5)));
        m.add(new Method("removeOutputProcessor", 57, nothing(h -> KXMediaNative.removeOutputProcessor(h, 0, 0))));
        m.add(new Method("getOutputLiveName", 61, h -> KXMediaNative.getOutputLiveName(h, 0)));
        m.add(new Method("startOutputRecordFile", 62,
                nothing(h -> KXMediaNative.startOutputRecordFile(h, 0, "prise.wav", 0))));
        m.add(new Method("getOutputRecordState", 64, h -> KXMediaNative.getOutputRecordState(h, 0)));
        m.add(new Method("stopOutputRecordFile", 63, nothing(h -> KXMediaNative.stopOutputRecordFile(h, 0))));
        m.add(new Method("startOutputStream", 65, nothing(h -> KXMediaNative.startOutputStream(h, 0, "diffusion", 0))));
        m.add(new Method("getOutputStreamState", 67, h -> KXMediaNative.getOutputStreamState(h, 0)));
        m.add(new Method("stopOutputStream", 66, nothing(h -> KXMediaNative.stopOutputStream(h, 0))));
        return m;
    }

    private long matrix;

    @BeforeEach
    void createMatrix() throws KXMediaNativeException {
        ENGINE.standinReset();
        matrix = KXMediaNative.createMatrix(4, 2, 48000);
        assertNotEquals(0, matrix);
    }

    @AfterEach
    void deleteMatrix() throws KXMediaNativeException {
        ENGINE.standinReset();
        KXMediaNative.deleteMatrix(matrix);
    }

    @Test
    void everyMethodIsBoundAndCallsItsOwnOperation() throws KXMediaNativeException {
        List<Method> methods = methods();
        assertEquals(50, methods.size());
        Map<String, Object> answers = new LinkedHashMap<>();
        for (Method method : methods) {
            ENGINE.standinReset();
            answers.put(method.name(), method.call().call(matrix));
            assertEquals(1, ENGINE.standinCallCount(method.ordinal()), method.name());
        }
        assertEquals(1, answers.get("getInputState"));
        assertEquals(0.75f, answers.get("getInputVolume"));
        assertEquals(2, answers.get("getInputMeterPoint"));
        KXMediaNativeValueLeftRight inputMeter = (KXMediaNativeValueLeftRight) answers.get("getInputMeterValue");
        assertEquals(-21, inputMeter.left);
        assertEquals(-22, inputMeter.right);
        assertEquals(2, answers.get("getInputProcessorIndex"));
        assertEquals(120, answers.get("getInputProcessorParamValue"));
        assertEquals("-18 dB", answers.get("getInputProcessorParamValueText"));
        assertEquals(4, answers.get("getInputLivePriority"));
        assertEquals(3, answers.get("getInputLiveMode"));
        assertEquals("Entr\u00e9e 2", answers.get("getInputLiveName"));
        assertEquals(1, answers.get("getInputMessagePlaybackState"));
        assertEquals(440, answers.get("getInputOscFrequency"));
        assertEquals(2, answers.get("getInputOscType"));
        assertEquals(1, answers.get("getInputStreamState"));
        assertEquals(6, answers.get("getInputStreamPriority"));
        assertEquals(1, answers.get("getOutputState"));
        assertEquals(-6.5f, answers.get("getOutputVolume"));
        assertEquals(1, answers.get("getOutputMeterPoint"));
        KXMediaNativeValueLeftRight outputMeter = (KXMediaNativeValueLeftRight) answers.get("getOutputMeterValue");
        assertEquals(-20, outputMeter.left);
        assertEquals(-21, outputMeter.right);
        assertEquals(1, answers.get("getOutputProcessorIndex"));
        assertEquals(-7, answers.get("getOutputProcessorParamValue"));
        assertEquals("5 dB", answers.get("getOutputProcessorParamValueText"));
        assertEquals("Sortie 1", answers.get("getOutputLiveName"));
        assertEquals(1, answers.get("getOutputRecordState"));
        assertEquals(1, answers.get("getOutputStreamState"));

        // The stops took effect in the engine.
        assertEquals(0, KXMediaNative.getInputMessagePlaybackState(matrix, 1));
        assertEquals(0, KXMediaNative.getInputStreamState(matrix, 1));
        assertEquals(0, KXMediaNative.getOutputRecordState(matrix, 0));
        assertEquals(0, KXMediaNative.getOutputStreamState(matrix, 0));
    }

    interface IntSetter {
        void set(long handle, int value) throws KXMediaNativeException;
    }

    interface IntGetter {
        int get(long handle) throws KXMediaNativeException;
    }

    /** A set/get pair over the same leading parameters. */
    record Pair(String name, IntSetter set, IntGetter get) {}

    @Test
    void everyIntPairRoundTripsThroughTheEngine() throws KXMediaNativeException {
        KXMediaNative.insertInputProcessor(matrix, 2, 0, 0);   // Gain: -96 to 12
        KXMediaNative.insertOutputProcessor(matrix, 1, 0, 1);  // Egaliseur: -12 to 12
        List<Pair> pairs = List.of(
                new Pair("inputState", (h, v) -> KXMediaNative.setInputState(h, 3, 1, v),
                        h -> KXMediaNative.getInputState(h, 3, 1)),
                new Pair("inputMeterPoint", (h, v) -> KXMediaNative.setInputMeterPoint(h, 0, v),
                        h -> KXMediaNative.getInputMeterPoint(h, 0)),
                new Pair("inputParam", (h, v) -> KXMediaNative.setInputProcessorParamValue(h, 2, 0, 0, v),
                        h -> KXMediaNative.getInputProcessorParamValue(h, 2, 0, 0)),
                new Pair("inputLivePriority", (h, v) -> KXMediaNative.setInputLivePriority(h, 2, v),
                        h -> KXMediaNative.getInputLivePriority(h, 2)),
                new Pair("inputLiveMode", (h, v) -> KXMediaNative.setInputLiveMode(h, 3, v),
                        h -> KXMediaNative.getInputLiveMode(h, 3)),
                new Pair("inputOscFrequency", (h, v) -> KXMediaNative.setInputOscFrequency(h, 0, v),
                        h -> KXMediaNative.getInputOscFrequency(h, 0)),
                new Pair("inputOscType", (h, v) -> KXMediaNative.setInputOscType(h, 1, v),
                        h -> KXMediaNative.getInputOscType(h, 1)),
                new Pair("inputStreamPriority", (h, v) -> KXMediaNative.setInputStreamPriority(h, 2, v),
                        h -> KXMediaNative.getInputStreamPriority(h, 2)),
                new Pair("outputState", (h, v) -> KXMediaNative.setOutputState(h, 1, 4, v),
                        h -> KXMediaNative.getOutputState(h, 1, 4)),
                new Pair("outputMeterPoint", (h, v) -> KXMediaNative.setOutputMeterPoint(h, 1, v),
                        h -> KXMediaNative.getOutputMeterPoint(h, 1)),
                new Pair("outputParam", (h, v) -> KXMediaNative.setOutputProcessorParamValue(h, 1, 0, 1, v),
                        h -> KXMediaNative.getOutputProcessorParamValue(h, 1, 0, 1)));
        for (Pair pair : pairs) {
            for (int value : new int[] {-7, 11}) {
                pair.set().set(matrix, value);
                assertEquals(value, pair.get().get(matrix), pair.name());
            }
        }
        // The quantities are kept apart by their leading parameters.
        assertEquals(0, KXMediaNative.getInputState(matrix, 3, 0));
        assertEquals(0, KXMediaNative.getOutputState(matrix, 0, 4));
    }

    @Test
    void volumesRoundTripBitForBit() throws KXMediaNativeException {
        int[] patterns = {0x80000000, 0x00000001, 0x807fffff, 0x7f800000, 0xff800000, 0x7fc0beef, 0x3e99999a};
        for (int bits : patterns) {
            String trace = Integer.toHexString(bits);
            KXMediaNative.setInputVolume(matrix, 2, 1, Float.intBitsToFloat(bits));
            assertEquals(bits, (int) ENGINE.standinLastArgument(19, 3), trace);
            assertEquals(bits, Float.floatToRawIntBits(KXMediaNative.getInputVolume(matrix, 2, 1)), trace);
            KXMediaNative.setOutputVolume(matrix, 1, 1, Float.intBitsToFloat(bits));
            assertEquals(bits, (int) ENGINE.standinLastArgument(50, 3), trace);
            assertEquals(bits, Float.floatToRawIntBits(KXMediaNative.getOutputVolume(matrix, 1, 1)), trace);
        }
    }

    @Test
    void oneFailingCallPerFamilyThrowsTheEngineStatus() {
        Map<Integer, MatrixCall> families = new LinkedHashMap<>();
        families.put(17, nothing(h -> KXMediaNative.setInputState(h, 0, 0, 1)));           // setter
        families.put(53, h -> KXMediaNative.getOutputMeterPoint(h, 0));                     // cell getter, int
        families.put(20, h -> KXMediaNative.getInputVolume(h, 0, 0));                       // cell getter, float
        families.put(61, h -> KXMediaNative.getOutputLiveName(h, 1));                       // text getter
        families.put(23, h -> KXMediaNative.getInputMeterValue(h, 0));                      // pair getter
        families.put(62, nothing(h -> KXMediaNative.startOutputRecordFile(h, 1, "a.wav", 0)));  // start operation
        int status = -40;
        for (Map.Entry<Integer, MatrixCall> family : families.entrySet()) {
            for (int failure : new int[] {status--, Integer.MIN_VALUE, Integer.MAX_VALUE, 1}) {
                ENGINE.standinFailNext(family.getKey(), failure);
                KXMediaNativeException e = assertThrows(KXMediaNativeException.class,
                        () -> family.getValue().call(matrix), "operation " + family.getKey());
                assertEquals(failure, e.getStatus());
            }
        }
        assertEquals(-4, assertThrows(KXMediaNativeException.class,
                () -> KXMediaNative.startInputStream(matrix, 0, "", 0)).getStatus(), "the engine's own refusal");
    }

    @Test
    void meterValuesAreMinusOneWhenTheEngineWritesNothing() throws KXMediaNativeException {
        ENGINE.standinSucceedSilentlyNext(23);
        KXMediaNativeValueLeftRight input = KXMediaNative.getInputMeterValue(matrix, 3);
        assertEquals(-1, input.left);
        assertEquals(-1, input.right);
        ENGINE.standinSucceedSilentlyNext(54);
        KXMediaNativeValueLeftRight output = KXMediaNative.getOutputMeterValue(matrix, 1);
        assertEquals(-1, output.left);
        assertEquals(-1, output.right);
        assertEquals(-96, KXMediaNative.getOutputMeterValue(matrix, 1).left, "a stopped output's own value");
    }

    @Test
    void startOperationsHandTheEngineCodePageBytes() throws KXMediaNativeException {
        // Windows-1252, which the Linux build stands in.
        byte[] expected = {'f', 'l', 'u', 'x', ' ', (byte) 0xE9, (byte) 0x80};
        KXMediaNative.startInputMessageFile(matrix, 0, "flux \u00e9\u20ac", 1);
        assertArrayEquals(expected, ENGINE.lastText(35));
        KXMediaNative.startInputStream(matrix, 0, "flux \u00e9\u20ac", 1);
        assertArrayEquals(expected, ENGINE.lastText(43));
        KXMediaNative.startOutputRecordFile(matrix, 0, "flux \u00e9\u20ac", 1);
        assertArrayEquals(expected, ENGINE.lastText(62));
        KXMediaNative.startOutputStream(matrix, 0, "flux \u00e9\u20ac", 1);
        assertArrayEquals(expected, ENGINE.lastText(65));
    }

    @Test
    void nullStringsThrowNullPointerExceptionNamingTheParameter() {
        Map<String, VoidCall> starts = new LinkedHashMap<>();
        starts.put("fileName 35", h -> KXMediaNative.startInputMessageFile(h, 0, null, 0));
        starts.put("s 43", h -> KXMediaNative.startInputStream(h, 0, null, 0));
        starts.put("fileName 62", h -> KXMediaNative.startOutputRecordFile(h, 0, null, 0));
        starts.put("s 65", h -> KXMediaNative.startOutputStream(h, 0, null, 0));
        for (Map.Entry<String, VoidCall> start : starts.entrySet()) {
            String[] expected = start.getKey().split(" ");
            NullPointerException e = assertThrows(NullPointerException.class, () -> start.getValue().call(matrix));
            assertTrue(e.getMessage().startsWith(expected[0] + " "), e.getMessage());
            assertEquals(0, ENGINE.standinCallCount(Integer.parseInt(expected[1])));
        }
    }

    @Test
    void handleZeroThrowsIllegalArgumentExceptionBeforeTheEngine() {
        for (Method method : methods()) {
            assertThrows(IllegalArgumentException.class, () -> method.call().call(0), method.name());
            assertEquals(0, ENGINE.standinCallCount(method.ordinal()), method.name());
        }
    }

    /**
     * Threads drive different inputs and outputs of one matrix at once for a few seconds: each
     * reads back what it set, sees the engine refuse what it must refuse, and leaves its channel
     * as it found it.
     */
    @Test
    void severalThreadsOnOneMatrix() throws Exception {
        final long end = System.nanoTime() + 3_000_000_000L;
        final ConcurrentLinkedQueue<String> problems = new ConcurrentLinkedQueue<>();
        final AtomicLong refusals = new AtomicLong();
        final AtomicLong expectedRefusals = new AtomicLong();
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < 6; ++t) {
            final boolean input = t < 4;
            final int channel = input ? t : t - 4;
            threads.add(new Thread(() -> {
                try {
                    for (int i = 0; System.nanoTime() < end; ++i) {
                        float volume = Float.intBitsToFloat(0x3f000000 + i);
                        if (input) {
                            KXMediaNative.setInputState(matrix, channel, 0, i);
                            KXMediaNative.setInputVolume(matrix, channel, 0, volume);
                            KXMediaNative.insertInputProcessor(matrix, channel, 0, 1);
                            KXMediaNative.setInputProcessorParamValue(matrix, channel, 0, 1, i % 25 - 12);
                            KXMediaNative.startInputStream(matrix, channel, "flux " + channel, i);
                            check(problems, i, KXMediaNative.getInputState(matrix, channel, 0), "state");
                            float read = KXMediaNative.getInputVolume(matrix, channel, 0);
                            check(problems, Float.floatToRawIntBits(volume), Float.floatToRawIntBits(read), "volume");
                            check(problems, 1, KXMediaNative.getInputProcessorIndex(matrix, channel, 0), "chain");
                            check(problems, i % 25 - 12,
                                    KXMediaNative.getInputProcessorParamValue(matrix, channel, 0, 1), "param");
                            check(problems, 1, KXMediaNative.getInputStreamState(matrix, channel), "stream");
                            expectedRefusals.incrementAndGet();
                            try {
                                KXMediaNative.getInputProcessorIndex(matrix, channel, 1);
                            } catch (KXMediaNativeException e) {
                                if (e.getStatus() == -2) refusals.incrementAndGet();
                            }
                            KXMediaNative.stopInputStream(matrix, channel);
                            KXMediaNative.removeInputProcessor(matrix, channel, 0);
                        } else {
                            KXMediaNative.setOutputMeterPoint(matrix, channel, i);
                            KXMediaNative.setOutputVolume(matrix, channel, 1, volume);
                            KXMediaNative.startOutputRecordFile(matrix, channel, "prise.wav", i);
                            check(problems, i, KXMediaNative.getOutputMeterPoint(matrix, channel), "meter point");
                            float read = KXMediaNative.getOutputVolume(matrix, channel, 1);
                            check(problems, Float.floatToRawIntBits(volume), Float.floatToRawIntBits(read), "volume");
                            check(problems, 1, KXMediaNative.getOutputRecordState(matrix, channel), "record");
                            expectedRefusals.incrementAndGet();
                            try {
                                KXMediaNative.startOutputStream(matrix, channel, "", i);
                            } catch (KXMediaNativeException e) {
                                if (e.getStatus() == -4) refusals.incrementAndGet();
                            }
                            KXMediaNative.stopOutputRecordFile(matrix, channel);
                        }
                    }
                } catch (Throwable e) {
                    problems.add(e.toString());
                }
            }));
        }
        threads.forEach(Thread::start);
        for (Thread thread : threads) thread.join();
        assertEquals(List.of(), new ArrayList<>(problems));
        assertTrue(expectedRefusals.get() > 0);
        assertEquals(expectedRefusals.get(), refusals.get(), "every refusal reached its thread as its exception");
        for (int channel = 0; channel < 4; ++channel) {
            final int c = channel;
            assertEquals(-2, assertThrows(KXMediaNativeException.class,
                    () -> KXMediaNative.getInputProcessorIndex(matrix, c, 0)).getStatus(), "chain left empty");
            assertEquals(0, KXMediaNative.getInputStreamState(matrix, c));
        }
        for (int channel = 0; channel < 2; ++channel) {
            assertEquals(0, KXMediaNative.getOutputRecordState(matrix, channel));
            assertEquals(0, KXMediaNative.getOutputStreamState(matrix, channel));
        }
    }

    private static void check(ConcurrentLinkedQueue<String> problems, int expected, int actual, String what) {
        if (expected != actual) problems.add(what + ": expected " + expected + ", got " + actual);
    }
}
