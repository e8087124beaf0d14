/**
 * The KX native libraries as a module, for Java 9 and later: the classes stay Java 8 classes,
 * this declaration lies where a multi-release jar holds it. Only the API packages are exported;
 * the load check ({@code kx.util.check}, a command run from the class path with {@code java -jar})
 * and the loader's internal package are neither exported nor opened.
 */
module kx.nativeapi {
    // The loader opens files through com.sun.nio.file where the JVM has it, by reflection; a
    // runtime image made with jlink must hold that module.
    requires jdk.unsupported;
    // The loader reads the account this process runs as from its token (its SID on Windows)
    // through com.sun.security.auth.module, by reflection.
    requires jdk.security.auth;

    exports kx.util.windows;
    exports kx.util.kxmedia;
    exports kx.util.load;
}
