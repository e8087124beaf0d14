package kx.util.internal;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.lang.reflect.Method;
import java.nio.file.DirectoryStream;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Properties;
import java.util.Set;
import java.util.TreeMap;
import kx.util.kxmedia.KXMediaNative;
import kx.util.windows.KXWindows;

/**
 * Why KXWindows.dll or KXMedia.dll would not load in a JVM: where each is found (only the
 * libraries present are checked; an application may use one alone), whether its bitness is the
 * JVM's, which native methods it does not export under the names a JVM of its bitness looks up,
 * where the Windows loader finds Ondrix.dll for KXMedia.dll (or the engine's full path, loaded
 * first) and which engine ordinals it lacks, which other imported DLL is nowhere to be found;
 * then, on Windows, the load itself, each failure shown beside the causes found. The report
 * ends in one verdict line.
 */
public final class LoadCheck {
    public static final int EXIT_LOADS = 0;
    public static final int EXIT_FAILS = 1;
    public static final int EXIT_USAGE = 2;
    /** No cause found, but the load could not be tried: this JVM does not run on Windows. */
    public static final int EXIT_ANALYSIS_ONLY = 3;

    static final String ENGINE = Names.ENGINE_DLL;
    private static final String WINDOWS = Names.KXWINDOWS_DLL;
    private static final String MEDIA = Names.KXMEDIA_DLL;
    static final String ORDINALS_RESOURCE = "engine-ordinals.properties";

    /**
     * DLLs that Windows maps from its own copy whatever the search order says (the KnownDLLs
     * of current Windows, with ntdll and kernelbase, which every process has loaded). Other
     * imports are looked for along the search order.
     */
    static final Set<String> KNOWN_DLLS = new HashSet<String>(Arrays.asList("advapi32.dll", "clbcatq.dll",
        "combase.dll", "comdlg32.dll", "coml2.dll", "difxapi.dll", "gdi32.dll", "gdiplus.dll", "imagehlp.dll",
        "imm32.dll", "kernel32.dll", "kernelbase.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll",
        "ntdll.dll", "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll",
        "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll"));

    /** Loads a library by its full path; System.load in a real run. */
    public interface Loader {
        void load(String path);
    }

    /**
     * Where this JVM looks for the libraries and where the Windows loader looks for their
     * dependencies: a value, made by a {@link Builder} or changed by {@link #toBuilder()}.
     */
    public static final class Setting {
        public final int jvmBits;
        public final String jvmArch;
        public final String osName;
        public final boolean windows;
        public final List<Path> libraryPath;
        public final List<Path> extraFolders;
        // The loader's standard order for a dependency (SafeDllSearchMode on), after the
        // known DLLs and API sets; a folder that this machine does not have is null.
        public final Path jvmExecutableFolder;
        public final Path systemFolder;
        public final Path system16Folder;
        public final Path windowsFolder;
        public final Path currentFolder;
        public final List<Path> path;
        /** The JVM's java.home, whose bin folder KXNativeLoader looks in first for the engine; null when not known. */
        public final Path javaHome;
        /**
         * The engine's full path, loaded before KXMedia.dll so that Windows takes it for
         * KXMedia.dll's import of Ondrix.dll wherever it lies; null for the standard search.
         */
        public final Path enginePath;
        /** The check is for a JVM of another architecture than the one running it: nothing is loaded. */
        public final boolean otherJvm;
        /**
         * The jar the check runs from, whose DLLs for this JVM it also checks (they are what the
         * loader extracts); null when it runs from elsewhere or was given folders.
         */
        public final Path jar;
        /** The folder of the jar's DLLs for this JVM (a path in the jar's file system); null when it has none. */
        public final Path jarNatives;
        /**
         * Nothing named the engine or a folder: the application may give the engine's path when
         * it loads, so not finding it is a note, not a problem.
         */
        public final boolean engineOptional;
        /**
         * The libraries the report judges (file names of {@link Names#LIBRARIES}): both for the
         * command; the one a failed load was of, for the loader's report on it.
         */
        public final List<String> libraries;

        private Setting(Builder b) {
            jvmBits = b.jvmBits;
            jvmArch = b.jvmArch;
            osName = b.osName;
            windows = b.windows;
            libraryPath = Collections.unmodifiableList(new ArrayList<Path>(b.libraryPath));
            extraFolders = Collections.unmodifiableList(new ArrayList<Path>(b.extraFolders));
            jvmExecutableFolder = b.jvmExecutableFolder;
            systemFolder = b.systemFolder;
            system16Folder = b.system16Folder;
            windowsFolder = b.windowsFolder;
            currentFolder = b.currentFolder;
            path = Collections.unmodifiableList(new ArrayList<Path>(b.path));
            javaHome = b.javaHome;
            enginePath = b.enginePath;
            otherJvm = b.otherJvm;
            jar = b.jar;
            jarNatives = b.jarNatives;
            engineOptional = b.engineOptional;
            libraries = Collections.unmodifiableList(new ArrayList<String>(b.libraries));
        }

