package kx.util.internal;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.Test;

class NativeNamesTest {
    /** Natives that exercise every rule of the names: a nested class, overloads, "_", arrays, non-ASCII, longs. */
    @SuppressWarnings("unused")
    static class Sample {
        static native void plain(int a, long b, double c, String s, int[] values, boolean z);
        native int over(String s);
        native int over(int[][] grid, char c);
        static native void with_underscore();
        static native float café(float f);
        void notNative() {}
    }

    private static final String CLASS = "Java_kx_util_internal_NativeNamesTest_00024Sample_";

    private static Map<String, List<String>> symbols(int bits) {
        Map<String, List<String>> result = new LinkedHashMap<String, List<String>>();
        for (NativeNames.Entry e : NativeNames.of(Sample.class, bits)) result.put(e.method, e.symbols);
        return result;
    }

    @Test
    void a64BitJvmLooksUpTheShortNameFirstAndTheLongNameForOverloads() {
        Map<String, List<String>> expected = new LinkedHashMap<String, List<String>>();
        expected.put("café(float)", Arrays.asList(CLASS + "caf_000e9", CLASS + "caf_000e9__F"));
        expected.put("over(String)", Arrays.asList(CLASS + "over__Ljava_lang_String_2", CLASS + "over"));
        expected.put("over(int[][], char)", Arrays.asList(CLASS + "over___3_3IC", CLASS + "over"));
        expected.put("plain(int, long, double, String, int[], boolean)",
                     Arrays.asList(CLASS + "plain", CLASS + "plain__IJDLjava_lang_String_2_3IZ"));
        expected.put("with_underscore()", Arrays.asList(CLASS + "with_1underscore", CLASS + "with_1underscore__"));
        assertEquals(expected, symbols(64));
    }

    // Stack bytes: JNIEnv* and the class or object, then 8 per long or double and 4 per other argument.
    @Test
    void a32BitJvmLooksUpTheStdcallDecoratedNamesBeforeThePlainOnes() {
        Map<String, List<String>> expected = new LinkedHashMap<String, List<String>>();
        expected.put("café(float)", Arrays.asList("_" + CLASS + "caf_000e9@12", "_" + CLASS + "caf_000e9__F@12",
                                                  CLASS + "caf_000e9", CLASS + "caf_000e9__F"));
        expected.put("over(String)", Arrays.asList("_" + CLASS + "over__Ljava_lang_String_2@12", "_" + CLASS + "over@12",
                                                   CLASS + "over__Ljava_lang_String_2", CLASS + "over"));
        expected.put("over(int[][], char)", Arrays.asList("_" + CLASS + "over___3_3IC@16", "_" + CLASS + "over@16",
                                                          CLASS + "over___3_3IC", CLASS + "over"));
        expected.put("plain(int, long, double, String, int[], boolean)",
                     Arrays.asList("_" + CLASS + "plain@40", "_" + CLASS + "plain__IJDLjava_lang_String_2_3IZ@40",
                                   CLASS + "plain", CLASS + "plain__IJDLjava_lang_String_2_3IZ"));
        expected.put("with_underscore()", Arrays.asList("_" + CLASS + "with_1underscore@8",
                                                        "_" + CLASS + "with_1underscore__@8", CLASS + "with_1underscore",
                                                        CLASS + "with_1underscore__"));
        assertEquals(expected, symbols(32));
    }
}
