package kx.util.internal;

import java.io.IOException;
import java.lang.reflect.Method;
import java.nio.file.Path;
import java.nio.file.attribute.UserPrincipal;

/**
 * The account this process runs as, read from its token: on Windows the user's SID and the
 * name Windows gives that SID (domain and account), elsewhere the uid and its name. Never a
 * look-up of {@code user.name}: a bare name may resolve to an account of another domain (on a
 * terminal server of a forest, {@code EU\jsmith} as {@code US\jsmith} or a local
 * {@code jsmith}), whose folders would then be trusted.
 */
public final class TokenAccount {
    /** The token's unchanging identity: the SID ("S-1-5-21-...") on Windows, "uid N" elsewhere. */
    public final String id;
    /** The name the system gives that identity, qualified by its domain on Windows. */
    public final String name;

    TokenAccount(String id, String name) {
        this.id = id;
        this.name = name;
    }

    /**
     * The account of this process's token. The classes that read it (module
     * {@code jdk.security.auth}) are reached by reflection, the classes being built for Java 8.
     *
     * @throws IOException when this JVM offers neither
     */
    public static TokenAccount ofThisProcess() throws IOException {
        Object windows = instance("com.sun.security.auth.module.NTSystem");
        if (windows != null) {
            String sid = text(windows, "getUserSID");
            String domain = text(windows, "getDomain");
            String user = text(windows, "getName");
            if (sid != null && user != null) {
                return new TokenAccount(sid, domain == null || domain.isEmpty() ? user : domain + "\\" + user);
            }
        }
        Object unix = instance("com.sun.security.auth.module.UnixSystem");
        if (unix != null) {
            Object uid = call(unix, "getUid");
            String user = text(unix, "getUsername");
            if (uid != null && user != null) return new TokenAccount("uid " + uid, user);
        }
        throw new IOException("the account this process runs as cannot be read from its token: this JVM lacks"
                              + " com.sun.security.auth.module (module jdk.security.auth)");
    }

    /**
     * The account as a principal of the path's file system, for owners and ACL entries: looked
     * up by the name the system gave the token's identity, qualified by its domain, which names
     * one account only.
     */
    public UserPrincipal principal(Path path) throws IOException {
        return path.getFileSystem().getUserPrincipalLookupService().lookupPrincipalByName(name);
    }

    private static Object instance(String className) {
        try {
            return Class.forName(className).getConstructor().newInstance();
        } catch (ReflectiveOperationException | LinkageError | RuntimeException absent) {
            return null;  // another platform's class, or a JVM without the module
        }
    }

    private static Object call(Object target, String method) {
        try {
            Method m = target.getClass().getMethod(method);
            return m.invoke(target);
        } catch (ReflectiveOperationException | RuntimeException unreadable) {
            return null;
        }
    }

    private static String text(Object target, String method) {
        Object value = call(target, method);
        return value == null ? null : value.toString();
    }
}
