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
