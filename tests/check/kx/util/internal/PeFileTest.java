package kx.util.internal;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.time.Duration;
import java.util.Arrays;
import java.util.HashSet;
import java.util.Map;
import java.util.Random;
import java.util.Set;
import java.util.TreeSet;
import kx.util.kxmedia.KXMediaNative;
import kx.util.windows.KXWindows;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

class PeFileTest {
    @ParameterizedTest
    @ValueSource(strings = {"KXWindows.dll", "KXMedia.dll", "Ondrix.dll"})
    void readsTheMachineAndBitnessOfTheBuiltDlls(String name) throws Exception {
        PeFile pe = PeFile.read(BuiltLibraries.dll(name));
        assertEquals(BuiltLibraries.bits() == 64 ? PeFile.MACHINE_AMD64 : PeFile.MACHINE_I386, pe.machine);
        assertEquals(BuiltLibraries.bits(), pe.bits);
        assertTrue(pe.isDll);
    }

    @ParameterizedTest
    @ValueSource(strings = {"KXWindows.dll", "KXMedia.dll"})
    void readsTheFileVersionOfTheShippedDlls(String name) throws Exception {
        assertEquals(BuiltLibraries.version(), PeFile.read(BuiltLibraries.dll(name)).fileVersion);
    }

    @Test
    void aDllWithoutVersionInfoHasNoVersion() throws Exception {
        // The stand-in engine carries no VERSIONINFO.
        assertNull(PeFile.read(BuiltLibraries.dll("Ondrix.dll")).fileVersion);
    }

    // The names the check expects (computed by reflection, decorated on 32-bit) are exactly the
    // JNI exports the linker wrote: a mangling or @N fault shows here against real output.
    @ParameterizedTest
    @ValueSource(strings = {"KXWindows.dll", "KXMedia.dll"})
    void theExpectedNativeNamesAreExactlyTheExportedJniNames(String name) throws Exception {
        Class<?> declarations = name.equals("KXWindows.dll") ? KXWindows.class : KXMediaNative.class;
        Set<String> expected = new TreeSet<String>();
        for (NativeNames.Entry e : NativeNames.of(declarations, BuiltLibraries.bits())) expected.add(e.expected());
        Set<String> exported = new TreeSet<String>();
        for (String symbol : PeFile.read(BuiltLibraries.dll(name)).exportedNames.keySet()) {
            if (symbol.startsWith("Java_") || symbol.startsWith("_Java_")) exported.add(symbol);
        }
        assertEquals(expected, exported);
    }

    // KXMedia imports from Ondrix.dll by ordinal only, exactly the ordinals whose methods the
    // check names, each a native method of KXMediaNative; the stand-in exports each of them.
    @Test
    void theEngineOrdinalsAreImportedByOrdinalAndNamedByTheirMethods() throws Exception {
        PeFile.Import engine = PeFile.read(BuiltLibraries.dll("KXMedia.dll")).importOf("ondrix.DLL");
        assertNotNull(engine);
        assertTrue(engine.names.isEmpty(), engine.names.toString());
        Map<Integer, String> methods = LoadCheck.engineMethods();
        assertEquals(66, engine.ordinals.size());
        assertEquals(engine.ordinals, new TreeSet<Integer>(methods.keySet()));
        assertEquals("createMatrix", methods.get(1));
        assertEquals("getOutputStreamState", methods.get(67));
        Set<String> natives = new HashSet<String>();
        for (java.lang.reflect.Method m : KXMediaNative.class.getDeclaredMethods()) {
            if (Modifier.isNative(m.getModifiers())) natives.add(m.getName());
        }
        assertEquals(natives, new HashSet<String>(methods.values()));
        assertTrue(PeFile.read(BuiltLibraries.dll("Ondrix.dll")).exportedOrdinals.containsAll(engine.ordinals));
    }

    @Test
    void kxWindowsImportsWindowsFunctionsByName() throws Exception {
        PeFile.Import kernel = PeFile.read(BuiltLibraries.dll("KXWindows.dll")).importOf("kernel32.dll");
        assertNotNull(kernel);
        assertTrue(kernel.names.contains("GetLastError"), kernel.names.toString());
    }

    @Test
    void refusesWhatIsNotAPeFileWithItsOwnMessage() throws Exception {
        byte[] dll = Files.readAllBytes(BuiltLibraries.dll("KXMedia.dll"));
        byte[] noSignature = dll.clone();
        int pe = (int)BuiltLibraries.u32(dll, 0x3c);
        noSignature[pe] = 'X';
        byte[] badMagic = dll.clone();
        badMagic[pe + 24] = 0x07;
        byte[][] cases = {new byte[0], "MZ".getBytes(StandardCharsets.US_ASCII),
                          "this is a text file, not a DLL\n".getBytes(StandardCharsets.US_ASCII),
                          Arrays.copyOf(dll, 64), Arrays.copyOf(dll, pe + 30), Arrays.copyOf(dll, 1024),
                          Arrays.copyOf(dll, dll.length / 2), noSignature, badMagic};
        for (byte[] bytes : cases) {
            PeFile.Invalid e = assertThrows(PeFile.Invalid.class, () -> PeFile.parse(bytes), bytes.length + " bytes");
            assertTrue(e.getMessage().startsWith("not a valid PE file: "), e.getMessage());
        }
    }

