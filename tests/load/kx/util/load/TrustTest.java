package kx.util.load;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.AclEntry;
import java.nio.file.attribute.AclEntryFlag;
import java.nio.file.attribute.AclEntryPermission;
import java.nio.file.attribute.AclEntryType;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.EnumSet;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.stream.Collectors;
import java.util.stream.Stream;

import kx.util.internal.JvmMessages;
import kx.util.load.KXNativeLoader.Loaded;
import kx.util.load.LoaderTest.FakeWindows;
import kx.util.load.LoaderTest.Jvm;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The trust rule on real POSIX folders of this machine (other owners, write bits, the sticky bit,
 * links), the ACL form on owners and entries as Windows reports them, the lock another process
 * holds, the engine search, other class loaders, clean-up and a blocked load.
 */
class TrustTest {
    static final Path BIN = LoaderTest.BIN;
    static final boolean ROOT = "root".equals(System.getProperty("user.name"));

    @TempDir Path temp;

    interface Setup {
        void apply(Path location) throws Exception;
    }

    static void run(String... command) throws Exception {
        Process p = new ProcessBuilder(command).redirectErrorStream(true).start();
        String output = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, p.waitFor(), String.join(" ", command) + ": " + output);
    }

    static void mode(Path p, String octal) throws Exception { run("chmod", octal, p.toString()); }

    static void chownNobody(Path p) throws IOException {
        Files.setOwner(p, p.getFileSystem().getUserPrincipalLookupService().lookupPrincipalByName("nobody"));
    }

    static List<Path> dlls(Path folder) throws IOException {
        if (!Files.exists(folder)) return Collections.emptyList();
        try (Stream<Path> s = Files.walk(folder)) {
            return s.filter(p -> p.toString().endsWith(".dll")).collect(Collectors.toList());
        }
    }

    FakeWindows extractingTo(Path location) {
        FakeWindows windows = new FakeWindows(temp);
        windows.properties.put(KXNativeLoader.EXTRACT_DIR, location.toString());
        return windows;
    }

    /** The version folder name of this jar's DLLs, as a first load makes it. */
    String versionFolder() {
        Path dll = new Loading(extractingTo(temp.resolve("probe"))).windows().path();
        return dll.getParent().getParent().getFileName().toString();
    }

    @Test
    void posixFoldersAreJudgedAsTheyAre() throws Exception {
        String version = versionFolder();
        // {case, setup of the location (a folder of this account, rwx------, that the setup may change), refusal or null}
        List<Object[]> cases = new ArrayList<>(Arrays.asList(new Object[][] {
            {"a folder of this account", (Setup)e -> {}, null},
            {"world-writable", (Setup)e -> mode(e, "0777"), "without the sticky bit"},
            {"world-writable with the sticky bit", (Setup)e -> mode(e, "1777"), null},
            {"a group-writable folder above", (Setup)e -> mode(e.getParent(), "0775"), "without the sticky bit"},
            {"the version folder writable by others",
             (Setup)e -> mode(Files.createDirectories(e.resolve("KX").resolve("native").resolve(version)), "0757"),
             "may be written by other accounts (rwxr-xrwx)"},
            {"a link as the location", (Setup)e -> {
                Path real = Files.createDirectories(e.resolveSibling("real"));
                Files.delete(e);
                Files.createSymbolicLink(e, real);
            }, "is a link"},
            {"a link in the chain", (Setup)e -> {
                Path parent = e.getParent();
                Path real = Files.move(parent, parent.resolveSibling("real-parent"));
                Files.createSymbolicLink(parent, real);
            }, "is a link"},
            {"a link as the version folder", (Setup)e -> {
                Files.createSymbolicLink(Files.createDirectories(e.resolve("KX").resolve("native")).resolve(version),
                                         Files.createDirectories(e.resolveSibling("elsewhere")));
            }, "is a link"},
            {"neither folder nor link (as a junction reports itself)", (Setup)e -> {
                Files.delete(e);
                run("mkfifo", e.toString());
            }, "junction"},
        }));
        if (ROOT) {
            cases.add(new Object[] {"owned by another account", (Setup)e -> chownNobody(e), "is owned by nobody"});
            cases.add(new Object[] {"the version folder owned by another account",
                                    (Setup)e -> chownNobody(Files.createDirectories(e.resolve("KX").resolve("native").resolve(version))),
                                    "is owned by nobody"});
        }
        int n = 0;
        for (Object[] c : cases) {
            Path location = Files.createDirectories(temp.resolve("case" + ++n).resolve("parent").resolve("location"));
            mode(location, "0700");
            ((Setup)c[1]).apply(location);
            FakeWindows windows = extractingTo(location);
            String refusal = (String)c[2];
            if (refusal == null) {
                Loaded loaded = new Loading(windows).windows();
                assertTrue(loaded.path().startsWith(location), c[0] + ": " + loaded.path());
                // The folders the loader made: this account's alone.
                for (Path made = loaded.path().getParent(); !made.equals(location); made = made.getParent()) {
                    assertEquals("rwx------", PosixFilePermissions.toString(Files.getPosixFilePermissions(made)),
                                 c[0] + ": " + made);
                }
                continue;
            }
            UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class, () -> new Loading(windows).windows(),
                                                  (String)c[0]);
            String message = e.getMessage();
            assertTrue(message.contains(refusal), c[0] + ": " + message);
            assertTrue(message.contains(KXNativeLoader.EXTRACT_DIR) && message.contains(KXNativeLoader.NATIVE_PATH),
                       message);
            assertEquals(Collections.emptyList(), windows.tried, (String)c[0]);
            assertEquals(Collections.emptyList(), dlls(temp.resolve("case" + n)), c[0] + ": written in a refused folder");
        }
    }

    @Test
    void aCopyOfAnotherAccountIsReplacedAndAWorldWritableLocalFolderPassedOver() throws Exception {
        // %LOCALAPPDATA% writable by all: passed over for %ProgramData%, in a folder of this account's own.
        Path local = Files.createDirectories(temp.resolve("local"));
        mode(local, "0777");
        Path common = Files.createDirectories(temp.resolve("common"));
        FakeWindows windows = new FakeWindows(temp);
        windows.properties.remove(KXNativeLoader.EXTRACT_DIR);
        windows.environment.put("LOCALAPPDATA", local.toString());
        windows.environment.put("ProgramData", common.toString());
        Loaded loaded = new Loading(windows).windows();
        Path account = common.resolve("KX").resolve("native");
        assertTrue(loaded.path().startsWith(account), loaded.path().toString());
        assertTrue(account.relativize(loaded.path()).getName(0).toString().matches("account-[0-9a-f]{16}"));
        assertEquals(Collections.emptyList(), dlls(local));

        if (!ROOT) return;  // making a file another account's needs root
        Path dll = loaded.path();
        chownNobody(dll);
        Loaded again = new Loading(new FakeWindows(temp) {
            {
                properties.remove(KXNativeLoader.EXTRACT_DIR);
                environment.put("LOCALAPPDATA", local.toString());
                environment.put("ProgramData", common.toString());
            }
        }).windows();
        assertEquals(dll, again.path());
        assertEquals(System.getProperty("user.name"), Files.getOwner(dll).getName());
    }

    /** An account as Windows names it; two are the same when their names are. */
    static final class Account implements UserPrincipal {
        final String name;

        Account(String name) { this.name = name; }

        @Override
        public String getName() { return name; }

        @Override
        public boolean equals(Object o) { return o instanceof Account && ((Account)o).name.equalsIgnoreCase(name); }

        @Override
        public int hashCode() { return name.toLowerCase().hashCode(); }

        @Override
        public String toString() { return name; }
    }

    static final Account ME = new Account("PC\\alice");
    static final Account BOB = new Account("PC\\bob");
    static final Account LOCAL_SYSTEM = new Account("NT AUTHORITY\\SYSTEM");
    static final Account ADMINISTRATORS = new Account("BUILTIN\\Administrators");
    static final Account USERS = new Account("BUILTIN\\Users");
    static final Account CREATOR_OWNER = new Account("CREATOR OWNER");

    static AclEntry allow(Account who, Set<AclEntryPermission> rights, AclEntryFlag... flags) {
        AclEntry.Builder b = AclEntry.newBuilder().setType(AclEntryType.ALLOW).setPrincipal(who).setPermissions(rights);
        if (flags.length > 0) b.setFlags(flags);
        return b.build();
    }

    static final Set<AclEntryPermission> FULL = EnumSet.allOf(AclEntryPermission.class);
    static final Set<AclEntryPermission> READ = EnumSet.of(AclEntryPermission.READ_DATA, AclEntryPermission.EXECUTE,
                                                           AclEntryPermission.READ_ATTRIBUTES);

    /** A Windows JVM whose file system reports owners and ACL entries from a table (this account's by default). */
    static class AclWindows extends FakeWindows {
        final Map<Path, UserPrincipal> owners = new HashMap<>();
        final Map<Path, List<AclEntry>> acls = new HashMap<>();
        final Map<Path, List<AclEntry>> set = new HashMap<>();
        final Map<Path, List<AclEntry>> created = new HashMap<>();  // the ACL each folder was created with
        final Set<Path> withoutAcls = new HashSet<>();  // on a FAT32 or exFAT volume
        final Set<Path> shares = new HashSet<>();  // on a network share
        String sid = "S-1-5-21-1004336348-1177238915-682003330-1001";

        AclWindows(Path temp) { super(temp); }

        @Override
        public Set<String> attributeViews(Path path) { return Set.of("basic", "owner", "acl", "dos", "user"); }

        @Override
        public boolean aclVolume(Path path) { return withoutAcls.stream().noneMatch(path::startsWith); }

        @Override
        public boolean remote(Path path) { return shares.stream().anyMatch(path::startsWith); }

        java.util.function.Consumer<Path> onCreate = folder -> {};  // what another account does meanwhile

        @Override
        public void createDirectory(Path folder, List<AclEntry> entries) throws IOException {
            created.put(folder, entries);
            Files.createDirectory(folder);
            onCreate.accept(folder);
        }

        @Override
        public String accountId() { return sid; }

        @Override
        public UserPrincipal owner(Path path) { return owners.getOrDefault(path, ME); }

        @Override
        public List<AclEntry> acl(Path path) {
            return acls.getOrDefault(path, List.of(allow(LOCAL_SYSTEM, FULL), allow(ADMINISTRATORS, FULL), allow(ME, FULL)));
        }

        @Override
        public void setAcl(Path path, List<AclEntry> entries) {
            set.put(path, entries);
            acls.put(path, entries);
        }

        @Override
        public UserPrincipal account(Path path) { return ME; }

        @Override
        public UserPrincipal principal(Path path, String name) { return new Account(name); }
    }

    @Test
    void windowsOwnersAndEntriesAreJudgedAsWindowsReportsThem() throws IOException {
        String version = versionFolder();
        List<AclEntry> programData = List.of(
            allow(LOCAL_SYSTEM, FULL, AclEntryFlag.FILE_INHERIT, AclEntryFlag.DIRECTORY_INHERIT),
            allow(ADMINISTRATORS, FULL, AclEntryFlag.FILE_INHERIT, AclEntryFlag.DIRECTORY_INHERIT),
            // generic all, which Java cannot name, on the children alone
            allow(CREATOR_OWNER, EnumSet.noneOf(AclEntryPermission.class), AclEntryFlag.FILE_INHERIT,
                  AclEntryFlag.DIRECTORY_INHERIT, AclEntryFlag.INHERIT_ONLY),
            allow(USERS, READ, AclEntryFlag.FILE_INHERIT, AclEntryFlag.DIRECTORY_INHERIT),
            allow(USERS, EnumSet.of(AclEntryPermission.WRITE_DATA, AclEntryPermission.APPEND_DATA,
                                    AclEntryPermission.WRITE_NAMED_ATTRS, AclEntryPermission.WRITE_ATTRIBUTES),
                  AclEntryFlag.DIRECTORY_INHERIT));
        Account localized = new Account("VORDEFINIERT\\Administratoren");
        // {case, owner of the location, its entries, owner and entries of the version folder made before, refusal}
        Object[][] cases = {
            {"others may add entries, not delete, and pass nothing on", LOCAL_SYSTEM,
             List.of(allow(LOCAL_SYSTEM, FULL), allow(USERS, EnumSet.of(AclEntryPermission.WRITE_DATA, AclEntryPermission.APPEND_DATA))),
             null, null, null},
            // The loader's folder made there would hold Users' write from its creation until its ACL is set.
            {"like C:\\ProgramData: others may add, and a folder made there inherits it", LOCAL_SYSTEM, programData, null,
             null, "passes on to every folder made in it BUILTIN\\Users: append_data, write_data"},
            {"made by another account", BOB, null, null, null, "is owned by PC\\bob, another account"},
            {"others may delete a child", ME, List.of(allow(ME, FULL), allow(USERS, EnumSet.of(AclEntryPermission.DELETE_CHILD))),
             null, null, "lets BUILTIN\\Users, another account, delete_child"},
            {"others may change the ACL", ME, List.of(allow(USERS, EnumSet.of(AclEntryPermission.WRITE_ACL))), null, null,
             "write_acl"},
            {"generic rights", ME, List.of(allow(USERS, EnumSet.noneOf(AclEntryPermission.class))), null, null,
             "generic write or all"},
            {"a denial changes nothing", ME,
             List.of(AclEntry.newBuilder().setType(AclEntryType.DENY).setPrincipal(USERS).setPermissions(FULL).build(),
                     allow(ME, FULL)), null, null, null},
            {"an administrators group named in German, known by the system folder", localized, List.of(allow(localized, FULL)),
             null, null, null},
            {"a version folder others may write in", ME, null, ME,
             List.of(allow(ME, FULL), allow(USERS, EnumSet.of(AclEntryPermission.WRITE_DATA))), "write_data"},
            {"a version folder owned by TrustedInstaller", ME, null, new Account("NT SERVICE\\TrustedInstaller"),
             List.of(allow(ME, FULL)), null},
        };
        int n = 0;
        for (Object[] c : cases) {
            Path location = Files.createDirectories(temp.resolve("acl" + ++n));
            AclWindows windows = new AclWindows(temp);
            windows.properties.put(KXNativeLoader.EXTRACT_DIR, location.toString());
            Path systemRoot = temp.resolve("Windows");
            windows.environment.put("SystemRoot", systemRoot.toString());
            windows.owners.put(systemRoot.resolve("System32"), new Account("NT SERVICE\\TrustedInstaller"));
            windows.acls.put(systemRoot.resolve("System32"), List.of(allow(localized, FULL), allow(USERS, READ)));
            windows.owners.put(location, (UserPrincipal)c[1]);
            if (c[2] != null) windows.acls.put(location, castEntries(c[2]));
            if (c[3] != null) {
                Path made = Files.createDirectories(location.resolve("KX").resolve("native").resolve(version));
                windows.owners.put(made, (UserPrincipal)c[3]);
                windows.acls.put(made, castEntries(c[4]));
            }
            String refusal = (String)c[5];
            if (refusal != null) {
                UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class, () -> new Loading(windows).windows());
                assertTrue(e.getMessage().contains(refusal), c[0] + ": " + e.getMessage());
                assertEquals(Collections.emptyList(), dlls(location), c[0] + ": written in a refused folder");
                continue;
            }
            Loaded loaded = new Loading(windows).windows();
            assertTrue(loaded.path().startsWith(location), c[0] + ": " + loaded.path());
            // Each folder the loader made has an explicit ACL, set before anything was written in it:
            // the account, LOCAL_SYSTEM and Administrators, inherited below, nothing inherited from above.
            Path arch = loaded.path().getParent();
            assertNotNull(windows.set.get(arch), c[0] + ": no ACL set on " + arch);
            assertEquals(windows.set.get(arch), windows.created.get(arch), c[0] + ": the ACL is not the one made with the folder");
            assertEquals(List.of(ME, LOCAL_SYSTEM, ADMINISTRATORS),
                         windows.set.get(arch).stream().map(AclEntry::principal).collect(Collectors.toList()), (String)c[0]);
            for (AclEntry entry : windows.set.get(arch)) {
                assertEquals(EnumSet.of(AclEntryFlag.FILE_INHERIT, AclEntryFlag.DIRECTORY_INHERIT), entry.flags());
            }
        }
    }

    // On a Windows in another language the English names are unknown: the accounts that can
    // change the system folder stand in for SYSTEM and Administrators.
    @Test
    void aFolderMadeOnAWindowsInAnotherLanguageIsTheAdministratorsToo() {
        Account system = new Account("AUTORITE NT\\Système");
        Account administrators = new Account("BUILTIN\\Administrateurs");
        AclWindows windows = new AclWindows(temp) {
            @Override
            public UserPrincipal principal(Path path, String name) { return null; }
        };
        Path systemFolder = temp.resolve("Windows").resolve("System32");
        windows.environment.put("SystemRoot", systemFolder.getParent().toString());
        windows.owners.put(systemFolder, system);
        windows.acls.put(systemFolder, List.of(allow(system, FULL), allow(administrators, FULL), allow(USERS, READ)));
        Path arch = new Loading(windows).windows().path().getParent();
        assertEquals(List.of(ME, system, administrators),
                     windows.set.get(arch).stream().map(AclEntry::principal).collect(Collectors.toList()));
    }

    @SuppressWarnings("unchecked")
    static List<AclEntry> castEntries(Object entries) { return (List<AclEntry>)entries; }

    /** Another JVM holding the lock file until closed. */
    static Process holdLock(Path lockFile) throws IOException {
        Path java = Paths.get(System.getProperty("java.home"), "bin", "java");
        Process holder = new ProcessBuilder(java.toString(), "-cp", System.getProperty("kx.test.classpath"),
                                            HoldLock.class.getName(), lockFile.toString()).start();
        String line = new BufferedReader(new InputStreamReader(holder.getInputStream(), StandardCharsets.UTF_8)).readLine();
        assertEquals("locked", line);
        return holder;
    }

    @Test
    void aLockHeldByAnotherProcessIsWaitedForABoundedTime() throws Exception {
        Path local = temp.resolve("local");
        FakeWindows first = new FakeWindows(temp);
        first.properties.remove(KXNativeLoader.EXTRACT_DIR);
        first.environment.put("LOCALAPPDATA", local.toString());
        Path folder = new Loading(first).windows().path().getParent();
        Process holder = holdLock(folder.resolve(".lock"));
        try {
            FakeWindows only = extractingTo(local);
            only.lockWait = 300;
            long start = System.nanoTime();
            UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class, () -> new Loading(only).windows());
            long waited = (System.nanoTime() - start) / 1_000_000;
            assertTrue(e.getMessage().contains(folder.resolve(".lock") + " has been held by another process for 0.3 s"),
                       e.getMessage());
            assertTrue(waited >= 300 && waited < 10_000, waited + " ms");
            assertEquals(Collections.emptyList(), only.tried);

            // With the next candidates, the folder is passed over for the next one.
            FakeWindows next = new FakeWindows(temp);
            next.properties.remove(KXNativeLoader.EXTRACT_DIR);
            next.environment.put("LOCALAPPDATA", local.toString());
            next.environment.put("ProgramData", temp.resolve("common").toString());
            next.lockWait = 300;
            assertTrue(new Loading(next).windows().path().startsWith(temp.resolve("common")));
        } finally {
            holder.getOutputStream().close();
            holder.waitFor();
        }
    }

    @Test
    void theEngineIsSearchedForInTheJvmsFolderThenPathNeverTheCurrentFolder() throws Exception {
        Path jvmBin = Files.createDirectories(temp.resolve("jdk").resolve("bin"));
        Path first = Files.createDirectories(temp.resolve("first"));
        Path second = Files.createDirectories(temp.resolve("second"));
        Path current = Files.createDirectories(temp.resolve("current"));
        Files.copy(BIN.resolve("Ondrix.dll"), current.resolve("Ondrix.dll"));
        String sep = java.io.File.pathSeparator;
        // {case, where Ondrix.dll is put, PATH, the engine expected, or null when none is found}
        Object[][] cases = {
            {"in the current folder only, which is also a relative PATH entry", List.of(), "." + sep + "current" + sep + first,
             null},
            {"on PATH", List.of(second), "current" + sep + first + sep + second, second},
            {"in the JVM's folder and on PATH", List.of(jvmBin, second), second.toString(), jvmBin},
            {"in a PATH folder others may write, then in one that only this account may", List.of(first, second),
             first + sep + second, second},
        };
        for (Object[] c : cases) {
            for (Path p : List.of(jvmBin, first, second)) Files.deleteIfExists(p.resolve("Ondrix.dll"));
            for (Object p : (List<?>)c[1]) Files.copy(BIN.resolve("Ondrix.dll"), ((Path)p).resolve("Ondrix.dll"));
            mode(first, c[0].toString().contains("others may write") ? "0777" : "0755");
            FakeWindows windows = new FakeWindows(temp);
            windows.properties.put("java.home", jvmBin.getParent().toString());
            windows.properties.put("user.dir", current.toString());
            windows.environment.put("PATH", (String)c[2]);
            Path expected = (Path)c[3];
            if (expected == null) {
                UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class, () -> new Loading(windows).media(null));
                String message = e.getMessage();
                assertTrue(message.contains(KXNativeLoader.ONDRIX_PATH), message);
                assertTrue(message.contains(jvmBin.toString()) && message.contains(first.toString()), message);
                assertTrue(message.contains("Ondrix.dll in the current folder, " + current + ", is never used"), message);
                assertTrue(message.contains("relative PATH entries, never looked in: ." + sep + "current"), message);
                assertEquals(Collections.emptyList(), windows.tried, "KXMedia.dll must not be tried");
                continue;
            }
            Loaded loaded = new Loading(windows).media(null);
            assertEquals(expected.resolve("Ondrix.dll"), loaded.enginePath(), (String)c[0]);
            assertEquals(List.of(expected.resolve("Ondrix.dll").toString(), loaded.path().toString()), windows.loads,
                         (String)c[0]);
        }
    }

    @Test
    void everyClassLoaderIsServedWithABoundedNumberOfCopies() throws IOException {
        Jvm jvm = new Jvm();
        Path engine = BIN.resolve("Ondrix.dll");
        FakeWindows firstLoader = new FakeWindows(temp, jvm);
        Loaded first = new Loading(firstLoader).media(engine);
        Path folder = first.path().getParent();
        byte[] media = Files.readAllBytes(first.path());
        for (int n = 1; n <= Loading.MAX_COPIES; n++) {
            FakeWindows loader = new FakeWindows(temp, jvm);
            Loaded own = new Loading(loader).media(engine);
            Path copy = folder.resolve("KXMedia-" + n + ".dll");
            assertEquals(copy, own.path());
            assertTrue(Arrays.equals(media, Files.readAllBytes(copy)));
            // The engine is in the process already: refused by path once, never loaded again.
            assertEquals(List.of(engine.toString(), first.path().toString(), copy.toString()), loader.tried);
            assertEquals(List.of(copy.toString()), loader.loads);
        }
        FakeWindows tooMany = new FakeWindows(temp, jvm);
        UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class, () -> new Loading(tooMany).media(engine));
        assertTrue(e.getMessage().contains(Loading.MAX_COPIES + " copies of KXMedia.dll in use"), e.getMessage());

        // A new JVM, where none is in use, removes them.
        new Loading(new FakeWindows(temp)).windows();
        assertEquals(List.of(".lock", "KXMedia.dll", "KXWindows.dll"), LoaderTest.files(folder));
    }

    @Test
    void otherJarsFoldersNotInUseAreRemovedWithoutFollowingLinks() throws Exception {
        Path named = Files.createDirectories(temp.resolve("extract"));
        Path base = Files.createDirectories(named.resolve("KX").resolve("native"));
        Path outside = Files.writeString(temp.resolve("outside.dll"), "keep me");
        Path old = Files.createDirectories(base.resolve("0.9.0-0123456789abcdef").resolve(Loading.X64));
        Files.writeString(old.resolve("KXWindows.dll"), "old");
        Files.createSymbolicLink(old.resolve("KXMedia.dll"), outside);
        Path busy = Files.createDirectories(base.resolve("0.8.0-0123456789abcdef").resolve(Loading.X64));
        Files.writeString(busy.resolve("KXWindows.dll"), "in use");
        Path notOurs = Files.createDirectories(base.resolve("notes"));
        Path linked = Files.createSymbolicLink(base.resolve("0.7.0-0123456789abcdef"), Files.createDirectories(temp.resolve("target")));
        Files.writeString(temp.resolve("target").resolve("KXWindows.dll"), "behind a link");
        Files.writeString(temp.resolve("target").resolve(TrustChain.MARKER), "");
        // The loader's folder of an old build, where a user left a file of their own: it stays, the DLLs go.
        Path mixed = Files.createDirectories(base.resolve("0.6.0-0123456789abcdef").resolve(Loading.X86));
        Files.writeString(mixed.resolve("KXWindows.dll"), "old");
        Path userFile = Files.writeString(mixed.resolve("notes.txt"), "mine");
        for (Path version : List.of(old.getParent(), busy.getParent(), mixed.getParent())) {
            Files.writeString(version.resolve(TrustChain.MARKER), "");
        }
        // Folders of the application's under the folder it named and below the loader's, with
        // names like a build's but without the loader's marker: never touched.
        List<Path> users = List.of(named.resolve("2024-05-0123456789abcdef").resolve("photos").resolve("a.jpg"),
                                   base.resolve("2024-06-0123456789abcdef").resolve("windows-x86_64").resolve("b.dll"),
                                   named.resolve("KX").resolve("c.txt"));
        for (Path file : users) Files.writeString(Files.createDirectories(file.getParent()).resolve(file.getFileName()), "mine");
        Process holder = holdLock(busy.resolve(".lock"));
        try {
            for (int load = 0; load < 2; load++) new Loading(extractingTo(named)).windows();
        } finally {
            holder.getOutputStream().close();
            holder.waitFor();
        }
        assertFalse(Files.exists(old.getParent(), java.nio.file.LinkOption.NOFOLLOW_LINKS));
        assertEquals("keep me", Files.readString(outside));
        assertTrue(Files.exists(busy.resolve("KXWindows.dll")), "a folder whose lock another JVM holds stays");
        assertTrue(Files.isDirectory(notOurs));
        assertTrue(Files.isSymbolicLink(linked));
        assertEquals("behind a link", Files.readString(temp.resolve("target").resolve("KXWindows.dll")));
        assertFalse(Files.exists(mixed.resolve("KXWindows.dll")));
        assertEquals("mine", Files.readString(userFile));
        for (Path file : users) assertEquals("mine", Files.readString(file), file.toString());
    }

    // Reached by reflection from classes built for Java 8, which hide jdk.unsupported; a file
    // system without sharing modes (this one) refuses them, and the DLL is read all the same.
    @Test
    void theDllIsHeldWithoutWriteOrDeleteSharingWhereTheJvmOffersIt() throws IOException {
        assertEquals(List.of("NOSHARE_WRITE", "NOSHARE_DELETE"),
                     Loading.noShareOptions().stream().map(Object::toString).collect(Collectors.toList()));
        try (java.nio.channels.FileChannel held = Loading.openHeld(BIN.resolve("KXWindows.dll"))) {
            assertEquals(Files.size(BIN.resolve("KXWindows.dll")), held.size());
        }
        Path link = Files.createSymbolicLink(temp.resolve("link.dll"), BIN.resolve("KXWindows.dll"));
        assertThrows(IOException.class, () -> Loading.openHeld(link).close(), "a link is never followed");
    }

    @Test
    void aBlockedLoadIsExplainedAndNotRetried() {
        // {the JVM's message after the path, what the explanation must name}
        String[][] cases = {
            {"An Application Control policy has blocked this file.", "Smart App Control, WDAC or AppLocker"},
            {"This program is blocked by group policy. For more information, contact your system administrator.",
             "4551 and 1260"},
            {"Operation did not complete successfully because the file contains a virus or potentially unwanted software.",
             "antivirus refused the DLL (Windows error 225)"},
            {"A message no one has seen before.", "what remains is Windows refusing it"},
        };
        for (String[] c : cases) {
            FakeWindows windows = new FakeWindows(temp);
            windows.refuse = "KXWindows.dll";
            windows.refusal = c[0];
            UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class, () -> new Loading(windows).windows());
            String message = e.getMessage();
            assertEquals(1, windows.tried.size(), "never retried elsewhere");
            assertTrue(message.startsWith("Cannot load " + windows.tried.get(0) + ":"), message);
            assertTrue(message.contains(c[1]), message);
            for (String remedy : new String[] {"signed build", "allow rule", "kx.native.path"}) {
                assertTrue(message.contains(remedy), remedy + " in " + message);
            }
            assertTrue(JvmMessages.blocked(c[0]) || c[0].startsWith("A message"), c[0]);
        }
    }
}
