package kx.util.load;

import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.charset.Charset;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

import kx.util.internal.EngineSearch;
import kx.util.internal.FolderRule;
import kx.util.internal.JvmMessages;
import kx.util.internal.LoadCheck;
import kx.util.internal.Names;
import kx.util.internal.PeFile;
import kx.util.load.KXNativeLoader.Loaded;

/**
 * The loader's work for one class loader: which DLL, from where, its checks and its load, and the
 * report when it fails. The jar's list ({@link NativeList}), the extraction folder
 * ({@link ExtractionFolder}, {@link TrustChain}, {@link CleanUp}) and the copies for other class
 * loaders ({@link ClassLoaderCopies}) are each a class of their own.
 */
final class Loading {
    static final String ANOTHER_CLASS_LOADER = "already loaded in another classloader";

    private final Platform platform;
    private final FolderRule rule;
    /** Where the DLLs are extracted. */
    final ExtractionFolder folders;
    private final ClassLoaderCopies copies;
    private Loaded windows;
    private Loaded media;

    Loading(Platform platform) {
        this.platform = platform;
        String root = platform.environment("SystemRoot");
        this.rule = new FolderRule(platform, root == null || root.isEmpty() ? null : Paths.get(root, "System32"));
        this.folders = new ExtractionFolder(platform, rule);
        this.copies = new ClassLoaderCopies(platform, folders);
    }

    synchronized Loaded windows() {
        if (windows == null) windows = load("KXWindows", null, null);
        return windows;
    }

    synchronized Loaded media(Path ondrix) {
        String source = ondrix != null ? "loadMedia's engine path" : KXNativeLoader.ONDRIX_PATH;
        Path engine = named(ondrix != null ? ondrix.toString() : platform.property(KXNativeLoader.ONDRIX_PATH), source);
        if (media != null) {
            if (engine != null && !engine.equals(media.enginePath())) {
                throw new IllegalStateException("KXMedia.dll is loaded already, with Ondrix.dll from "
                    + media.enginePath() + "; a DLL stays loaded for the life of the JVM, so " + engine
                    + " cannot be used");
            }
            return media;
        }
        media = load("KXMedia", engine, source);
        return media;
    }

    /**
     * A path the application named: absolute, or refused (a relative one would be resolved
     * against the current folder, which the loader never trusts); null when none is named.
     */
    static Path named(String text, String what) {
        if (text == null || text.isEmpty()) return null;
        Path path;
        try {
            path = Paths.get(text);
        } catch (RuntimeException notAPath) {
            throw new UnsatisfiedLinkError(what + " is not a path: " + text + " (" + notAPath.getMessage() + ")");
        }
        if (!path.isAbsolute()) {
            throw new UnsatisfiedLinkError(what + " must be an absolute path, and " + text + " is relative: the loader"
                                           + " never resolves a path against the current folder, which anyone who"
                                           + " chose it could have put a DLL in. Give the full path (C:\\...)");
        }
        return path.normalize();
    }

    /**
     * Refuses a DLL the application named, or the folder it lies in, when it or a folder above
     * fails the rule: the message names each one, why, and what an administrator does about it.
     */
    private void requireTrustedNamed(Path dll, String what) {
        List<FolderRule.Failure> failures = new ArrayList<FolderRule.Failure>();
        FolderRule.Failure file = rule.judge(dll, FolderRule.Kind.OWN);
        if (file != null) failures.add(file);
        failures.addAll(rule.namedFailures(dll.getParent(), FolderRule.Kind.OWN));
        if (failures.isEmpty()) return;
        throw new UnsatisfiedLinkError(what + " names " + dll + ", which the loader does not load:"
                                       + refusal(platform, rule, failures, "a DLL that is loaded and its folder", false));
    }

