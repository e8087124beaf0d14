package kx.util.load;

import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.Locale;

import kx.util.internal.FolderRule;
import kx.util.internal.Names;

/**
 * What the loader left that no JVM uses, removed when a load holds its folder's lock: the copies
 * made for other class loaders, stray temporary files, the version folders of other jars.
 */
final class CleanUp {
    private static final String VERSION_FOLDER = "[0-9][^/\\\\]*-[0-9a-f]{16}";

    private final Platform platform;
    private final FolderRule rule;

    CleanUp(Platform platform, FolderRule rule) {
        this.platform = platform;
        this.rule = rule;
    }

    /**
     * Removes, under each folder's lock, what this library left that no JVM uses: in this jar's
     * folder, the copies made for other class loaders and stray temporary files (a DLL a process
     * has loaded cannot be deleted on Windows, and stays); beside it, the version folders of
     * other jars that carry the loader's marker, each architecture folder only when its own lock
     * is free and it passes the rule, and in them only the files the loader makes. A folder
     * without the marker, or a file the loader does not make, is never touched, whatever its
     * name. Links are deleted, never followed.
     */
    void run(Path versions, String thisVersion, Path thisFolder) {
        deleteFiles(thisFolder, name -> name.matches(".+-[0-9]+\\.dll") || name.endsWith(".tmp"));
        try (DirectoryStream<Path> all = Files.newDirectoryStream(versions)) {
            for (Path version : all) {
                String name = version.getFileName().toString();
                if (name.equals(thisVersion) || !name.matches(VERSION_FOLDER) || !TrustChain.marked(version)) continue;
                if (rule.problem(version, FolderRule.Kind.OWN) != null) continue;
                boolean empty = true;
                try (DirectoryStream<Path> entries = Files.newDirectoryStream(version)) {
                    for (Path entry : entries) {
                        String entryName = entry.getFileName().toString();
                        if (entryName.equals(TrustChain.MARKER)) continue;
                        empty &= Names.Arch.ofFolder(entryName) != null && removeUnused(entry);
                    }
                }
                if (empty) {
                    Files.deleteIfExists(version.resolve(TrustChain.MARKER));
                    Files.deleteIfExists(version);
                }
            }
        } catch (IOException | RuntimeException left) {
            // what cannot be removed now is removed by a later load
        }
    }

    /** The files the loader makes in an architecture folder: DLLs and their copies, temporary files, the lock. */
    static boolean loaderFile(String name) {
        String lower = name.toLowerCase(Locale.ROOT);
        return lower.endsWith(".dll") || lower.endsWith(".tmp") || name.equals(".lock");
    }

    private boolean removeUnused(Path folder) {
        if (!Files.isDirectory(folder, LinkOption.NOFOLLOW_LINKS) || rule.problem(folder, FolderRule.Kind.OWN) != null) {
            return false;
        }
        Path lockFile = folder.resolve(".lock");
        try (FileChannel channel = FileChannel.open(lockFile, StandardOpenOption.CREATE, StandardOpenOption.WRITE,
                                                    LinkOption.NOFOLLOW_LINKS)) {
            FileLock lock;
            try {
                lock = channel.tryLock();
            } catch (OverlappingFileLockException inThisJvm) {
                return false;
            }
            if (lock == null) return false;  // another JVM uses it
            if (!deleteFiles(folder, name -> loaderFile(name) && !name.equals(".lock"))) return false;
        } catch (IOException e) {
            return false;
        }
        try {
            Files.deleteIfExists(lockFile);
            Files.deleteIfExists(folder);  // refused when something not the loader's is left: it stays
            return true;
        } catch (IOException e) {
            return false;
        }
    }

    interface NameFilter {
        boolean accept(String name);
    }

    /** Deletes the folder's entries whose names the filter accepts; whether all went. */
    private boolean deleteFiles(Path folder, NameFilter filter) {
        boolean all = true;
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(folder)) {
            for (Path entry : entries) {
                if (!filter.accept(entry.getFileName().toString())) continue;
                try {
                    platform.delete(entry);  // a link is deleted itself
                } catch (IOException inUse) {
                    all = false;
                }
            }
        } catch (IOException e) {
            return false;
        }
        return all;
    }
}