        /** A builder that starts from this setting. */
        public Builder toBuilder() { return new Builder(this); }

        /** Whether the report judges that library (a file name of {@link Names#LIBRARIES}). */
        boolean judges(String dll) { return libraries.contains(dll); }

        /** Makes a {@link Setting}; each field as its namesake there, empty or null until set. */
        public static final class Builder {
            private int jvmBits;
            private String jvmArch = "";
            private String osName = "";
            private boolean windows;
            private List<Path> libraryPath = Collections.emptyList();
            private List<Path> extraFolders = Collections.emptyList();
            private Path jvmExecutableFolder;
            private Path systemFolder;
            private Path system16Folder;
            private Path windowsFolder;
            private Path currentFolder;
            private List<Path> path = Collections.emptyList();
            private Path javaHome;
            private Path enginePath;
            private boolean otherJvm;
            private Path jar;
            private Path jarNatives;
            private boolean engineOptional;
            private List<String> libraries = Names.LIBRARIES;

            public Builder() {}

            private Builder(Setting s) {
                jvmBits = s.jvmBits;
                jvmArch = s.jvmArch;
                osName = s.osName;
                windows = s.windows;
                libraryPath = s.libraryPath;
                extraFolders = s.extraFolders;
                jvmExecutableFolder = s.jvmExecutableFolder;
                systemFolder = s.systemFolder;
                system16Folder = s.system16Folder;
                windowsFolder = s.windowsFolder;
                currentFolder = s.currentFolder;
                path = s.path;
                javaHome = s.javaHome;
                enginePath = s.enginePath;
                otherJvm = s.otherJvm;
                jar = s.jar;
                jarNatives = s.jarNatives;
                engineOptional = s.engineOptional;
                libraries = s.libraries;
            }

            public Builder jvmBits(int v) { jvmBits = v; return this; }
            public Builder jvmArch(String v) { jvmArch = v; return this; }
            public Builder osName(String v) { osName = v; return this; }
            public Builder windows(boolean v) { windows = v; return this; }
            public Builder libraryPath(List<Path> v) { libraryPath = v; return this; }
            public Builder extraFolders(List<Path> v) { extraFolders = v; return this; }
            public Builder jvmExecutableFolder(Path v) { jvmExecutableFolder = v; return this; }
            public Builder systemFolder(Path v) { systemFolder = v; return this; }
            public Builder system16Folder(Path v) { system16Folder = v; return this; }
            public Builder windowsFolder(Path v) { windowsFolder = v; return this; }
            public Builder currentFolder(Path v) { currentFolder = v; return this; }
            public Builder path(List<Path> v) { path = v; return this; }
            public Builder javaHome(Path v) { javaHome = v; return this; }
            public Builder enginePath(Path v) { enginePath = v; return this; }
            public Builder otherJvm(boolean v) { otherJvm = v; return this; }
            public Builder jar(Path v) { jar = v; return this; }
            public Builder jarNatives(Path v) { jarNatives = v; return this; }
            public Builder engineOptional(boolean v) { engineOptional = v; return this; }
            public Builder libraries(List<String> v) { libraries = v; return this; }

            public Setting build() { return new Setting(this); }
        }

        /** The running JVM, with the folders named on the command line. */
        public static Setting ofThisJvm(List<Path> extraFolders) {
            Builder b = new Builder();
            String model = System.getProperty("sun.arch.data.model", "");
            String jvmArch = System.getProperty("os.arch", "");
            int jvmBits = model.equals("32") || model.equals("64") ? Integer.parseInt(model) : (jvmArch.contains("64") ? 64 : 32);
            String osName = System.getProperty("os.name", "");
            boolean windows = osName.startsWith("Windows");
            b.jvmArch(jvmArch).jvmBits(jvmBits).osName(osName).windows(windows)
                .libraryPath(folders(System.getProperty("java.library.path", "")))
                .extraFolders(extraFolders)
                .jvmExecutableFolder(executableFolder())
                .currentFolder(Paths.get(System.getProperty("user.dir", ".")).toAbsolutePath())
                .path(folders(System.getenv("PATH") == null ? "" : System.getenv("PATH")))
                .javaHome(Paths.get(System.getProperty("java.home", ".")).toAbsolutePath());
            if (windows) {
                String root = System.getenv("SystemRoot") != null ? System.getenv("SystemRoot") : System.getenv("windir");
                if (root != null) {
                    Path windowsFolder = Paths.get(root);
                    // A 32-bit process on 64-bit Windows is given SysWOW64 for System32.
                    boolean wow64 = jvmBits == 32 && System.getenv("PROCESSOR_ARCHITEW6432") != null;
                    b.windowsFolder(windowsFolder)
                        .systemFolder(windowsFolder.resolve(wow64 ? "SysWOW64" : "System32"))
                        .system16Folder(windowsFolder.resolve("System"));
                }
            }
            return b.build();
        }

