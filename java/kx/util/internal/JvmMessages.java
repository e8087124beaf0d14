package kx.util.internal;

import java.util.Locale;

/** What the JVM's terse message on a failed System.load or System.loadLibrary on Windows means. */
public final class JvmMessages {
    private JvmMessages() {}

    // The causes and the ways out of a blocked load, which kxcall states too: the build generates
    // its copy from these literals (scripts/javatexts.py), so they stay literals alone. Each tool
    // ends the ways out with the folder its own user may choose.
    /** Windows' application control refused the DLL (errors 4551 and 1260). */
    public static final String POLICY_CAUSE =
        "an application control policy (Smart App Control, WDAC or AppLocker; Windows errors 4551 and 1260)"
        + " blocks the DLL";
    public static final String POLICY_WAYS_OUT =
        "use a signed build of the DLLs (build.sh signs them when given a certificate), have an administrator add an"
        + " allow rule for them, or ";
    /** An antivirus refused the DLL (error 225). */
    public static final String ANTIVIRUS_CAUSE = "an antivirus refused the DLL (Windows error 225)";
    public static final String ANTIVIRUS_WAYS_OUT =
        "use a signed build of the DLLs, have an administrator add an allow rule (an exclusion) for them, or ";

    /** Windows' application control refused the DLL, and the ways out. */
    public static final String BLOCKED_BY_POLICY =
        POLICY_CAUSE + ": " + POLICY_WAYS_OUT + "install them in a folder the policy allows and name it in "
        + Names.NATIVE_PATH;
    /** An antivirus refused the DLL, and the ways out. */
    public static final String BLOCKED_BY_ANTIVIRUS =
        ANTIVIRUS_CAUSE + ": " + ANTIVIRUS_WAYS_OUT + "install them in a folder the antivirus allows and name it in "
        + Names.NATIVE_PATH;
    private static final String UNKNOWN = "not a message this check knows; the causes found above are the best lead";

    // Each pattern (matched without regard to case) with its meaning, the most specific first.
    private static final String[][] MEANINGS = {
        {"can't load ia 32-bit .dll on a amd 64-bit platform",
         "wrong bitness: a 32-bit DLL in a 64-bit JVM; use the 64-bit build (windows-x64) or a 32-bit JVM"},
        {"can't load amd 64-bit .dll on a ia 32-bit platform",
         "wrong bitness: a 64-bit DLL in a 32-bit JVM; use the 32-bit build (windows-x86) or a 64-bit JVM"},
        {"can't load .* \\.dll on a .* platform",
         "wrong architecture: the DLL is built for another processor than this JVM; use the build that matches it"},
        {"can't find dependent libraries",
         "a DLL that this one imports was not found where the loader looks (for KXMedia.dll: Ondrix.dll, which"
             + " Windows looks for as if it were named alone, never beside KXMedia.dll: load it first by its full"
             + " path, --ondrix here, " + Names.ONDRIX_PATH + " for the loader, or put its folder on PATH)"},
        {"the specified procedure could not be found",
         "a DLL that this one imports was found but lacks a function or ordinal it needs (for KXMedia.dll: an"
             + " Ondrix.dll of another version, lacking engine ordinals)"},
        {"is not a valid win32 application",
         "the file is not a Windows DLL this JVM can load: damaged, truncated, not a PE file, or built for"
             + " another architecture"},
        {"the specified module could not be found",
         "the DLL file, or a DLL it imports, does not exist where it was looked for"},
        {"access is denied", "the JVM's user may not read or execute the DLL file or its folder"},
        {"no .* in java\\.library\\.path",
         "System.loadLibrary found no such DLL in any folder of java.library.path: set -Djava.library.path to"
             + " the folder that holds it"},
        {"already loaded in another classloader",
         "the DLL is already loaded by another class loader of this JVM; a native library binds to one only"},
        {"dynamic link library \\(dll\\) initialization routine failed",
         "a DLL's start-up failed while loading (the libraries have none of their own: look at Ondrix.dll)"},
        {"can't load this \\.dll \\(machine code=",
         "the DLL is built for a processor this JVM does not know; use the build that matches the JVM"},
        {"application control policy has blocked", BLOCKED_BY_POLICY},
        {"blocked by group policy", BLOCKED_BY_POLICY},
        {"contains a virus or potentially unwanted software", BLOCKED_BY_ANTIVIRUS},
        {"bad exe format", "the file is not a Windows DLL this JVM can load: damaged, truncated or not a PE file"},
    };

    /** The meaning of a JVM load failure message, or a plain statement that it is not one known. */
    public static String meaning(String message) {
        String text = message == null ? "" : message.toLowerCase(Locale.ROOT);
        for (String[] m : MEANINGS) {
            if (java.util.regex.Pattern.compile(m[0]).matcher(text).find()) return m[1];
        }
        return UNKNOWN;
    }

    /** Whether the message is one this class explains. */
    public static boolean known(String message) { return !meaning(message).equals(UNKNOWN); }

    /** Whether the message is an application control policy's or an antivirus's refusal. */
    public static boolean blocked(String message) {
        String meaning = meaning(message);
        return meaning.equals(BLOCKED_BY_POLICY) || meaning.equals(BLOCKED_BY_ANTIVIRUS);
    }
}