    // Random damage to the real DLL's bytes, from a fixed seed: the reader answers with a
    // result or its own refusal, never another exception and never a hang.
    @ParameterizedTest
    @ValueSource(strings = {"KXWindows.dll", "KXMedia.dll"})
    void survivesRandomDamageToARealDll(String name) throws Exception {
        byte[] original = Files.readAllBytes(BuiltLibraries.dll(name));
        long exports = PeFile.parse(original).exportDirectoryOffset;
        int headers = Math.min(original.length, 1024);
        assertTimeoutPreemptively(Duration.ofSeconds(120), () -> {
            Random random = new Random(20261212L);
            long end = System.nanoTime() + 8_000_000_000L;
            int refused = 0;
            for (int round = 0; round < 4000 && System.nanoTime() < end; round++) {
                byte[] bytes;
                int kind = random.nextInt(10);
                if (kind < 2) {
                    bytes = Arrays.copyOf(original, random.nextInt(original.length));
                } else {
                    bytes = original.clone();
                    int flips = 1 + random.nextInt(8);
                    for (int i = 0; i < flips; i++) {
                        int at = kind < 6 ? random.nextInt(headers)
                                 : kind < 8 ? (int)Math.min(original.length - 1, exports + random.nextInt(64))
                                            : random.nextInt(original.length);
                        bytes[at] = (byte)random.nextInt(256);
                    }
                }
                try {
                    PeFile.parse(bytes);
                } catch (PeFile.Invalid e) {
                    refused++;
                } catch (Throwable e) {
                    fail("round " + round + ": " + e, e);
                }
            }
            // Damage that the reader never noticed would mean it reads little of the file.
            assertTrue(refused > 0);
        });
    }

    // The certificate table (security directory) as a signing tool or damage leaves it: a damaged
    // one is reported as such and never makes the DLL unreadable, since Windows loads it anyway
    // unless a policy asks for a signature. (A real signature: tests/load/signing.sh.)
    @Test
    void readsTheCertificateTableWithoutTrustingIt() throws Exception {
        byte[] dll = Files.readAllBytes(BuiltLibraries.dll("KXWindows.dll"));
        PeFile unsigned = PeFile.parse(dll);
        assertTrue(!unsigned.signed && unsigned.signature == null, "the build's DLL is unsigned");
        assertEquals("none (unsigned)", LoadCheck.signatureOf(unsigned));

        byte[] garbage = "not a PKCS#7 SignedData".getBytes(StandardCharsets.US_ASCII);
        Object[][] cases = {
            // {certificate type, its bytes, table offset (-1: the entry appended), table size (-1: the entry's), report}
            {2, garbage, -1L, -1L, "present, but its signer cannot be read: not a PKCS#7 signature"},
            {1, garbage, -1L, -1L, "present, but damaged: a certificate table without an Authenticode signature"},
            {2, garbage, -1L, 4L, "present, but damaged: a certificate table of 4 bytes"},
            {2, garbage, (long)dll.length + 8, -1L, "present, but damaged: a certificate table of 32 bytes at offset"},
        };
        for (Object[] c : cases) {
            byte[] data = (byte[])c[1];
            int entryLength = 8 + data.length;
            int padded = (entryLength + 7) & ~7;
            byte[] signed = Arrays.copyOf(dll, dll.length + padded);
            putU32(signed, dll.length, entryLength);
            putU16(signed, dll.length + 4, 0x0200);
            putU16(signed, dll.length + 6, (Integer)c[0]);
            System.arraycopy(data, 0, signed, dll.length + 8, data.length);
            long pe = BuiltLibraries.u32(signed, 0x3c);
            int bits = u16(signed, (int)pe + 24) == 0x20b ? 64 : 32;
            int securityDirectory = (int)pe + 24 + (bits == 64 ? 112 : 96) + 8 * 4;
            putU32(signed, securityDirectory, (Long)c[2] < 0 ? dll.length : (Long)c[2]);
            putU32(signed, securityDirectory + 4, (Long)c[3] < 0 ? padded : (Long)c[3]);
            PeFile read = PeFile.parse(signed);
            assertTrue(read.signed, (String)c[4]);
            String report = LoadCheck.signatureOf(read);
            assertTrue(report.startsWith((String)c[4]), report);
            assertEquals(unsigned.exportedNames, read.exportedNames);
        }
    }

    private static void putU32(byte[] bytes, int at, long value) {
        for (int i = 0; i < 4; i++) bytes[at + i] = (byte)(value >>> (8 * i));
    }

    private static void putU16(byte[] bytes, int at, int value) {
        bytes[at] = (byte)value;
        bytes[at + 1] = (byte)(value >>> 8);
    }

    private static int u16(byte[] bytes, int at) { return (bytes[at] & 0xff) | (bytes[at + 1] & 0xff) << 8; }
}
