package kx.util.load;

import java.io.IOException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.ArrayList;
import java.util.List;

import kx.util.internal.FolderRule;

/**
 * The folders from a location's root down to one build's architecture folder, each held to its
 * part of the rule: the location and the folders above it, and those shared there, may let
 * others add entries; the loader's own folders below let no other account change them.
 */
final class TrustChain {
    /**
     * The file that marks a version folder as the loader's: clean-up removes no folder without
     * it, whatever its name, so a folder of the application's under kx.native.extractDir stays.
     */
    static final String MARKER = ".kx-native-loader";

    private final FolderRule rule;
    private final List<Path> folders = new ArrayList<Path>();
    private final List<FolderRule.Kind> kinds = new ArrayList<FolderRule.Kind>();
    /** The build's folder, {@code <version>-<hash>}, which holds the marker. */
    final Path versionFolder;

    TrustChain(FolderRule rule, ExtractionFolder.Candidate candidate, String version, String arch) {
        this.rule = rule;
        for (Path p = candidate.location; p != null; p = p.getParent()) {
            folders.add(0, p);
            kinds.add(0, FolderRule.Kind.LOCATION);
        }
        Path p = candidate.location;
        for (String s : candidate.shared) add(p = p.resolve(s), FolderRule.Kind.LOCATION);
        for (String s : candidate.own) add(p = p.resolve(s), FolderRule.Kind.OWN);
        add(versionFolder = p.resolve(version), FolderRule.Kind.OWN);
        add(p.resolve(version).resolve(arch), FolderRule.Kind.OWN);
    }

    private void add(Path folder, FolderRule.Kind kind) {
        folders.add(folder);
        kinds.add(kind);
    }

    /**
     * Judges every existing folder from the root down; when all pass, creates the missing ones
     * (each refused when its parent would pass on to it a right it must not grant, and protected
     * from its creation), then judges the whole chain again, since a folder made first stood
     * while the next were made. Nothing is written in the chain before this returns no failure.
     *
     * @return each folder that fails and why; empty when the chain may be used
     */
    List<FolderRule.Failure> establish() {
        List<FolderRule.Failure> failures = judge();
        if (!failures.isEmpty()) return failures;
        int missing = 0;
        while (missing < folders.size() && exists(folders.get(missing))) missing++;
        if (missing < folders.size()) {
            for (int i = missing; i < folders.size(); i++) {
                Path parent = folders.get(i).getParent();
                String inherited = rule.inheritedProblem(parent, kinds.get(i));
                if (inherited != null) {
                    failures.add(new FolderRule.Failure(parent, inherited, true));
                    return failures;
                }
                try {
                    rule.create(folders.get(i), kinds.get(i));
                } catch (IOException e) {
                    failures.add(new FolderRule.Failure(folders.get(i), "cannot create " + folders.get(i) + ": "
                                                                            + e.getMessage(), true));
                    return failures;
                }
            }
            failures = judge();
            if (!failures.isEmpty()) return failures;
        }
        // This build's folder, by its name: a folder made by a loader that stopped before marking it too.
        mark();
        return failures;
    }

    // The failures of the folders that exist, from the root down to the first that does not.
    private List<FolderRule.Failure> judge() {
        List<FolderRule.Failure> failures = new ArrayList<FolderRule.Failure>();
        for (int i = 0; i < folders.size(); i++) {
            Path folder = folders.get(i);
            if (!exists(folder)) break;
            FolderRule.Failure failure = rule.judge(folder, kinds.get(i));
            if (failure == null && !Files.isDirectory(folder, LinkOption.NOFOLLOW_LINKS)) {
                failure = new FolderRule.Failure(folder, folder + " is not a folder", false);
            }
            if (failure != null) failures.add(failure);
        }
        return failures;
    }

    /** Marks the version folder as the loader's (once; a read-only one is left as it is). */
    void mark() {
        try {
            Files.write(versionFolder.resolve(MARKER),
                        "Made by the KX native loader: removed with this folder when no JVM uses it.\n".getBytes("UTF-8"),
                        StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE, LinkOption.NOFOLLOW_LINKS);
        } catch (FileAlreadyExistsException marked) {
            // marked before
        } catch (IOException | RuntimeException readOnly) {
            // unmarked: clean-up leaves it
        }
    }

    /** Whether the version folder carries the loader's marker, a file and no link. */
    static boolean marked(Path versionFolder) {
        return Files.isRegularFile(versionFolder.resolve(MARKER), LinkOption.NOFOLLOW_LINKS);
    }

    /** Whether something stands at the path, a link included (not followed). */
    static boolean exists(Path p) {
        try {
            Files.readAttributes(p, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
            return true;
        } catch (IOException absent) {
            return false;
        }
    }
}