        /**
         * The same setting for a JVM of the given architecture, "x86" or "x64" (a CI machine's
         * JVM checking the other build): that JVM's system folder, its executable's folder not
         * known, and no load.
         */
        public Setting forArch(String arch) {
            if (!arch.equalsIgnoreCase("x86") && !arch.equalsIgnoreCase("x64") && !arch.equalsIgnoreCase("amd64")) {
                throw new IllegalArgumentException("unknown architecture " + arch + " (x86 or x64)");
            }
            Names.Arch target = Names.Arch.ofOsArch(arch);
            boolean x86 = target == Names.Arch.X86;
            if (target.bits == jvmBits) return this;
            boolean wow64Machine = jvmBits == 64 || System.getenv("PROCESSOR_ARCHITEW6432") != null;
            Builder b = toBuilder();
            if (windowsFolder != null) {
                // This JVM reads the other one's system folder: a 64-bit one sees SysWOW64 as
                // it is; a 32-bit one reaches the real System32 through Sysnative.
                b.systemFolder(windowsFolder.resolve(x86 ? (wow64Machine ? "SysWOW64" : "System32") : "Sysnative"));
            }
            return b.jvmBits(target.bits).jvmArch(x86 ? "x86" : "amd64").jvmExecutableFolder(null).javaHome(null)
                .otherJvm(true).build();
        }

        static List<Path> folders(String list) {
            List<Path> result = new ArrayList<Path>();
            for (String entry : list.split(File.pathSeparator)) {
                entry = entry.trim();
                if (entry.length() > 1 && entry.startsWith("\"") && entry.endsWith("\"")) {
                    entry = entry.substring(1, entry.length() - 1);
                }
                if (entry.isEmpty()) continue;
                try {
                    result.add(Paths.get(entry));
                } catch (RuntimeException notAPath) {
                    // An entry this file system cannot name holds nothing to find.
                }
            }
            return result;
        }

        // The folder of the JVM's executable (ProcessHandle from Java 9 on); java.home/bin before.
        private static Path executableFolder() {
            try {
                Class<?> handles = Class.forName("java.lang.ProcessHandle");
                Object current = handles.getMethod("current").invoke(null);
                Object info = handles.getMethod("info").invoke(current);
                Object command = info.getClass().getMethod("command").invoke(info);
                Method isPresent = command.getClass().getMethod("isPresent");
                if ((Boolean)isPresent.invoke(command)) {
                    Path parent = Paths.get((String)command.getClass().getMethod("get").invoke(command)).getParent();
                    if (parent != null) return parent;
                }
            } catch (ReflectiveOperationException | RuntimeException beforeJava9) {
                // fall through to java.home
            }
            return Paths.get(System.getProperty("java.home", ".")).resolve("bin");
        }
    }

    /** The report: its lines, the causes found per DLL, and how the load went. */
    public static final class Report {
        public final List<String> lines = new ArrayList<String>();
        /** Causes found, by DLL file name: each stops it from loading or a method from binding. */
        public final Map<String, List<String>> causes = new TreeMap<String, List<String>>();
        public boolean loadTried;
        public boolean loadFailed;
        public String verdict = "";

        void line(String text) { lines.add(text); }

        void cause(String dll, String text) {
            List<String> list = causes.get(dll);
            if (list == null) causes.put(dll, list = new ArrayList<String>());
            list.add(text);
            lines.add("  PROBLEM: " + text);
        }

        public int exitStatus() {
            if (!causes.isEmpty() || loadFailed) return EXIT_FAILS;
            return loadTried ? EXIT_LOADS : EXIT_ANALYSIS_ONLY;
        }

        public String text() {
            StringBuilder s = new StringBuilder();
            for (String l : lines) s.append(l).append(System.lineSeparator());
            return s.toString();
        }
    }

    private final Setting setting;
    private final Loader loader;
    private final Report report = new Report();

    private LoadCheck(Setting setting, Loader loader) {
        this.setting = setting;
        this.loader = loader;
    }

    public static Report run(Setting setting, Loader loader) { return new LoadCheck(setting, loader).run(); }

