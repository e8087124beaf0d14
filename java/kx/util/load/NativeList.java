package kx.util.load;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.List;

/**
 * The jar's list of DLLs for one architecture (META-INF/native/natives.list: a version line, then a
 * line per DLL with its SHA-256 and size), and what tells a copy of one from another file.
 */
final class NativeList {
    /** The list's name under META-INF/native/. */
    static final String LIST = "natives.list";

    /** One DLL of the jar's list. */
    static final class Entry {
        final String resource;
        final String fileName;
        final String sha256;
        final long size;

        Entry(String resource, String sha256, long size) {
            this.resource = resource;
            this.fileName = resource.substring(resource.lastIndexOf('/') + 1);
            this.sha256 = sha256;
            this.size = size;
        }
    }

    /** The build's folder, {@code <version>-<hash>}, that this architecture's copies go in. */
    final String folderName;
    final List<Entry> entries = new ArrayList<Entry>();

    NativeList(Platform platform, String arch) {
        byte[] listBytes = resourceBytes(platform, LIST);
        String version = "unknown";
        for (String line : new String(listBytes, StandardCharsets.UTF_8).split("\r?\n")) {
            String[] fields = line.trim().split("\\s+");
            if (fields.length == 2 && fields[0].equals("version")) version = fields[1];
            if (fields.length == 4 && fields[0].startsWith(arch + "/")) {
                entries.add(new Entry(fields[0], fields[1], Long.parseLong(fields[3])));
            }
        }
        // The folder changes with the jar's DLLs: two versions, or two builds of one, never share one.
        folderName = version + "-" + hex(sha256(listBytes)).substring(0, 16);
    }

    /** The list's entry for the library ("KXWindows"), or null. */
    Entry entry(String library) {
        Entry wanted = null;
        for (Entry e : entries) {
            if (e.fileName.equalsIgnoreCase(library + ".dll")) wanted = e;
        }
        return wanted;
    }

    static boolean allVerified(Path folder, List<Entry> entries) {
        for (Entry entry : entries) {
            if (!verified(folder.resolve(entry.fileName), entry)) return false;
        }
        return true;
    }

    static boolean verified(Path file, Entry entry) {
        try {
            return Files.isRegularFile(file, LinkOption.NOFOLLOW_LINKS) && Files.size(file) == entry.size
                && hex(sha256(Files.readAllBytes(file))).equals(entry.sha256);
        } catch (IOException unreadable) {
            return false;
        }
    }

    static boolean matches(byte[] bytes, Entry entry) {
        return bytes.length == entry.size && hex(sha256(bytes)).equals(entry.sha256);
    }

    static byte[] resourceBytes(Platform platform, String name) {
        try (InputStream in = platform.resource(name)) {
            if (in == null) {
                throw new UnsatisfiedLinkError("This jar holds no META-INF/native/" + name + "; set "
                                               + KXNativeLoader.NATIVE_PATH + " to a folder that holds the DLLs");
            }
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            byte[] buffer = new byte[1 << 16];
            for (int n; (n = in.read(buffer)) > 0;) bytes.write(buffer, 0, n);
            return bytes.toByteArray();
        } catch (IOException e) {
            throw new UnsatisfiedLinkError("Cannot read META-INF/native/" + name + " from the jar: " + e);
        }
    }

    static byte[] sha256(byte[] bytes) {
        try {
            return MessageDigest.getInstance("SHA-256").digest(bytes);
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException("every Java platform has SHA-256", e);
        }
    }

    static String hex(byte[] bytes) {
        StringBuilder s = new StringBuilder();
        for (byte b : bytes) s.append(String.format("%02x", b & 0xff));
        return s.toString();
    }
}
