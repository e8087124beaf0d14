package kx.util.load;

import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

import kx.util.internal.FolderRule;

/**
 * Where the DLLs are extracted: the candidate locations in order, each folder of the chain held
 * to the rule (see {@link TrustChain}), the folder's lock, and the verified copies placed there.
 */
final class ExtractionFolder {
    private final Platform platform;
    private final FolderRule rule;
    private final CleanUp cleanUp;

    ExtractionFolder(Platform platform, FolderRule rule) {
        this.platform = platform;
        this.rule = rule;
        this.cleanUp = new CleanUp(platform, rule);
    }

    /** A place the DLLs may be copied to: an existing location, folders shared there, and the loader's own below. */
    static final class Candidate {
        final Path location;
        final List<String> shared;
        final List<String> own;

        /** The location is the one the application named (kx.native.extractDir). */
        final boolean named;

        Candidate(Path location, List<String> shared, List<String> own) { this(location, shared, own, false); }

        Candidate(Path location, List<String> shared, List<String> own, boolean named) {
            this.location = location.normalize();
            this.shared = shared;
            this.own = own;
            this.named = named;
        }

        Path base() {
            Path p = location;
            for (String s : shared) p = p.resolve(s);
            for (String s : own) p = p.resolve(s);
            return p;
        }
    }

    /**
     * Where copies may go, in order: kx.native.extractDir alone when it is set; otherwise
     * %LOCALAPPDATA%\KX\native, %ProgramData%\KX\native\<account>, <java.io.tmpdir>\KX\native.
     */
    List<Candidate> candidates() {
        List<Candidate> candidates = new ArrayList<Candidate>();
        List<String> none = Collections.emptyList();
        List<String> kxNative = Arrays.asList("KX", "native");
        // The folder named is the application's, and may hold its files: the loader works in a
        // folder of its own below it, as below the other locations.
        Path chosen = Loading.named(platform.property(KXNativeLoader.EXTRACT_DIR), KXNativeLoader.EXTRACT_DIR);
        if (chosen != null) {
            candidates.add(new Candidate(chosen, none, kxNative, true));
            return candidates;
        }
        String local = platform.environment("LOCALAPPDATA");
        String home = platform.property("user.home");
        if (local != null && !local.isEmpty()) {
            candidates.add(new Candidate(Paths.get(local), none, kxNative));
        } else if (home != null && !home.isEmpty()) {
            candidates.add(new Candidate(Paths.get(home, "AppData", "Local"), none, kxNative));
        }
        // Shared by every account: KX\native there may be an administrator's, each account has its own folder below.
        String common = platform.environment("ProgramData");
        if (common != null && !common.isEmpty()) {
            Path location = Paths.get(common);
            String account = accountFolder();
            if (account != null) candidates.add(new Candidate(location, kxNative, Collections.singletonList(account)));
        }
        String temporary = platform.property("java.io.tmpdir");
        if (temporary != null && !temporary.isEmpty()) candidates.add(new Candidate(Paths.get(temporary), none, kxNative));
        return candidates;
    }

    /**
     * The account's folder under a shared location: a hash of the token's SID, which any code
     * page spells and no other account shares; null when the token cannot be read.
     */
    private String accountFolder() {
        try {
            return "account-" + NativeList.hex(NativeList.sha256(platform.accountId().getBytes(StandardCharsets.UTF_8))).substring(0, 16);
        } catch (IOException | RuntimeException unknown) {
            return null;
        }
    }

    interface InFolder {
        Held run(Path folder, FileChannel lock) throws IOException;
    }

    /**
     * Runs the step in this jar's folder of the first candidate that passes the rule, with the
     * DLLs placed and verified there and the folder's lock held (the step's Held keeps it). A
     * candidate that fails is passed over, unwritten, its reason kept for the message.
     */
    Held inFirstTrustedFolder(String arch, NativeList contents, InFolder step) {
        List<String> refused = new ArrayList<String>();
        for (Candidate candidate : candidates()) {
            if (!candidate.location.isAbsolute()) {
                refused.add(candidate.location + ": a relative path, which the loader never resolves against the"
                            + " current folder");
                continue;
            }
            Path versions = candidate.base();
            Path folder = versions.resolve(contents.folderName).resolve(arch);
            if (!Loading.spellable(platform, folder)) {
                refused.add(folder + ": this JVM's ANSI code page (" + platform.property("sun.jnu.encoding")
                            + ") cannot spell it, and the JVM hands the path to Windows in that code page");
                continue;
            }
            List<FolderRule.Failure> failures = new TrustChain(rule, candidate, contents.folderName, arch).establish();
            if (!failures.isEmpty()) {
                if (candidate.named) {
                    throw new UnsatisfiedLinkError(KXNativeLoader.EXTRACT_DIR + " names " + candidate.location
                        + ", which the loader does not extract into:"
                        + Loading.refusal(platform, rule, failures, "the folders below it, where the DLLs go", true)
                        + System.lineSeparator() + "Or set " + KXNativeLoader.NATIVE_PATH
                        + " to a folder that holds the DLLs.");
                }
                StringBuilder why = new StringBuilder();
                for (FolderRule.Failure f : failures) why.append(why.length() == 0 ? "" : "; ").append(f.why);
                refused.add(folder + ": " + why);
                continue;
            }
            FileChannel lock = null;
            try {
                lock = lockFolder(folder, contents.entries);
                if (lock != null) cleanUp.run(versions, contents.folderName, folder);
                place(folder, contents.entries, lock != null);
                Held held = step.run(folder, lock);
                lock = null;  // the Held has it now
                return held;
            } catch (IOException e) {
                refused.add(folder + ": " + e);
            } finally {
                Held.closeQuietly(lock);
            }
        }
        StringBuilder message = new StringBuilder("Cannot extract the DLLs for " + arch + " from the jar:");
        for (String r : refused) message.append(System.lineSeparator()).append("  ").append(r);
        message.append(System.lineSeparator())
            .append("Set " + KXNativeLoader.EXTRACT_DIR + " to a folder only this account (and the administrators)"
                    + " can change, or " + KXNativeLoader.NATIVE_PATH + " to a folder that holds the DLLs.");
        throw new UnsatisfiedLinkError(message.toString());
    }