    /** The failures, then the remedy: a folder that passes already, or the lines that make these pass. */
    static String refusal(Platform platform, FolderRule rule, List<FolderRule.Failure> failures, String what,
                          boolean writing) {
        String n = System.lineSeparator();
        StringBuilder s = new StringBuilder(" only this account and the administrators (with SYSTEM and"
            + " TrustedInstaller) may be able to change " + what + ", and the folders above may let others add"
            + " entries, never delete or replace them; here:");
        for (FolderRule.Failure f : failures) s.append(n).append("  - ").append(f.why);
        String programFiles = platform.environment("ProgramFiles");
        s.append(n).append(writing ? "Name a folder that passes, such as one under the account's %LOCALAPPDATA%"
                                   : "Install it in a folder that passes already, such as one under "
                                         + (programFiles == null || programFiles.isEmpty() ? "C:\\Program Files"
                                                                                            : programFiles))
            .append(", or have an administrator give these paths the rights the loader accepts:");
        for (String line : rule.remedy(failures, writing)) s.append(n).append("  ").append(line);
        return s.toString();
    }

    /** The architecture folder of this JVM: windows-x86_64 or windows-x86. */
    static String architecture(String osName, String osArch) {
        String os = osName == null ? "" : osName;
        if (!os.startsWith("Windows")) {
            throw new UnsatisfiedLinkError("KXWindows.dll and KXMedia.dll are Windows DLLs; this JVM runs on " + os
                                           + " (os.name), where they cannot load");
        }
        Names.Arch arch = Names.Arch.ofOsArch(osArch);
        if (arch != null) return arch.folder;
        throw new UnsatisfiedLinkError("KXWindows.dll and KXMedia.dll exist for x86 and x64 Windows; this JVM's "
                                       + "processor is " + osArch + " (os.arch): run the application on an x64 or x86 JVM");
    }

    private Loaded load(String library, Path givenEngine, String engineSource) {
        String arch = architecture(platform.property("os.name"), platform.property("os.arch"));
        int machine = Names.Arch.ofFolder(arch).machine;
        Path engine = givenEngine;
        if (library.equals("KXMedia")) {
            // KXMedia.dll takes whichever Ondrix.dll the process holds by that name: one engine per process.
            String inProcess = platform.processEngine();
            if (engine == null && inProcess != null) {
                engine = Paths.get(inProcess);
                engineSource = "The engine this process loaded";
            }
            if (engine == null) {
                engine = searchEngine();
            } else {
                if (inProcess != null && !Paths.get(inProcess).equals(engine)) throw anotherEngine(inProcess, engine);
                if (!engine.getFileName().toString().equalsIgnoreCase(Names.ENGINE_DLL)) {
                    throw new UnsatisfiedLinkError("The engine must be named Ondrix.dll, the name KXMedia.dll imports it "
                                                   + "by (Windows takes a loaded module by its name): " + engine);
                }
                if (!Files.isRegularFile(engine)) throw new UnsatisfiedLinkError(engine + " (the engine) does not exist");
                requireTrustedNamed(engine, engineSource);
            }
            requireLoadable(engine, machine, "the engine");
        }
        Path installed = named(platform.property(KXNativeLoader.NATIVE_PATH), KXNativeLoader.NATIVE_PATH);
        boolean extract = installed == null;
        try (Held held = extract ? extract(arch, library) : installed(installed, library)) {
            requireMachine(held.dll, held.bytes, machine,
                           extract ? "extracted from the jar" : "in " + KXNativeLoader.NATIVE_PATH);
            if (engine != null) loadEngine(engine, held.folder);
            Path loaded = loadServingEveryClassLoader(held, arch, engine, machine);
            return new Loaded(library, loaded, arch, extract, engine);
        }
    }

    /** Ondrix.dll in the JVM's folder or on PATH's absolute folders, never in the current one. */
    private Path searchEngine() {
        EngineSearch.Result search = EngineSearch.find(EngineSearch.pathOrNull(platform.property("java.home")),
                                                       EngineSearch.entries(platform.environment("PATH")),
                                                       EngineSearch.pathOrNull(platform.property("user.dir")), rule);
        if (search.found != null) return search.found;
        throw new UnsatisfiedLinkError(
            "KXMedia.dll is not loaded: no engine path was given (loadMedia's argument or the system property "
            + KXNativeLoader.ONDRIX_PATH + "), and Ondrix.dll is in none of the folders the loader looks in, the JVM's"
            + " folder then PATH's absolute folders (never the current folder):" + EngineSearch.describe(search)
            + System.lineSeparator() + "Give the engine's full path to loadMedia or in " + KXNativeLoader.ONDRIX_PATH
            + ", or install it in a folder on PATH that only administrators can change.");
    }

