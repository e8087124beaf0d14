package kx.util.internal;

import java.io.IOException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.AclEntry;
import java.nio.file.attribute.AclEntryFlag;
import java.nio.file.attribute.AclEntryPermission;
import java.nio.file.attribute.AclEntryType;
import java.nio.file.attribute.AclFileAttributeView;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFileAttributes;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.EnumSet;
import java.util.List;
import java.util.Locale;
import java.util.Set;

/**
 * Which folders native code may be written to or loaded from: those that only the current
 * account (with the administrators and the system) can change. Whoever can change such a folder
 * runs code as every account that loads from it.
 *
 * <ul>
 * <li>{@link Kind#OWN}: a folder the loader keeps DLLs in, or loads them from, and the DLLs
 * themselves: owned by the account or an administrative one, no other account may write, append,
 * delete, delete a child, change the ACL or the owner (POSIX: no group or other write bit), and
 * neither a link nor a junction.</li>
 * <li>{@link Kind#LOCATION}: a folder above those ({@code %LOCALAPPDATA%}, {@code %ProgramData%},
 * the temporary folder and each folder above them): others may add entries, never delete or
 * replace them: owned as above, no other account may delete, delete a child, change the ACL or
 * the owner (POSIX: group or other write only with the sticky bit).</li>
 * </ul>
 *
 * <p>The ACL form or the POSIX form is chosen by the views the file system offers, never by the
 * name of the operating system. What is read of each folder goes through an {@link Access}, so
 * that a test can give the owners and entries a Windows file system reports.
 */
public final class FolderRule {
    /** Which of the two rules a folder is held to. */
    public enum Kind { OWN, LOCATION }

    /**
     * What the rule reads of the file system; every method has the real answer as its default.
     * Links are never followed.
     */
    public interface Access {
        /** The attribute views the path's file system supports ("acl", "posix", "unix"...). */
        default Set<String> attributeViews(Path path) { return path.getFileSystem().supportedFileAttributeViews(); }

        /** The path's basic attributes, the link itself for a link. */
        default BasicFileAttributes basicAttributes(Path path) throws IOException {
            return Files.readAttributes(path, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
        }

        /** The owner, as the file system reports it. */
        default UserPrincipal owner(Path path) throws IOException {
            return Files.getOwner(path, LinkOption.NOFOLLOW_LINKS);
        }

        /** The ACL entries, in order, as the file system reports them. */
        default List<AclEntry> acl(Path path) throws IOException {
            AclFileAttributeView view =
                Files.getFileAttributeView(path, AclFileAttributeView.class, LinkOption.NOFOLLOW_LINKS);
            if (view == null) throw new IOException("no ACL view");
            return view.getAcl();
        }

        /** Replaces the ACL entries (the inherited ones included). */
        default void setAcl(Path path, List<AclEntry> entries) throws IOException {
            AclFileAttributeView view =
                Files.getFileAttributeView(path, AclFileAttributeView.class, LinkOption.NOFOLLOW_LINKS);
            if (view == null) throw new IOException("no ACL view");
            view.setAcl(entries);
        }

        /**
         * Whether the path's volume keeps ACLs. A Windows file system offers the ACL view on
         * every volume, but a FAT32 or exFAT one has no ACL at all: anyone may change it.
         */
        default boolean aclVolume(Path path) throws IOException {
            return Files.getFileStore(path).supportsFileAttributeView(AclFileAttributeView.class);
        }

        /**
         * Whether the path lies on a network share ({@code \\server\share\...}): its ACL is
         * the server's (its Administrators are not this machine's) and the share's own rights
         * are not seen.
         */
        default boolean remote(Path path) {
            Path root = path.getRoot();
            String text = root == null ? "" : root.toString();
            return text.startsWith("\\\\") || text.startsWith("//");
        }

        /**
         * Creates the folder with these ACL entries from the start (the system adds what the
         * parent passes on, which the caller has judged and then removes).
         */
        default void createDirectory(Path folder, List<AclEntry> entries) throws IOException {
            Files.createDirectory(folder, aclAttribute(entries));
        }

        /** The account of this process's token, as a principal of the path's file system. */
        default UserPrincipal account(Path path) throws IOException {
            return TokenAccount.ofThisProcess().principal(path);
        }

        /** The token's unchanging identity (the SID on Windows): it names the account's own folders. */
        default String accountId() throws IOException { return TokenAccount.ofThisProcess().id; }

        /** A principal by its name on the path's file system, or null when it has none of that name. */
        default UserPrincipal principal(Path path, String name) {
            try {
                return path.getFileSystem().getUserPrincipalLookupService().lookupPrincipalByName(name);
            } catch (IOException | RuntimeException none) {
                return null;
            }
        }
    }

