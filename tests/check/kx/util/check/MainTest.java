package kx.util.check;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import kx.util.internal.BuiltLibraries;
import kx.util.internal.LoadCheck;
import kx.util.internal.Names;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The command line over the load check: its exit statuses, and a run on this build's DLLs. */
class MainTest {
    @TempDir Path root;
    final List<String> loaded = new ArrayList<String>();

    /** Stands in for System.load: records the path; nothing is loaded. */
    private LoadCheck.Loader loader() { return loaded::add; }

    @Test
    void theCommandEndsInAVerdictAndNeverInAStackTrace() throws IOException {
        Path broken = Files.createDirectories(root.resolve("broken"));
        Files.write(broken.resolve("KXWindows.dll"), new byte[] {'M', 'Z', 0, 0});
        Files.write(broken.resolve("KXMedia.dll"), new byte[0]);
        Path empty = Files.createDirectories(root.resolve("empty"));
        Object[][] cases = {
            {new String[] {"check", broken.toString()}, LoadCheck.EXIT_FAILS},
            {new String[] {"check", empty.toString()}, LoadCheck.EXIT_FAILS},
            {new String[] {"check", root.resolve("no such folder").toString()}, LoadCheck.EXIT_USAGE},
            {new String[] {}, LoadCheck.EXIT_USAGE},
            {new String[] {"inspect"}, LoadCheck.EXIT_USAGE},
            {new String[] {"check", "--ondrix"}, LoadCheck.EXIT_USAGE},
            {new String[] {"check", "--arch", "mips"}, LoadCheck.EXIT_USAGE},
            {new String[] {"check", "--help"}, LoadCheck.EXIT_LOADS},
            {new String[] {"--help"}, LoadCheck.EXIT_LOADS},
        };
        for (Object[] c : cases) {
            String[] args = (String[])c[0];
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            ByteArrayOutputStream err = new ByteArrayOutputStream();
            int status = Main.run(args, new PrintStream(out, true, "UTF-8"), new PrintStream(err, true, "UTF-8"),
                                  loader());
            String text = out.toString("UTF-8") + err.toString("UTF-8");
            assertEquals(c[1], status, Arrays.toString(args) + ":\n" + text);
            assertFalse(text.contains("\tat ") || text.contains("Exception"), text);
            if (status == LoadCheck.EXIT_FAILS) {
                String[] lines = out.toString("UTF-8").trim().split("\\R");
                assertTrue(lines[lines.length - 1].startsWith("VERDICT: FAIL"), text);
            }
        }
    }

    // As a CI machine runs it on this build, whatever the bitness of its JVM: a DLL's path for
    // the folder, the engine by its full path, the build's architecture named.
    @Test
    void theCommandChecksThisBuildOnThisJvm() throws IOException {
        String[] args = {"check", "--arch", BuiltLibraries.bits() == 64 ? "x64" : "x86", "--ondrix",
                         BuiltLibraries.dll("Ondrix.dll").toString(), BuiltLibraries.dll("KXMedia.dll").toString()};
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        int status = Main.run(args, new PrintStream(out, true, "UTF-8"), System.err, loader());
        String text = out.toString("UTF-8");
        assertEquals(LoadCheck.EXIT_ANALYSIS_ONLY, status, text);
        assertTrue(text.contains("found at " + BuiltLibraries.dll("KXWindows.dll").toAbsolutePath()), text);
        assertTrue(text.contains("Ondrix.dll: exports all 66 ordinals KXMedia.dll imports"), text);
        assertEquals(Collections.emptyList(), loaded);
    }

    // java -jar kx-native-api.jar check, with no folder: the jar's DLLs for the JVM checked (its
    // architecture, or --arch's) beside java.library.path; on Linux, ANALYSIS ONLY. A folder
    // named takes their place, and a jar without DLLs for the JVM says so.
    @Test
    void theCommandRunFromItsJarChecksTheJarsDlls() throws IOException {
        String arch = BuiltLibraries.bits() == 64 ? "x64" : "x86";
        String folder = Names.Arch.ofOsArch(arch).folder;
        Path jar = BuiltLibraries.jarWithLibraries(root.resolve("kx-native-api.jar"), folder);
        Path empty = Files.createDirectories(root.resolve("empty"));
        String otherArch = arch.equals("x64") ? "x86" : "x64";
        Object[][] cases = {
            {new String[] {"check", "--arch", arch}, LoadCheck.EXIT_ANALYSIS_ONLY,
             "also checked: the DLLs this jar carries for this JVM, which the loader extracts: META-INF/native/"
                 + folder + " in " + jar},
            {new String[] {"check", "--arch", otherArch}, LoadCheck.EXIT_FAILS,
             "this jar, " + jar + ", carries no DLLs for a " + (otherArch.equals("x86") ? "x86" : "amd64") + " JVM"},
            {new String[] {"check", empty.toString()}, LoadCheck.EXIT_FAILS,
             "KXWindows.dll is neither on java.library.path nor in a folder named on the command line\n"},
        };
        for (Object[] c : cases) {
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            int status = Main.run((String[])c[0], new PrintStream(out, true, "UTF-8"), System.err, loader(), jar);
            String text = out.toString("UTF-8").replace(System.lineSeparator(), "\n");
            assertEquals(c[1], status, text);
            assertTrue(text.contains((String)c[2]), text);
            assertEquals((Integer)c[1] == LoadCheck.EXIT_ANALYSIS_ONLY, text.contains("the copy in this jar"), text);
        }
        // This JVM's own architecture, with nothing named (the build's DLLs are of that kind only
        // in the x64 build, this JVM being x64).
        if (arch.equals(System.getProperty("os.arch").equals("amd64") ? "x64" : "x86")) {
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            int status = Main.run(new String[] {"check"}, new PrintStream(out, true, "UTF-8"), System.err, loader(), jar);
            String text = out.toString("UTF-8");
            assertEquals(LoadCheck.EXIT_ANALYSIS_ONLY, status, text);
            assertTrue(text.contains("VERDICT: ANALYSIS ONLY: no cause found that would stop KXWindows.dll and"
                                     + " KXMedia.dll from loading; the load itself was not tried (not Windows)"),
                       text);
        }
        assertEquals(Collections.emptyList(), loaded);
    }
}