    private Report run() {
        report.line("KX load check");
        if (setting.otherJvm) {
            report.line("JVM: checked for a " + setting.jvmBits + "-bit (" + setting.jvmArch + ") JVM on " + setting.osName
                        + " (--arch), not for the one running this check: nothing is loaded");
        } else {
            report.line("JVM: " + setting.jvmBits + "-bit (" + setting.jvmArch + ") on " + setting.osName
                        + ", executable folder " + setting.jvmExecutableFolder);
        }
        report.line("java.library.path:" + (setting.libraryPath.isEmpty() ? " (empty)" : ""));
        for (Path p : setting.libraryPath) report.line("  " + p);
        if (!setting.extraFolders.isEmpty()) {
            report.line("also looked in (named on the command line):");
            for (Path p : setting.extraFolders) report.line("  " + p);
        }
        if (setting.jar != null) {
            report.line(setting.jarNatives == null
                            ? "this jar, " + setting.jar + ", carries no DLLs for a " + setting.jvmArch + " JVM"
                            : "also checked: the DLLs this jar carries for this JVM, which the loader extracts: "
                                  + inJar(setting.jarNatives) + " in " + setting.jar);
        }
        if (setting.enginePath != null) {
            report.line("engine given by its full path, loaded before KXMedia.dll: " + setting.enginePath);
        }

        // Finding neither library is the problem, stated under each one's heading.
        boolean neither = true;
        for (String dll : setting.libraries) neither &= onDisk(dll) == null && find(setting.jarNatives, dll) == null;
        // A library the report does not judge is neither looked for nor loaded: a loader's report
        // on one library says nothing of the other.
        boolean judgeWindows = setting.judges(WINDOWS);
        boolean judgeMedia = setting.judges(MEDIA);
        Path windowsDll = null;
        Path windowsInJar = null;
        if (judgeWindows) {
            windowsDll = locate(WINDOWS, neither);
            if (windowsDll != null) examine(windowsDll, KXWindows.class);
            windowsInJar = find(setting.jarNatives, WINDOWS);
            examineJarCopy(windowsInJar, KXWindows.class);
        }
        Path mediaDll = null;
        Path mediaInJar = null;
        if (judgeMedia) {
            mediaDll = locate(MEDIA, neither);
            if (mediaDll != null) {
                PeFile media = examine(mediaDll, KXMediaNative.class);
                if (media != null) examineEngine(mediaDll, media);
            }
            mediaInJar = find(setting.jarNatives, MEDIA);
            PeFile mediaCopy = examineJarCopy(mediaInJar, KXMediaNative.class);
            // The engine is looked for once, for the copy on disk when there is one.
            if (mediaDll == null && mediaCopy != null) examineEngine(mediaInJar, mediaCopy);
            if (mediaDll == null && mediaInJar == null && setting.enginePath != null) {
                report.line("  the engine given is not checked: it serves KXMedia.dll alone");
            }
        }

        report.line("");
        if (!setting.windows) {
            report.line("load: not tried: this JVM runs on " + setting.osName + ", which cannot load a Windows DLL;"
                        + " the analysis above is what can be checked here");
        } else if (setting.otherJvm) {
            report.line("load: not tried: the check is for another JVM than this one (--arch)");
        } else {
            if (judgeWindows) load(windowsDll, windowsInJar, WINDOWS, WINDOWS);
            if (judgeMedia) {
                // Loaded first, the engine is the module Windows takes for KXMedia.dll's import.
                boolean engineLoaded = mediaDll == null || setting.enginePath == null
                                       || load(setting.enginePath, null, ENGINE, MEDIA);
                if (engineLoaded) {
                    load(mediaDll, mediaInJar, MEDIA, MEDIA);
                } else {
                    report.line("load KXMedia.dll: not tried, since the engine given did not load");
                }
            }
        }

        boolean windowsFound = windowsDll != null || windowsInJar != null;
        boolean mediaFound = mediaDll != null || mediaInJar != null;
        String checked = windowsFound && mediaFound ? "KXWindows.dll and KXMedia.dll"
                         : windowsFound             ? WINDOWS
                                                    : MEDIA;
        String absent = judgeWindows && !windowsFound ? " (KXWindows.dll not found, not checked)"
                        : judgeMedia && !mediaFound   ? " (KXMedia.dll not found, not checked)"
                                                      : "";
        int status = report.exitStatus();
        if (status == EXIT_LOADS) {
            report.verdict = "VERDICT: OK: " + checked + (checked.contains(" and ") ? " load" : " loads")
                             + " in this JVM" + absent;
        } else if (status == EXIT_ANALYSIS_ONLY) {
            report.verdict = "VERDICT: ANALYSIS ONLY: no cause found that would stop " + checked + " from loading"
                             + absent + "; the load itself was not tried ("
                             + (setting.otherJvm ? "checked for another JVM"
                                : !setting.windows ? "not Windows"
                                                   : "the copies in this jar are loaded by the loader, not here")
                             + ")";
        } else {
            int count = 0;
            for (List<String> c : report.causes.values()) count += c.size();
            report.verdict = "VERDICT: FAIL: " + count + " problem" + (count == 1 ? "" : "s") + " found"
                             + (report.loadFailed ? ", and a library did not load" : "")
                             + "; see PROBLEM lines above";
        }
        report.line(report.verdict);
        return report;
    }

    // The first copy on java.library.path, else in a folder named on the command line.
    private Path onDisk(String dll) {
        for (List<Path> folders : Arrays.asList(setting.libraryPath, setting.extraFolders)) {
            for (Path folder : folders) {
                Path file = find(folder, dll);
                if (file != null) return file;
            }
        }
        return null;
    }

    // The jar's copy of a library (null: none), examined under its heading; null when unreadable.
    private PeFile examineJarCopy(Path copy, Class<?> declarations) {
        if (copy == null) return null;
        report.line("  the copy in this jar, " + inJar(copy) + ":");
        return examine(copy, declarations);
    }

    // A DLL's name in a cause; the jar's copy is told from the one on disk, so that the same
    // fault in both reads as two causes, not one printed twice.
    private static String shown(Path file) {
        return file.getFileName() + (isInJar(file) ? " in this jar" : "");
    }