    /** The administrative accounts as Windows names them (in English); root on POSIX. */
    static final List<String> ADMINISTRATIVE = Collections.unmodifiableList(
        Arrays.asList("BUILTIN\\Administrators", "NT AUTHORITY\\SYSTEM", "NT SERVICE\\TrustedInstaller", "root"));
    // Rights that let another account replace what a folder holds, or its ACL.
    private static final Set<AclEntryPermission> REPLACING = Collections.unmodifiableSet(
        EnumSet.of(AclEntryPermission.DELETE, AclEntryPermission.DELETE_CHILD, AclEntryPermission.WRITE_ACL,
                   AclEntryPermission.WRITE_OWNER));
    // ... and those that let it write into it as well.
    private static final Set<AclEntryPermission> CHANGING;
    static {
        EnumSet<AclEntryPermission> changing = EnumSet.copyOf(REPLACING);
        changing.add(AclEntryPermission.WRITE_DATA);
        changing.add(AclEntryPermission.APPEND_DATA);
        CHANGING = Collections.unmodifiableSet(changing);
    }
    private static final int STICKY = 01000;

    private final Access access;
    private final Path systemFolder;
    private List<UserPrincipal> administrative;
    private UserPrincipal account;

    /**
     * @param access       how the file system is read
     * @param systemFolder Windows' system folder ({@code %SystemRoot%\System32}) or null: any
     *                     account that can change it controls the machine already, and counts as
     *                     administrative whatever the language of its name
     */
    public FolderRule(Access access, Path systemFolder) {
        this.access = access;
        this.systemFolder = systemFolder;
    }

    public Access access() { return access; }

    /** A path that fails the rule: why, and whether its owner or rights are the cause (not its place or form). */
    public static final class Failure {
        public final Path path;
        public final String why;
        /** The owner or the rights fail, which an administrator can change; else a link, a share, a volume. */
        public final boolean rights;

        public Failure(Path path, String why, boolean rights) {
            this.path = path;
            this.why = why;
            this.rights = rights;
        }
    }

    /** Why the path fails the rule of its kind, or null when it passes. The path must exist. */
    public String problem(Path path, Kind kind) {
        Failure failure = judge(path, kind);
        return failure == null ? null : failure.why;
    }

    /** How the path fails the rule of its kind, or null when it passes. The path must exist. */
    public Failure judge(Path path, Kind kind) {
        if (access.remote(path)) {
            return new Failure(path, path + " is on a network share: its ACL is the server's, whose administrators are"
                                         + " not this machine's, and the share's own rights are not seen", false);
        }
        try {
            BasicFileAttributes basic = access.basicAttributes(path);
            if (basic.isSymbolicLink()) return new Failure(path, path + " is a link, which the loader never follows", false);
            if (basic.isOther()) {
                return new Failure(path, path + " is a junction or another reparse point, which the loader never follows",
                                   false);
            }
            Set<String> views = access.attributeViews(path);
            String rights;
            if (views.contains("acl")) {
                if (!access.aclVolume(path)) {
                    return new Failure(path, path + " is on a volume without ACLs (FAT32, exFAT), where any account may"
                                                 + " change what it holds", false);
                }
                rights = aclProblem(path, kind);
            } else if (views.contains("posix")) {
                rights = posixProblem(path, kind);
            } else {
                return new Failure(path, path + ": its file system tells neither its ACL nor its POSIX permissions, so"
                                             + " who may change it is unknown", false);
            }
            return rights == null ? null : new Failure(path, rights, true);
        } catch (IOException | RuntimeException e) {
            return new Failure(path, path + " cannot be examined: " + e, false);
        }
    }

    /**
     * Every failure of a path the application named and of the folders above it: the path held
     * to its kind, each existing folder above to the location rule.
     */
    public List<Failure> namedFailures(Path path, Kind kind) {
        List<Failure> failures = new ArrayList<Failure>();
        Failure own = judge(path, kind);
        if (own != null) failures.add(own);
        for (Path p = path.getParent(); p != null; p = p.getParent()) {
            if (!exists(p)) continue;
            Failure above = judge(p, Kind.LOCATION);
            if (above != null) failures.add(above);
        }
        return failures;
    }

