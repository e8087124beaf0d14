package kx.util.load;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.channels.FileChannel;
import java.nio.channels.OverlappingFileLockException;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Locale;

import kx.util.internal.LoadCheck;
import kx.util.internal.PeFile;
import kx.util.load.KXNativeLoader.Loaded;

/** The loader's work for one process: where the DLLs are, their checks, their extraction and their load. */
final class Loading {
    /** The jar's list of DLLs, under META-INF/native/: a version line, then a line per DLL. */
    static final String LIST = "natives.list";
    static final String X64 = "windows-x86_64";
    static final String X86 = "windows-x86";

    private final Platform platform;
    private Loaded windows;
    private Loaded media;

    Loading(Platform platform) { this.platform = platform; }

    synchronized Loaded windows() {
        if (windows == null) windows = load("KXWindows", null);
        return windows;
    }

    synchronized Loaded media(Path ondrix) {
        String named = platform.property(KXNativeLoader.ONDRIX_PATH);
        Path engine = ondrix != null ? ondrix : (named == null || named.isEmpty() ? null : Paths.get(named));
        if (engine != null) engine = engine.toAbsolutePath().normalize();
        if (media != null) {
            if (engine != null && !engine.equals(media.enginePath())) {
                throw new IllegalStateException("KXMedia.dll is loaded already, with "
                    + (media.enginePath() == null ? "Ondrix.dll from the standard search" : media.enginePath())
                    + "; a DLL stays loaded for the life of the JVM, so " + engine + " cannot be used");
            }
            return media;
        }
        media = load("KXMedia", engine);
        return media;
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

    private Loaded load(String library, Path engine) {
        String arch = architecture(platform.property("os.name"), platform.property("os.arch"));
        int machine = arch.equals(X64) ? PeFile.MACHINE_AMD64 : PeFile.MACHINE_I386;
        String installed = platform.property(KXNativeLoader.NATIVE_PATH);
        boolean extract = installed == null || installed.isEmpty();
        Path folder = extract ? extract(arch) : Paths.get(installed).toAbsolutePath();
        Path dll = folder.resolve(library + ".dll");
        requireLoadable(dll, machine, extract ? "extracted from the jar" : "in " + KXNativeLoader.NATIVE_PATH);
        if (engine != null) {
            if (!engine.getFileName().toString().equalsIgnoreCase("Ondrix.dll")) {
                throw new UnsatisfiedLinkError("The engine must be named Ondrix.dll, the name KXMedia.dll imports it "
                                               + "by (Windows takes a loaded module by its name): " + engine);
            }
            requireLoadable(engine, machine, "the engine");
            loadOrDiagnose(engine, folder, engine);
        }
        loadOrDiagnose(dll, folder, engine);
        return new Loaded(library, dll, arch, extract, engine);
    }

    /** Present, a DLL of the JVM's machine type, and spelt in the code page the JVM loads with. */
    private void requireLoadable(Path dll, int machine, String role) {
        if (!Files.isRegularFile(dll)) throw new UnsatisfiedLinkError(dll + " (" + role + ") does not exist");
        PeFile pe;
        try {
            pe = PeFile.read(dll);
        } catch (IOException | PeFile.Invalid e) {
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

    private void loadOrDiagnose(Path file, Path folder, Path engine) {
        try {
            platform.load(file.toString());
        } catch (UnsatisfiedLinkError e) {
            LoadCheck.Setting setting = LoadCheck.Setting.ofThisJvm(Collections.singletonList(folder));
            setting.enginePath = engine;
            // The check's own load step reports the failure just seen; it loads nothing else.
            LoadCheck.Report report = LoadCheck.run(setting, path -> {
                if (Paths.get(path).equals(file)) throw new UnsatisfiedLinkError(e.getMessage());
                throw new UnsatisfiedLinkError("not loaded by this call");
            });
            String search = engine != null || !file.getFileName().toString().equalsIgnoreCase("KXMedia.dll") ? ""
                : "No engine path was given, so Windows looked for Ondrix.dll by its standard search (the JVM's "
                      + "folder, the system folders, the Windows folder, the current folder, PATH; never KXMedia.dll's "
                      + "folder): give its full path to loadMedia or in the system property "
                      + KXNativeLoader.ONDRIX_PATH + "." + System.lineSeparator();
            UnsatisfiedLinkError diagnosed = new UnsatisfiedLinkError(
                "Cannot load " + file + ": " + e.getMessage() + System.lineSeparator() + search + "The load check of "
                + folder + (engine == null ? "" : " with the engine " + engine) + " says:" + System.lineSeparator()
                + report.text());
            diagnosed.initCause(e);
            throw diagnosed;
        }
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

    /** Copies this architecture's DLLs out of the jar, or finds the verified copies; their folder. */
    Path extract(String arch) {
        byte[] listBytes = resourceBytes(LIST);
        String version = "unknown";
        List<Entry> entries = new ArrayList<Entry>();
        for (String line : new String(listBytes, StandardCharsets.UTF_8).split("\r?\n")) {
            String[] fields = line.trim().split("\\s+");
            if (fields.length == 2 && fields[0].equals("version")) version = fields[1];
            if (fields.length == 4 && fields[0].startsWith(arch + "/")) {
                entries.add(new Entry(fields[0], fields[1], Long.parseLong(fields[3])));
            }
        }
        if (entries.isEmpty()) {
            throw new UnsatisfiedLinkError("This jar holds no DLLs for " + arch + " (META-INF/native/" + LIST
                                           + "); set " + KXNativeLoader.NATIVE_PATH + " to a folder that holds them");
        }
        // The folder changes with the jar's DLLs: two versions, or two builds of one, never share one.
        String name = version + "-" + hex(sha256(listBytes)).substring(0, 16);
        List<String> refused = new ArrayList<String>();
        for (Path base : bases()) {
            Path folder = base.resolve(name).resolve(arch).toAbsolutePath();
            if (!spellable(folder)) {
                refused.add(folder + ": this JVM's ANSI code page (" + platform.property("sun.jnu.encoding")
                            + ") cannot spell it, and the JVM hands the path to Windows in that code page");
                continue;
            }
            try {
                place(folder, entries);
                return folder;
            } catch (IOException e) {
                refused.add(folder + ": " + e);
            }
        }
        StringBuilder message = new StringBuilder("Cannot extract the DLLs for " + arch + " from the jar:");
        for (String r : refused) message.append(System.lineSeparator()).append("  ").append(r);
        message.append(System.lineSeparator())
            .append("Set " + KXNativeLoader.EXTRACT_DIR + " to a folder this JVM can write, or "
                    + KXNativeLoader.NATIVE_PATH + " to a folder that holds the DLLs.");
        throw new UnsatisfiedLinkError(message.toString());
    }

    /** Where copies may go, in order of preference. */
    List<Path> bases() {
        List<Path> bases = new ArrayList<Path>();
        String chosen = platform.property(KXNativeLoader.EXTRACT_DIR);
        String local = platform.environment("LOCALAPPDATA");
        String home = platform.property("user.home");
        if (chosen != null && !chosen.isEmpty()) {
            bases.add(Paths.get(chosen));
        } else if (local != null && !local.isEmpty()) {
            bases.add(Paths.get(local, "KX", "native"));
        } else if (home != null && !home.isEmpty()) {
            bases.add(Paths.get(home, "AppData", "Local", "KX", "native"));
        }
        // Beside the user's own folder, two that a user name in another script does not spell:
        // on Windows the temporary folder is under the user's profile too, so ProgramData first.
        String common = platform.environment("ProgramData");
        if (common != null && !common.isEmpty()) bases.add(Paths.get(common, "KX", "native"));
        String temporary = platform.property("java.io.tmpdir");
        if (temporary != null && !temporary.isEmpty()) bases.add(Paths.get(temporary, "KX", "native"));
        return bases;
    }

    /**
     * Makes the folder hold a verified copy of each DLL. Copies already verified are used as they
     * are, with no write (a read-only folder serves); otherwise, under the folder's lock, each
     * missing or damaged one is written to a temporary name, verified and moved into place.
     */
    private void place(Path folder, List<Entry> entries) throws IOException {
        if (allVerified(folder, entries)) return;
        Files.createDirectories(folder);
        try (FileChannel channel = FileChannel.open(folder.resolve(".lock"), StandardOpenOption.CREATE,
                                                    StandardOpenOption.WRITE)) {
            lockAgainstOtherLoaders(channel);
            for (Entry entry : entries) {
                Path target = folder.resolve(entry.fileName);
                if (verified(target, entry)) continue;  // another JVM placed it while this one waited
                Path temporary = Files.createTempFile(folder, entry.fileName + ".", ".tmp");
                try {
                    Files.write(temporary, resourceBytes(entry.resource));
                    if (!verified(temporary, entry)) {
                        throw new UnsatisfiedLinkError("META-INF/native/" + entry.resource + " in the jar does not have "
                                                       + "the SHA-256 and size its list gives (" + entry.sha256 + ", "
                                                       + entry.size + " bytes): the jar is damaged");
                    }
                    Files.move(temporary, target, StandardCopyOption.ATOMIC_MOVE);
                } finally {
                    Files.deleteIfExists(temporary);
                }
            }
        }
        if (!allVerified(folder, entries)) throw new IOException("the copies placed there do not verify");
    }

    /**
     * Holds the folder's lock until the channel closes: another JVM waits in lock(); another class
     * loader of this JVM (a second copy of this class) is refused at once by the JVM, so wait for it.
     */
    private static void lockAgainstOtherLoaders(FileChannel channel) throws IOException {
        for (;;) {
            try {
                channel.lock();
                return;
            } catch (OverlappingFileLockException heldInThisJvm) {
                try {
                    Thread.sleep(20);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                    throw new IOException("interrupted while another class loader extracts into it", e);
                }
            }
        }
    }

    private static boolean allVerified(Path folder, List<Entry> entries) {
        for (Entry entry : entries) {
            if (!verified(folder.resolve(entry.fileName), entry)) return false;
        }
        return true;
    }

    private static boolean verified(Path file, Entry entry) {
        try {
            return Files.isRegularFile(file) && Files.size(file) == entry.size
                && hex(sha256(Files.readAllBytes(file))).equals(entry.sha256);
        } catch (IOException unreadable) {
            return false;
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
