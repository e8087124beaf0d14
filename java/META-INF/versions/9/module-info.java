/**
 * The KX native libraries as a module, for Java 9 and later: the classes stay Java 8 classes,
 * this declaration lies where a multi-release jar holds it. The load check ({@code kx.util.check})
 * is a command run from the class path ({@code java -jar}) and no API: neither exported nor opened.
 */
module kx.nativeapi {
    // The loader opens files through com.sun.nio.file where the JVM has it, by reflection; a
    // runtime image made with jlink must hold that module.
    requires jdk.unsupported;

    exports kx.util.windows;
    exports kx.util.kxmedia;
    exports kx.util.load;
}
