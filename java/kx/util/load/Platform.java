package kx.util.load;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;

import kx.util.internal.FolderRule;

/**
 * What the loader reads from the process and does to it; tests play a Windows JVM with it. The
 * file system is read through {@link FolderRule.Access}, whose defaults are the real one: a test
 * may give the owners and ACL entries a Windows file system reports instead.
 */
interface Platform extends FolderRule.Access {
    /** A system property, or null. */
    String property(String name);

    /** An environment variable, or null. */
    String environment(String name);

    /** One of the jar's resources under META-INF/native/, or null when it has none of that name. */
    InputStream resource(String name);

    /** Loads a library by its full path, as System.load does. */
    void load(String path);

    /** Deletes a file or a link (never its target); Windows refuses a DLL some process has loaded. */
    default void delete(Path file) throws IOException { Files.delete(file); }

    /** How long a folder's lock held by another process is waited for before the folder is passed over. */
    default long lockWaitMillis() { return 30_000; }

    /** Waits a moment, between two tries of a lock. */
    default void pause(long millis) throws InterruptedException { Thread.sleep(millis); }

    /**
     * The key under which the process records the engine it loaded: a system property, the one
     * place every class loader of the JVM shares.
     */
    String ENGINE_KEY = "kx.util.load.engine";

    /** The full path of the Ondrix.dll a loader of this process loaded, or null. */
    default String processEngine() {
        Object engine = System.getProperties().get(ENGINE_KEY);
        return engine instanceof String ? (String)engine : null;
    }

    /** Records the engine about to be loaded unless one is recorded; the one recorded before, or null. */
    default String claimEngine(String path) {
        Object before = System.getProperties().putIfAbsent(ENGINE_KEY, path);
        return before instanceof String ? (String)before : null;
    }

    /** Forgets the engine recorded, after its load failed. */
    default void releaseEngine(String path) { System.getProperties().remove(ENGINE_KEY, path); }

    Platform SYSTEM = new Platform() {
        @Override
        public String property(String name) {
            return System.getProperty(name);
        }

        @Override
        public String environment(String name) {
            return System.getenv(name);
        }

        @Override
        public InputStream resource(String name) {
            return KXNativeLoader.class.getResourceAsStream("/META-INF/native/" + name);
        }

        @Override
        public void load(String path) {
            // The library belongs to the class loader of the class that calls System.load: this
            // one's, which is also that of the classes whose native methods it serves.
            System.load(path);
        }
    };
}
