package kx.util.load;

import java.io.ByteArrayOutputStream;
import java.io.Closeable;
import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.OpenOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.BasicFileAttributes;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Locale;

import kx.util.internal.EngineSearch;
import kx.util.internal.FolderRule;
import kx.util.internal.JvmMessages;
import kx.util.internal.LoadCheck;
import kx.util.internal.PeFile;
import kx.util.load.KXNativeLoader.Loaded;

/** The loader's work for one class loader: where the DLLs are, their checks, their extraction and their load. */
final class Loading {
    /** The jar's list of DLLs, under META-INF/native/: a version line, then a line per DLL. */
    static final String LIST = "natives.list";
    static final String X64 = "windows-x86_64";
    static final String X86 = "windows-x86";
    /** Copies of one DLL made for other class loaders, kept in one folder at most. */
    static final int MAX_COPIES = 8;
    /** Larger than any of these DLLs: a bigger file is not read. */
    private static final long MAX_DLL_BYTES = 256L << 20;
    static final String ANOTHER_CLASS_LOADER = "already loaded in another classloader";
    private static final String VERSION_FOLDER = "[0-9][^/\\\\]*-[0-9a-f]{16}";

    private final Platform platform;
    private final FolderRule rule;
    private Loaded windows;
    private Loaded media;

