package kx.util.check;

import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import kx.util.internal.LoadCheck;

/**
 * {@code java -jar kx-native-api.jar check [--ondrix PATH] [--arch x86|x64] [FOLDER|DLL...]}: why
 * KXWindows.dll or KXMedia.dll would not load in this JVM. Exit status 0 when the libraries found
 * load, 1 when a cause is found, a load fails or neither library is found, 2 on a usage error, 3
 * when nothing wrong is found but the load could not be tried (not Windows, or --arch).
 */
public final class Main {
    private Main() {}

    private static final List<String> USAGE = Arrays.asList(
        "usage: java -jar kx-native-api.jar check [--ondrix PATH] [--arch x86|x64] [FOLDER|DLL...]",
        "  reports whether KXWindows.dll and KXMedia.dll load in this JVM, and why not, looking in",
        "  java.library.path and the FOLDERs (a DLL's path stands for its folder); only the libraries",
        "  found are checked.",
        "  --ondrix PATH  the engine's full path (...\\Ondrix.dll), loaded before KXMedia.dll as the",
        "                 loader does with kx.ondrix.path; without it, Ondrix.dll is looked for as",
        "                 Windows looks for KXMedia.dll's dependency (not in KXMedia.dll's folder)",
        "  --arch ARCH    check for a JVM of that architecture (x86 or x64), not this one: the",
        "                 exports and imports are checked, nothing is loaded",
        "  exit status: 0 when the libraries found load; 1 when a problem is found, a load fails or",
        "  neither library is found; 2 on a usage error; 3 when nothing wrong was found but the load",
        "  could not be tried (not Windows, or --arch)");

    public static void main(String[] args) {
        LoadCheck.Loader systemLoad = new LoadCheck.Loader() {
            @Override
            public void load(String path) { System.load(path); }
        };
        System.exit(run(args, System.out, System.err, systemLoad));
    }

    /** Runs the command on this JVM, printing to out and err; returns the exit status. */
    static int run(String[] args, PrintStream out, PrintStream err, LoadCheck.Loader loader) {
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
        try {
            LoadCheck.Setting setting = LoadCheck.Setting.ofThisJvm(folders);
            setting.enginePath = engine;
            if (arch != null) {
                try {
                    setting.forArch(arch);
                } catch (IllegalArgumentException e) {
                    return usage(err, e.getMessage());
                }
            }
            LoadCheck.Report report = LoadCheck.run(setting, loader);
            out.print(report.text());
            out.flush();
            return report.exitStatus();
        } catch (RuntimeException e) {
            // A user reads this report, not a stack trace.
            out.flush();
            err.println("the check itself failed: " + e);
            return LoadCheck.EXIT_FAILS;
        }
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