    /** Present, a DLL of the JVM's machine type, and spelt in the code page the JVM loads with. */
    private void requireLoadable(Path dll, int machine, String role) {
        if (!Files.isRegularFile(dll)) throw new UnsatisfiedLinkError(dll + " (" + role + ") does not exist");
        try {
            requireMachine(dll, Files.readAllBytes(dll), machine, role);
        } catch (IOException e) {
            throw new UnsatisfiedLinkError(dll + " (" + role + ") cannot be read: " + e);
        }
    }

    /** The DLL's bytes (for a held one, those verified and loaded) are of the JVM's machine type, its path spelt. */
    private void requireMachine(Path dll, byte[] bytes, int machine, String role) {
        PeFile pe;
        try {
            pe = PeFile.parse(bytes);
        } catch (PeFile.Invalid e) {
            throw new UnsatisfiedLinkError(dll + " (" + role + ") is not a readable Windows DLL: " + e.getMessage());
        }
        if (pe.machine != machine) {
            throw new UnsatisfiedLinkError(dll + " (" + role + ") is a " + pe.describe() + " DLL; this JVM ("
                                           + platform.property("os.arch") + ") loads only "
                                           + (machine == PeFile.MACHINE_AMD64 ? "x64 (64-bit)" : "x86 (32-bit)")
                                           + " DLLs");
        }
        if (!spellable(platform, dll)) {
            throw new UnsatisfiedLinkError(dll + " (" + role + ") cannot be spelt in this JVM's ANSI code page ("
                                           + platform.property("sun.jnu.encoding")
                                           + "), which the JVM hands the path to Windows in: move it to a folder "
                                           + "whose name the code page holds");
        }
    }

    // The engine a class loader loaded before this one is in the process already: KXMedia.dll's
    // import takes it by its name, so it is not loaded again.
    private void loadEngine(Path engine, Path folder) {
        String before = platform.claimEngine(engine.toString());
        if (before != null && !Paths.get(before).equals(engine)) throw anotherEngine(before, engine);
        try {
            platform.load(engine.toString());
        } catch (UnsatisfiedLinkError e) {
            if (String.valueOf(e.getMessage()).contains(ANOTHER_CLASS_LOADER)) return;
            if (before == null) platform.releaseEngine(engine.toString());
            throw diagnosed(engine, folder, engine, e);
        }
    }

    private static IllegalStateException anotherEngine(String inProcess, Path engine) {
        return new IllegalStateException("Ondrix.dll is loaded in this process already, from " + inProcess
            + " (by this class loader or another); KXMedia.dll takes the engine the process holds by that name, and"
            + " a DLL stays loaded for the life of the JVM, so " + engine + " cannot be used");
    }

    /**
     * Loads the held DLL; when the JVM refuses it because another class loader holds that path,
     * loads a verified copy of this class loader's own instead. A failed load is never retried
     * from another folder.
     */
    private Path loadServingEveryClassLoader(Held held, String arch, Path engine, int machine) {
        try {
            platform.load(held.dll.toString());
            return held.dll;
        } catch (UnsatisfiedLinkError e) {
            if (!String.valueOf(e.getMessage()).contains(ANOTHER_CLASS_LOADER)) {
                throw diagnosed(held.dll, held.folder, engine, e);
            }
        }
        try (Held copy = copies.copyForThisClassLoader(held, arch)) {
            requireMachine(copy.dll, copy.bytes, machine, "this class loader's copy");
            try {
                platform.load(copy.dll.toString());
            } catch (UnsatisfiedLinkError e) {
                throw diagnosed(copy.dll, copy.folder, engine, e);
            }
            return copy.dll;
        }
    }

