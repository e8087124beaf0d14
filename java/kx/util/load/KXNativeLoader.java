package kx.util.load;

import java.nio.file.Path;

/**
 * Loads {@code KXWindows.dll} and {@code KXMedia.dll} into this JVM in one call, from the DLLs
 * this jar carries or from a folder of installed ones.
 *
 * <pre>{@code
 * KXNativeLoader.loadWindows();
 * String windows = KXWindows.getWindowsDirectory();
 * KXNativeLoader.loadMedia(Paths.get("C:\\Program Files\\Ondrix\\Ondrix.dll"));
 * long matrix = KXMediaNative.createMatrix(4, 2, 48000);
 * }</pre>
 *
 * <p>Where the DLLs come from:
 * <ul>
 * <li>the system property {@value #NATIVE_PATH}, when set, names a folder that holds the DLLs for
 * this JVM's architecture; they are loaded from there as they are, nothing is written;</li>
 * <li>otherwise the DLLs of this JVM's architecture are copied out of the jar
 * ({@code META-INF/native/windows-x86_64/} or {@code META-INF/native/windows-x86/}) into
 * {@code <base>\<version>-<hash>\<architecture>\}, where the hash is that of the jar's list of
 * DLLs. The base is the system property {@value #EXTRACT_DIR} when set, otherwise
 * {@code %LOCALAPPDATA%\KX\native}. A copy already there is used when its SHA-256 is the one
 * the jar lists, and replaced when it is not; a new copy is written under a temporary name,
 * verified, then moved into place, under a file lock, so several JVMs may start at once.</li>
 * <li>The JVM hands the path to Windows as ANSI text: a folder the ANSI code page cannot spell (a
 * user name in another script, under a western code page) cannot be loaded from. Such a
 * folder, or one that cannot be written, is passed over for
 * {@code %ProgramData%\KX\native}, then {@code <java.io.tmpdir>\KX\native}.</li>
 * </ul>
 *
 * <p>Before loading, the DLL's machine type is checked against the JVM's architecture
 * ({@code os.arch} {@code amd64} or {@code x86_64}: 64-bit; {@code x86}, {@code i386} to
 * {@code i686}: 32-bit). Another operating system or processor raises
 * {@link UnsatisfiedLinkError} saying so. A load that fails raises {@link UnsatisfiedLinkError}
 * with the JVM's message followed by the load check's report on that folder.
 *
 * <p>Every method is safe to call from several threads and loads each library once: later calls
 * return the first call's {@link Loaded}. {@code System.loadLibrary} and {@code System.load}
 * keep working as before; this class is a convenience beside them.
 */
public final class KXNativeLoader {
    /** System property: a folder of installed DLLs, used as it is instead of extracting. */
    public static final String NATIVE_PATH = "kx.native.path";
    /** System property: the folder under which the DLLs are extracted. */
    public static final String EXTRACT_DIR = "kx.native.extractDir";
    /** System property: the full path of {@code Ondrix.dll}, when {@link #loadMedia()} is given none. */
    public static final String ONDRIX_PATH = "kx.ondrix.path";

    private static final Loading LOADING = new Loading(Platform.SYSTEM);

    private KXNativeLoader() {}

    /** What a load call loaded, and from where. */
    public static final class Loaded {
        private final String library;
        private final Path path;
        private final String architecture;
        private final boolean extracted;
        private final Path enginePath;

        Loaded(String library, Path path, String architecture, boolean extracted, Path enginePath) {
            this.library = library;
            this.path = path;
            this.architecture = architecture;
            this.extracted = extracted;
            this.enginePath = enginePath;
        }

        /**
         * The library's name.
         *
         * @return {@code "KXWindows"} or {@code "KXMedia"}
         */
        public String library() { return library; }

        /**
         * The full path the DLL was loaded from.
         *
         * @return the DLL's path
         */
        public Path path() { return path; }

        /**
         * The architecture whose DLL was loaded.
         *
         * @return {@code "windows-x86_64"} or {@code "windows-x86"}
         */
        public String architecture() { return architecture; }

        /**
         * Whether the DLL was copied out of the jar (false: loaded from {@value #NATIVE_PATH}).
         *
         * @return true when extracted from the jar
         */
        public boolean extracted() { return extracted; }

        /**
         * The engine loaded by full path before {@code KXMedia.dll}.
         *
         * @return {@code Ondrix.dll}'s path, or null when Windows' standard search found it (and
         *         for {@code KXWindows})
         */
        public Path enginePath() { return enginePath; }

        /**
         * A line for a log.
         *
         * @return the library, its path and the engine's
         */
        @Override
        public String toString() {
            return library + " (" + architecture + ") from " + path + (extracted ? ", extracted from the jar" : "")
                + (library.equals("KXMedia") ? (enginePath == null ? ", Ondrix.dll by the standard search"
                                                                   : ", Ondrix.dll from " + enginePath)
                                             : "");
        }
    }

    /**
     * Whether this JVM can load the libraries at all: Windows on an x64 or x86 processor. Code
     * that runs on several platforms asks this before loading; it throws nothing and loads
     * nothing, so a true answer does not promise that a load succeeds (the DLLs may still be
     * missing, damaged or refused).
     *
     * @return true on Windows with {@code os.arch} {@code amd64}, {@code x86_64}, {@code x86} or
     *         {@code i386} to {@code i686}
     */
    public static boolean isSupported() {
        try {
            Loading.architecture(System.getProperty("os.name"), System.getProperty("os.arch"));
            return true;
        } catch (UnsatisfiedLinkError notHere) {
            return false;
        }
    }

    /**
     * Loads {@code KXWindows.dll}; it needs only Windows' own DLLs.
     *
     * @return what was loaded, and from where
     * @throws UnsatisfiedLinkError when this is not Windows on x86 or x64, or the DLL cannot be
     *         found, extracted or loaded (the message says why)
     */
    public static Loaded loadWindows() { return LOADING.windows(); }

    /**
     * Loads {@code KXMedia.dll}, with {@code Ondrix.dll} from the system property
     * {@value #ONDRIX_PATH} when it is set, otherwise from Windows' standard search (the JVM's
     * folder, the system folders, the Windows folder, the current folder, then {@code PATH}).
     *
     * @return what was loaded, and from where
     * @throws UnsatisfiedLinkError when this is not Windows on x86 or x64, or either DLL cannot
     *         be found or loaded (the message says why)
     * @throws IllegalStateException when {@code KXMedia.dll} is already loaded with another engine
     */
    public static Loaded loadMedia() { return LOADING.media(null); }

    /**
     * Loads {@code Ondrix.dll} by its full path, then {@code KXMedia.dll}: Windows takes the
     * engine already loaded for the one {@code KXMedia.dll} imports, so the engine may live in
     * any folder, with no {@code PATH} change.
     *
     * @param ondrix the full path of {@code Ondrix.dll}; null does what {@link #loadMedia()} does
     * @return what was loaded, and from where
     * @throws UnsatisfiedLinkError when this is not Windows on x86 or x64, or either DLL cannot
     *         be found or loaded (the message says why)
     * @throws IllegalStateException when {@code KXMedia.dll} is already loaded with another engine
     */
    public static Loaded loadMedia(Path ondrix) { return LOADING.media(ondrix); }
}
