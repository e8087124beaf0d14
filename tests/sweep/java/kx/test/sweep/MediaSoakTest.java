package kx.test.sweep;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.sun.jna.Library;
import com.sun.jna.Native;
import java.io.File;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.Random;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.atomic.AtomicLong;
import kx.util.kxmedia.KXMediaNative;
import kx.util.kxmedia.KXMediaNativeException;
import org.junit.jupiter.api.Test;

/**
 * Every native method of KXMediaNative, found by reflection so that none is forgotten, called
 * at random from several threads on matrices of their own, with valid and hostile arguments.
 * Afterwards the open file descriptors and the engine's matrices are where they started, and
 * KXMedia holds no more heap blocks than before (a deleted matrix's cell serves the next);
 * -Xcheck:jni watches every call (the test fails on any of its warnings).
 * KX_SOAK_SECONDS sets the length (3 s by default).
 */
class MediaSoakTest {
    interface Engine extends Library {
        int standinLiveMatrices();

        int standinCallCount(int ordinal);
    }

    interface HeapWatch extends Library {
        int heapWatchStart(String libraryPath);

        long heapWatchLive();
    }

    static {
        System.loadLibrary("KXMedia");
    }

    private static final int THREADS = 4;
    private static final int DELETE_MATRIX = 2; // the engine operation's ordinal
    private static final String LONG_TEXT = "x".repeat(10_000);
    private static final String[] TEXTS = {"", "voix.au", "caf\u00E9", "\u20AC", "a\u0000b", "\uFFFF", LONG_TEXT, null};
    private static final int[] INTS = {0, 1, 2, -1, 3, Integer.MIN_VALUE, Integer.MAX_VALUE};
    private static final float[] FLOATS = {0.5f, 1f, -0.0f, Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY};

    private static File onLibraryPath(String name) {
        for (String dir : System.getProperty("java.library.path").split(File.pathSeparator)) {
            File file = new File(dir, System.mapLibraryName(name));
            if (file.isFile()) return file;
        }
        throw new IllegalStateException(name + " is not on java.library.path");
    }

    private static int openFiles() {
        String[] open = new File("/proc/self/fd").list();
        return open == null ? -1 : open.length;
    }

    /** The native methods the library binds; those it does not yet are listed and left out. */
    private static List<Method> boundMethods(List<String> unbound) {
        List<Method> bound = new ArrayList<>();
        Method[] declared = KXMediaNative.class.getDeclaredMethods();
        Arrays.sort(declared, Comparator.comparing(Method::toString));
        for (Method m : declared) {
            if (!Modifier.isNative(m.getModifiers())) continue;
            try {
                Object result = m.invoke(null, arguments(m, new Random(1), 0L, false));
                if (m.getName().equals("createMatrix") && (Long) result != 0L) KXMediaNative.deleteMatrix((Long) result);
                bound.add(m);
            } catch (InvocationTargetException e) {
                if (e.getCause() instanceof UnsatisfiedLinkError) {
                    unbound.add(m.getName());
                } else {
                    bound.add(m);
                }
            } catch (IllegalAccessException | KXMediaNativeException e) {
                throw new AssertionError(e);
            }
        }
        return bound;
    }

    private static Object[] arguments(Method m, Random random, long matrix, boolean hostile) {
        Class<?>[] types = m.getParameterTypes();
        Object[] arguments = new Object[types.length];
        for (int i = 0; i < types.length; ++i) {
            Class<?> t = types[i];
            if (t == long.class) {
                arguments[i] = hostile && random.nextInt(8) == 0 ? 0L : matrix;
            } else if (t == int.class) {
                arguments[i] = hostile ? INTS[random.nextInt(INTS.length)] : random.nextInt(3);
            } else if (t == float.class) {
                arguments[i] = hostile ? FLOATS[random.nextInt(FLOATS.length)] : 0.5f;
            } else if (t == String.class) {
                arguments[i] = hostile ? TEXTS[random.nextInt(TEXTS.length)] : "voix.au";
            } else {
                throw new AssertionError("no argument of type " + t + " for " + m);
            }
        }
        return arguments;
    }

