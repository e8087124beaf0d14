package kx.util.internal;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Locale;

/**
 * The names the loader, the load check and the jar agree on: the architectures and the jar's
 * folder for each, the DLLs' file names, and the system properties the loader reads.
 */
public final class Names {
    private Names() {}

    public static final String KXWINDOWS_DLL = "KXWindows.dll";
    public static final String KXMEDIA_DLL = "KXMedia.dll";
    /** The engine, by the name KXMedia.dll imports it under. */
    public static final String ENGINE_DLL = "Ondrix.dll";
    public static final List<String> LIBRARIES = Collections.unmodifiableList(Arrays.asList(KXWINDOWS_DLL, KXMEDIA_DLL));

    /** System property: a folder of installed DLLs, used as it is instead of extracting. */
    public static final String NATIVE_PATH = "kx.native.path";
    /** System property: the folder under which the DLLs are extracted. */
    public static final String EXTRACT_DIR = "kx.native.extractDir";
    /** System property: the full path of the engine. */
    public static final String ONDRIX_PATH = "kx.ondrix.path";
    /**
     * The system property under which the process records the engine it loaded, the one place
     * every class loader of the JVM shares.
     */
    public static final String PROCESS_ENGINE = "kx.util.load.engine";

    /** The architectures the DLLs are built for. */
    public enum Arch {
        X64("x64", "windows-x86_64", 64, PeFile.MACHINE_AMD64),
        X86("x86", "windows-x86", 32, PeFile.MACHINE_I386);

        /** As the check's --arch names it. */
        public final String shortName;
        /** The jar's folder of this architecture's DLLs, under META-INF/native/. */
        public final String folder;
        public final int bits;
        /** The PE machine type of its DLLs. */
        public final int machine;

        Arch(String shortName, String folder, int bits, int machine) {
            this.shortName = shortName;
            this.folder = folder;
            this.bits = bits;
            this.machine = machine;
        }

        /** The architecture of a JVM's os.arch (or the check's x86/x64), any case; null for another processor. */
        public static Arch ofOsArch(String osArch) {
            String arch = osArch == null ? "" : osArch.toLowerCase(Locale.ROOT);
            if (arch.equals("amd64") || arch.equals("x86_64") || arch.equals("x64")) return X64;
            if (arch.equals("x86") || arch.matches("i[3-6]86")) return X86;
            return null;
        }

        /** The architecture whose jar folder has that name; null for none. */
        public static Arch ofFolder(String folder) {
            for (Arch a : values()) {
                if (a.folder.equals(folder)) return a;
            }
            return null;
        }
    }
}