    private static boolean isInJar(Path file) { return file.getFileSystem() != FileSystems.getDefault(); }

    private static String inJar(Path entry) {
        String name = entry.toString();
        return name.startsWith("/") ? name.substring(1) : name;
    }

    // Where System.loadLibrary would find the DLL (the first java.library.path folder that
    // holds it), else the first folder named on the command line that holds it; null, with a
    // line that says so, when none does (and, when neither library is anywhere, the problem).
    private Path locate(String dll, boolean neither) {
        report.line("");
        report.line(dll + ":");
        List<Path> onPath = new ArrayList<Path>();
        for (Path folder : setting.libraryPath) {
            Path file = find(folder, dll);
            if (file != null) onPath.add(file);
        }
        if (!onPath.isEmpty()) {
            report.line("  found on java.library.path: " + onPath.get(0).toAbsolutePath());
            for (Path other : onPath.subList(1, onPath.size())) {
                report.line("  also at " + other + ", which the JVM does not use: it takes the first");
            }
            return onPath.get(0);
        }
        for (Path folder : setting.extraFolders) {
            Path file = find(folder, dll);
            if (file != null) {
                report.line("  found at " + file.toAbsolutePath() + " (named on the command line)");
                report.line("  note: " + folder + " is not on java.library.path, so System.loadLibrary(\""
                            + dll.replace(".dll", "") + "\") will not find it there: start the JVM with"
                            + " -Djava.library.path=" + folder.toAbsolutePath() + " or load it by its full path");
                return file;
            }
        }
        if (neither) {
            report.cause(dll, dll + " is neither on java.library.path nor in a folder named on the command line"
                                  + (setting.jar != null ? " nor in this jar" : ""));
        } else if (find(setting.jarNatives, dll) != null) {
            report.line("  not on java.library.path nor in a folder named on the command line");
        } else {
            report.line("  not found on java.library.path nor in a folder named on the command line: not checked"
                        + " (an application that uses only the other library needs only that one)");
        }
        return null;
    }

    /** Bitness, version, native method names and other imports of one DLL; null when unreadable. */
    private PeFile examine(Path file, Class<?> declarations) {
        String dll = file.getFileName().toString();
        PeFile pe = readPe(file, dll);
        if (pe == null) return null;
        int jvmMachine = jvmMachine();
        String jvm = PeFile.machineName(jvmMachine) + " (" + setting.jvmBits + "-bit)";
        report.line("  " + pe.describe() + " DLL" + (pe.isDll ? "" : " (flagged as a program, not a DLL)")
                    + ", version " + (pe.fileVersion == null ? "unknown (no VERSIONINFO)" : pe.fileVersion));
        report.line("  Authenticode signature: " + signatureOf(pe));
        // A DLL of the other bitness cannot load here, but its exports are still checked under
        // the names a JVM of its own bitness looks up (a 64-bit CI machine checking the 32-bit build).
        int namingBits = setting.jvmBits;
        String lookup = "this JVM looks up";
        if (pe.machine != jvmMachine) {
            report.cause(dll, shown(file) + " is " + pe.describe() + " and this JVM is " + jvm + ": use the "
                                  + (pe.bits == 64 ? "32" : "64") + "-bit build of " + dll + " or a "
                                  + pe.bits + "-bit JVM");
            namingBits = pe.bits;
            lookup = "a " + pe.bits + "-bit JVM looks up";
        }
        List<NativeNames.Entry> methods = NativeNames.of(declarations, namingBits);
        List<NativeNames.Entry> missing = new ArrayList<NativeNames.Entry>();
        for (NativeNames.Entry m : methods) {
            boolean bound = false;
            for (String symbol : m.symbols) bound |= pe.exportedNames.containsKey(symbol);
            if (!bound) missing.add(m);
        }
        if (missing.isEmpty()) {
            report.line("  native methods: all " + methods.size() + " of " + declarations.getName()
                        + " exported under the names " + lookup);
        } else {
            report.cause(dll, (isInJar(file) ? shown(file) + ": " : "") + missing.size() + " of the "
                                  + methods.size() + " native methods of " + declarations.getName()
                                  + " are not exported under the names " + lookup
                                  + " (each would fail with UnsatisfiedLinkError when called):");
            for (NativeNames.Entry m : missing) report.line("    " + m.method + ": " + m.expected());
        }
        checkOtherImports(file, pe);
        return pe;
    }

    // Who signed the file, as far as the signature says; it is read, not verified.
    static String signatureOf(PeFile pe) {
        if (!pe.signed) return "none (unsigned)";
        if (pe.signature == null) return "present, but damaged: " + pe.signatureDamage;
        try {
            return "signed by " + Authenticode.signer(pe.signature).getSubjectX500Principal()
                   + " (read, not verified: Windows verifies it)";
        } catch (Authenticode.Unreadable e) {
            return "present, but its signer cannot be read: " + e.getMessage();
        }
    }

