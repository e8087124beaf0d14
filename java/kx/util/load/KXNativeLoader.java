package kx.util.load;

import java.nio.file.Path;

import kx.util.internal.Names;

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
 * <p>What it does, in short; the loader's page in the project's documentation
 * ({@code docs/loader.md}) is the full account, with the trust rule's remedies:
 * <ul>
 * <li>the system property {@value #NATIVE_PATH}, when set, names a folder of installed DLLs for
 * this JVM's architecture, loaded from there as they are;</li>
 * <li>otherwise the DLLs of this JVM's architecture are copied out of the jar into a folder of
 * this build below a base: {@code KX\native} below the folder {@value #EXTRACT_DIR} names, when
 * set; otherwise the first of
 * {@code %LOCALAPPDATA%\KX\native},
 * {@code %ProgramData%\KX\native\<a folder per account>} and
 * {@code <java.io.tmpdir>\KX\native} that passes the trust rule; a copy is verified against the
 * SHA-256 the jar lists before it is loaded;</li>
 * <li>the trust rule: every folder the loader writes or loads in, and every DLL there, belongs
 * to the account of the process's token (or the system) and no other account can change it;
 * every path the application names ({@value #NATIVE_PATH}, {@value #EXTRACT_DIR},
 * {@value #ONDRIX_PATH}, {@link #loadMedia(Path)}'s argument) must be absolute and is held to the
 * same rule; no property turns it off;</li>
 * <li>a DLL another class loader loaded is loaded again as a copy of this class loader's own.</li>
 * </ul>
 *
 * <p>A load that fails raises {@link UnsatisfiedLinkError} whose message starts with
 * {@code Cannot load <absolute path>:} and the JVM's message, followed by the load check's report
 * on that library. A failed load is never retried from another folder.
 *
 * <p>Every method is safe to call from several threads and loads each library once: later calls
 * return the first call's {@link Loaded}. {@code System.loadLibrary} and {@code System.load}
 * keep working as before; this class is a convenience beside them.
 */
public final class KXNativeLoader {
    /** System property: a folder of installed DLLs, used as it is instead of extracting. */
    public static final String NATIVE_PATH = Names.NATIVE_PATH;
    /** System property: the folder under which the DLLs are extracted. */
    public static final String EXTRACT_DIR = Names.EXTRACT_DIR;
    /** System property: the full path of {@code Ondrix.dll}, when {@link #loadMedia()} is given none. */
    public static final String ONDRIX_PATH = Names.ONDRIX_PATH;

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
         * The engine loaded by full path before {@code KXMedia.dll}: the one given, or the one
         * the loader found.
         *
         * @return {@code Ondrix.dll}'s path; null for {@code KXWindows}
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
                + (enginePath == null ? "" : ", Ondrix.dll from " + enginePath);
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
     * Loads {@code Ondrix.dll} by its full path, then {@code KXMedia.dll}: the engine's path is the
     * system property {@value #ONDRIX_PATH} when it is set (an absolute path, held to the trust
     * rule); otherwise the engine this process loaded already, through another class loader;
     * otherwise the loader looks for {@code Ondrix.dll} in the JVM's folder
     * ({@code java.home\bin}), then in the absolute folders
     * of {@code PATH} in order, passing over (and naming) a folder another account can change,
     * never in the current folder nor a relative {@code PATH} entry.
     *
     * @return what was loaded, and from where ({@link Loaded#enginePath()}: which engine)
     * @throws UnsatisfiedLinkError when this is not Windows on x86 or x64, no engine is found
     *         (before {@code KXMedia.dll} is loaded; the message names the folders looked in and
     *         {@value #ONDRIX_PATH}), or either DLL cannot be found or loaded (the message says why)
     * @throws IllegalStateException when {@code KXMedia.dll} is already loaded with another engine,
     *         or this process holds another {@code Ondrix.dll} (loaded by another class loader)
     */
    public static Loaded loadMedia() { return LOADING.media(null); }

    /**
     * Loads {@code Ondrix.dll} by its full path, then {@code KXMedia.dll}: Windows takes the
     * engine already loaded for the one {@code KXMedia.dll} imports, so the engine may live in
     * any folder, with no {@code PATH} change.
     *
     * @param ondrix the full path of {@code Ondrix.dll}; null does what {@link #loadMedia()} does
     * @return what was loaded, and from where
     * @throws UnsatisfiedLinkError when this is not Windows on x86 or x64, the path is relative or
     *         fails the trust rule, or either DLL cannot be found or loaded (the message says why)
     * @throws IllegalStateException when {@code KXMedia.dll} is already loaded with another engine,
     *         or this process holds another {@code Ondrix.dll} (loaded by another class loader):
     *         the message names both paths
     */
    public static Loaded loadMedia(Path ondrix) { return LOADING.media(ondrix); }
}