    private UnsatisfiedLinkError diagnosed(Path file, Path folder, Path engine, UnsatisfiedLinkError e) {
        // The report judges the library whose load failed, and no other: KXWindows.dll needs no engine.
        String library = engine == null ? Names.KXWINDOWS_DLL : Names.KXMEDIA_DLL;
        LoadCheck.Setting.Builder setting = LoadCheck.Setting.ofThisJvm(Collections.singletonList(folder)).toBuilder()
            .enginePath(engine).libraries(Collections.singletonList(library));
        // Judged for the architecture the loader chose, as the platform tells it (the JVM's own).
        String osArch = platform.property("os.arch");
        Names.Arch arch = Names.Arch.ofOsArch(osArch);
        if (arch != null) setting.jvmArch(osArch).jvmBits(arch.bits);
        // The check's own load step reports the failure just seen; it loads nothing else. The
        // engine it loads before KXMedia.dll was loaded already, when KXMedia.dll is what failed.
        LoadCheck.Report report = LoadCheck.run(setting.build(), path -> {
            if (Paths.get(path).equals(file)) throw new UnsatisfiedLinkError(e.getMessage());
            if (engine == null || !Paths.get(path).equals(engine)) throw new UnsatisfiedLinkError("not loaded by this call");
        });
        String message = String.valueOf(e.getMessage());
        String remains = JvmMessages.known(message) && !JvmMessages.blocked(message) ? ""
            : "The DLL is present, verified and of this JVM's machine type, so what remains is Windows refusing it:"
              + System.lineSeparator() + "  - " + JvmMessages.BLOCKED_BY_POLICY + ";" + System.lineSeparator()
              + "  - " + JvmMessages.BLOCKED_BY_ANTIVIRUS + "." + System.lineSeparator();
        UnsatisfiedLinkError diagnosed = new UnsatisfiedLinkError(
            "Cannot load " + file + ": " + message + System.lineSeparator() + remains + "The load check of " + folder
            + (engine == null ? "" : " with the engine " + engine) + " says:" + System.lineSeparator() + report.text());
        diagnosed.initCause(e);
        return diagnosed;
    }

    /** Whether the JVM's platform charset spells the path exactly (the JVM loads with ANSI text). */
    static boolean spellable(Platform platform, Path path) {
        String encoding = platform.property("sun.jnu.encoding");
        if (encoding == null) return true;
        Charset charset;
        try {
            charset = Charset.forName(encoding);
        } catch (RuntimeException unknown) {
            return true;
        }
        String text = path.toString();
        return new String(text.getBytes(charset), charset).equals(text);
    }

    /** The installed DLL, used as it is, held open from its reading until the load. */
    private Held installed(Path folder, String library) {
        Path dll = folder.resolve(library + ".dll");
        if (!Files.isRegularFile(dll)) {
            throw new UnsatisfiedLinkError(dll + " (in " + KXNativeLoader.NATIVE_PATH + ") does not exist");
        }
        requireTrustedNamed(dll, KXNativeLoader.NATIVE_PATH);
        try {
            FileChannel file = Held.openHeld(dll);
            return new Held(dll.getParent(), dll, Held.readAll(file), null, file, false);
        } catch (IOException e) {
            throw new UnsatisfiedLinkError(dll + " (in " + KXNativeLoader.NATIVE_PATH + ") cannot be read: " + e);
        }
    }

    /** Copies this architecture's DLLs out of the jar (or finds the verified copies) and holds the library's. */
    Held extract(String arch, String library) {
        NativeList contents = new NativeList(platform, arch);
        if (contents.entries.isEmpty()) {
            throw new UnsatisfiedLinkError("This jar holds no DLLs for " + arch + " (META-INF/native/" + NativeList.LIST
                                           + "); set " + KXNativeLoader.NATIVE_PATH + " to a folder that holds them");
        }
        NativeList.Entry wanted = contents.entry(library);
        if (wanted == null) {
            throw new UnsatisfiedLinkError("This jar holds no " + library + ".dll for " + arch + "; set "
                                           + KXNativeLoader.NATIVE_PATH + " to a folder that holds it");
        }
        final NativeList.Entry target = wanted;
        return folders.inFirstTrustedFolder(arch, contents, (folder, lock) -> {
            Path dll = folder.resolve(target.fileName);
            FileChannel file = Held.openHeld(dll);
            try {
                byte[] bytes = Held.readAll(file);
                if (!NativeList.matches(bytes, target)) throw new IOException(dll + " changed after it was placed");
                return new Held(folder, dll, bytes, lock, file, true);
            } catch (IOException | RuntimeException e) {
                Held.closeQuietly(file);
                throw e;
            }
        });
    }
}