    private void checkOtherImports(Path file, PeFile pe) {
        String dll = file.getFileName().toString();
        List<String> windowsOwn = new ArrayList<String>();
        for (PeFile.Import i : pe.imports) {
            if (i.dll.equalsIgnoreCase(ENGINE) && dll.equalsIgnoreCase(MEDIA)) continue;
            String lower = i.dll.toLowerCase(Locale.ROOT);
            if (KNOWN_DLLS.contains(lower) || lower.startsWith("api-ms-win-") || lower.startsWith("ext-ms-")) {
                windowsOwn.add(i.dll);
                continue;
            }
            List<String> steps = new ArrayList<String>();
            Path found = searchDependency(i.dll, steps);
            if (found != null) {
                report.line("  imports " + i.dll + ": found at " + found);
            } else if (setting.systemFolder == null) {
                report.line("  imports " + i.dll + ": not found, but this machine has no Windows system folder to"
                            + " look in; on Windows it must be in one of the folders the loader searches");
            } else {
                report.cause(dll, shown(file) + " imports " + i.dll + ", which the loader finds in none of the folders it"
                                      + " searches (" + String.join(", ", steps) + ")");
            }
        }
        if (!windowsOwn.isEmpty()) {
            report.line("  imports from Windows itself (known DLLs, API sets): " + String.join(", ", windowsOwn));
        }
    }

    // Ondrix.dll as the loader finds it for KXMedia.dll (or as given by its full path), its
    // bitness and the ordinals it lacks.
    private void examineEngine(Path mediaFile, PeFile media) {
        PeFile.Import engine = media.importOf(ENGINE);
        if (engine == null) {
            report.line("  " + ENGINE + ": not imported (this KXMedia.dll does not bind the engine at load)");
            return;
        }
        report.line("  " + ENGINE + " (the engine; KXMedia.dll imports " + engine.ordinals.size()
                    + " ordinals from it):");
        if (setting.enginePath != null) {
            Path given = setting.enginePath;
            report.line("    given by its full path: " + given + "; loaded before KXMedia.dll, it is the module"
                        + " Windows takes for KXMedia.dll's import, wherever it lies");
            if (!Files.isRegularFile(given)) {
                report.cause(MEDIA, "the engine's path given, " + given + ", "
                                                + (Files.isDirectory(given) ? "is a folder: give the file, "
                                                                                  + given.resolve(ENGINE)
                                                                            : "names no file"));
                return;
            }
            if (!given.getFileName().toString().equalsIgnoreCase(ENGINE)) {
                report.cause(MEDIA, "the engine given is named " + given.getFileName() + ", but Windows"
                                                + " takes a loaded DLL for KXMedia.dll's import only under the name"
                                                + " imported: " + ENGINE);
            }
            examineEngineFile(given, media, engine);
            return;
        }
        report.line("    looked for as the loader does when the JVM loads KXMedia.dll by its full path:");
        List<String> steps = new ArrayList<String>();
        Path found = searchDependency(ENGINE, steps);
        for (String step : steps) report.line("      " + step);
        reportLoaderSearch();
        Map<Path, String> elsewhere = copiesNotSearched(mediaFile);
        if (found != null) {
            report.line("  " + ENGINE + ": the loader takes " + found);
            for (Map.Entry<Path, String> copy : elsewhere.entrySet()) {
                if (sameFile(copy.getKey(), found)) continue;
                report.line("  note: the copy at " + copy.getKey() + " (" + copy.getValue() + ") is not the one the"
                            + " loader takes; to use it, give its full path (" + howToGive(copy.getKey()) + ")");
            }
            examineEngineFile(found, media, engine);
            return;
        }
        if (elsewhere.isEmpty() && setting.engineOptional) {
            report.line("  note: " + ENGINE + " is in none of the folders the loader searches. An application that"
                        + " gives the engine's full path when it loads (the loader's " + Names.ONDRIX_PATH + " property or its"
                        + " loadMedia argument) needs none there; to check that path, give it with --ondrix");
            return;
        }
        if (elsewhere.isEmpty()) {
            report.cause(MEDIA, ENGINE + " is in none of the folders the loader searches, nor beside"
                                            + " KXMedia.dll or in a folder named here: install the engine and put"
                                            + " its folder on PATH, or give its full path (" + howToGive(null) + ")");
            return;
        }
        for (Map.Entry<Path, String> copy : elsewhere.entrySet()) {
            Path folder = copy.getKey().getParent();
            report.cause(MEDIA,
                         ENGINE + " lies in " + folder + " (" + copy.getValue() + "), but the loader will not look"
                             + " there: Windows looks for a DLL that KXMedia.dll imports as if it were named alone,"
                             + " in the folders listed above, never in KXMedia.dll's folder, on java.library.path"
                             + " or in a folder named to this check. Either put " + folder + " on PATH (or "
                             + ENGINE + " beside the JVM's executable"
                             + (setting.jvmExecutableFolder == null ? "" : ", in " + setting.jvmExecutableFolder)
                             + "), or give the engine's full path (" + howToGive(copy.getKey()) + ")");
        }
        Path first = elsewhere.keySet().iterator().next();
        report.line("  the copy at " + first + ", were it the one loaded:");
        examineEngineFile(first, media, engine);
    }

