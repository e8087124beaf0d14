package kx.util.internal;

import java.io.File;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * Where the loader looks for {@code Ondrix.dll} when it is given no path: the JVM's own folder
 * ({@code java.home\bin}), then the absolute folders of {@code PATH} in order. Never the current
 * folder and never a relative {@code PATH} entry, where anyone who chose the current folder (an
 * unpacked archive, Downloads, a share) could have put a DLL; a folder that fails the rule for
 * loaded folders is passed over and named.
 */
public final class EngineSearch {
    public static final String ENGINE = Names.ENGINE_DLL;

    /** The engine found (null when none) and a line per folder looked in. */
    public static final class Result {
        public final Path found;
        public final List<String> steps;

        Result(Path found, List<String> steps) {
            this.found = found;
            this.steps = Collections.unmodifiableList(steps);
        }
    }

    private EngineSearch() {}

    /**
     * @param javaHome      the JVM's {@code java.home}, or null
     * @param pathEntries   the entries of {@code PATH}, in order, relative ones included
     * @param currentFolder {@code user.dir}, only to say that a copy there is not used; or null
     */
    public static Result find(Path javaHome, List<Path> pathEntries, Path currentFolder, FolderRule rule) {
        List<String> steps = new ArrayList<String>();
        Path current = currentFolder == null ? null : currentFolder.toAbsolutePath().normalize();
        List<Path> folders = new ArrayList<Path>();
        if (javaHome != null) folders.add(javaHome.resolve("bin"));
        List<String> relative = new ArrayList<String>();
        for (Path entry : pathEntries) {
            if (entry.isAbsolute()) {
                folders.add(entry.normalize());
            } else {
                relative.add(entry.toString());
            }
        }
        Path found = null;
        int n = 0;
        for (Path folder : folders) {
            String where = ++n + ". " + (n == 1 && javaHome != null ? "the JVM's folder: " : "PATH: ") + folder;
            Path file = LoadCheck.find(folder, ENGINE);
            if (file == null) {
                steps.add(where);
                continue;
            }
            String problem = rule.loadedFolderProblem(folder.toAbsolutePath().normalize());
            if (problem == null) problem = rule.problem(file, FolderRule.Kind.OWN);
            if (problem != null) {
                steps.add(where + " -- " + ENGINE + " there PASSED OVER: " + problem);
                continue;
            }
            steps.add(where + " -- FOUND");
            found = file.toAbsolutePath().normalize();
            break;
        }
        if (folders.isEmpty()) steps.add("no folder to look in: java.home is not known and PATH has no absolute folder");
        if (!relative.isEmpty()) {
            steps.add("relative PATH entries, never looked in: " + String.join(File.pathSeparator, relative));
        }
        if (current != null && !folders.contains(current)) {
            Path planted = LoadCheck.find(current, ENGINE);
            if (planted != null) {
                steps.add(ENGINE + " in the current folder, " + current + ", is never used: anyone who chose"
                          + " that folder could have put it there");
            }
        }
        return new Result(found, steps);
    }

    /** The search as lines for a message, each indented. */
    public static String describe(Result result) {
        StringBuilder s = new StringBuilder();
        for (String step : result.steps) s.append(System.lineSeparator()).append("  ").append(step);
        return s.toString();
    }

    /** The entries of a PATH variable (null for none), split on the path separator, quotes removed. */
    public static List<Path> entries(String pathVariable) {
        return LoadCheck.Setting.folders(pathVariable == null ? "" : pathVariable);
    }

    /** A path from a property's text; null for none or one this file system cannot name. */
    public static Path pathOrNull(String text) {
        try {
            return text == null || text.isEmpty() ? null : Paths.get(text);
        } catch (RuntimeException notAPath) {
            return null;
        }
    }
}
