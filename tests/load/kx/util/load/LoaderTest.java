package kx.util.load;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.FileTime;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;
import java.util.stream.Stream;

import kx.util.load.KXNativeLoader.Loaded;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The loader in this (Linux) JVM, which plays a Windows JVM: its properties and environment
 * are the test's, its load step records, and the DLLs come from this build's artifact jar on
 * the class path (one architecture, this build's).
 */
class LoaderTest {
    static final Path BIN = Paths.get(System.getProperty("kx.test.bin"));
    static final String ARCH = System.getProperty("kx.test.arch");
    static final String OS_ARCH = ARCH.equals(Loading.X64) ? "amd64" : "x86";
    static final String OTHER_OS_ARCH = ARCH.equals(Loading.X64) ? "x86" : "amd64";

    @TempDir Path temp;

    /** The libraries one JVM has loaded, by path, whichever class loader loaded them. */
    static class Jvm {
        final Set<String> loaded = new HashSet<>();
        String engine;  // the process's record of its Ondrix.dll
    }

    /**
     * A Windows JVM of this build's architecture, as one class loader's loader sees it: a path
     * another class loader loaded is refused as the JVM refuses it, and a loaded DLL cannot be
     * deleted, as on Windows.
     */
    static class FakeWindows implements Platform {
        final Map<String, String> properties = new HashMap<>();
        final Map<String, String> environment = new HashMap<>();
        final List<String> loads = new ArrayList<>();
        final List<String> tried = new ArrayList<>();
        final Jvm jvm;
        String refuse;  // a file name whose load fails as the JVM's would
        String refusal = "Can't find dependent libraries";
        long lockWait = 30_000;
        Map<String, byte[]> replaced = new HashMap<>();

        FakeWindows(Path temp) { this(temp, new Jvm()); }

        FakeWindows(Path temp, Jvm jvm) {
            this.jvm = jvm;
            properties.put("os.name", "Windows 10");
            properties.put("os.arch", OS_ARCH);
            properties.put("java.io.tmpdir", temp.resolve("tmp").toString());
            properties.put(KXNativeLoader.EXTRACT_DIR, temp.resolve("extract").toString());
        }

        @Override
        public String property(String name) { return properties.get(name); }

        @Override
        public String environment(String name) { return environment.get(name); }

        @Override
        public InputStream resource(String name) {
            if (replaced.containsKey(name)) return new ByteArrayInputStream(replaced.get(name));
            return Platform.SYSTEM.resource(name);
        }

        @Override
        public void load(String path) {
            tried.add(path);
            if (refuse != null && Paths.get(path).getFileName().toString().equals(refuse)) {
                throw new UnsatisfiedLinkError(path + ": " + refusal);
            }
            if (jvm.loaded.contains(path) && !loads.contains(path)) {
                throw new UnsatisfiedLinkError("Native Library " + path + " already loaded in another classloader");
            }
            jvm.loaded.add(path);
            loads.add(path);
        }

        @Override
        public void delete(Path file) throws IOException {
            if (jvm.loaded.contains(file.toString())) throw new IOException(file + " is in use");
            Files.delete(file);
        }

        @Override
        public long lockWaitMillis() { return lockWait; }

        @Override
        public String processEngine() { return jvm.engine; }

        @Override
        public String claimEngine(String path) {
            synchronized (jvm) {
                String before = jvm.engine;
                if (before == null) jvm.engine = path;
                return before;
            }
        }

        @Override
        public void releaseEngine(String path) {
            synchronized (jvm) {
                if (path.equals(jvm.engine)) jvm.engine = null;
            }
        }
    }

    static List<String> files(Path folder) throws IOException {
        try (Stream<Path> s = Files.list(folder)) {
            return s.map(p -> p.getFileName().toString()).sorted().collect(Collectors.toList());
        }
    }

    @ParameterizedTest
    @CsvSource({"Windows 10, amd64, windows-x86_64", "Windows 11, x86_64, windows-x86_64",
                "Windows 7, x86, windows-x86", "Windows XP, i386, windows-x86", "Windows 10, i686, windows-x86",
                "Windows 11, aarch64, 'os.arch'", "Linux, amd64, 'os.name'", "Mac OS X, x86_64, 'os.name'"})
    void architectureTable(String osName, String osArch, String expected) {
        if (expected.startsWith("windows-")) {
            assertEquals(expected, Loading.architecture(osName, osArch));
        } else {
            UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class, () -> Loading.architecture(osName, osArch));
            assertTrue(e.getMessage().contains(expected.equals("os.arch") ? osArch : osName), e.getMessage());
            assertTrue(e.getMessage().contains(expected), e.getMessage());
        }
    }

    @Test
    void extractsVerifiedCopiesOnceAndLoadsEachLibraryOnce() throws IOException {
        FakeWindows windows = new FakeWindows(temp);
        Loading loading = new Loading(windows);
        Loaded first = loading.windows();
        assertTrue(first.extracted());
        assertEquals(ARCH, first.architecture());
        Path folder = first.path().getParent();
        // Below the folder named, in a folder of the loader's own.
        assertEquals(temp.resolve("extract").resolve("KX").resolve("native"), folder.getParent().getParent());
        assertTrue(folder.getParent().getFileName().toString().matches("\\d+\\.\\d+\\.\\d+-[0-9a-f]{16}"));
        assertEquals(Arrays.asList(".lock", "KXMedia.dll", "KXWindows.dll"), files(folder));
        for (String dll : new String[] {"KXWindows.dll", "KXMedia.dll"}) {
            assertTrue(Arrays.equals(Files.readAllBytes(BIN.resolve(dll)), Files.readAllBytes(folder.resolve(dll))), dll);
        }
        // Idempotent: the same answer, no second load.
        assertTrue(first == loading.windows());
        assertEquals(Arrays.asList(folder.resolve("KXWindows.dll").toString()), windows.loads);

        // Another JVM finds the verified copies and writes no DLL, so a read-only folder serves
        // (its lock file is made when the account can, as root can here).
        Files.delete(folder.resolve(".lock"));
        folder.toFile().setWritable(false);
        try {
            FileTime written = Files.getLastModifiedTime(folder.resolve("KXWindows.dll"));
            Loaded again = new Loading(new FakeWindows(temp)).windows();
            assertEquals(first.path(), again.path());
            assertEquals(Arrays.asList("KXMedia.dll", "KXWindows.dll"),
                         files(folder).stream().filter(f -> !f.equals(".lock")).collect(Collectors.toList()));
            assertEquals(written, Files.getLastModifiedTime(folder.resolve("KXWindows.dll")));
        } finally {
            folder.toFile().setWritable(true);
        }

        // A damaged copy is replaced before loading.
        byte[] good = Files.readAllBytes(folder.resolve("KXMedia.dll"));
        byte[] bad = good.clone();
        bad[bad.length / 2] ^= 1;
        Files.write(folder.resolve("KXMedia.dll"), bad);
        FakeWindows next = new FakeWindows(temp);
        new Loading(next).media(BIN.resolve("Ondrix.dll"));
        assertTrue(Arrays.equals(good, Files.readAllBytes(folder.resolve("KXMedia.dll"))));
        assertEquals(Arrays.asList(BIN.resolve("Ondrix.dll").toString(), folder.resolve("KXMedia.dll").toString()),
                     next.loads);
    }

    @Test
    void aJarWhoseDllDoesNotMatchItsListLoadsNothing() throws IOException {
        FakeWindows windows = new FakeWindows(temp);
        byte[] dll = Files.readAllBytes(BIN.resolve("KXWindows.dll"));
        dll[dll.length - 1] ^= 1;
        windows.replaced.put(ARCH + "/KXWindows.dll", dll);
        UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class, () -> new Loading(windows).windows());
        assertTrue(e.getMessage().contains("damaged"), e.getMessage());
        assertTrue(windows.loads.isEmpty());
        try (Stream<Path> left = Files.walk(temp.resolve("extract"))) {
            assertEquals(Arrays.asList(), left.filter(p -> p.toString().endsWith(".dll") || p.toString().endsWith(".tmp"))
                                              .collect(Collectors.toList()));
        }
    }

    @Test
    void installedFolderIsUsedAsItIsAndItsMachineTypeChecked() throws IOException {
        FakeWindows windows = new FakeWindows(temp);
        windows.properties.put(KXNativeLoader.NATIVE_PATH, BIN.toString());
        Loaded loaded = new Loading(windows).windows();
        assertFalse(loaded.extracted());
        assertEquals(BIN.resolve("KXWindows.dll"), loaded.path());
        assertFalse(Files.exists(temp.resolve("extract")));

        FakeWindows other = new FakeWindows(temp);
        other.properties.put(KXNativeLoader.NATIVE_PATH, BIN.toString());
        other.properties.put("os.arch", OTHER_OS_ARCH);
        UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class, () -> new Loading(other).windows());
        assertTrue(e.getMessage().contains("loads only"), e.getMessage());
        assertTrue(other.loads.isEmpty());
    }

    @Test
    void engineByArgumentThenPropertyLoadedBeforeKXMedia() throws IOException {
        Path engine = Files.createDirectories(temp.resolve("engine")).resolve("Ondrix.dll");
        Files.copy(BIN.resolve("Ondrix.dll"), engine);
        Path otherEngine = Files.createDirectories(temp.resolve("other")).resolve("Ondrix.dll");
        Files.copy(BIN.resolve("Ondrix.dll"), otherEngine);

        // {argument, property, expected engine}; with neither, the engine on PATH
        Path[][] cases = {{engine, otherEngine, engine}, {null, engine, engine}, {null, null, otherEngine}};
        for (Path[] c : cases) {
            FakeWindows windows = new FakeWindows(temp);
            windows.environment.put("PATH", otherEngine.getParent().toString());
            if (c[1] != null) windows.properties.put(KXNativeLoader.ONDRIX_PATH, c[1].toString());
            Loading loading = new Loading(windows);
            Loaded loaded = loading.media(c[0]);
            assertEquals(c[2], loaded.enginePath());
            List<String> expected = new ArrayList<>();
            expected.add(c[2].toString());
            expected.add(loaded.path().toString());
            assertEquals(expected, windows.loads);
            // Asking again for the same (or no) engine answers the same; another engine cannot be had.
            assertTrue(loaded == loading.media(c[2]));
            assertThrows(IllegalStateException.class, () -> loading.media(temp.resolve("x").resolve("Ondrix.dll")));
        }

        FakeWindows misnamed = new FakeWindows(temp);
        Path renamed = Files.copy(BIN.resolve("Ondrix.dll"), temp.resolve("engine").resolve("Ondrix64.dll"));
        UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class, () -> new Loading(misnamed).media(renamed));
        assertTrue(e.getMessage().contains("must be named Ondrix.dll"), e.getMessage());
        assertTrue(misnamed.loads.isEmpty());
    }

    @Test
    void aFailedLoadCarriesTheLoadCheckAndIsNotRetriedElsewhere() {
        FakeWindows windows = new FakeWindows(temp);
        windows.refuse = "KXMedia.dll";
        UnsatisfiedLinkError e =
            assertThrows(UnsatisfiedLinkError.class, () -> new Loading(windows).media(BIN.resolve("Ondrix.dll")));
        String message = e.getMessage();
        String media = windows.tried.get(windows.tried.size() - 1);
        assertTrue(message.startsWith("Cannot load " + media + ": " + media + ": Can't find dependent libraries"), message);
        assertTrue(message.contains("with the engine " + BIN.resolve("Ondrix.dll")), message);
        // A dependency's failure is explained by it: no word of a policy.
        assertFalse(message.contains("application control"), message);
        assertEquals(Arrays.asList(BIN.resolve("Ondrix.dll").toString(), media), windows.tried);
        // The check's report on the extracted folder: it found and analysed KXMedia.dll there.
        assertTrue(message.contains("KX load check"), message);
        assertTrue(message.contains("found at " + temp.resolve("extract")), message);
        assertTrue(message.contains("Ondrix.dll"), message);
    }

    @Test
    void unwritableOrUnspellableFoldersArePassedOver() throws IOException {
        // {%LOCALAPPDATA%, %ProgramData%, sun.jnu.encoding, where the copies land}
        Path blocked = Files.write(temp.resolve("blocked"), new byte[0]).resolve("sub");  // a file stands in the way
        Path greek = temp.resolve("Χρήστης");
        Path common = temp.resolve("common");
        Path fallback = common.resolve("KX").resolve("native");
        Object[][] cases = {
            {greek, common, "windows-1252", fallback},
            {greek, common, "UTF-8", greek.resolve("KX")},
            {greek, null, "windows-1253", greek.resolve("KX")},
            {blocked, common, "windows-1252", fallback},
            {blocked, blocked, "windows-1252", temp.resolve("tmp").resolve("KX").resolve("native")},
        };
        for (Object[] c : cases) {
            FakeWindows windows = new FakeWindows(temp);
            windows.properties.remove(KXNativeLoader.EXTRACT_DIR);
            windows.environment.put("LOCALAPPDATA", c[0].toString());
            if (c[1] != null) windows.environment.put("ProgramData", c[1].toString());
            windows.properties.put("sun.jnu.encoding", (String)c[2]);
            Loaded loaded = new Loading(windows).windows();
            assertTrue(loaded.path().startsWith((Path)c[3]), Arrays.toString(c) + " -> " + loaded.path());
        }

        // The folder chosen is the only candidate: no fallback from it.
        FakeWindows chosen = new FakeWindows(temp);
        chosen.properties.put(KXNativeLoader.EXTRACT_DIR, greek.toString());
        chosen.environment.put("ProgramData", common.toString());
        chosen.properties.put("sun.jnu.encoding", "windows-1252");
        UnsatisfiedLinkError refused = assertThrows(UnsatisfiedLinkError.class, () -> new Loading(chosen).windows());
        assertTrue(refused.getMessage().contains(greek.toString()), refused.getMessage());
        assertFalse(refused.getMessage().contains(common.toString()), refused.getMessage());

        FakeWindows nowhere = new FakeWindows(temp);
        nowhere.properties.remove(KXNativeLoader.EXTRACT_DIR);
        nowhere.environment.put("LOCALAPPDATA", blocked.toString());
        nowhere.properties.put("java.io.tmpdir", greek.toString());
        nowhere.properties.put("sun.jnu.encoding", "windows-1252");
        UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class, () -> new Loading(nowhere).windows());
        assertTrue(e.getMessage().contains(blocked.toString()) && e.getMessage().contains("cannot spell"), e.getMessage());
        assertTrue(e.getMessage().contains(KXNativeLoader.EXTRACT_DIR) && e.getMessage().contains(KXNativeLoader.NATIVE_PATH));
        assertTrue(nowhere.loads.isEmpty());

        FakeWindows installed = new FakeWindows(temp);
        Path copy = Files.createDirectories(greek.resolve("installed"));
        Files.copy(BIN.resolve("KXWindows.dll"), copy.resolve("KXWindows.dll"));
        installed.properties.put(KXNativeLoader.NATIVE_PATH, copy.toString());
        installed.properties.put("sun.jnu.encoding", "windows-1252");
        e = assertThrows(UnsatisfiedLinkError.class, () -> new Loading(installed).windows());
        assertTrue(e.getMessage().contains("code page"), e.getMessage());
    }

    @Test
    void localApplicationDataIsTheDefaultBase() {
        FakeWindows windows = new FakeWindows(temp);
        windows.properties.remove(KXNativeLoader.EXTRACT_DIR);
        windows.environment.put("LOCALAPPDATA", temp.resolve("local").toString());
        assertTrue(new Loading(windows).windows().path().startsWith(temp.resolve("local").resolve("KX").resolve("native")));
    }

    @Test
    void anotherClassLoaderExtractingInThisJvmIsWaitedFor() throws Exception {
        Path folder = new Loading(new FakeWindows(temp)).windows().path().getParent();
        Files.delete(folder.resolve("KXWindows.dll"));
        // A second copy of the loader in this JVM holds the folder's lock for a moment.
        try (FileChannel other = FileChannel.open(folder.resolve(".lock"), StandardOpenOption.WRITE)) {
            FileLock held = other.lock();
            Thread release = new Thread(() -> {
                try {
                    Thread.sleep(300);
                    held.release();
                } catch (Exception e) {
                    throw new IllegalStateException(e);
                }
            });
            release.start();
            Loaded loaded = new Loading(new FakeWindows(temp)).windows();
            release.join();
            assertEquals(folder.resolve("KXWindows.dll"), loaded.path());
            assertTrue(Files.isRegularFile(loaded.path()));
        }
    }

    @Test
    void fourJvmsExtractingAtOnceAgree() throws Exception {
        List<Process> jvms = new ArrayList<>();
        Path java = Paths.get(System.getProperty("java.home"), "bin", "java");
        for (int i = 0; i < 4; i++) {
            jvms.add(new ProcessBuilder(java.toString(), "-cp", System.getProperty("kx.test.classpath"),
                                        ExtractOnce.class.getName(), temp.resolve("extract").toString(), OS_ARCH)
                         .redirectErrorStream(true)
                         .start());
        }
        List<String> folders = new ArrayList<>();
        for (Process jvm : jvms) {
            assertTrue(jvm.waitFor(120, TimeUnit.SECONDS));
            String output;
            try (InputStream in = jvm.getInputStream()) {
                output = new String(in.readAllBytes()).trim();
            }
            assertEquals(0, jvm.exitValue(), output);
            folders.add(output);
        }
        assertEquals(1, folders.stream().distinct().count(), folders.toString());
        Path folder = Paths.get(folders.get(0)).getParent();
        assertEquals(Arrays.asList(".lock", "KXMedia.dll", "KXWindows.dll"), files(folder));
        assertTrue(Arrays.equals(Files.readAllBytes(BIN.resolve("KXWindows.dll")),
                                 Files.readAllBytes(folder.resolve("KXWindows.dll"))));
    }
}
