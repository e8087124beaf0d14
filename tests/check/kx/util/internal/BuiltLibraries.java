package kx.util.internal;

import java.io.IOException;
import java.net.URI;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.Collections;
import java.util.Map;

/** This build's DLLs (their folder, target and version come from the test's system properties), and byte patches of copies. */
public final class BuiltLibraries {
    private BuiltLibraries() {}

    public static Path bin() { return Paths.get(System.getProperty("kx.check.bin")); }

    public static Path dll(String name) { return bin().resolve(name); }

    /** 64 for the windows-x64 build, 32 for windows-x86. */
    public static int bits() { return System.getProperty("kx.check.arch").equals("x64") ? 64 : 32; }

    public static String jvmArch() { return bits() == 64 ? "amd64" : "x86"; }

    public static String version() { return System.getProperty("kx.check.version"); }

    public static Path copy(String name, Path folder) throws IOException {
        Files.createDirectories(folder);
        return Files.copy(dll(name), folder.resolve(name));
    }

    /** Replaces the first occurrence of a zero-terminated ASCII text in the file by another of the same length. */
    public static void replaceText(Path file, String from, String to) throws IOException {
        if (from.length() != to.length()) throw new IllegalArgumentException("texts of different lengths");
        byte[] bytes = Files.readAllBytes(file);
        byte[] needle = (from + "\0").getBytes(StandardCharsets.US_ASCII);
        int at = indexOf(bytes, needle);
        if (at < 0) throw new IllegalStateException(from + " is not in " + file);
        System.arraycopy(to.getBytes(StandardCharsets.US_ASCII), 0, bytes, at, to.length());
        Files.write(file, bytes);
    }

    /** A jar holding this build's two libraries under META-INF/native/FOLDER/, as the artifact holds them. */
    public static Path jarWithLibraries(Path jar, String folder) throws IOException {
        return jarWithLibraries(jar, folder, bin());
    }

    /** The same, with the libraries of another folder (copies patched by a test). */
    public static Path jarWithLibraries(Path jar, String folder, Path libraries) throws IOException {
        Map<String, String> create = Collections.singletonMap("create", "true");
        try (FileSystem zip = FileSystems.newFileSystem(URI.create("jar:" + jar.toUri()), create)) {
            Path natives = Files.createDirectories(zip.getPath("/META-INF/native", folder));
            for (String dll : Arrays.asList("KXWindows.dll", "KXMedia.dll")) {
                Files.copy(libraries.resolve(dll), natives.resolve(dll));
            }
        }
        return jar;
    }

    public static void putU32(Path file, long offset, long value) throws IOException {
        byte[] bytes = Files.readAllBytes(file);
        for (int i = 0; i < 4; i++) bytes[(int)offset + i] = (byte)(value >>> (8 * i));
        Files.write(file, bytes);
    }

    public static long u32(byte[] bytes, long offset) {
        long v = 0;
        for (int i = 3; i >= 0; i--) v = v << 8 | (bytes[(int)offset + i] & 0xff);
        return v;
    }

    private static int indexOf(byte[] haystack, byte[] needle) {
        outer:
        for (int i = 0; i + needle.length <= haystack.length; i++) {
            for (int j = 0; j < needle.length; j++) {
                if (haystack[i + j] != needle[j]) continue outer;
            }
            return i;
        }
        return -1;
    }
}
