package kx.util.load;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;

/**
 * Every list of the extraction bases written in prose (the README, the pages under docs/, the
 * Java sources' comments) names the bases the loader tries, in its order: the list is read
 * from the loader itself, with the environment and properties it reads standing as their
 * names.
 */
class FolderListTest {
    private static final Path SOURCE = Paths.get(System.getProperty("kx.test.source"));
    // A base written in prose: %VARIABLE% or <property>, then \KX\native and what follows.
    private static final String BASE = "(?:%\\w+%|<[\\w.]+>)\\\\KX\\\\native(?:\\\\(?:<[^<>]*>|[^\\s,`}]+))?";
    // Between two bases of one list: markup closing and opening, a comma or "and", a Javadoc line start.
    private static final Pattern LIST = Pattern.compile(
            BASE + "(?:[`}]?,?\\s*(?:\\*\\s*)?(?:(?:and|or)\\s+)?(?:\\*\\s*)?(?:`|\\{@code\\s+)?" + BASE + ")+");
    private static final Pattern ONE = Pattern.compile(BASE);
    // The per-account folder under a shared base is a hash; prose names it in words.
    private static final Pattern ACCOUNT = Pattern.compile("\\\\(?:account-[^\\\\]*|<[^<>]*account[^<>]*>)$");

    /** The loader's bases with the variables and properties it reads standing as their names. */
    private static List<String> loaderBases() {
        Map<String, String> environment = new HashMap<>();
        environment.put("LOCALAPPDATA", "/%LOCALAPPDATA%");
        environment.put("ProgramData", "/%ProgramData%");
        Map<String, String> properties = new HashMap<>();
        properties.put("java.io.tmpdir", "/<java.io.tmpdir>");
        properties.put("user.home", "/<user.home>");
        properties.put("user.name", "someone");
        Platform named = new Platform() {
            @Override
            public String property(String name) {
                return properties.get(name);
            }

            @Override
            public String environment(String name) {
                return environment.get(name);
            }

            @Override
            public InputStream resource(String name) {
                return null;
            }

            @Override
            public void load(String path) {
                throw new AssertionError("nothing is loaded");
            }
        };
        List<String> bases = new ArrayList<>();
        for (Loading.Candidate candidate : new Loading(named).candidates()) {
            String prose = candidate.base().toString().substring(1).replace('/', '\\');
            bases.add(ACCOUNT.matcher(prose).replaceAll("\\\\<account>"));
        }
        return bases;
    }

    private static List<Path> proseFiles() throws IOException {
        List<Path> files = new ArrayList<>();
        files.add(SOURCE.resolve("README.md"));
        for (String tree : new String[] {"docs", "java"}) {
            try (Stream<Path> walk = Files.walk(SOURCE.resolve(tree))) {
                files.addAll(walk.filter(p -> p.toString().endsWith(".md") || p.toString().endsWith(".java"))
                        .sorted().collect(Collectors.toList()));
            }
        }
        return files;
    }

    @Test
    void everyListOfBasesIsTheLoaders() throws IOException {
        List<String> expected = loaderBases();
        assertEquals(3, expected.size(), "the loader's bases: " + expected);
        List<String> faults = new ArrayList<>();
        int lists = 0;
        for (Path file : proseFiles()) {
            String text = new String(Files.readAllBytes(file), StandardCharsets.UTF_8);
            Matcher list = LIST.matcher(text);
            while (list.find()) {
                lists++;
                List<String> written = new ArrayList<>();
                Matcher one = ONE.matcher(list.group());
                while (one.find()) written.add(ACCOUNT.matcher(one.group()).replaceAll("\\\\<account>"));
                if (!written.equals(expected)) {
                    int line = text.substring(0, list.start()).split("\n", -1).length;
                    faults.add(SOURCE.relativize(file) + ":" + line + ": " + written);
                }
            }
        }
        assertFalse(lists == 0, "no list of the bases found in the prose");
        assertEquals(List.of(), faults, "lists of bases that differ from the loader's " + expected);
    }
}
