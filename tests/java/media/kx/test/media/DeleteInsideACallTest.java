package kx.test.media;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.time.Duration;
import javax.tools.ToolProvider;
import kx.util.kxmedia.KXMediaNative;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * Java code that runs inside a call, after the engine answered, deletes the matrix of that call
 * on the same thread: the defining class loader's loadClass, reached through the library's
 * look-up of a value class, and a value class's constructor. The delete goes on at once and
 * the call returns what the engine gave. KXMedia is loaded a second time, from a copy, by a
 * class loader that is not parallel-capable (the JVM holds its monitor while it loads).
 */
class DeleteInsideACallTest {
    private static final Standin ENGINE = Standin.load();
    private static final String MIN_MAX = "kx.util.kxmedia.KXMediaNativeParamMinMax";
    private static final String LEFT_RIGHT = "kx.util.kxmedia.KXMediaNativeValueLeftRight";
    private static final Duration PROMPTLY = Duration.ofSeconds(30);

    @TempDir static Path folder;
    private static DeletingLoader loader;

    /** Defines LoaderSide and KXMedia's classes itself (the value class LEFT_RIGHT from a substitute). */
    static final class DeletingLoader extends ClassLoader {
        private final Path[] roots;
        String deleteWhileLoading;
        long handleToDelete;
        boolean deletedWhileLoading;

        DeletingLoader(Path... roots) {
            super(DeleteInsideACallTest.class.getClassLoader());
            this.roots = roots;
        }

        @Override
        protected Class<?> loadClass(String name, boolean resolve) throws ClassNotFoundException {
            synchronized (getClassLoadingLock(name)) {
                Class<?> loaded = findLoadedClass(name);
                if (loaded != null) return loaded;
                if (!name.startsWith("kx.util.kxmedia.") && !name.equals(LoaderSide.class.getName())) {
                    return super.loadClass(name, resolve);
                }
                if (name.equals(deleteWhileLoading)) {
                    deleteWhileLoading = null;
                    side("delete", handleToDelete);
                    deletedWhileLoading = true;
                }
                String file = name.replace('.', '/') + ".class";
                for (Path root : roots) {
                    Path path = root.resolve(file);
                    if (Files.isRegularFile(path)) {
                        try {
                            byte[] bytes = Files.readAllBytes(path);
                            return defineClass(name, bytes, 0, bytes.length);
                        } catch (java.io.IOException e) {
                            throw new ClassNotFoundException(name, e);
                        }
                    }
                }
                throw new ClassNotFoundException(name);
            }
        }

        /** A static method of this loader's LoaderSide, its checked exceptions unwrapped. */
        Object side(String method, Object... arguments) {
            try {
                for (Method m : loadClass(LoaderSide.class.getName()).getMethods()) {
                    if (m.getName().equals(method)) return m.invoke(null, arguments);
                }
                throw new IllegalArgumentException(method);
            } catch (InvocationTargetException e) {
                if (e.getCause() instanceof RuntimeException) throw (RuntimeException) e.getCause();
                throw new IllegalStateException(e.getCause());
            } catch (ReflectiveOperationException e) {
                throw new IllegalStateException(e);
            }
        }
    }

    private static Path classesOf(Class<?> c) throws URISyntaxException {
        return Paths.get(c.getProtectionDomain().getCodeSource().getLocation().toURI());
    }

    private static int field(Object object, String name) throws ReflectiveOperationException {
        return object.getClass().getField(name).getInt(object);
    }

    @BeforeAll
    static void loadKXMediaAgain() throws Exception {
        // A value class whose constructor deletes the matrix it is told to.
        Path source = folder.resolve("src/kx/util/kxmedia/KXMediaNativeValueLeftRight.java");
        Files.createDirectories(source.getParent());
        Files.write(source, String.join("\n",
                "package kx.util.kxmedia;",
                "public final class KXMediaNativeValueLeftRight {",
                "    public static long deleteWhenBuilt;",
                "    public final int left;",
                "    public final int right;",
                "    public KXMediaNativeValueLeftRight(int left, int right) throws KXMediaNativeException {",
                "        this.left = left;",
                "        this.right = right;",
                "        long handle = deleteWhenBuilt;",
                "        deleteWhenBuilt = 0;",
                "        if (handle != 0) KXMediaNative.deleteMatrix(handle);",
                "    }",
                "}").getBytes(StandardCharsets.UTF_8));
        Path substitute = folder.resolve("substitute");
        int compiled = ToolProvider.getSystemJavaCompiler().run(null, null, null, "-cp",
                classesOf(KXMediaNative.class).toString(), "-d", substitute.toString(), source.toString());
        assertEquals(0, compiled, "the substitute value class compiles");

        loader = new DeletingLoader(substitute, classesOf(KXMediaNative.class), classesOf(LoaderSide.class));
        String name = System.mapLibraryName("KXMedia");
        for (String dir : System.getProperty("java.library.path").split(File.pathSeparator)) {
            Path library = Paths.get(dir, name);
            if (Files.isRegularFile(library)) {
                Path copy = Files.copy(library, folder.resolve(name));
                loader.side("load", copy.toString());
                return;
            }
        }
        throw new IllegalStateException("no KXMedia on java.library.path");
    }

    @Test
    void loadClassOfTheValueClassDeletesTheMatrix() throws Exception {
        ENGINE.standinReset();
        long handle = (Long) loader.side("create");
        loader.handleToDelete = handle;
        loader.deleteWhileLoading = MIN_MAX;
        Object range = assertTimeoutPreemptively(PROMPTLY, () -> loader.side("paramMinMax", handle));
        assertTrue(loader.deletedWhileLoading, "loadClass of the value class deleted the matrix");
        assertEquals(MIN_MAX, range.getClass().getName());
        assertEquals(-12, field(range, "min"));
        assertEquals(12, field(range, "max"));
        assertEquals(1, ENGINE.standinCallCount(2), "the engine deleted the matrix");
        assertThrows(IllegalArgumentException.class, () -> loader.side("inputs", handle));
        assertEquals(0, ENGINE.standinCallsOnDeletedMatrices());
    }

    @Test
    void valueObjectConstructorDeletesTheMatrix() throws Exception {
        ENGINE.standinReset();
        long kept = (Long) loader.side("create");
        Object expected = loader.side("outputMeter", kept);
        long handle = (Long) loader.side("create");
        Class<?> leftRight = loader.loadClass(LEFT_RIGHT);
        leftRight.getField("deleteWhenBuilt").setLong(null, handle);
        Object meter = assertTimeoutPreemptively(PROMPTLY, () -> loader.side("outputMeter", handle));
        assertEquals(0L, leftRight.getField("deleteWhenBuilt").getLong(null), "the constructor ran");
        assertEquals(field(expected, "left"), field(meter, "left"));
        assertEquals(field(expected, "right"), field(meter, "right"));
        assertEquals(1, ENGINE.standinCallCount(2), "the engine deleted the matrix");
        assertThrows(IllegalArgumentException.class, () -> loader.side("inputs", handle));
        loader.side("delete", kept);
        assertEquals(0, ENGINE.standinCallsOnDeletedMatrices());
    }
}
