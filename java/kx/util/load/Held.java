package kx.util.load;

import java.io.Closeable;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.file.LinkOption;
import java.nio.file.OpenOption;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * A verified DLL held open (without write or delete sharing where the JVM offers it) in a
 * folder whose lock is held, from its verification until closed after the load.
 */
final class Held implements Closeable {
    final Path folder;
    final Path dll;
    final byte[] bytes;
    /** The folder's lock, closed with this only when owned; null for an installed DLL or a read-only folder. */
    final FileChannel lock;
    private final FileChannel file;
    private final boolean ownsLock;

    Held(Path folder, Path dll, byte[] bytes, FileChannel lock, FileChannel file, boolean ownsLock) {
        this.folder = folder;
        this.dll = dll;
        this.bytes = bytes;
        this.lock = lock;
        this.file = file;
        this.ownsLock = ownsLock;
    }

    @Override
    public void close() {
        closeQuietly(file);
        if (ownsLock) closeQuietly(lock);
    }

    /** Larger than any of these DLLs: a bigger file is not read. */
    private static final long MAX_DLL_BYTES = 256L << 20;

    /**
     * Opens the DLL, never through a link, without write or delete sharing where the JVM offers
     * it (com.sun.nio.file.ExtendedOpenOption on Windows): until closed, after the load, no
     * process can change the bytes verified. Where the options are refused, an ordinary open.
     */
    static FileChannel openHeld(Path dll) throws IOException {
        List<OpenOption> options = new ArrayList<OpenOption>(Arrays.asList(StandardOpenOption.READ, LinkOption.NOFOLLOW_LINKS));
        List<OpenOption> noShare = noShareOptions();
        if (!noShare.isEmpty()) {
            List<OpenOption> held = new ArrayList<OpenOption>(options);
            held.addAll(noShare);
            try {
                return FileChannel.open(dll, held.toArray(new OpenOption[0]));
            } catch (UnsupportedOperationException | IllegalArgumentException notOffered) {
                // this file system has no sharing modes
            }
        }
        return FileChannel.open(dll, options.toArray(new OpenOption[0]));
    }

    /** NOSHARE_WRITE and NOSHARE_DELETE, reached by reflection (jdk.unsupported), or none. */
    static List<OpenOption> noShareOptions() {
        List<OpenOption> options = new ArrayList<OpenOption>();
        try {
            Class<?> extended = Class.forName("com.sun.nio.file.ExtendedOpenOption");
            for (String name : new String[] {"NOSHARE_WRITE", "NOSHARE_DELETE"}) {
                options.add((OpenOption)extended.getField(name).get(null));
            }
        } catch (ReflectiveOperationException | RuntimeException | LinkageError absent) {
            options.clear();
        }
        return options;
    }

    static byte[] readAll(FileChannel channel) throws IOException {
        long size = channel.size();
        if (size > MAX_DLL_BYTES) throw new IOException(size + " bytes, larger than any of these DLLs");
        ByteBuffer buffer = ByteBuffer.allocate((int)size);
        channel.position(0);
        while (buffer.hasRemaining() && channel.read(buffer) >= 0) {
            // read on
        }
        return Arrays.copyOf(buffer.array(), buffer.position());
    }

    static void closeQuietly(Closeable c) {
        if (c == null) return;
        try {
            c.close();
        } catch (IOException ignored) {
            // nothing was written through it
        }
    }
}
