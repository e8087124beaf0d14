package kx.util.check;

import java.io.IOException;
import java.io.PrintStream;
import java.net.URISyntaxException;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.ProviderNotFoundException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import kx.util.internal.LoadCheck;

/**
 * {@code java -jar kx-native-api.jar check [--ondrix PATH] [--arch x86|x64] [FOLDER|DLL...]}: why
 * KXWindows.dll or KXMedia.dll would not load in this JVM. With no folder named, it also checks
 * the DLLs its own jar carries for this JVM. Exit status 0 when the libraries found load, 1 when
 * a cause is found, a load fails or neither library is found, 2 on a usage error, 3 when nothing
 * wrong is found but the load could not be tried (not Windows, --arch, or only the jar's copies,
 * which the loader loads once extracted). On the module path, and in a runtime image that jlink
 * made with the module, {@code java -m kx.nativeapi check ...} runs the same command, the image's
 * copy of the jar's DLLs checked as the jar's are.
 */
public final class Main {
    private Main() {}

    private static final List<String> USAGE = Arrays.asList(
        "usage: java -jar kx-native-api.jar check [--ondrix PATH] [--arch x86|x64] [FOLDER|DLL...]",
        "  reports whether KXWindows.dll and KXMedia.dll load in this JVM, and why not, looking in",
        "  java.library.path and the FOLDERs (a DLL's path stands for its folder); with no FOLDER, in",
        "  java.library.path and among the DLLs this jar carries for this JVM (those the loader",
        "  extracts). Only the libraries found are checked.",
        "  --ondrix PATH  the engine's full path (...\\Ondrix.dll), loaded before KXMedia.dll as the",
        "                 loader does with kx.ondrix.path; without it, Ondrix.dll is looked for as",
        "                 Windows looks for KXMedia.dll's dependency (not in KXMedia.dll's folder)",
        "  --arch ARCH    check for a JVM of that architecture (x86 or x64), not this one: the",
        "                 exports and imports are checked, nothing is loaded",
        "  exit status: 0 when the libraries found load; 1 when a problem is found, a load fails or",
        "  neither library is found; 2 on a usage error; 3 when nothing wrong was found but the load",
        "  could not be tried (not Windows, --arch, or only this jar's copies, which the loader loads)");

    public static void main(String[] args) {
        LoadCheck.Loader systemLoad = new LoadCheck.Loader() {
            @Override
            public void load(String path) { System.load(path); }
        };
        System.exit(run(args, System.out, System.err, systemLoad, ownJar()));
    }

    /** Runs the command on this JVM, printing to out and err; returns the exit status. */
    static int run(String[] args, PrintStream out, PrintStream err, LoadCheck.Loader loader) {
        return run(args, out, err, loader, null);
    }