    /** One call; the exceptions a caller may see are the library's, a null's and a handle 0's. */
    private static void call(Method m, Object[] arguments, long matrix) throws Exception {
        boolean handleZero = arguments.length > 0 && arguments[0] instanceof Long && (Long) arguments[0] == 0L;
        boolean nullText = Arrays.asList(arguments).contains(null);
        Object result;
        try {
            result = m.invoke(null, arguments);
        } catch (InvocationTargetException e) {
            Throwable cause = e.getCause();
            // With both a null and the handle 0, either may be told first.
            if (handleZero || nullText) {
                boolean expected = (handleZero && cause instanceof IllegalArgumentException)
                        || (nullText && cause instanceof NullPointerException);
                if (!expected) throw new AssertionError(m + " with handle 0 or null", cause);
            } else if (!(cause instanceof KXMediaNativeException)) {
                throw new AssertionError(m + " raised " + cause, cause);
            } else if (((KXMediaNativeException) cause).getStatus() == 0) {
                throw new AssertionError(m + " raised the status 0");
            }
            return;
        }
        if (handleZero && m.getParameterTypes()[0] == long.class && !m.getName().equals("createMatrix"))
            throw new AssertionError(m + " took the handle 0 without raising");
        if (m.getName().equals("createMatrix") && (Long) result != 0L) KXMediaNative.deleteMatrix((Long) result);
    }

    @Test
    void threadsCallingEveryMethodLeaveNothingBehind() throws Exception {
        Engine engine = Native.load(onLibraryPath("Ondrix").getAbsolutePath(), Engine.class);
        List<String> unbound = new ArrayList<>();
        List<Method> methods = boundMethods(unbound);
        if (!unbound.isEmpty()) System.out.println("not bound yet (" + unbound.size() + "): " + unbound);
        if (Boolean.parseBoolean(System.getenv("KX_REQUIRE_ALL_KXMEDIA")))
            assertEquals(List.of(), unbound, "declared methods KXMedia does not bind");
        HeapWatch heap = Native.load(onLibraryPath("kxheapwatch").getAbsolutePath(), HeapWatch.class);
        assertTrue(heap.heapWatchStart(onLibraryPath("KXMedia").getAbsolutePath()) > 0, "no allocation call redirected");

        long seconds = Long.parseLong(System.getenv().getOrDefault("KX_SOAK_SECONDS", "3"));
        int filesBefore = openFiles();
        long blocksBefore = heap.heapWatchLive();
        int matricesBefore = engine.standinLiveMatrices();
        int deletesBefore = engine.standinCallCount(DELETE_MATRIX);
        AtomicLong calls = new AtomicLong();
        ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
        long deadline = System.nanoTime() + seconds * 1_000_000_000L;
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < THREADS; ++t) {
            final int seed = t;
            Thread thread = new Thread(() -> {
                Random random = new Random(seed);
                try {
                    long matrix = KXMediaNative.createMatrix(4, 2, 48000);
                    while (System.nanoTime() < deadline && failures.isEmpty()) {
                        Method m = methods.get(random.nextInt(methods.size()));
                        boolean deletes = m.getName().equals("deleteMatrix");
                        long target = deletes ? KXMediaNative.createMatrix(4, 2, 48000) : matrix;
                        Object[] arguments = arguments(m, random, target, random.nextInt(3) == 0);
                        call(m, arguments, target);
                        if (deletes && (Long) arguments[0] == 0L) KXMediaNative.deleteMatrix(target);
                        calls.incrementAndGet();
                    }
                    KXMediaNative.deleteMatrix(matrix);
                } catch (Throwable e) {
                    failures.add(e);
                }
            });
            threads.add(thread);
            thread.start();
        }
        for (Thread thread : threads) thread.join();
        for (Throwable failure : failures) failure.printStackTrace();
        if (!failures.isEmpty()) fail(failures.peek());

        // The JVM may close one of its own files meanwhile (a jar it read): none may be left open.
        int filesAfter = openFiles();
        assertTrue(filesAfter <= filesBefore, "open file descriptors: " + filesBefore + " before, " + filesAfter + " after");
        // Nothing stays: a deleted matrix's cell in the library's table serves the next matrix
        // (the table's chunks come from operator new, which these counts do not see).
        long deleted = engine.standinCallCount(DELETE_MATRIX) - deletesBefore;
        assertTrue(deleted > 0, "the soak deleted no matrix");
        assertEquals(blocksBefore, heap.heapWatchLive(), "KXMedia's heap blocks after " + deleted + " deletes");
        assertEquals(matricesBefore, engine.standinLiveMatrices(), "the engine's matrices");
        System.out.printf("soak in the JVM: %d calls over %d methods on %d threads in %d s: %d calls/s%n",
                calls.get(), methods.size(), THREADS, seconds, calls.get() / Math.max(seconds, 1));
    }
}
