package kx.util.internal;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.stream.Stream;
import kx.util.windows.KXWindows;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

class LoadCheckTest {
    @TempDir Path root;
    Path app;       // the application's library folder, on java.library.path
    Path onPath;    // a folder on PATH
    Path jvmBin;    // the JVM executable's folder
    final List<String> loaded = new ArrayList<String>();

    @BeforeEach
    void folders() throws IOException {
        app = Files.createDirectories(root.resolve("app"));
        onPath = Files.createDirectories(root.resolve("engine"));
        jvmBin = Files.createDirectories(root.resolve("jvm/bin"));
    }

    /** A JVM of this build's bitness, on Linux, or on a Windows whose folders lie under the test's root. */
    private LoadCheck.Setting setting(boolean windows) throws IOException {
        LoadCheck.Setting s = new LoadCheck.Setting();
        s.jvmBits = BuiltLibraries.bits();
        s.jvmArch = BuiltLibraries.jvmArch();
        s.windows = windows;
        s.osName = windows ? "Windows 10" : "Linux";
        s.libraryPath = Collections.singletonList(app);
        s.jvmExecutableFolder = jvmBin;
        s.currentFolder = Files.createDirectories(root.resolve("current"));
        s.javaHome = jvmBin.getParent();
        s.path = Arrays.asList(root.resolve("not-there"), onPath);
        if (windows) {
            s.windowsFolder = Files.createDirectories(root.resolve("Windows"));
            s.systemFolder = Files.createDirectories(s.windowsFolder.resolve("System32"));
            s.system16Folder = s.windowsFolder.resolve("System");
        }
        return s;
    }

    private void deploy() throws IOException {
        BuiltLibraries.copy("KXWindows.dll", app);
        BuiltLibraries.copy("KXMedia.dll", app);
        BuiltLibraries.copy("Ondrix.dll", onPath);
    }

    /** Stands in for System.load: records the path, or fails as a Windows JVM would for the named DLL. */
    private LoadCheck.Loader loader(final String failing, final String message) {
        return path -> {
            loaded.add(path);
            if (failing != null && path.endsWith(failing)) throw new UnsatisfiedLinkError(path + ": " + message);
        };
    }

    private LoadCheck.Report run(LoadCheck.Setting s) { return LoadCheck.run(s, loader(null, null)); }

    @Test
    void aSoundDeploymentOnLinuxIsAnalysedButNotLoaded() throws IOException {
        deploy();
        LoadCheck.Report report = run(setting(false));
        assertEquals(Collections.emptyMap(), report.causes, report.text());
        assertEquals(LoadCheck.EXIT_ANALYSIS_ONLY, report.exitStatus());
        assertTrue(report.verdict.startsWith("VERDICT: ANALYSIS ONLY"), report.verdict);
        assertTrue(report.text().contains("Ondrix.dll: the loader takes " + onPath.resolve("Ondrix.dll")), report.text());
        assertTrue(report.text().contains("load: not tried"), report.text());
        assertEquals(Collections.emptyList(), loaded);
    }

    @Test
    void aSoundDeploymentOnWindowsLoadsBothLibraries() throws IOException {
        deploy();
        Files.move(onPath.resolve("Ondrix.dll"), jvmBin.resolve("Ondrix.dll"));
        LoadCheck.Report report = run(setting(true));
        assertEquals(LoadCheck.EXIT_LOADS, report.exitStatus(), report.text());
        assertEquals(Arrays.asList(app.resolve("KXWindows.dll").toString(), app.resolve("KXMedia.dll").toString()),
                     loaded);
        assertTrue(report.text().contains("1. the JVM executable's folder: " + jvmBin + " -- FOUND"), report.text());
        assertTrue(report.text().contains("KXNativeLoader loads " + jvmBin.resolve("Ondrix.dll") + " by its full path"),
                   report.text());
        assertTrue(report.verdict.startsWith("VERDICT: OK"), report.verdict);
    }