    /** The same, the command run from that jar (null: from classes on disk). */
    static int run(String[] args, PrintStream out, PrintStream err, LoadCheck.Loader loader, Path jar) {
        List<String> list = Arrays.asList(args);
        if (list.contains("--help") || list.contains("-h")) {
            for (String line : USAGE) out.println(line);
            out.flush();
            return LoadCheck.EXIT_LOADS;
        }
        if (args.length == 0 || !args[0].equals("check")) return usage(err, null);
        List<Path> folders = new ArrayList<Path>();
        Path engine = null;
        String arch = null;
        for (int i = 1; i < args.length; i++) {
            String arg = args[i];
            if (arg.equals("--ondrix") || arg.equals("--arch")) {
                if (i + 1 == args.length) return usage(err, arg + " needs a value");
                String value = args[++i];
                if (arg.equals("--arch")) {
                    arch = value;
                    continue;
                }
                try {
                    engine = Paths.get(value).toAbsolutePath();
                } catch (InvalidPathException e) {
                    return usage(err, "not a path: " + value);
                }
                continue;
            }
            if (arg.startsWith("--")) return usage(err, "unknown option " + arg);
            Path folder;
            try {
                folder = Paths.get(arg);
            } catch (InvalidPathException e) {
                return usage(err, "not a folder: " + arg);
            }
            // A DLL's path stands for its folder, where System.loadLibrary would look.
            if (Files.isRegularFile(folder) && arg.toLowerCase(java.util.Locale.ROOT).endsWith(".dll")) {
                folder = folder.toAbsolutePath().getParent();
            }
            if (!Files.isDirectory(folder)) return usage(err, "not a folder or a DLL: " + arg);
            folders.add(folder);
        }
        // The jar is read in place, through its own file system, and closed after the report; a
        // module of a runtime image is read through the image's file system, which stays open.
        boolean inImage = jar != null && isInImage(jar);
        try (FileSystem jarFiles = folders.isEmpty() && jar != null && !inImage ? openJar(jar, err) : null) {
            LoadCheck.Setting setting = LoadCheck.Setting.ofThisJvm(folders);
            setting.enginePath = engine;
            // Nothing named: the application may give the engine's path when it loads.
            setting.engineOptional = folders.isEmpty() && engine == null;
            if (arch != null) {
                try {
                    setting.forArch(arch);
                } catch (IllegalArgumentException e) {
                    return usage(err, e.getMessage());
                }
            }
            Path archive = jarFiles != null ? jarFiles.getPath("/") : folders.isEmpty() && inImage ? jar : null;
            if (archive != null) {
                setting.jar = jar;
                String folder = nativeFolder(setting.jvmArch);
                Path natives = folder == null ? null : archive.resolve("META-INF/native").resolve(folder);
                setting.jarNatives = natives != null && Files.isDirectory(natives) ? natives : null;
            }
            LoadCheck.Report report = LoadCheck.run(setting, loader);
            out.print(report.text());
            out.flush();
            return report.exitStatus();
        } catch (IOException | RuntimeException e) {
            // A user reads this report, not a stack trace.
            out.flush();
            err.println("the check itself failed: " + e);
            return LoadCheck.EXIT_FAILS;
        }
    }

    /** The jar's folder of DLLs for a JVM of that os.arch, as the artifact names it; null for none. */
    static String nativeFolder(String jvmArch) {
        String arch = jvmArch.toLowerCase(Locale.ROOT);
        if (arch.equals("amd64") || arch.equals("x86_64") || arch.equals("x64")) return "windows-x86_64";
        if (arch.equals("x86") || arch.matches("i[3-6]86")) return "windows-x86";
        return null;
    }

    // The jar's file system; null, said on err, where the runtime has no zip file system (an
    // image linked without jdk.zipfs): the check then goes on without the jar's copies.
    private static FileSystem openJar(Path jar, PrintStream err) throws IOException {
        try {
            return FileSystems.newFileSystem(jar, (ClassLoader)null);
        } catch (ProviderNotFoundException noZipFileSystem) {
            err.println("note: this runtime cannot read " + jar + " as a file system (no jdk.zipfs): its own DLLs"
                        + " are not checked; name their folder instead");
            return null;
        }
    }

    // The jar this class was loaded from, or its module's folder in the runtime image that jlink
    // made of it (the image keeps the jar's DLLs there); null when it runs from classes on disk.
    private static Path ownJar() {
        try {
            java.security.CodeSource source = Main.class.getProtectionDomain().getCodeSource();
            if (source == null || source.getLocation() == null) return null;
            Path location = Paths.get(source.getLocation().toURI());
            if (isInImage(location)) return location;
            return Files.isRegularFile(location) ? location : null;
        } catch (URISyntaxException | RuntimeException notAFile) {
            return null;
        }
    }

    private static boolean isInImage(Path location) {
        return location.getFileSystem().provider().getScheme().equals("jrt");
    }

    private static int usage(PrintStream err, String problem) {
        if (problem == null) {
            for (String line : USAGE) err.println(line);
        } else {
            err.println(problem);
            err.println(USAGE.get(0) + "  (--help explains)");
        }
        return LoadCheck.EXIT_USAGE;
    }
}
