package kx.util.load;

import java.io.InputStream;

/** What the loader reads from the process and does to it; tests play a Windows JVM with it. */
interface Platform {
    /** A system property, or null. */
    String property(String name);

    /** An environment variable, or null. */
    String environment(String name);

    /** One of the jar's resources under META-INF/native/, or null when it has none of that name. */
    InputStream resource(String name);

    /** Loads a library by its full path, as System.load does. */
    void load(String path);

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