    // What KXNativeLoader.loadMedia() does without an engine path: its own search, never the
    // current folder, each folder under the rule for loaded folders.
    private void reportLoaderSearch() {
        FolderRule rule = new FolderRule(new FolderRule.Access() {}, setting.systemFolder);
        EngineSearch.Result search = EngineSearch.find(setting.javaHome, setting.path, setting.currentFolder, rule);
        report.line("    KXNativeLoader.loadMedia() without an engine path looks in the JVM's folder, then PATH's absolute"
                    + " folders, never the current folder:");
        for (String step : search.steps) report.line("      " + step);
        report.line("    " + (search.found != null ? "KXNativeLoader loads " + search.found + " by its full path"
                                                   : "KXNativeLoader finds no " + ENGINE + " it may load: it needs the"
                                                         + " engine's full path (" + Names.ONDRIX_PATH + " or loadMedia's argument)"));
    }

    private static String howToGive(Path engine) {
        String file = engine == null ? "PATH" : engine.toAbsolutePath().toString();
        return "--ondrix " + file + " to this check; the loader's " + Names.ONDRIX_PATH + " property or its loadMedia argument";
    }

    // Copies of the engine where a user keeps it but the loader does not search: beside
    // KXMedia.dll, in a folder named on the command line, on java.library.path; each with
    // where it lies.
    private Map<Path, String> copiesNotSearched(Path mediaFile) {
        Set<Path> searched = new HashSet<Path>();
        for (Path folder : Arrays.asList(setting.jvmExecutableFolder, setting.systemFolder, setting.system16Folder,
                                         setting.windowsFolder, setting.currentFolder)) {
            if (folder != null) searched.add(normal(folder));
        }
        for (Path folder : setting.path) searched.add(normal(folder));
        Map<Path, String> copies = new LinkedHashMap<Path, String>();
        Object[][] places = {{Collections.singletonList(mediaFile.toAbsolutePath().getParent()), "beside KXMedia.dll"},
                             {setting.extraFolders, "named on the command line"},
                             {setting.libraryPath, "on java.library.path"}};
        for (Object[] place : places) {
            @SuppressWarnings("unchecked")
            List<Path> folders = (List<Path>)place[0];
            for (Path folder : folders) {
                Path file = find(folder, ENGINE);
                if (file == null || searched.contains(normal(folder))) continue;
                Path key = normal(file);
                String where = copies.get(key);
                if (where == null) {
                    copies.put(key, (String)place[1]);
                } else if (!where.contains((String)place[1])) {
                    copies.put(key, where + "; " + place[1]);
                }
            }
        }
        return copies;
    }

    // One engine file: its bitness against KXMedia.dll's, then the ordinals KXMedia.dll imports
    // that it lacks; most of them lacking means another DLL that bears the engine's name.
    private void examineEngineFile(Path file, PeFile media, PeFile.Import engine) {
        PeFile ondrix = readPe(file, MEDIA);
        if (ondrix == null) return;
        report.line("  " + ENGINE + ": " + ondrix.describe() + ", version "
                    + (ondrix.fileVersion == null ? "unknown (no VERSIONINFO)" : ondrix.fileVersion));
        if (ondrix.machine != media.machine) {
            report.cause(MEDIA, ENGINE + " at " + file + " is " + ondrix.describe() + " and KXMedia.dll is "
                                            + media.describe() + ": the engine must match KXMedia.dll and the JVM");
            return;
        }
        Map<Integer, String> methods = engineMethods();
        List<String> lacking = new ArrayList<String>();
        for (int ordinal : engine.ordinals) {
            if (ondrix.exportedOrdinals.contains(ordinal)) continue;
            String method = methods.get(ordinal);
            lacking.add("ordinal " + ordinal + " (" + (method == null ? "no native method known" : method) + ")");
        }
        if (lacking.isEmpty()) {
            report.line("  " + ENGINE + ": exports all " + engine.ordinals.size() + " ordinals KXMedia.dll imports");
        } else if (2 * lacking.size() > engine.ordinals.size()) {
            report.cause(MEDIA, ENGINE + " at " + file + " is not the engine: another DLL of that name, it"
                                            + " lacks " + lacking.size() + " of the " + engine.ordinals.size()
                                            + " ordinals KXMedia.dll imports, so KXMedia.dll does not load (\"The"
                                            + " specified procedure could not be found\"); install the engine, or"
                                            + " give its full path");
        } else {
            report.cause(MEDIA, ENGINE + " at " + file + " lacks " + lacking.size() + " of the "
                                            + engine.ordinals.size() + " ordinals KXMedia.dll imports, so KXMedia.dll"
                                            + " does not load (\"The specified procedure could not be found\"):");
            for (String l : lacking) report.line("    " + l);
        }
    }

