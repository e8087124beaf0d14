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
 * this JVM's architecture (installed there by an administrator); they are loaded from there as
 * they are, nothing is written, once the folder and the DLL pass the trust rule below;</li>
 * <li>otherwise the DLLs of this JVM's architecture are copied out of the jar
 * ({@code META-INF/native/windows-x86_64/} or {@code META-INF/native/windows-x86/}) into
 * {@code <base>\<version>-<hash>\<architecture>\}, where the hash is that of the jar's list of
 * DLLs. The base is {@code KX\native} below the folder the system property {@value #EXTRACT_DIR}
 * names, when set (then the only one; the loader touches nothing of the application's there);
 * otherwise the first of {@code %LOCALAPPDATA%\KX\native},
 * {@code %ProgramData%\KX\native\<a folder per account>} and
 * {@code <java.io.tmpdir>\KX\native} that passes the trust rule below, whose path the JVM's ANSI
 * code page can spell (the JVM hands the path to Windows as ANSI text), that can be written, and
 * whose lock no other process has held for 30 s. A copy already there is used when its SHA-256
 * is the one the jar lists, and replaced when it is not; a new copy is written under a temporary
 * name, verified, then moved into place, under the folder's file lock, so several JVMs may start
 * at once.</li>
 * <li>The trust rule: every folder the loader writes or loads in, and every DLL there, is owned
 * by the current account (or Administrators, SYSTEM, TrustedInstaller; root on POSIX), lets no
 * other account change it, and is no link or junction; the base and the folders above it may let
 * others add entries but never delete or replace them (on POSIX: group or world write only with
 * the sticky bit). A folder that fails is passed over, never written, and its reason is in the
 * error when no base serves. A folder the loader creates is made with an ACL of the account,
 * SYSTEM and Administrators alone (POSIX: {@code rwx------}), and only when what its parent passes
 * on to new folders grants no other account more; the chain is judged again before anything is
 * written in it. The account is the one of the process's token (its SID), never a look-up of
 * {@code user.name}. An ACL Java reads as empty (a NULL DACL), a volume without ACLs and a network
 * share are refused.</li>
 * <li>Every path the application names ({@value #NATIVE_PATH}, {@value #EXTRACT_DIR},
 * {@value #ONDRIX_PATH}, {@link #loadMedia(Path)}'s argument) must be absolute, is never resolved
 * against the current folder, and is held to the same rule: the DLL, its folder and every folder
 * above; one that fails raises {@link UnsatisfiedLinkError} naming each failing folder, why, and the
 * remedy (a folder that passes, such as one under {@code Program Files}, or the {@code icacls}
 * lines that give the rights the rule accepts). No property turns the rule off.</li>
 * <li>The loader holds the folder's lock and the DLL open, without write or delete sharing where
 * the JVM offers it ({@code com.sun.nio.file.ExtendedOpenOption} on Windows), from its hash check
 * until {@code System.load} returns.</li>
 * <li>When the JVM refuses a DLL because another class loader loaded it from that path (an
 * application server's redeploy), a verified copy of this class loader's own is loaded instead,
 * at most 8 per DLL and folder. Each load removes, under each folder's
 * lock, the copies and the folders of other builds that no process uses and that carry the
 * loader's marker file, and in them only the files the loader makes, never following a
 * link.</li>
 * </ul>
 *
 * <p>Before loading, the DLL's machine type is checked against the JVM's architecture
 * ({@code os.arch} {@code amd64} or {@code x86_64}: 64-bit; {@code x86}, {@code i386} to
 * {@code i686}: 32-bit). Another operating system or processor raises
 * {@link UnsatisfiedLinkError} saying so. A load that fails raises {@link UnsatisfiedLinkError}
 * whose message starts with {@code Cannot load <absolute path>:} and the JVM's message, followed
 * by the load check's report on that folder, and, when nothing else explains it, by what remains
 * (an application control policy or an antivirus, with the remedies). A failed load is never
 * retried from another folder.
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