    /**
     * What an administrator runs to give each failing path rights the rule accepts: on Windows
     * {@code icacls} lines (well-known SIDs, so any language reads them) that make the
     * Administrators the owner and leave SYSTEM and the Administrators full control and Users
     * read and execute, nothing inherited; for a folder the loader writes in, the account (by its
     * SID) owns it and has full control too. On POSIX, {@code chown} and {@code chmod} lines.
     * A link, a share or a volume without ACLs has no such remedy: another path is named then.
     */
    public List<String> remedy(List<Failure> failures, boolean writing) {
        List<String> lines = new ArrayList<String>();
        for (Failure f : failures) {
            String writer = null;
            if (writing) {
                try {
                    writer = access.attributeViews(f.path).contains("acl") ? access.accountId()
                                                                          : access.account(f.path).getName();
                } catch (IOException | RuntimeException unknown) {
                    writer = access.attributeViews(f.path).contains("acl") ? "<your account's SID>" : "<your account>";
                }
            }
            String quoted = "\"" + f.path + "\"";
            if (!f.rights) {
                lines.add("(" + f.path + ": no change of rights helps; name a real folder on a local volume instead)");
                continue;
            }
            boolean folder = Files.isDirectory(f.path, LinkOption.NOFOLLOW_LINKS);
            if (!access.attributeViews(f.path).contains("acl")) {
                lines.add("chown " + (writer == null ? "root" : writer) + " " + quoted);
                lines.add("chmod go-w " + quoted);
                continue;
            }
            String inherit = folder ? "(OI)(CI)" : "";
            String owner = writer == null ? "*" + ADMINISTRATORS_SID : "*" + writer;
            lines.add("icacls " + quoted + " /setowner " + owner);
            lines.add("icacls " + quoted + " /inheritance:r /grant:r *" + SYSTEM_SID + ":" + inherit + "F *"
                      + ADMINISTRATORS_SID + ":" + inherit + "F " + (writer == null ? "" : "*" + writer + ":" + inherit + "F ")
                      + "*" + USERS_SID + ":" + inherit + "RX");
        }
        return lines;
    }

    static final String SYSTEM_SID = "S-1-5-18";
    static final String ADMINISTRATORS_SID = "S-1-5-32-544";
    static final String USERS_SID = "S-1-5-32-545";

    /**
     * Why the folder or one above it fails the location rule, or null when all pass. Folders that
     * do not exist are left to whoever creates them.
     */
    public String locationProblem(Path folder) {
        for (Path p = folder; p != null; p = p.getParent()) {
            if (!exists(p)) continue;
            String problem = problem(p, Kind.LOCATION);
            if (problem != null) return problem;
        }
        return null;
    }

    /** Why a folder that DLLs are loaded from fails (itself as the loader's own, those above as locations). */
    public String loadedFolderProblem(Path folder) {
        String problem = problem(folder, Kind.OWN);
        return problem != null || folder.getParent() == null ? problem : locationProblem(folder.getParent());
    }

    boolean exists(Path p) {
        try {
            access.basicAttributes(p);
            return true;
        } catch (IOException | RuntimeException absent) {
            return false;
        }
    }

