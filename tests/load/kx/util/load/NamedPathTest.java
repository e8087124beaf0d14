package kx.util.load;

import static kx.util.load.TrustTest.ADMINISTRATORS;
import static kx.util.load.TrustTest.BOB;
import static kx.util.load.TrustTest.CREATOR_OWNER;
import static kx.util.load.TrustTest.FULL;
import static kx.util.load.TrustTest.LOCAL_SYSTEM;
import static kx.util.load.TrustTest.ME;
import static kx.util.load.TrustTest.READ;
import static kx.util.load.TrustTest.ROOT;
import static kx.util.load.TrustTest.USERS;
import static kx.util.load.TrustTest.allow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.AclEntry;
import java.nio.file.attribute.AclEntryFlag;
import java.nio.file.attribute.AclEntryPermission;
import java.nio.file.attribute.UserPrincipal;
import java.security.MessageDigest;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.EnumSet;
import java.util.HexFormat;
import java.util.List;
import java.util.Set;
import java.util.stream.Collectors;
import java.util.stream.Stream;

import kx.util.internal.TokenAccount;
import kx.util.load.KXNativeLoader.Loaded;
import kx.util.load.LoaderTest.FakeWindows;
import kx.util.load.LoaderTest.Jvm;
import kx.util.load.TrustTest.Account;
import kx.util.load.TrustTest.AclWindows;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The rule on the paths the application names, on folders as they are made, on what Java's
 * ACL view hides, the account from the process's token, and one engine per process.
 */
class NamedPathTest {
    static final Path BIN = LoaderTest.BIN;

    @TempDir Path temp;

    interface Setup {
        void apply(Path folder) throws Exception;
    }

    interface AclSetup {
        void apply(AclWindows windows, Path location) throws Exception;
    }

    /** How the application names a path: the property or argument, and the call that loads through it. */
    enum Named {
        NATIVE_PATH(KXNativeLoader.NATIVE_PATH), EXTRACT_DIR(KXNativeLoader.EXTRACT_DIR),
        ONDRIX_PATH(KXNativeLoader.ONDRIX_PATH), ENGINE_ARGUMENT("loadMedia's engine path");

        final String name;

        Named(String name) { this.name = name; }

        /** Names the folder (or the engine in it) and loads; the folder holds the DLLs. */
        Loaded load(FakeWindows windows, String folder) {
            String engine = folder + "/Ondrix.dll";
            switch (this) {
                case NATIVE_PATH:
                    windows.properties.put(KXNativeLoader.NATIVE_PATH, folder);
                    return new Loading(windows).windows();
                case EXTRACT_DIR:
                    windows.properties.put(KXNativeLoader.EXTRACT_DIR, folder);
                    return new Loading(windows).windows();
                case ONDRIX_PATH:
                    windows.properties.put(KXNativeLoader.ONDRIX_PATH, engine);
                    return new Loading(windows).media(null);
                default:
                    return new Loading(windows).media(Path.of(engine));
            }
        }
    }

    static List<Path> files(Path folder) throws IOException {
        try (Stream<Path> s = Files.walk(folder)) {
            return s.filter(Files::isRegularFile).collect(Collectors.toList());
        }
    }

    /** A folder holding this build's DLLs and the engine, rwxr-xr-x, below a parent of this account's. */
    Path installed(String name) throws Exception {
        Path folder = Files.createDirectories(temp.resolve(name).resolve("parent").resolve("dlls"));
        for (String dll : new String[] {"KXWindows.dll", "KXMedia.dll", "Ondrix.dll"}) {
            Files.copy(BIN.resolve(dll), folder.resolve(dll));
        }
        TrustTest.mode(folder.getParent(), "0755");
        TrustTest.mode(folder, "0755");
        return folder;
    }