    // Windows' own search takes an engine from the current folder; the loader never does, and the
    // check says both.
    @Test
    void anEngineInTheCurrentFolderIsOnlyWindowsChoice() throws IOException {
        deploy();
        LoadCheck.Setting s = setting(true);
        Files.move(onPath.resolve("Ondrix.dll"), s.currentFolder.resolve("Ondrix.dll"));
        String text = run(s).text();
        assertTrue(text.contains("5. the current folder: " + s.currentFolder + " -- FOUND"), text);
        assertTrue(text.contains("Ondrix.dll in the current folder, " + s.currentFolder + ", is never used"), text);
        assertTrue(text.contains("KXNativeLoader finds no Ondrix.dll it may load"), text);
    }

    interface Breakage {
        void apply(LoadCheckTest test, LoadCheck.Setting setting) throws Exception;
    }

    static Stream<Arguments> brokenDeployments() {
        String otherArch = BuiltLibraries.bits() == 64 ? "x86" : "amd64";
        String otherJvm = BuiltLibraries.bits() == 64 ? "x86 (32-bit)" : "x64 (64-bit)";
        return Stream.of(
            Arguments.of("a JVM of the other bitness", (Breakage)(t, s) -> {
                s.jvmBits = 96 - s.jvmBits;
                s.jvmArch = otherArch;
            }, "KXWindows.dll", "and this JVM is " + otherJvm),
            Arguments.of("Ondrix.dll only beside KXMedia.dll", (Breakage)(t, s) -> {
                Files.move(t.onPath.resolve("Ondrix.dll"), t.app.resolve("Ondrix.dll"));
            }, "KXMedia.dll", "Ondrix.dll lies in APP (beside KXMedia.dll; on java.library.path), but the loader will"
                                  + " not look there"),
            Arguments.of("no Ondrix.dll", (Breakage)(t, s) -> Files.delete(t.onPath.resolve("Ondrix.dll")),
                         "KXMedia.dll", "Ondrix.dll is in none of the folders the loader searches"),
            // Moving the export table's ordinal base from 1 to 2 leaves ordinal 1 unserved, and 39
            // (which takes the empty slot of 38).
            Arguments.of("an Ondrix.dll lacking ordinals", (Breakage)(t, s) -> {
                Path engine = t.onPath.resolve("Ondrix.dll");
                BuiltLibraries.putU32(engine, PeFile.read(engine).exportDirectoryOffset + 16, 2);
            }, "KXMedia.dll", "lacks 2 of the 66 ordinals KXMedia.dll imports"),
            Arguments.of("a foreign DLL named Ondrix.dll", (Breakage)(t, s) -> {
                Files.copy(BuiltLibraries.dll("KXWindows.dll"), t.onPath.resolve("Ondrix.dll"),
                           StandardCopyOption.REPLACE_EXISTING);
            }, "KXMedia.dll", "Ondrix.dll at ENGINE is not the engine: another DLL of that name, it lacks"),
            Arguments.of("an Ondrix.dll for the other processor", (Breakage)(t, s) -> {
                Path engine = t.onPath.resolve("Ondrix.dll");
                long machineField = BuiltLibraries.u32(Files.readAllBytes(engine), 0x3c) + 4;
                long sectionsAndMachine = BuiltLibraries.u32(Files.readAllBytes(engine), machineField);
                int other = BuiltLibraries.bits() == 64 ? PeFile.MACHINE_I386 : PeFile.MACHINE_AMD64;
                BuiltLibraries.putU32(engine, machineField, (sectionsAndMachine & 0xffff0000L) | other);
            }, "KXMedia.dll", "the engine must match KXMedia.dll and the JVM"),
            Arguments.of("a truncated KXWindows.dll", (Breakage)(t, s) -> {
                Path dll = t.app.resolve("KXWindows.dll");
                Files.write(dll, Arrays.copyOf(Files.readAllBytes(dll), 1000));
            }, "KXWindows.dll", "is not a valid PE file"),
            Arguments.of("a KXWindows.dll whose last 100 bytes are cut", (Breakage)(t, s) -> {
                Path dll = t.app.resolve("KXWindows.dll");
                byte[] whole = Files.readAllBytes(dll);
                Files.write(dll, Arrays.copyOf(whole, whole.length - 100));
            }, "KXWindows.dll", "is not a valid PE file: the file is truncated: its section "),
            Arguments.of("a KXMedia.dll that is a text file", (Breakage)(t, s) -> {
                Files.write(t.app.resolve("KXMedia.dll"), "not a DLL".getBytes(StandardCharsets.US_ASCII));
            }, "KXMedia.dll", "is not a valid PE file"),
            Arguments.of("a folder without DLLs", (Breakage)(t, s) -> {
                s.libraryPath = Collections.singletonList(t.root.resolve("current"));
            }, "KXMedia.dll", "KXMedia.dll is neither on java.library.path nor in a folder named on the command line"),
            Arguments.of("a native method not exported", (Breakage)(t, s) -> {
                String symbol = expectedSymbol("getCpuUsage");
                BuiltLibraries.replaceText(t.app.resolve("KXWindows.dll"), symbol,
                                           symbol.replace("getCpuUsage", "getCpuUsagX"));
            }, "KXWindows.dll", "1 of the 23 native methods of kx.util.windows.KXWindows are not exported"),
            Arguments.of("an imported DLL that Windows does not have", (Breakage)(t, s) -> {
                s.windows = true;
                s.osName = "Windows 10";
                s.windowsFolder = Files.createDirectories(t.root.resolve("Windows"));
                s.systemFolder = Files.createDirectories(s.windowsFolder.resolve("System32"));
                BuiltLibraries.replaceText(t.app.resolve("KXWindows.dll"), "msvcrt.dll", "msvcrX.dll");
            }, "KXWindows.dll", "imports msvcrX.dll, which the loader finds in none of the folders it searches"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("brokenDeployments")
    void eachBrokenDeploymentIsNamedAsTheCause(String what, Breakage breakage, String dll, String cause)
        throws Exception {
        deploy();
        LoadCheck.Setting s = setting(false);
        breakage.apply(this, s);
        LoadCheck.Report report = run(s);
        assertEachProblemOnceUnderItsDll(report);
        String expected = cause.replace("APP", app.toString()).replace("ENGINE", onPath.resolve("Ondrix.dll").toString());
        List<String> found = report.causes.get(dll);
        assertTrue(found != null && found.stream().anyMatch(c -> c.contains(expected)),
                   "no cause \"" + expected + "\" for " + dll + " in:\n" + report.text());
        assertEquals(LoadCheck.EXIT_FAILS, report.exitStatus());
        assertTrue(report.verdict.startsWith("VERDICT: FAIL"), report.verdict);
    }

    @Test
    void lackingOrdinalsAreNamedByTheMethodsThatNeedThem() throws Exception {
        deploy();
        Path engine = onPath.resolve("Ondrix.dll");
        BuiltLibraries.putU32(engine, PeFile.read(engine).exportDirectoryOffset + 16, 2);
        String text = run(setting(false)).text();
        assertTrue(text.contains("    ordinal 1 (createMatrix)\n") || text.contains("    ordinal 1 (createMatrix)\r\n"),
                   text);
        assertTrue(text.contains("    ordinal 39 (" + LoadCheck.engineMethods().get(39) + ")"), text);
    }

    @Test
    void aMissingExportIsNamedByItsMethodAndTheSymbolExpected() throws IOException {
        deploy();
        String symbol = expectedSymbol("getCpuUsage");
        BuiltLibraries.replaceText(app.resolve("KXWindows.dll"), symbol, symbol.replace("getCpuUsage", "getCpuUsagX"));
        assertTrue(run(setting(false)).text().contains("    getCpuUsage(int): " + symbol));
    }

    @Test
    void anUnknownImportIsOnlyNotedWhereThereIsNoWindowsSystemFolder() throws IOException {
        deploy();
        BuiltLibraries.replaceText(app.resolve("KXWindows.dll"), "msvcrt.dll", "msvcrX.dll");
        LoadCheck.Report report = run(setting(false));
        assertEquals(LoadCheck.EXIT_ANALYSIS_ONLY, report.exitStatus(), report.text());
        assertTrue(report.text().contains("imports msvcrX.dll: not found, but this machine has no Windows system folder"),
                   report.text());
    }

    @Test
    void aFailedLoadShowsTheJvmsMessageBesideTheCauseFound() throws IOException {
        deploy();
        Files.move(onPath.resolve("Ondrix.dll"), app.resolve("Ondrix.dll"));
        LoadCheck.Report report =
            LoadCheck.run(setting(true), loader("KXMedia.dll", "Can't find dependent libraries"));
        String text = report.text();
        assertTrue(text.contains("load KXWindows.dll: loaded from "), text);
        assertTrue(text.contains("load KXMedia.dll: FAILED: java.lang.UnsatisfiedLinkError: "
                                 + app.resolve("KXMedia.dll") + ": Can't find dependent libraries"),
                   text);
        assertTrue(text.contains("what the JVM's message means: a DLL that this one imports was not found"), text);
        assertTrue(text.contains("cause found above: Ondrix.dll lies in " + app), text);
        assertEquals(LoadCheck.EXIT_FAILS, report.exitStatus());
    }

    @Test
    void aFailedLoadWithoutACauseFoundStillFails() throws IOException {
        deploy();
        Files.move(onPath.resolve("Ondrix.dll"), jvmBin.resolve("Ondrix.dll"));
        LoadCheck.Report report = LoadCheck.run(setting(true), loader("KXWindows.dll", "Access is denied"));
        assertTrue(report.causes.isEmpty(), report.text());
        assertTrue(report.text().contains("cause found above: none"), report.text());
        assertEquals(LoadCheck.EXIT_FAILS, report.exitStatus());
        assertTrue(report.verdict.contains("a library did not load"), report.verdict);
    }

    @Test
    void theJvmsWindowsMessagesAreMappedToTheirCauses() {
        String[][] cases = {
            {"C:\\app\\KXWindows.dll: Can't load IA 32-bit .dll on a AMD 64-bit platform",
             "wrong bitness: a 32-bit DLL in a 64-bit JVM"},
            {"C:\\app\\KXWindows.dll: Can't load AMD 64-bit .dll on a IA 32-bit platform",
             "wrong bitness: a 64-bit DLL in a 32-bit JVM"},
            {"C:\\app\\KXWindows.dll: Can't load ARM 64-bit .dll on a AMD 64-bit platform", "wrong architecture"},
            {"C:\\app\\KXMedia.dll: Can't find dependent libraries", "a DLL that this one imports was not found"},
            {"C:\\app\\KXMedia.dll: The specified procedure could not be found", "lacks a function or ordinal"},
            {"C:\\app\\KXWindows.dll: %1 is not a valid Win32 application", "not a Windows DLL this JVM can load"},
            {"C:\\app\\KXWindows.dll: The specified module could not be found", "does not exist"},
            {"C:\\app\\KXWindows.dll: Access is denied", "may not read or execute"},
            {"no KXWindows in java.library.path: C:\\lib", "System.loadLibrary found no such DLL"},
            {"Native Library C:\\app\\KXMedia.dll already loaded in another classloader", "another class loader"},
            {"C:\\app\\KXMedia.dll: A dynamic link library (DLL) initialization routine failed", "start-up failed"},
            {"C:\\app\\KXWindows.dll: An Application Control policy has blocked this file", "Windows errors 4551 and 1260"},
            {"C:\\app\\KXWindows.dll: This program is blocked by group policy. For more information, contact your"
                 + " system administrator", "Windows errors 4551 and 1260"},
            {"C:\\app\\KXWindows.dll: Operation did not complete successfully because the file contains a virus or"
                 + " potentially unwanted software", "Windows error 225"},
            {"something else entirely", "not a message this check knows"},
            {null, "not a message this check knows"},
        };
        for (String[] c : cases) {
            String meaning = JvmMessages.meaning(c[0]);
            assertTrue(meaning.contains(c[1]), c[0] + " -> " + meaning);
        }
    }

    // An application may ship one library: what is present is checked, and only finding
    // neither is a problem.
    @ParameterizedTest(name = "{0} alone")
    @ValueSource(strings = {"KXWindows.dll", "KXMedia.dll"})
    void aDeploymentOfOneLibraryPasses(String dll) throws IOException {
        BuiltLibraries.copy(dll, app);
        BuiltLibraries.copy("Ondrix.dll", onPath);
        String other = dll.equals("KXWindows.dll") ? "KXMedia.dll" : "KXWindows.dll";
        LoadCheck.Report onWindows = run(setting(true));
        assertEquals(LoadCheck.EXIT_LOADS, onWindows.exitStatus(), onWindows.text());
        assertEquals("VERDICT: OK: " + dll + " loads in this JVM (" + other + " not found, not checked)",
                     onWindows.verdict);
        assertEquals(Collections.singletonList(app.resolve(dll).toString()), loaded);
        LoadCheck.Report onLinux = run(setting(false));
        assertEquals(LoadCheck.EXIT_ANALYSIS_ONLY, onLinux.exitStatus(), onLinux.text());
    }

    @Test
    void findingNeitherLibraryIsTheProblem() throws IOException {
        LoadCheck.Report report = run(setting(true));
        assertEquals(LoadCheck.EXIT_FAILS, report.exitStatus(), report.text());
        assertEquals(new HashSet<String>(LoadCheck.LIBRARIES), report.causes.keySet());
        assertEachProblemOnceUnderItsDll(report);
        assertEquals("VERDICT: FAIL: 2 problems found; see PROBLEM lines above", report.verdict);
        assertEquals(Collections.emptyList(), loaded);
    }

    // The engine by its full path, where no search would find it: loaded first on Windows,
    // so that KXMedia.dll binds to it.
    @Test
    void anEngineGivenByItsFullPathCountsAsFoundAndLoadsFirst() throws IOException {
        BuiltLibraries.copy("KXWindows.dll", app);
        BuiltLibraries.copy("KXMedia.dll", app);
        Path engine = BuiltLibraries.copy("Ondrix.dll", root.resolve("vendor/engine"));
        LoadCheck.Setting s = setting(true);
        s.enginePath = engine;
        LoadCheck.Report report = run(s);
        assertEquals(LoadCheck.EXIT_LOADS, report.exitStatus(), report.text());
        assertEquals(Arrays.asList(app.resolve("KXWindows.dll").toString(), engine.toString(),
                                   app.resolve("KXMedia.dll").toString()),
                     loaded);
        assertTrue(report.text().contains("Ondrix.dll: exports all 66 ordinals KXMedia.dll imports"), report.text());

        loaded.clear();
        report = LoadCheck.run(s, loader("Ondrix.dll", "Access is denied"));
        assertEquals(Arrays.asList(app.resolve("KXWindows.dll").toString(), engine.toString()), loaded);
        assertTrue(report.text().contains("load KXMedia.dll: not tried, since the engine given did not load"),
                   report.text());
        assertEquals(LoadCheck.EXIT_FAILS, report.exitStatus());
    }

    @Test
    void anEngineGivenThatWindowsCannotUseIsACause() throws IOException {
        BuiltLibraries.copy("KXMedia.dll", app);
        Path folder = Files.createDirectories(root.resolve("vendor"));
        Path renamed = Files.copy(BuiltLibraries.dll("Ondrix.dll"), folder.resolve("Ondrix-2.dll"));
        Object[][] cases = {
            {folder.resolve("Ondrix.dll"), "names no file"},
            {folder, "is a folder: give the file, " + folder.resolve("Ondrix.dll")},
            {renamed, "the engine given is named Ondrix-2.dll, but Windows takes a loaded DLL for KXMedia.dll's"
                          + " import only under the name imported: Ondrix.dll"},
        };
        for (Object[] c : cases) {
            LoadCheck.Setting s = setting(false);
            s.enginePath = (Path)c[0];
            LoadCheck.Report report = run(s);
            List<String> found = report.causes.get("KXMedia.dll");
            assertTrue(found != null && found.size() == 1 && found.get(0).contains((String)c[1]), report.text());
        }
    }

    // A folder named to the check (as its user names where the engine lies) is not where
    // Windows looks: the report says so and gives both ways out.
    @Test
    void anEngineInAFolderNamedOnTheCommandLineIsReportedWithTheFixes() throws IOException {
        deploy();
        Path vendor = Files.createDirectories(root.resolve("vendor"));
        Files.move(onPath.resolve("Ondrix.dll"), vendor.resolve("Ondrix.dll"));
        LoadCheck.Setting s = setting(false);
        s.extraFolders = Collections.singletonList(vendor);
        LoadCheck.Report report = run(s);
        String cause = String.join("\n", report.causes.get("KXMedia.dll"));
        for (String part : new String[] {"Ondrix.dll lies in " + vendor + " (named on the command line), but the"
                                             + " loader will not look there",
                                         "never in KXMedia.dll's folder, on java.library.path or in a folder named",
                                         "put " + vendor + " on PATH (or Ondrix.dll beside the JVM's executable, in "
                                             + jvmBin + ")",
                                         "--ondrix " + vendor.resolve("Ondrix.dll"), "kx.ondrix.path", "loadMedia"}) {
            assertTrue(cause.contains(part), "no \"" + part + "\" in:\n" + report.text());
        }
        // The copy is still examined, so a foreign one shows at once.
        assertTrue(report.text().contains("the copy at " + vendor.resolve("Ondrix.dll") + ", were it the one loaded"),
                   report.text());

        // Found on PATH as well: that copy wins, and the named one is only a note.
        BuiltLibraries.copy("Ondrix.dll", onPath);
        report = run(s);
        assertEquals(LoadCheck.EXIT_ANALYSIS_ONLY, report.exitStatus(), report.text());
        assertTrue(report.text().contains("note: the copy at " + vendor.resolve("Ondrix.dll")
                                          + " (named on the command line) is not the one the loader takes"),
                   report.text());
    }

    // A CI machine's JVM checks the build of the other bitness: the bitness is a cause for this
    // JVM, but the exports are checked under the names a JVM of the DLL's own bitness looks up.
    @Test
    void theExportsOfTheOtherBitnessAreCheckedUnderThatBitnesssNames() throws IOException {
        deploy();
        int bits = BuiltLibraries.bits();
        LoadCheck.Setting other = setting(false);
        other.jvmBits = 96 - bits;
        other.jvmArch = bits == 64 ? "x86" : "amd64";
        String text = run(other).text();
        assertTrue(text.contains("native methods: all 23 of kx.util.windows.KXWindows exported under the names a "
                                 + bits + "-bit JVM looks up"),
                   text);
        assertTrue(text.contains("native methods: all 66 of kx.util.kxmedia.KXMediaNative exported under the names a "
                                 + bits + "-bit JVM looks up"),
                   text);

        String symbol = expectedSymbol("getCpuUsage");
        BuiltLibraries.replaceText(app.resolve("KXWindows.dll"), symbol, symbol.replace("getCpuUsage", "getCpuUsagX"));
        LoadCheck.Report report = run(other);
        assertTrue(report.causes.get("KXWindows.dll").stream().anyMatch(c -> c.startsWith(
                       "1 of the 23 native methods of kx.util.windows.KXWindows are not exported under the names a "
                       + bits + "-bit JVM looks up")),
                   report.text());

        // Checked for a JVM of the DLLs' kind: no cause, and nothing loaded even on Windows.
        BuiltLibraries.copy("KXWindows.dll", root.resolve("fresh"));
        LoadCheck.Setting forBuild = setting(true);
        forBuild.jvmBits = 96 - bits;
        forBuild.jvmArch = bits == 64 ? "x86" : "amd64";
        forBuild.libraryPath = Arrays.asList(root.resolve("fresh"), app);
        forBuild.forArch(bits == 64 ? "x64" : "x86");
        report = run(forBuild);
        assertEquals(LoadCheck.EXIT_ANALYSIS_ONLY, report.exitStatus(), report.text());
        assertTrue(report.text().contains("1. the JVM executable's folder: not known (another JVM's)"), report.text());
        assertEquals(Collections.emptyList(), loaded);
    }

    /** Every PROBLEM line appears once, under the heading of the DLL whose cause it is. */
    static void assertEachProblemOnceUnderItsDll(LoadCheck.Report report) {
        String heading = null;
        Set<String> seen = new HashSet<String>();
        for (String line : report.lines) {
            if (line.matches("\\S+\\.dll:")) heading = line.substring(0, line.length() - 1);
            if (!line.startsWith("  PROBLEM: ")) continue;
            String cause = line.substring("  PROBLEM: ".length());
            assertTrue(seen.add(cause), "printed twice: " + cause + "\n" + report.text());
            List<String> causes = report.causes.get(heading);
            assertTrue(causes != null && causes.contains(cause),
                       "not under its DLL (" + heading + "): " + cause + "\n" + report.text());
        }
    }

    // Run from its jar with no folder named, the check reads the jar's own copies where they lie
    // (what the loader extracts) beside java.library.path; it loads only copies on disk.
    @Test
    void theJarsOwnCopiesAreCheckedInPlaceAndLeftToTheLoader() throws IOException {
        Path jar = BuiltLibraries.jarWithLibraries(root.resolve("kx.jar"), "windows-x");
        BuiltLibraries.copy("Ondrix.dll", onPath);
        try (FileSystem zip = FileSystems.newFileSystem(jar, (ClassLoader)null)) {
            Path natives = zip.getPath("/META-INF/native/windows-x");
            LoadCheck.Setting linux = setting(false);
            linux.jar = jar;
            linux.jarNatives = natives;
            LoadCheck.Report report = run(linux);
            assertEquals(LoadCheck.EXIT_ANALYSIS_ONLY, report.exitStatus(), report.text());
            for (String dll : LoadCheck.LIBRARIES) {
                assertTrue(report.text().contains("  the copy in this jar, META-INF/native/windows-x/" + dll + ":\n  "
                                                  + (bitsName()) + " DLL, version " + BuiltLibraries.version()),
                           report.text());
            }
            assertTrue(report.text().contains("Ondrix.dll: exports all 66 ordinals KXMedia.dll imports"), report.text());

            // On Windows only what lies on disk is loaded; the jar's copies are the loader's.
            BuiltLibraries.copy("KXWindows.dll", app);
            LoadCheck.Setting windows = setting(true);
            windows.jar = jar;
            windows.jarNatives = natives;
            report = run(windows);
            assertEquals(Collections.singletonList(app.resolve("KXWindows.dll").toString()), loaded);
            assertTrue(report.text().contains("load KXMedia.dll: not tried, the copy in this jar is loaded by the loader"),
                       report.text());
            assertEquals(LoadCheck.EXIT_LOADS, report.exitStatus(), report.text());

            Files.delete(app.resolve("KXWindows.dll"));
            report = run(windows);
            assertEquals(LoadCheck.EXIT_ANALYSIS_ONLY, report.exitStatus(), report.text());
            assertTrue(report.verdict.endsWith("(the copies in this jar are loaded by the loader, not here)"),
                       report.verdict);
        }
    }

    // The same fault in the copy on disk and in the jar's: two causes, each printed once.
    @Test
    void aFaultInBothCopiesIsStatedForEach() throws IOException {
        deploy();
        String symbol = expectedSymbol("getCpuUsage");
        BuiltLibraries.replaceText(app.resolve("KXWindows.dll"), symbol, symbol.replace("getCpuUsage", "getCpuUsagX"));
        Path jar = BuiltLibraries.jarWithLibraries(root.resolve("kx.jar"), "windows-x", app);
        try (FileSystem zip = FileSystems.newFileSystem(jar, (ClassLoader)null)) {
            LoadCheck.Setting s = setting(false);
            s.jar = jar;
            s.jarNatives = zip.getPath("/META-INF/native/windows-x");
            LoadCheck.Report report = run(s);
            assertEachProblemOnceUnderItsDll(report);
            List<String> causes = report.causes.get("KXWindows.dll");
            assertEquals(2, causes.size(), report.text());
            assertTrue(causes.get(0).startsWith("1 of the 23 native methods"), report.text());
            assertTrue(causes.get(1).startsWith("KXWindows.dll in this jar: 1 of the 23 native methods"), report.text());
        }
    }

    // Nothing named the engine or a folder: the application may give the engine's path at load
    // time, so its absence from the search is a note; otherwise it stays the problem.
    @Test
    void aMissingEngineIsANoteOnlyWhenNothingWasNamed() throws IOException {
        BuiltLibraries.copy("KXMedia.dll", app);
        LoadCheck.Setting s = setting(false);
        s.engineOptional = true;
        LoadCheck.Report report = run(s);
        assertEquals(LoadCheck.EXIT_ANALYSIS_ONLY, report.exitStatus(), report.text());
        assertTrue(report.text().contains("  note: Ondrix.dll is in none of the folders the loader searches."),
                   report.text());
        s.engineOptional = false;
        report = run(s);
        assertEquals(LoadCheck.EXIT_FAILS, report.exitStatus(), report.text());
        assertEachProblemOnceUnderItsDll(report);
    }

    private static String bitsName() { return BuiltLibraries.bits() == 64 ? "x64 (64-bit)" : "x86 (32-bit)"; }

    private static String expectedSymbol(String method) {
        for (NativeNames.Entry e : NativeNames.of(KXWindows.class, BuiltLibraries.bits())) {
            if (e.javaName.equals(method)) return e.expected();
        }
        throw new IllegalArgumentException(method);
    }
}