    private String posixProblem(Path path, Kind kind) throws IOException {
        PosixFileAttributes attributes =
            Files.readAttributes(path, PosixFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
        UserPrincipal owner = attributes.owner();
        if (!trustedOwner(path, owner)) return path + " is owned by " + owner.getName() + ", another account";
        Set<PosixFilePermission> permissions = attributes.permissions();
        boolean othersWrite = permissions.contains(PosixFilePermission.GROUP_WRITE)
                              || permissions.contains(PosixFilePermission.OTHERS_WRITE);
        if (!othersWrite) return null;
        String mode = PosixFilePermissions.toString(permissions);
        if (kind == Kind.OWN) return path + " may be written by other accounts (" + mode + ")";
        if (!sticky(path)) {
            return path + " may be written by other accounts (" + mode + ") without the sticky bit, so they may delete"
                + " or replace what it holds";
        }
        return null;
    }

    private static boolean sticky(Path path) {
        try {
            Object mode = Files.getAttribute(path, "unix:mode", LinkOption.NOFOLLOW_LINKS);
            return mode instanceof Integer && ((Integer)mode & STICKY) != 0;
        } catch (IOException | RuntimeException unknown) {
            return false;  // not known: not trusted
        }
    }

    private String aclProblem(Path path, Kind kind) throws IOException {
        UserPrincipal owner = access.owner(path);
        if (!trustedOwner(path, owner)) return path + " is owned by " + owner.getName() + ", another account";
        List<AclEntry> entries = access.acl(path);
        // Java reports a NULL DACL (every account may do anything) as no entry at all, as it
        // does an empty DACL; neither is a folder of the loader's.
        if (entries.isEmpty()) {
            return path + " has no ACL entry as this JVM reads it: a NULL DACL, which lets every account do anything";
        }
        for (AclEntry entry : entries) {
            // An inherit-only entry grants nothing on the folder itself (what it passes on to a
            // file the loader writes there is judged on that file; to a folder it makes, before
            // the folder is made). Windows keeps generic rights, which Java cannot tell apart, on
            // such entries only: Users' read and execute under Program Files among them.
            if (entry.type() != AclEntryType.ALLOW || entry.flags().contains(AclEntryFlag.INHERIT_ONLY)) continue;
            if (trustedOwner(path, entry.principal())) continue;
            List<String> granted = feared(entry, kind);
            if (!granted.isEmpty()) {
                return path + " lets " + entry.principal().getName() + ", another account, "
                    + String.join(", ", granted).toLowerCase(Locale.ROOT);
            }
        }
        return null;
    }

    private boolean trusted(Path path, UserPrincipal principal) {
        try {
            return trustedOwner(path, principal);
        } catch (IOException | RuntimeException unknown) {
            return false;
        }
    }

    private boolean trustedOwner(Path path, UserPrincipal principal) throws IOException {
        if (account == null) account = access.account(path);
        if (same(principal, account)) return true;
        for (String name : ADMINISTRATIVE) {
            if (principal.getName().equalsIgnoreCase(name)) return true;
        }
        for (UserPrincipal a : administrative()) {
            if (same(principal, a)) return true;
        }
        return false;
    }

    // Those who can change the system folder control the machine: its owner and whoever an entry
    // lets change it, under whatever name the system's language gives them.
    private List<UserPrincipal> administrative() {
        if (administrative != null) return administrative;
        List<UserPrincipal> found = new ArrayList<UserPrincipal>();
        if (systemFolder != null) {
            try {
                found.add(access.owner(systemFolder));
                for (AclEntry entry : access.acl(systemFolder)) {
                    if (entry.type() != AclEntryType.ALLOW || entry.flags().contains(AclEntryFlag.INHERIT_ONLY)) continue;
                    for (AclEntryPermission p : entry.permissions()) {
                        if (CHANGING.contains(p)) {
                            found.add(entry.principal());
                            break;
                        }
                    }
                }
            } catch (IOException | RuntimeException unreadable) {
                // the names alone then
            }
        }
        return administrative = found;
    }

    // By the principal's identity (a Windows principal's SID, a POSIX one's uid), never by its name.
    static boolean same(UserPrincipal a, UserPrincipal b) {
        return a != null && a.equals(b);
    }

    /**
     * Creates the folder (its parent exists) so that only the account, the system and the
     * administrators can change it, with no moment when another account could. POSIX:
     * {@code rwx------} from creation. ACL: the parent's entries that a new folder inherits
     * (inherit-only ones included) must grant no other account what the folder must not grant,
     * since the system adds them to any ACL given at creation; then the folder is created with an
     * ACL of those three, and that ACL is set again, which removes the inherited entries. An
     * existing folder is left as it is, for the rule to judge.
     *
     * @param kind what the new folder must not grant to others: {@link Kind#OWN} for the
     *             loader's own folders, {@link Kind#LOCATION} for a shared one others may add to
     * @throws IOException when it cannot be created, or the parent would pass on a right
     */
    public void create(Path folder, Kind kind) throws IOException {
        Set<String> views = access.attributeViews(folder);
        boolean acl = views.contains("acl");
        try {
            if (acl) {
                String inherited = inheritedProblem(folder.getParent(), kind);
                if (inherited != null) throw new IOException(inherited);
                List<AclEntry> entries = protectedAcl(folder);
                access.createDirectory(folder, entries);
                access.setAcl(folder, entries);
            } else if (views.contains("posix")) {
                Files.createDirectory(folder, PosixFilePermissions.asFileAttribute(
                    EnumSet.of(PosixFilePermission.OWNER_READ, PosixFilePermission.OWNER_WRITE,
                               PosixFilePermission.OWNER_EXECUTE)));
            } else {
                throw new IOException(folder + ": its file system tells neither its ACL nor its POSIX permissions");
            }
        } catch (FileAlreadyExistsException another) {
            // made by another process meanwhile: judged as any existing folder
        }
    }

    /**
     * Why a folder made in the parent would, before its own ACL is set, grant another account
     * what a folder of this kind must not: an entry the parent passes on to folders
     * (inherit-only ones too). CREATOR OWNER stands for whoever creates the folder, this
     * account. Null when none does.
     */
    public String inheritedProblem(Path parent, Kind kind) {
        List<AclEntry> entries;
        try {
            if (!access.attributeViews(parent).contains("acl")) return null;
            entries = access.acl(parent);
        } catch (IOException | RuntimeException e) {
            return parent + " cannot be examined: " + e;
        }
        for (AclEntry entry : entries) {
            if (entry.type() != AclEntryType.ALLOW || !entry.flags().contains(AclEntryFlag.DIRECTORY_INHERIT)) continue;
            if (creatorOwner(entry.principal()) || trusted(parent, entry.principal())) continue;
            List<String> granted = feared(entry, kind);
            if (!granted.isEmpty()) {
                return parent + " passes on to every folder made in it " + entry.principal().getName() + ": "
                    + String.join(", ", granted).toLowerCase(Locale.ROOT) + ", which another account would hold"
                    + " over the loader's folder from its creation until its own ACL is set";
            }
        }
        return null;
    }

    private static final String CREATOR_OWNER_SID = "S-1-3-0";

    // CREATOR OWNER by its English name, or, on a Windows in another language, by the JDK's
    // Windows principal, whose hash is that of its SID's text: a well-known group whose SID is
    // CREATOR OWNER's.
    static boolean creatorOwner(UserPrincipal principal) {
        return principal.getName().equalsIgnoreCase("CREATOR OWNER")
            || (principal.toString().endsWith("(Well-known group)")
                && principal.hashCode() == CREATOR_OWNER_SID.hashCode());
    }

    // The rights of an entry that a folder of the kind must not grant another account; rights
    // Java cannot name (generic write, generic all) leave the set empty and are feared too.
    private static List<String> feared(AclEntry entry, Kind kind) {
        Set<AclEntryPermission> feared = kind == Kind.OWN ? CHANGING : REPLACING;
        List<String> granted = new ArrayList<String>();
        for (AclEntryPermission p : entry.permissions()) {
            if (feared.contains(p)) granted.add(p.name());
        }
        Collections.sort(granted);
        if (entry.permissions().isEmpty()) granted.add("rights this JVM cannot name (generic write or all)");
        return granted;
    }

    /** The ACL entries as an attribute of a file or folder at its creation. */
    static FileAttribute<List<AclEntry>> aclAttribute(List<AclEntry> entries) {
        final List<AclEntry> value = Collections.unmodifiableList(new ArrayList<AclEntry>(entries));
        return new FileAttribute<List<AclEntry>>() {
            @Override
            public String name() { return "acl:acl"; }

            @Override
            public List<AclEntry> value() { return value; }
        };
    }

    /** Full control, inherited by files and folders below, for the account, SYSTEM and Administrators. */
    List<AclEntry> protectedAcl(Path folder) throws IOException {
        List<UserPrincipal> principals = new ArrayList<UserPrincipal>();
        principals.add(access.account(folder));
        boolean named = true;
        for (String name : new String[] {"NT AUTHORITY\\SYSTEM", "BUILTIN\\Administrators"}) {
            UserPrincipal p = access.principal(folder, name);
            if (p != null) principals.add(p);
            named &= p != null;
        }
        // A Windows in another language names them otherwise: those who can change its system folder.
        if (!named) {
            for (UserPrincipal a : administrative()) {
                boolean known = false;
                for (UserPrincipal p : principals) known |= same(p, a);
                if (!known) principals.add(a);
            }
        }
        List<AclEntry> entries = new ArrayList<AclEntry>();
        for (UserPrincipal p : principals) {
            entries.add(AclEntry.newBuilder().setType(AclEntryType.ALLOW).setPrincipal(p)
                            .setPermissions(EnumSet.allOf(AclEntryPermission.class))
                            .setFlags(AclEntryFlag.FILE_INHERIT, AclEntryFlag.DIRECTORY_INHERIT).build());
        }
        return entries;
    }
}