    @Test
    void everyNamedPathIsAbsoluteAndJudgedAsAFoundOne() throws Exception {
        // {case, setup of the named folder, refusal (null: loaded from there), remedy named}
        List<Object[]> cases = new ArrayList<>(Arrays.asList(new Object[][] {
            {"a folder of this account", (Setup)f -> {}, null, null},
            {"the folder writable by all", (Setup)f -> TrustTest.mode(f, "0777"), "may be written by other accounts",
             "chmod go-w"},
            {"the folder above writable by all, without the sticky bit", (Setup)f -> TrustTest.mode(f.getParent(), "0777"),
             "without the sticky bit", "chmod go-w \"" },
            {"the folder a link", (Setup)f -> {
                Path real = Files.move(f, f.resolveSibling("real"));
                Files.createSymbolicLink(f, real);
            }, "is a link", "name a real folder"},
        }));
        if (ROOT) {
            cases.add(new Object[] {"the folder another account's", (Setup)TrustTest::chownNobody, "is owned by nobody",
                                    "chown "});
        }
        int n = 0;
        for (Named named : Named.values()) {
            // Never resolved against the current folder, which holds DLLs and the engine here.
            FakeWindows relative = new FakeWindows(temp);
            relative.properties.put("user.dir", installed("relative" + named).toString());
            UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class, () -> named.load(relative, "."));
            assertTrue(e.getMessage().contains(named.name + " must be an absolute path"), e.getMessage());
            assertEquals(List.of(), relative.tried, named.name);

            for (Object[] c : cases) {
                String what = named + ", " + c[0];
                Path folder = installed("case" + ++n);
                ((Setup)c[1]).apply(folder);
                List<Path> before = files(temp.resolve("case" + n));
                FakeWindows windows = new FakeWindows(temp);
                String refusal = (String)c[2];
                if (refusal == null) {
                    Loaded loaded = named.load(windows, folder.toString());
                    Path from = named == Named.NATIVE_PATH || named == Named.EXTRACT_DIR ? loaded.path()
                                                                                          : loaded.enginePath();
                    assertTrue(from.startsWith(folder), what + ": " + from);
                    continue;
                }
                e = assertThrows(UnsatisfiedLinkError.class, () -> named.load(windows, folder.toString()), what);
                String message = e.getMessage();
                assertTrue(message.startsWith(named.name + " names "), what + ": " + message);
                assertTrue(message.contains(refusal) && message.contains((String)c[3]), what + ": " + message);
                assertEquals(List.of(), windows.tried, what);
                assertEquals(before, files(temp.resolve("case" + n)), what + ": written");
            }
        }
    }

    // C:\Ondrix made by an administrator under C:\ inherits Modify for Authenticated Users: any
    // user replaces the engine a service loads. A folder under Program Files passes as it is.
    @Test
    void anEngineFolderThatInheritsModifyForUsersIsRefusedWithTheRemedy() throws Exception {
        Account authenticated = new Account("NT AUTHORITY\\Authenticated Users");
        Account trustedInstaller = new Account("NT SERVICE\\TrustedInstaller");
        Set<AclEntryPermission> modify = EnumSet.complementOf(
            EnumSet.of(AclEntryPermission.WRITE_ACL, AclEntryPermission.WRITE_OWNER, AclEntryPermission.DELETE_CHILD));
        Set<AclEntryPermission> generic = EnumSet.noneOf(AclEntryPermission.class);  // GR,GE as Java reads them
        AclEntryFlag[] belowOnly = {AclEntryFlag.FILE_INHERIT, AclEntryFlag.DIRECTORY_INHERIT, AclEntryFlag.INHERIT_ONLY};
        // {case, the engine folder's entries, what the refusal names (none: loaded)}
        Object[][] cases = {
            {"C:\\Ondrix under C:\\", List.of(allow(LOCAL_SYSTEM, FULL), allow(ADMINISTRATORS, FULL), allow(USERS, READ),
                                           allow(authenticated, modify)),
             new String[] {" lets NT AUTHORITY\\Authenticated Users, another account, ", "under C:\\Program Files",
                           "/inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX"}},
            {"under Program Files", List.of(allow(trustedInstaller, FULL), allow(LOCAL_SYSTEM, modify),
                                            allow(LOCAL_SYSTEM, generic, belowOnly), allow(USERS, READ),
                                            allow(USERS, generic, belowOnly), allow(CREATOR_OWNER, generic, belowOnly)),
             null},
        };
        int n = 0;
        for (Object[] c : cases) {
            Path folder = installed("ondrix" + ++n);
            AclWindows windows = new AclWindows(temp);
            windows.environment.put("ProgramFiles", "C:\\Program Files");
            windows.acls.put(folder, TrustTest.castEntries(c[1]));
            windows.owners.put(folder, ADMINISTRATORS);
            windows.owners.put(folder.resolve("Ondrix.dll"), ADMINISTRATORS);
            windows.properties.put(KXNativeLoader.ONDRIX_PATH, folder.resolve("Ondrix.dll").toString());
            if (c[2] == null) {
                assertEquals(folder.resolve("Ondrix.dll"), new Loading(windows).media(null).enginePath(), (String)c[0]);
                continue;
            }
            UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class, () -> new Loading(windows).media(null));
            String message = e.getMessage();
            for (String expected : (String[])c[2]) assertTrue(message.contains(expected), expected + " in " + message);
            assertTrue(message.contains("icacls \"" + folder + "\""), message);
            assertEquals(List.of(), windows.tried);
        }
    }

    @Test
    void foldersAreMadeWithTheirAclAndWhatTheAclViewHidesIsRefused() throws Exception {
        Account authenticated = new Account("NT AUTHORITY\\Authenticated Users");
        AclEntryFlag[] below = {AclEntryFlag.FILE_INHERIT, AclEntryFlag.DIRECTORY_INHERIT};
        AclEntryFlag[] belowOnly = {AclEntryFlag.FILE_INHERIT, AclEntryFlag.DIRECTORY_INHERIT, AclEntryFlag.INHERIT_ONLY};
        Set<AclEntryPermission> modify = EnumSet.of(AclEntryPermission.WRITE_DATA, AclEntryPermission.APPEND_DATA,
                                                    AclEntryPermission.DELETE, AclEntryPermission.READ_DATA);
        // {case, setup of the Windows JVM and the location named in kx.native.extractDir, refusal, remedy}
        Object[][] cases = {
            {"CREATOR OWNER's entry passed on, which stands for this account", (AclSetup)(w, l) -> w.acls.put(l, List.of(
                 allow(ME, FULL), allow(LOCAL_SYSTEM, FULL, below), allow(CREATOR_OWNER, FULL, belowOnly))), null, null},
            {"a NULL DACL, which Java reads as no entry", (AclSetup)(w, l) -> w.acls.put(l, List.of()), "NULL DACL",
             "icacls"},
            {"a volume without ACLs", (AclSetup)(w, l) -> w.withoutAcls.add(l), "volume without ACLs",
             "no change of rights helps"},
            {"a network share", (AclSetup)(w, l) -> w.shares.add(l), "network share", "no change of rights helps"},
            {"like C:\\: users may add, and Modify passes on to all below, inherit-only", (AclSetup)(w, l) -> w.acls.put(l, List.of(
                 allow(LOCAL_SYSTEM, FULL, below), allow(ADMINISTRATORS, FULL, below), allow(USERS, READ, below),
                 allow(authenticated, EnumSet.of(AclEntryPermission.APPEND_DATA)), allow(authenticated, modify, belowOnly))),
             "passes on to every folder made in it NT AUTHORITY\\Authenticated Users: append_data, delete, write_data",
             "/inheritance:r"},
            {"a folder made first, taken by another account while the next are made", (AclSetup)(w, l) -> w.onCreate = made -> {
                 if (made.getFileName().toString().equals(LoaderTest.ARCH)) w.owners.put(l.resolve("KX"), BOB);
             }, "KX is owned by PC\\bob, another account", "/setowner"},
        };
        int n = 0;
        for (Object[] c : cases) {
            Path location = Files.createDirectories(temp.resolve("acl" + ++n));
            AclWindows windows = new AclWindows(temp);
            windows.properties.put(KXNativeLoader.EXTRACT_DIR, location.toString());
            ((AclSetup)c[1]).apply(windows, location);
            String refusal = (String)c[2];
            if (refusal == null) {
                Path arch = new Loading(windows).windows().path().getParent();
                // Each folder made with the ACL it keeps: built before the folder, set again after.
                for (Path made = arch; !made.equals(location); made = made.getParent()) {
                    assertEquals(List.of(ME, LOCAL_SYSTEM, ADMINISTRATORS), windows.created.get(made).stream()
                                     .map(AclEntry::principal).collect(Collectors.toList()), c[0] + ": " + made);
                    assertEquals(windows.created.get(made), windows.set.get(made), c[0] + ": " + made);
                }
                continue;
            }
            UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class, () -> new Loading(windows).windows());
            String message = e.getMessage();
            assertTrue(message.contains(refusal) && message.contains((String)c[3]), c[0] + ": " + message);
            assertEquals(List.of(), files(location), c[0] + ": written in a refused folder");
            if (refusal.startsWith("passes on")) assertEquals(List.of(), windows.created.keySet().stream()
                                                                   .collect(Collectors.toList()), (String)c[0]);
        }
    }

    static String accountFolder(String id) throws Exception {
        byte[] hash = MessageDigest.getInstance("SHA-256").digest(id.getBytes(StandardCharsets.UTF_8));
        return "account-" + HexFormat.of().formatHex(hash).substring(0, 16);
    }

    @Test
    void theAccountIsTheTokensNeverUserName() throws Exception {
        // In this JVM, the token's uid and its principal, whatever user.name says.
        String userName = System.getProperty("user.name");
        Path file = Files.createFile(temp.resolve("mine"));
        try {
            System.setProperty("user.name", "nobody");
            TokenAccount account = TokenAccount.ofThisProcess();
            assertEquals("uid " + Files.getAttribute(file, "unix:uid"), account.id);
            assertEquals(Files.getOwner(file), account.principal(temp));
        } finally {
            System.setProperty("user.name", userName);
        }

        // On Windows, the folder of the account under %ProgramData% is named by its SID's hash,
        // and the account has full control of what the loader makes there.
        for (String sid : new String[] {"S-1-5-21-1004336348-1177238915-682003330-1001",
                                        "S-1-5-21-2222222222-1177238915-682003330-1001"}) {
            AclWindows windows = new AclWindows(temp);
            windows.sid = sid;
            windows.properties.remove(KXNativeLoader.EXTRACT_DIR);
            windows.properties.put("user.name", "jsmith");
            windows.environment.put("ProgramData", Files.createDirectories(temp.resolve("common")).toString());
            Path dll = new Loading(windows).windows().path();
            Path accountFolder = temp.resolve("common").resolve("KX").resolve("native").resolve(accountFolder(sid));
            assertTrue(dll.startsWith(accountFolder), dll.toString());
            assertEquals(ME, windows.set.get(accountFolder).get(0).principal());
            assertEquals(EnumSet.allOf(AclEntryPermission.class), windows.set.get(accountFolder).get(0).permissions());
        }
    }

    @Test
    void oneEnginePerProcessWhicheverClassLoaderAsks() throws Exception {
        Path first = installed("first").resolve("Ondrix.dll");
        Path second = installed("second").resolve("Ondrix.dll");
        Jvm jvm = new Jvm();
        // A first engine that fails to load is not the process's.
        FakeWindows failing = new FakeWindows(temp, jvm);
        failing.refuse = "Ondrix.dll";
        assertThrows(UnsatisfiedLinkError.class, () -> new Loading(failing).media(second));

        Loaded loaded = new Loading(new FakeWindows(temp, jvm)).media(first);
        assertEquals(first, loaded.enginePath());
        // {case, engine named by another class loader (null: none), the engine it gets, or null when refused}
        Object[][] cases = {
            {"another path", second, null},
            {"another path, by the property", "property", null},
            {"the same path", first, first},
            {"no path, the other engine on PATH", null, first},
        };
        for (Object[] c : cases) {
            FakeWindows other = new FakeWindows(temp, jvm);
            other.environment.put("PATH", second.getParent().toString());
            Path named = c[1] instanceof Path ? (Path)c[1] : null;
            if ("property".equals(c[1])) other.properties.put(KXNativeLoader.ONDRIX_PATH, second.toString());
            if (c[2] == null) {
                IllegalStateException e = assertThrows(IllegalStateException.class, () -> new Loading(other).media(named));
                assertTrue(e.getMessage().contains(first.toString()) && e.getMessage().contains(second.toString()),
                           c[0] + ": " + e.getMessage());
                assertEquals(List.of(), other.tried, (String)c[0]);
                continue;
            }
            assertEquals(c[2], new Loading(other).media(named).enginePath(), (String)c[0]);
            assertFalse(other.loads.contains(second.toString()), (String)c[0]);
        }
    }
}
