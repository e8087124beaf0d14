package kx.util.load;

import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.file.Path;
import java.util.Arrays;

/**
 * Copies of a DLL for the class loaders after the first: a JVM binds a DLL's path to one class
 * loader, so each other one loads a verified copy of its own, under another name.
 */
final class ClassLoaderCopies {
    /** Copies of one DLL made for other class loaders, kept in one folder at most. */
    static final int MAX_COPIES = 8;

    private final Platform platform;
    private final ExtractionFolder folders;

    ClassLoaderCopies(Platform platform, ExtractionFolder folders) {
        this.platform = platform;
        this.folders = folders;
    }

    /**
     * This class loader's own copy of the held DLL, for a JVM that refuses the DLL's path because
     * another class loader holds it: a new name in this jar's folder of the first candidate that
     * passes the rule, written, verified against the bytes verified before, and held.
     */
    Held copyForThisClassLoader(Held original, String arch) {
        // This class loader holds that folder's lock already, when the DLL was extracted there.
        if (original.lock != null) {
            try {
                return copyInto(original.folder, original.lock, false, original);
            } catch (IOException e) {
                throw new UnsatisfiedLinkError("Cannot load " + original.dll + ": another class loader of this JVM holds"
                                               + " it, and no copy of this class loader's own can be made: " + e.getMessage());
            }
        }
        return folders.inFirstTrustedFolder(arch, new NativeList(platform, arch), (folder, lock) -> copyInto(folder, lock, true, original));
    }

    private Held copyInto(Path folder, FileChannel lock, boolean ownsLock, Held original) throws IOException {
        String sha = NativeList.hex(NativeList.sha256(original.bytes));
        String name = original.dll.getFileName().toString();
        String stem = name.substring(0, name.length() - 4);
        for (int n = 1; n <= MAX_COPIES; n++) {
            Path target = folder.resolve(stem + "-" + n + ".dll");
            if (TrustChain.exists(target)) continue;  // in use by another class loader
            folders.writeVerified(folder, target, original.bytes, sha, original.bytes.length, original.dll.toString());
            FileChannel file = Held.openHeld(target);
            try {
                byte[] bytes = Held.readAll(file);
                if (!Arrays.equals(bytes, original.bytes)) throw new IOException(target + " changed after it was written");
                return new Held(folder, target, bytes, lock, file, ownsLock);
            } catch (IOException | RuntimeException e) {
                Held.closeQuietly(file);
                throw e;
            }
        }
        throw new IOException(folder + " already holds " + MAX_COPIES + " copies of " + name
                              + " in use by other class loaders, the most kept");
    }
}
