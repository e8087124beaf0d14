package kx.util.internal;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.AclEntry;
import java.nio.file.attribute.AclEntryFlag;
import java.nio.file.attribute.AclEntryPermission;
import java.nio.file.attribute.AclEntryType;
import java.nio.file.attribute.AclFileAttributeView;
import java.nio.file.attribute.BasicFileAttributes;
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

        /** The account this JVM runs as, on the path's file system. */
        default UserPrincipal account(Path path) throws IOException {
            return path.getFileSystem().getUserPrincipalLookupService()
                .lookupPrincipalByName(System.getProperty("user.name"));
        }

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

    /** Why the path fails the rule of its kind, or null when it passes. The path must exist. */
    public String problem(Path path, Kind kind) {
        try {
            BasicFileAttributes basic = access.basicAttributes(path);
            if (basic.isSymbolicLink()) return path + " is a link, which the loader never follows";
            if (basic.isOther()) return path + " is a junction or another reparse point, which the loader never follows";
            Set<String> views = access.attributeViews(path);
            if (views.contains("acl")) return aclProblem(path, kind);
            if (views.contains("posix")) return posixProblem(path, kind);
            return path + ": its file system tells neither its ACL nor its POSIX permissions, so who may change it is"
                + " unknown";
        } catch (IOException | RuntimeException e) {
            return path + " cannot be examined: " + e;
        }
    }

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
        for (AclEntry entry : access.acl(path)) {
            if (entry.type() != AclEntryType.ALLOW || entry.flags().contains(AclEntryFlag.INHERIT_ONLY)) continue;
            if (trustedOwner(path, entry.principal())) continue;
            // Rights Java cannot name (generic write, generic all) leave the set empty: not trusted.
            Set<AclEntryPermission> feared = kind == Kind.OWN ? CHANGING : REPLACING;
            List<String> granted = new ArrayList<String>();
            for (AclEntryPermission p : entry.permissions()) {
                if (feared.contains(p)) granted.add(p.name());
            }
            if (entry.permissions().isEmpty()) granted.add("rights this JVM cannot name (generic write or all)");
            if (!granted.isEmpty()) {
                return path + " lets " + entry.principal().getName() + ", another account, "
                    + String.join(", ", granted).toLowerCase(Locale.ROOT);
            }
        }
        return null;
    }

    private boolean trustedOwner(Path path, UserPrincipal principal) throws IOException {
        if (same(principal, access.account(path))) return true;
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

    static boolean same(UserPrincipal a, UserPrincipal b) {
        return a != null && b != null && (a.equals(b) || a.getName().equalsIgnoreCase(b.getName()));
    }

    /**
     * Creates the folder (its parent exists) so that only the account, the system and the
     * administrators can change it: POSIX rwx------ from creation; an ACL of those three alone
     * (the inherited entries removed) set before anything is written in it. An existing folder
     * is left as it is, for the rule to judge.
     */
    public void create(Path folder) throws IOException {
        boolean acl = access.attributeViews(folder).contains("acl");
        try {
            if (!acl && access.attributeViews(folder).contains("posix")) {
                Files.createDirectory(folder, PosixFilePermissions.asFileAttribute(
                    EnumSet.of(PosixFilePermission.OWNER_READ, PosixFilePermission.OWNER_WRITE,
                               PosixFilePermission.OWNER_EXECUTE)));
            } else {
                Files.createDirectory(folder);
            }
        } catch (java.nio.file.FileAlreadyExistsException another) {
            return;
        }
        if (acl) access.setAcl(folder, protectedAcl(folder));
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