    // The standard search order for a DLL named by a DLL loaded by full path, SafeDllSearchMode
    // on, after known DLLs and API sets: the JVM executable's folder, the system folder, the
    // 16-bit system folder, the Windows folder, the current folder, then PATH in order. Each
    // folder looked in is described in steps.
    private Path searchDependency(String name, List<String> steps) {
        Object[][] order = {{"the JVM executable's folder", setting.jvmExecutableFolder},
                            {"the system folder", setting.systemFolder},
                            {"the 16-bit system folder", setting.system16Folder},
                            {"the Windows folder", setting.windowsFolder},
                            {"the current folder", setting.currentFolder}};
        int n = 0;
        for (Object[] step : order) {
            Path folder = (Path)step[1];
            Path file = folder == null ? null : find(folder, name);
            String none = setting.otherJvm && step == order[0] ? "not known (another JVM's)" : "none on this machine";
            steps.add(++n + ". " + step[0] + ": " + (folder == null ? none : folder) + (file != null ? " -- FOUND" : ""));
            if (file != null) return file;
        }
        for (Path folder : setting.path) {
            Path file = find(folder, name);
            steps.add(++n + ". PATH: " + folder + (file != null ? " -- FOUND" : ""));
            if (file != null) return file;
        }
        if (setting.path.isEmpty()) steps.add(++n + ". PATH: empty");
        return null;
    }

    private PeFile readPe(Path file, String owner) {
        try {
            return PeFile.read(file);
        } catch (PeFile.Invalid e) {
            report.cause(owner, file + " is " + e.getMessage() + " (damaged, truncated or not a Windows DLL)");
        } catch (IOException e) {
            report.cause(owner, file + " cannot be read: " + e);
        }
        return null;
    }

    // Loads one DLL by its full path; a failure is shown with the causes found for owner. A
    // copy in the jar is not loaded here: the loader extracts it into a folder of its own first.
    private boolean load(Path file, Path inJar, String dll, String owner) {
        if (file == null) {
            report.line("load " + dll + ": not tried, "
                        + (inJar == null ? "not found"
                                         : "the copy in this jar is loaded by the loader (kx.util.load.KXNativeLoader)"
                                               + " once extracted, not by this check; if it fails, its"
                                               + " UnsatisfiedLinkError carries this report"));
            return false;
        }
        report.loadTried = true;
        try {
            loader.load(file.toAbsolutePath().toString());
            report.line("load " + dll + ": loaded from " + file);
            return true;
        } catch (UnsatisfiedLinkError | SecurityException e) {
            report.loadFailed = true;
            String message = String.valueOf(e.getMessage());
            report.line("load " + dll + ": FAILED: " + e.getClass().getName() + ": " + message);
            report.line("  what the JVM's message means: " + JvmMessages.meaning(message));
            List<String> found = report.causes.get(owner);
            if (found == null || found.isEmpty()) {
                report.line("  cause found above: none; the message is all there is to go on");
            } else {
                for (String c : found) report.line("  cause found above: " + c);
            }
            return false;
        }
    }

    private int jvmMachine() {
        String arch = setting.jvmArch.toLowerCase(Locale.ROOT);
        if (arch.equals("aarch64") || arch.equals("arm64")) return PeFile.MACHINE_ARM64;
        Names.Arch built = Names.Arch.ofOsArch(arch);
        if (built != null) return built.machine;
        return setting.jvmBits == 64 ? PeFile.MACHINE_AMD64 : PeFile.MACHINE_I386;
    }

    /** Engine ordinal to the native method of KXMediaNative that calls it, from the jar. */
    static Map<Integer, String> engineMethods() {
        Map<Integer, String> result = new TreeMap<Integer, String>();
        Properties p = new Properties();
        try (InputStream in = LoadCheck.class.getResourceAsStream(ORDINALS_RESOURCE)) {
            if (in == null) return result;
            p.load(in);
        } catch (IOException e) {
            return result;
        }
        for (String key : p.stringPropertyNames()) {
            try {
                result.put(Integer.parseInt(key.trim()), p.getProperty(key).trim());
            } catch (NumberFormatException ignored) {
                // not an ordinal line
            }
        }
        return Collections.unmodifiableMap(result);
    }

    /** The file of that name in the folder, its case ignored as Windows ignores it; null when none. */
    static Path find(Path folder, String name) {
        if (folder == null || !Files.isDirectory(folder)) return null;
        Path exact = folder.resolve(name);
        if (Files.isRegularFile(exact)) return exact;
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(folder)) {
            for (Path entry : entries) {
                if (entry.getFileName().toString().equalsIgnoreCase(name) && Files.isRegularFile(entry)) return entry;
            }
        } catch (IOException | RuntimeException unreadable) {
            return null;
        }
        return null;
    }

    private static Path normal(Path p) { return p.toAbsolutePath().normalize(); }

    private static boolean sameFile(Path a, Path b) {
        try {
            return Files.isSameFile(a, b);
        } catch (IOException e) {
            return normal(a).equals(normal(b));
        }
    }
}