    /**
     * The folder's lock, waited for at most {@link Platform#lockWaitMillis()}: another JVM, or
     * another class loader of this one, may hold it while it writes. Null when the folder is
     * read-only to this account and holds verified copies: nothing there can change then.
     */
    private FileChannel lockFolder(Path folder, List<NativeList.Entry> entries) throws IOException {
        Path lockFile = folder.resolve(".lock");
        FileChannel channel;
        try {
            channel = FileChannel.open(lockFile, StandardOpenOption.CREATE, StandardOpenOption.WRITE,
                                       LinkOption.NOFOLLOW_LINKS);
        } catch (AccessDeniedException readOnly) {
            if (NativeList.allVerified(folder, entries)) return null;
            throw readOnly;
        }
        long start = System.nanoTime();
        long limit = platform.lockWaitMillis();
        try {
            for (;;) {
                try {
                    FileLock lock = channel.tryLock();
                    if (lock != null) return channel;
                } catch (OverlappingFileLockException heldInThisJvm) {
                    // another class loader of this JVM: wait for it as for another JVM
                }
                if ((System.nanoTime() - start) / 1_000_000 >= limit) {
                    throw new IOException(lockFile + " has been held by another process for " + limit / 1000.0
                                          + " s, so the folder is passed over");
                }
                platform.pause(Math.max(1, Math.min(50, limit / 20)));
            }
        } catch (IOException | RuntimeException e) {
            Held.closeQuietly(channel);
            throw e;
        } catch (InterruptedException e) {
            Held.closeQuietly(channel);
            Thread.currentThread().interrupt();
            throw new IOException("interrupted while waiting for " + lockFile, e);
        }
    }

    /**
     * Makes the folder hold a verified copy of each DLL, each passing the rule: copies already
     * verified are used as they are; each missing, damaged or untrusted one is written to a
     * temporary name, verified and moved into place.
     */
    private void place(Path folder, List<NativeList.Entry> entries, boolean locked) throws IOException {
        for (NativeList.Entry entry : entries) {
            Path target = folder.resolve(entry.fileName);
            if (NativeList.verified(target, entry) && rule.problem(target, FolderRule.Kind.OWN) == null) continue;
            if (!locked) throw new IOException(folder + " cannot be written, and " + entry.fileName + " there does not verify");
            Files.deleteIfExists(target);
            writeVerified(folder, target, NativeList.resourceBytes(platform, entry.resource), entry.sha256, entry.size,
                          "META-INF/native/" + entry.resource + " in the jar");
        }
    }

    void writeVerified(Path folder, Path target, byte[] bytes, String sha256, long size, String source)
            throws IOException {
        Path temporary = Files.createTempFile(folder, target.getFileName() + ".", ".tmp");
        try {
            Files.write(temporary, bytes);
            // The file holds what its folder passes on to files: judged before it takes the DLL's name.
            String problem = rule.problem(temporary, FolderRule.Kind.OWN);
            if (problem != null) throw new IOException(problem);
            if (!Files.isRegularFile(temporary, LinkOption.NOFOLLOW_LINKS) || Files.size(temporary) != size
                || !NativeList.hex(NativeList.sha256(Files.readAllBytes(temporary))).equals(sha256)) {
                throw new UnsatisfiedLinkError(source + " does not have the SHA-256 and size its list gives (" + sha256
                                               + ", " + size + " bytes): the jar is damaged");
            }
            Files.move(temporary, target, StandardCopyOption.ATOMIC_MOVE);
        } finally {
            Files.deleteIfExists(temporary);
        }
    }
}