    Loading(Platform platform) {
        this.platform = platform;
        String root = platform.environment("SystemRoot");
        this.rule = new FolderRule(platform, root == null || root.isEmpty() ? null : Paths.get(root, "System32"));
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
                                       + refusal(failures, "a DLL that is loaded and its folder", false));
    }

    /** The failures, then the remedy: a folder that passes already, or the lines that make these pass. */
    private String refusal(List<FolderRule.Failure> failures, String what, boolean writing) {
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
        String arch = osArch == null ? "" : osArch.toLowerCase(Locale.ROOT);
        if (!os.startsWith("Windows")) {
            throw new UnsatisfiedLinkError("KXWindows.dll and KXMedia.dll are Windows DLLs; this JVM runs on " + os
                                           + " (os.name), where they cannot load");
        }
        if (arch.equals("amd64") || arch.equals("x86_64")) return X64;
        if (arch.equals("x86") || arch.matches("i[3-6]86")) return X86;
        throw new UnsatisfiedLinkError("KXWindows.dll and KXMedia.dll exist for x86 and x64 Windows; this JVM's "
                                       + "processor is " + osArch + " (os.arch): run the application on an x64 or x86 JVM");
    }

    private Loaded load(String library, Path givenEngine, String engineSource) {
        String arch = architecture(platform.property("os.name"), platform.property("os.arch"));
        int machine = arch.equals(X64) ? PeFile.MACHINE_AMD64 : PeFile.MACHINE_I386;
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
                if (!engine.getFileName().toString().equalsIgnoreCase("Ondrix.dll")) {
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
        if (!spellable(dll)) {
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
        try (Held copy = copyForThisClassLoader(held, arch)) {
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
        LoadCheck.Setting setting = LoadCheck.Setting.ofThisJvm(Collections.singletonList(folder));
        setting.enginePath = engine;
        // The check's own load step reports the failure just seen; it loads nothing else.
        LoadCheck.Report report = LoadCheck.run(setting, path -> {
            if (Paths.get(path).equals(file)) throw new UnsatisfiedLinkError(e.getMessage());
            throw new UnsatisfiedLinkError("not loaded by this call");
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
    boolean spellable(Path path) {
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

    /** One DLL of the jar's list. */
    static final class Entry {
        final String resource;
        final String fileName;
        final String sha256;
        final long size;

        Entry(String resource, String sha256, long size) {
            this.resource = resource;
            this.fileName = resource.substring(resource.lastIndexOf('/') + 1);
            this.sha256 = sha256;
            this.size = size;
        }
    }

    /** The jar's list for one architecture, and the name of the folder its copies go in. */
    final class Contents {
        final String folderName;
        final List<Entry> entries = new ArrayList<Entry>();

        Contents(String arch) {
            byte[] listBytes = resourceBytes(LIST);
            String version = "unknown";
            for (String line : new String(listBytes, StandardCharsets.UTF_8).split("\r?\n")) {
                String[] fields = line.trim().split("\\s+");
                if (fields.length == 2 && fields[0].equals("version")) version = fields[1];
                if (fields.length == 4 && fields[0].startsWith(arch + "/")) {
                    entries.add(new Entry(fields[0], fields[1], Long.parseLong(fields[3])));
                }
            }
            // The folder changes with the jar's DLLs: two versions, or two builds of one, never share one.
            folderName = version + "-" + hex(sha256(listBytes)).substring(0, 16);
        }
    }

    /**
     * A verified DLL held open (without write or delete sharing where the JVM offers it) in a
     * folder whose lock is held, from its verification until closed after the load.
     */
    static final class Held implements Closeable {
        final Path folder;
        final Path dll;
        final byte[] bytes;
        private final FileChannel lock;
        private final FileChannel file;
        private final boolean ownsLock;

        Held(Path folder, Path dll, byte[] bytes, FileChannel lock, FileChannel file, boolean ownsLock) {
            this.folder = folder;
            this.dll = dll;
            this.bytes = bytes;
            this.lock = lock;
            this.file = file;
            this.ownsLock = ownsLock;
        }

        @Override
        public void close() {
            closeQuietly(file);
            if (ownsLock) closeQuietly(lock);
        }
    }

    /** A place the DLLs may be copied to: an existing location, folders shared there, and the loader's own below. */
    static final class Candidate {
        final Path location;
        final List<String> shared;
        final List<String> own;

        /** The location is the one the application named (kx.native.extractDir). */
        final boolean named;

        Candidate(Path location, List<String> shared, List<String> own) { this(location, shared, own, false); }

        Candidate(Path location, List<String> shared, List<String> own, boolean named) {
            this.location = location.normalize();
            this.shared = shared;
            this.own = own;
            this.named = named;
        }

        Path base() {
            Path p = location;
            for (String s : shared) p = p.resolve(s);
            for (String s : own) p = p.resolve(s);
            return p;
        }
    }

    /**
     * Where copies may go, in order: kx.native.extractDir alone when it is set; otherwise
     * %LOCALAPPDATA%\KX\native, %ProgramData%\KX\native\<account>, <java.io.tmpdir>\KX\native.
     */
    List<Candidate> candidates() {
        List<Candidate> candidates = new ArrayList<Candidate>();
        List<String> none = Collections.emptyList();
        List<String> kxNative = Arrays.asList("KX", "native");
        // The folder named is the application's, and may hold its files: the loader works in a
        // folder of its own below it, as below the other locations.
        Path chosen = named(platform.property(KXNativeLoader.EXTRACT_DIR), KXNativeLoader.EXTRACT_DIR);
        if (chosen != null) {
            candidates.add(new Candidate(chosen, none, kxNative, true));
            return candidates;
        }
        String local = platform.environment("LOCALAPPDATA");
        String home = platform.property("user.home");
        if (local != null && !local.isEmpty()) {
            candidates.add(new Candidate(Paths.get(local), none, kxNative));
        } else if (home != null && !home.isEmpty()) {
            candidates.add(new Candidate(Paths.get(home, "AppData", "Local"), none, kxNative));
        }
        // Shared by every account: KX\native there may be an administrator's, each account has its own folder below.
        String common = platform.environment("ProgramData");
        if (common != null && !common.isEmpty()) {
            Path location = Paths.get(common);
            String account = accountFolder();
            if (account != null) candidates.add(new Candidate(location, kxNative, Collections.singletonList(account)));
        }
        String temporary = platform.property("java.io.tmpdir");
        if (temporary != null && !temporary.isEmpty()) candidates.add(new Candidate(Paths.get(temporary), none, kxNative));
        return candidates;
    }

    /**
     * The account's folder under a shared location: a hash of the token's SID, which any code
     * page spells and no other account shares; null when the token cannot be read.
     */
    private String accountFolder() {
        try {
            return "account-" + hex(sha256(platform.accountId().getBytes(StandardCharsets.UTF_8))).substring(0, 16);
        } catch (IOException | RuntimeException unknown) {
            return null;
        }
    }

    /** The installed DLL, used as it is, held open from its reading until the load. */
    private Held installed(Path folder, String library) {
        Path dll = folder.resolve(library + ".dll");
        if (!Files.isRegularFile(dll)) {
            throw new UnsatisfiedLinkError(dll + " (in " + KXNativeLoader.NATIVE_PATH + ") does not exist");
        }
        requireTrustedNamed(dll, KXNativeLoader.NATIVE_PATH);
        try {
            FileChannel file = openHeld(dll);
            return new Held(dll.getParent(), dll, readAll(file), null, file, false);
        } catch (IOException e) {
            throw new UnsatisfiedLinkError(dll + " (in " + KXNativeLoader.NATIVE_PATH + ") cannot be read: " + e);
        }
    }

    /** Copies this architecture's DLLs out of the jar (or finds the verified copies) and holds the library's. */
    Held extract(String arch, String library) {
        Contents contents = new Contents(arch);
        if (contents.entries.isEmpty()) {
            throw new UnsatisfiedLinkError("This jar holds no DLLs for " + arch + " (META-INF/native/" + LIST
                                           + "); set " + KXNativeLoader.NATIVE_PATH + " to a folder that holds them");
        }
        Entry wanted = null;
        for (Entry e : contents.entries) {
            if (e.fileName.equalsIgnoreCase(library + ".dll")) wanted = e;
        }
        if (wanted == null) {
            throw new UnsatisfiedLinkError("This jar holds no " + library + ".dll for " + arch + "; set "
                                           + KXNativeLoader.NATIVE_PATH + " to a folder that holds it");
        }
        final Entry target = wanted;
        return inFirstTrustedFolder(arch, contents, (folder, lock) -> {
            Path dll = folder.resolve(target.fileName);
            FileChannel file = openHeld(dll);
            try {
                byte[] bytes = readAll(file);
                if (!matches(bytes, target)) throw new IOException(dll + " changed after it was placed");
                return new Held(folder, dll, bytes, lock, file, true);
            } catch (IOException | RuntimeException e) {
                closeQuietly(file);
                throw e;
            }
        });
    }

    interface InFolder {
        Held run(Path folder, FileChannel lock) throws IOException;
    }

    /**
     * Runs the step in this jar's folder of the first candidate that passes the rule, with the
     * DLLs placed and verified there and the folder's lock held (the step's Held keeps it). A
     * candidate that fails is passed over, unwritten, its reason kept for the message.
     */
    private Held inFirstTrustedFolder(String arch, Contents contents, InFolder step) {
        List<String> refused = new ArrayList<String>();
        for (Candidate candidate : candidates()) {
            if (!candidate.location.isAbsolute()) {
                refused.add(candidate.location + ": a relative path, which the loader never resolves against the"
                            + " current folder");
                continue;
            }
            Path versions = candidate.base();
            Path folder = versions.resolve(contents.folderName).resolve(arch);
            if (!spellable(folder)) {
                refused.add(folder + ": this JVM's ANSI code page (" + platform.property("sun.jnu.encoding")
                            + ") cannot spell it, and the JVM hands the path to Windows in that code page");
                continue;
            }
            List<FolderRule.Failure> failures = new TrustChain(rule, candidate, contents.folderName, arch).establish();
            if (!failures.isEmpty()) {
                if (candidate.named) {
                    throw new UnsatisfiedLinkError(KXNativeLoader.EXTRACT_DIR + " names " + candidate.location
                        + ", which the loader does not extract into:"
                        + refusal(failures, "the folders below it, where the DLLs go", true)
                        + System.lineSeparator() + "Or set " + KXNativeLoader.NATIVE_PATH
                        + " to a folder that holds the DLLs.");
                }
                StringBuilder why = new StringBuilder();
                for (FolderRule.Failure f : failures) why.append(why.length() == 0 ? "" : "; ").append(f.why);
                refused.add(folder + ": " + why);
                continue;
            }
            FileChannel lock = null;
            try {
                lock = lockFolder(folder, contents.entries);
                if (lock != null) cleanUp(versions, contents.folderName, folder);
                place(folder, contents.entries, lock != null);
                Held held = step.run(folder, lock);
                lock = null;  // the Held has it now
                return held;
            } catch (IOException e) {
                refused.add(folder + ": " + e);
            } finally {
                closeQuietly(lock);
            }
        }
        StringBuilder message = new StringBuilder("Cannot extract the DLLs for " + arch + " from the jar:");
        for (String r : refused) message.append(System.lineSeparator()).append("  ").append(r);
        message.append(System.lineSeparator())
            .append("Set " + KXNativeLoader.EXTRACT_DIR + " to a folder only this account (and the administrators)"
                    + " can change, or " + KXNativeLoader.NATIVE_PATH + " to a folder that holds the DLLs.");
        throw new UnsatisfiedLinkError(message.toString());
    }

    private static boolean exists(Path p) {
        try {
            Files.readAttributes(p, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
            return true;
        } catch (IOException absent) {
            return false;
        }
    }

    /**
     * The folder's lock, waited for at most {@link Platform#lockWaitMillis()}: another JVM, or
     * another class loader of this one, may hold it while it writes. Null when the folder is
     * read-only to this account and holds verified copies: nothing there can change then.
     */
    private FileChannel lockFolder(Path folder, List<Entry> entries) throws IOException {
        Path lockFile = folder.resolve(".lock");
        FileChannel channel;
        try {
            channel = FileChannel.open(lockFile, StandardOpenOption.CREATE, StandardOpenOption.WRITE,
                                       LinkOption.NOFOLLOW_LINKS);
        } catch (AccessDeniedException readOnly) {
            if (allVerified(folder, entries)) return null;
            throw readOnly;
        }
        long start = System.nanoTime();
        long limit = platform.lockWaitMillis();
        try {
            for (;;) {
                try {
                    FileLock lock = channel.tryLock();
                    if (lock != null) return channel;
                } catch (OverlappingFileLockException heldInThisJvm) {
                    // another class loader of this JVM: wait for it as for another JVM
                }
                if ((System.nanoTime() - start) / 1_000_000 >= limit) {
                    throw new IOException(lockFile + " has been held by another process for " + limit / 1000.0
                                          + " s, so the folder is passed over");
                }
                platform.pause(Math.max(1, Math.min(50, limit / 20)));
            }
        } catch (IOException | RuntimeException e) {
            closeQuietly(channel);
            throw e;
        } catch (InterruptedException e) {
            closeQuietly(channel);
            Thread.currentThread().interrupt();
            throw new IOException("interrupted while waiting for " + lockFile, e);
        }
    }

    /**
     * Makes the folder hold a verified copy of each DLL, each passing the rule: copies already
     * verified are used as they are; each missing, damaged or untrusted one is written to a
     * temporary name, verified and moved into place.
     */
    private void place(Path folder, List<Entry> entries, boolean locked) throws IOException {
        for (Entry entry : entries) {
            Path target = folder.resolve(entry.fileName);
            if (verified(target, entry) && rule.problem(target, FolderRule.Kind.OWN) == null) continue;
            if (!locked) throw new IOException(folder + " cannot be written, and " + entry.fileName + " there does not verify");
            Files.deleteIfExists(target);
            writeVerified(folder, target, resourceBytes(entry.resource), entry.sha256, entry.size,
                          "META-INF/native/" + entry.resource + " in the jar");
        }
    }

    private void writeVerified(Path folder, Path target, byte[] bytes, String sha256, long size, String source)
            throws IOException {
        Path temporary = Files.createTempFile(folder, target.getFileName() + ".", ".tmp");
        try {
            Files.write(temporary, bytes);
            // The file holds what its folder passes on to files: judged before it takes the DLL's name.
            String problem = rule.problem(temporary, FolderRule.Kind.OWN);
            if (problem != null) throw new IOException(problem);
            if (!Files.isRegularFile(temporary, LinkOption.NOFOLLOW_LINKS) || Files.size(temporary) != size
                || !hex(sha256(Files.readAllBytes(temporary))).equals(sha256)) {
                throw new UnsatisfiedLinkError(source + " does not have the SHA-256 and size its list gives (" + sha256
                                               + ", " + size + " bytes): the jar is damaged");
            }
            Files.move(temporary, target, StandardCopyOption.ATOMIC_MOVE);
        } finally {
            Files.deleteIfExists(temporary);
        }
    }

    /**
     * This class loader's own copy of the held DLL, for a JVM that refuses the DLL's path because
     * another class loader holds it: a new name in this jar's folder of the first candidate that
     * passes the rule, written, verified against the bytes verified before, and held.
     */
    private Held copyForThisClassLoader(Held original, String arch) {
        // This class loader holds that folder's lock already, when the DLL was extracted there.
        if (original.lock != null) {
            try {
                return copyInto(original.folder, original.lock, false, original);
            } catch (IOException e) {
                throw new UnsatisfiedLinkError("Cannot load " + original.dll + ": another class loader of this JVM holds"
                                               + " it, and no copy of this class loader's own can be made: " + e.getMessage());
            }
        }
        return inFirstTrustedFolder(arch, new Contents(arch), (folder, lock) -> copyInto(folder, lock, true, original));
    }

    private Held copyInto(Path folder, FileChannel lock, boolean ownsLock, Held original) throws IOException {
        String sha = hex(sha256(original.bytes));
        String name = original.dll.getFileName().toString();
        String stem = name.substring(0, name.length() - 4);
        for (int n = 1; n <= MAX_COPIES; n++) {
            Path target = folder.resolve(stem + "-" + n + ".dll");
            if (exists(target)) continue;  // in use by another class loader
            writeVerified(folder, target, original.bytes, sha, original.bytes.length, original.dll.toString());
            FileChannel file = openHeld(target);
            try {
                byte[] bytes = readAll(file);
                if (!Arrays.equals(bytes, original.bytes)) throw new IOException(target + " changed after it was written");
                return new Held(folder, target, bytes, lock, file, ownsLock);
            } catch (IOException | RuntimeException e) {
                closeQuietly(file);
                throw e;
            }
        }
        throw new IOException(folder + " already holds " + MAX_COPIES + " copies of " + name
                              + " in use by other class loaders, the most kept");
    }

    /**
     * Removes, under each folder's lock, what this library left that no JVM uses: in this jar's
     * folder, the copies made for other class loaders and stray temporary files (a DLL a process
     * has loaded cannot be deleted on Windows, and stays); beside it, the version folders of
     * other jars that carry the loader's marker, each architecture folder only when its own lock
     * is free and it passes the rule, and in them only the files the loader makes. A folder
     * without the marker, or a file the loader does not make, is never touched, whatever its
     * name. Links are deleted, never followed.
     */
    private void cleanUp(Path versions, String thisVersion, Path thisFolder) {
        deleteFiles(thisFolder, name -> name.matches(".+-[0-9]+\\.dll") || name.endsWith(".tmp"));
        try (DirectoryStream<Path> all = Files.newDirectoryStream(versions)) {
            for (Path version : all) {
                String name = version.getFileName().toString();
                if (name.equals(thisVersion) || !name.matches(VERSION_FOLDER) || !TrustChain.marked(version)) continue;
                if (rule.problem(version, FolderRule.Kind.OWN) != null) continue;
                boolean empty = true;
                try (DirectoryStream<Path> entries = Files.newDirectoryStream(version)) {
                    for (Path entry : entries) {
                        String entryName = entry.getFileName().toString();
                        if (entryName.equals(TrustChain.MARKER)) continue;
                        empty &= (entryName.equals(X64) || entryName.equals(X86)) && removeUnused(entry);
                    }
                }
                if (empty) {
                    Files.deleteIfExists(version.resolve(TrustChain.MARKER));
                    Files.deleteIfExists(version);
                }
            }
        } catch (IOException | RuntimeException left) {
            // what cannot be removed now is removed by a later load
        }
    }

    /** The files the loader makes in an architecture folder: DLLs and their copies, temporary files, the lock. */
    static boolean loaderFile(String name) {
        String lower = name.toLowerCase(Locale.ROOT);
        return lower.endsWith(".dll") || lower.endsWith(".tmp") || name.equals(".lock");
    }

    private boolean removeUnused(Path folder) {
        if (!Files.isDirectory(folder, LinkOption.NOFOLLOW_LINKS) || rule.problem(folder, FolderRule.Kind.OWN) != null) {
            return false;
        }
        Path lockFile = folder.resolve(".lock");
        try (FileChannel channel = FileChannel.open(lockFile, StandardOpenOption.CREATE, StandardOpenOption.WRITE,
                                                    LinkOption.NOFOLLOW_LINKS)) {
            FileLock lock;
            try {
                lock = channel.tryLock();
            } catch (OverlappingFileLockException inThisJvm) {
                return false;
            }
            if (lock == null) return false;  // another JVM uses it
            if (!deleteFiles(folder, name -> loaderFile(name) && !name.equals(".lock"))) return false;
        } catch (IOException e) {
            return false;
        }
        try {
            Files.deleteIfExists(lockFile);
            Files.deleteIfExists(folder);  // refused when something not the loader's is left: it stays
            return true;
        } catch (IOException e) {
            return false;
        }
    }

    interface NameFilter {
        boolean accept(String name);
    }

    /** Deletes the folder's entries whose names the filter accepts; whether all went. */
    private boolean deleteFiles(Path folder, NameFilter filter) {
        boolean all = true;
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(folder)) {
            for (Path entry : entries) {
                if (!filter.accept(entry.getFileName().toString())) continue;
                try {
                    platform.delete(entry);  // a link is deleted itself
                } catch (IOException inUse) {
                    all = false;
                }
            }
        } catch (IOException e) {
            return false;
        }
        return all;
    }

    private static boolean allVerified(Path folder, List<Entry> entries) {
        for (Entry entry : entries) {
            if (!verified(folder.resolve(entry.fileName), entry)) return false;
        }
        return true;
    }

    private static boolean verified(Path file, Entry entry) {
        try {
            return Files.isRegularFile(file, LinkOption.NOFOLLOW_LINKS) && Files.size(file) == entry.size
                && hex(sha256(Files.readAllBytes(file))).equals(entry.sha256);
        } catch (IOException unreadable) {
            return false;
        }
    }

    private static boolean matches(byte[] bytes, Entry entry) {
        return bytes.length == entry.size && hex(sha256(bytes)).equals(entry.sha256);
    }

    /**
     * Opens the DLL, never through a link, without write or delete sharing where the JVM offers
     * it (com.sun.nio.file.ExtendedOpenOption on Windows): until closed, after the load, no
     * process can change the bytes verified. Where the options are refused, an ordinary open.
     */
    static FileChannel openHeld(Path dll) throws IOException {
        List<OpenOption> options = new ArrayList<OpenOption>(Arrays.asList(StandardOpenOption.READ, LinkOption.NOFOLLOW_LINKS));
        List<OpenOption> noShare = noShareOptions();
        if (!noShare.isEmpty()) {
            List<OpenOption> held = new ArrayList<OpenOption>(options);
            held.addAll(noShare);
            try {
                return FileChannel.open(dll, held.toArray(new OpenOption[0]));
            } catch (UnsupportedOperationException | IllegalArgumentException notOffered) {
                // this file system has no sharing modes
            }
        }
        return FileChannel.open(dll, options.toArray(new OpenOption[0]));
    }

    /** NOSHARE_WRITE and NOSHARE_DELETE, reached by reflection (jdk.unsupported), or none. */
    static List<OpenOption> noShareOptions() {
        List<OpenOption> options = new ArrayList<OpenOption>();
        try {
            Class<?> extended = Class.forName("com.sun.nio.file.ExtendedOpenOption");
            for (String name : new String[] {"NOSHARE_WRITE", "NOSHARE_DELETE"}) {
                options.add((OpenOption)extended.getField(name).get(null));
            }
        } catch (ReflectiveOperationException | RuntimeException | LinkageError absent) {
            options.clear();
        }
        return options;
    }

    private static byte[] readAll(FileChannel channel) throws IOException {
        long size = channel.size();
        if (size > MAX_DLL_BYTES) throw new IOException(size + " bytes, larger than any of these DLLs");
        ByteBuffer buffer = ByteBuffer.allocate((int)size);
        channel.position(0);
        while (buffer.hasRemaining() && channel.read(buffer) >= 0) {
            // read on
        }
        return Arrays.copyOf(buffer.array(), buffer.position());
    }

    private static void closeQuietly(Closeable c) {
        if (c == null) return;
        try {
            c.close();
        } catch (IOException ignored) {
            // nothing was written through it
        }
    }

    private byte[] resourceBytes(String name) {
        try (InputStream in = platform.resource(name)) {
            if (in == null) {
                throw new UnsatisfiedLinkError("This jar holds no META-INF/native/" + name + "; set "
                                               + KXNativeLoader.NATIVE_PATH + " to a folder that holds the DLLs");
            }
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            byte[] buffer = new byte[1 << 16];
            for (int n; (n = in.read(buffer)) > 0;) bytes.write(buffer, 0, n);
            return bytes.toByteArray();
        } catch (IOException e) {
            throw new UnsatisfiedLinkError("Cannot read META-INF/native/" + name + " from the jar: " + e);
        }
    }

    static byte[] sha256(byte[] bytes) {
        try {
            return MessageDigest.getInstance("SHA-256").digest(bytes);
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException("every Java platform has SHA-256", e);
        }
    }

    static String hex(byte[] bytes) {
        StringBuilder s = new StringBuilder();
        for (byte b : bytes) s.append(String.format("%02x", b & 0xff));
        return s.toString();
    }
}
