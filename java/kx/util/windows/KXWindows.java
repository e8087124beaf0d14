package kx.util.windows;

/**
 * Windows facilities for Java: registry, system clock, CPU usage, disks and memory,
 * services, administrator check, shell shortcuts and console break.
 * Implemented by the native library KXWindows, which must be loaded once before the first
 * call: {@link kx.util.load.KXNativeLoader#loadWindows()} takes the DLL of this JVM's
 * architecture from the jar (or from a folder of installed DLLs) and loads it;
 * {@code System.loadLibrary("KXWindows")} loads it from {@code java.library.path} instead.
 *
 * <p>Failures are raised as {@code java.lang.Exception} with a text message; a method that
 * raises returns {@code null}, {@code false} or 0, which the caller never sees. Most messages
 * end in {@code " : Windows error : "} and the system's text for the error followed by its
 * code, as in {@code "Access is denied. (5=0x5)"}; the registry's messages are in French. A
 * {@code null} where a string is expected raises {@code NullPointerException} naming the
 * parameter ({@code "keyPath is null"}) before any Windows call.
 *
 * <p>Texts go to Windows and come back as 8-bit text in the process's ANSI code page
 * ({@code GetACP()}, UTF-8 included): a char the code page lacks becomes {@code ?}, never a
 * look-alike, and bytes read back decode as the code page defines them (1252: 0x80 is
 * U+20AC). Messages reach Java as their own characters under every code page; a system text
 * the code page cannot hold comes in U.S. English.
 *
 * <p>Every method runs on the calling thread and keeps nothing between calls.
 */
public final class KXWindows {
    private KXWindows() {}

    // Registry; a key path is "ROOT\sub\key", ROOT one of the seven HKEY_* names.

    /**
     * Reads a registry value as text. The value is read whatever its type, at most 5000
     * bytes, and its bytes up to the first zero byte become the text, one char each: a string
     * value reads as written, a 32-bit number as the chars of its bytes in memory order (0x41
     * reads as {@code "A"}, 0 as {@code ""}), a multi-string as its first string.
     *
     * @param keyPath root name, backslash, sub-key path, e.g.
     *     {@code "HKEY_LOCAL_MACHINE\\SOFTWARE\\Example"}; the root one of HKEY_CLASSES_ROOT,
     *     HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_PERFORMANCE_DATA,
     *     HKEY_CURRENT_CONFIG, HKEY_DYN_DATA, spelt exactly so
     * @param valueName the value's name; {@code ""} is the key's default value
     * @return the value as text
     * @throws Exception {@code "Error reading key value \"<keyPath>/<valueName>\" : Erreur
     *     Windows : <system text>"} when the key or the value cannot be read (code 2 when
     *     missing); {@code "ERREUR : Manque de place pour stocker la réponse, mimimum : <bytes>"}
     *     for a value over 5000 bytes; {@code "ERREUR : clé non-valide : <keyPath>"} without a
     *     backslash; {@code "ERREUR : début de clé non-valide : <root>"} for an unknown root;
     *     {@code "Erreur d'extraction de la clé racine de \"<keyPath>\""} for a root part of 80
     *     characters or more; {@code NullPointerException} for a null argument
     */
    public static native String readRegisterKeyValue(String keyPath, String valueName) throws Exception;

    /**
     * Stores a string value (REG_SZ, without a terminating zero), creating the key and every
     * missing key above it.
     *
     * @param keyPath the key path, as for {@link #readRegisterKeyValue}
     * @param valueName the value's name; {@code ""} is the key's default value
     * @param value the text to store; {@code ""} stores an empty value
     * @return true; a failure raises instead
     * @throws Exception {@code "ERREUR : erreur de création : <keyPath>/<sub-key>"} when the
     *     key cannot be opened or created; {@code "ERREUR : erreur d'écriture de :
     *     <keyPath>/<valueName>=<value>"} when the value cannot be stored (a failed write may
     *     leave the keys it created); the key path messages of {@link #readRegisterKeyValue};
     *     {@code NullPointerException} for a null argument
     */
    public static native boolean writeRegisterKeyValue(String keyPath, String valueName, String value) throws Exception;

    /**
     * Stores a 32-bit number value (REG_DWORD, least significant byte first; -1 stores
     * 0xFFFFFFFF), creating the key and every missing key above it.
     *
     * @param keyPath the key path, as for {@link #readRegisterKeyValue}
     * @param valueName the value's name; {@code ""} is the key's default value
     * @param value the number to store
     * @return true; a failure raises instead
     * @throws Exception {@code "ERREUR : erreur de création : <keyPath>/<sub-key>"} when the
     *     key cannot be opened or created; {@code "ERREUR : erreur <code> (<system text>)
     *     d'écriture de : <keyPath>/<valueName>=<value>"} when the value cannot be stored (the
     *     system text keeps its CR LF line break); the key path messages of
     *     {@link #readRegisterKeyValue}; {@code NullPointerException} for a null argument
     */
    public static native boolean writeRegisterKeyValue(String keyPath, String valueName, int value) throws Exception;

    /**
     * Deletes a key that has no sub-keys (its values go with it).
     *
     * @param keyPath the key path, as for {@link #readRegisterKeyValue}
     * @return true; a failure raises instead
     * @throws Exception {@code "ERREUR : erreur de suppression de : <root>/<sub-key>"} when
     *     the key cannot be deleted (missing, has sub-keys, access denied; no code is given);
     *     the key path messages of {@link #readRegisterKeyValue};
     *     {@code NullPointerException} for a null argument
     */
    public static native boolean deleteRegisterKey(String keyPath) throws Exception;

    /**
     * Deletes a value; when that leaves the key with no value and no sub-key, deletes the key
     * too (its parent stays, even if empty).
     *
     * @param keyPath the key path, as for {@link #readRegisterKeyValue}
     * @param valueName the value's name; {@code ""} is the key's default value
     * @return true; a failure raises instead
     * @throws Exception {@code "ERREUR : clé non-valide : <keyPath>"} when the key cannot be
     *     opened with full access (missing, or access denied); {@code "ERREUR : erreur <code>
     *     (<system text>) de suppression de : <keyPath>\<valueName>"} when the value cannot be
     *     deleted (code 2 when missing; the system text keeps its CR LF line break); the key
     *     path messages of {@link #readRegisterKeyValue}; {@code NullPointerException} for a
     *     null argument
     */
    public static native boolean deleteRegisterKeyValue(String keyPath, String valueName) throws Exception;

    // System clock.

    /**
     * Sets the system clock (UTC) to a Java time, to the millisecond. Needs the right to
     * change the system time (an elevated administrator, LocalSystem or LOCAL SERVICE).
     *
     * @param javaTime milliseconds since 1970-01-01 00:00:00 UTC
     * @return true when the clock was set; false when the time is before 1601-01-01 UTC or
     *     beyond what Windows can represent, or when Windows refuses (no right); never raises
     */
    public static native boolean setSystemTime(long javaTime);

    /**
     * Shifts the system clock by a number of milliseconds (what is below a millisecond is
     * dropped). Needs the right to change the system time, as {@link #setSystemTime}.
     *
     * @param shiftMillis the shift, negative to move the clock back
     * @throws Exception {@code "Error setting new SystemTime : Windows error : <system text>"}
     *     when Windows refuses (as a rule, a missing right); {@code "Error converting FileTime
     *     to SystemTime : Windows error : <system text>"} when the shifted time is before
     *     1601-01-01 UTC or beyond what Windows can represent; {@code "Error converting
     *     SystemTime to FileTime : Windows error : <system text>"}; the clock is then unchanged
     */
    public static native void adjustSystemTime(long shiftMillis) throws Exception;

    // CPU usage over a sampling interval, in percent.

    /**
     * Measures how busy the machine's processors were, all together, during an interval:
     * samples the system's idle, kernel and user times, sleeps, samples again, and returns
     * 100 minus the idle share of the elapsed processor time, rounded. Blocks the calling
     * thread for the interval.
     *
     * @param intervalMillis the sampling interval in milliseconds, 0 or more
     * @return the busy percentage, 0 to 100; 100 when no processor time elapsed between the
     *     samples
     * @throws Exception {@code "Invalid sampling interval : <n> milliseconds"} for a negative
     *     interval (at once, without sleeping); {@code "Unable to get CPU idle time : Windows
     *     error : <system text>"} when a sample cannot be taken
     */
    public static native int getCpuUsage(int intervalMillis) throws Exception;

    // Directories, drives, disk space and memory.

    /**
     * Returns the Windows directory, e.g. {@code "C:\\Windows"}.
     *
     * @return the path
     * @throws Exception {@code "Error getting windows directory : Windows error : <system
     *     text>"}, also when the path is 260 characters or longer
     */
    public static native String getWindowsDirectory() throws Exception;

    /**
     * Returns the system directory, e.g. {@code "C:\\Windows\\system32"}. A 32-bit JVM on
     * 64-bit Windows gets the same path, which Windows redirects to SysWOW64 for it.
     *
     * @return the path
     * @throws Exception {@code "Error getting system directory : Windows error : <system
     *     text>"}, also when the path is 260 characters or longer
     */
    public static native String getSystemDirectory() throws Exception;

    /**
     * Lists the root paths of the logical drives joined by commas, e.g.
     * {@code "A:\\,C:\\,D:\\"}, no comma before the first or after the last.
     *
     * @return the list
     * @throws Exception {@code "Error getting drives strings list : Windows error : <system
     *     text>"}
     */
    public static native String GetLogicalDriveStrings() throws Exception;

    /**
     * Returns the type of a drive: 0 unknown, 1 not the root of a mounted volume, 2
     * removable, 3 fixed, 4 network, 5 CD-ROM, 6 RAM disk.
     *
     * @param rootPath a drive's root path, e.g. {@code "C:\\"}
     * @return the type code; a path that is no volume root gives, as a rule, 1
     * @throws NullPointerException {@code rootPath} is null (the method then returns 0)
     */
    public static native int getDriveType(String rootPath);

    /**
     * Returns the free bytes of a volume available to the calling user (less than the
     * volume's free bytes when disk quotas apply).
     *
     * @param directory a directory of the volume, as a rule its root path
     * @return the free bytes
     * @throws Exception {@code "Error calling 'GetDiskFreeSpaceExA' fonction : Windows error :
     *     <system text>"} for a path that does not exist or cannot be read, at once with
     *     error 21 for a drive without its medium (no "No disk" box is shown); seldom
     *     {@code "Could not get the system version : Windows error : <system text>"},
     *     {@code "Could not load Kernel32.dll : Windows error : <system text>"},
     *     {@code "Could not get the address for 'GetDiskFreeSpaceExA' fonction : Windows
     *     error : <system text>"}; on Windows 95 before OSR2 and NT 3.x {@code "Error
     *     calling 'GetDiskFreeSpace' fonction : Windows error : <system text>"}; on Win32s
     *     {@code "Platform not supported"}; {@code NullPointerException} for a null path
     */
    public static native long getFreeDiskSpace(String directory) throws Exception;

    /**
     * Returns the physical memory in bytes as an unsigned 32-bit count held in an int:
     * 2 GiB to 4 GiB read negative ({@code Integer.toUnsignedLong} gives the count), and 4
     * GiB or more reads -1 (0xFFFFFFFF). A 32-bit JVM is told at most 2 GB unless its
     * executable is large-address-aware.
     *
     * @return the total physical memory, unsigned, saturated at 0xFFFFFFFF
     */
    public static native int getTotalPhysicalMemorySize();

    /**
     * Returns the available physical memory in bytes, as {@link #getTotalPhysicalMemorySize}
     * does the total: unsigned 32 bits, saturated at 0xFFFFFFFF (-1), at most 2 GB for a
     * 32-bit JVM that is not large-address-aware.
     *
     * @return the available physical memory, unsigned, saturated at 0xFFFFFFFF
     */
    public static native int getAvailablePhysicalMemorySize();

    // Services, addressed by display name.

    /**
     * Starts a service and waits until it runs: polls every 200 ms while it is start-pending,
     * and gives up when its checkpoint stands still for longer than its wait hint (at least 30
     * s). Asks the service manager only to connect, which every user may; the service's own
     * rights then decide: by default an administrator (elevated) or LocalSystem only, unless the
     * service grants its start to others.
     *
     * @param displayName the service's display name (not its key name)
     * @throws Exception {@code "Unable to open SCManager : Windows error : <system text>"}
     *     when the manager cannot be reached; {@code "Unable to get service key for service '<name>' : Windows
     *     error : <system text>"} when no service has that display name; {@code "Unable to open
     *     service '<name>' (key '<key>') : Windows error : <system text>"}, also where the
     *     service's rights refuse the caller its start ({@code "... (5=0x5)"}); {@code "Unable to
     *     start service '<name>' (key '<key>') : Windows error : <system text>"} (e.g. already
     *     running, disabled); {@code "Service '<name>' (key '<key>') seems not to be started"}
     *     when it ends in another state or stays pending; {@code NullPointerException} for null
     */
    public static native void startService(String displayName) throws Exception;

    /**
     * Stops a service and waits until it is stopped, as {@link #startService} waits for a
     * start. Whether the caller may stop the service is up to the service's own rights, as for
     * a start.
     *
     * @param displayName the service's display name
     * @throws Exception the manager, key and open messages of {@link #startService};
     *     {@code "Unable to stop service '<name>' (key '<key>') : Windows error : <system
     *     text>"} (e.g. not running); {@code "Service '<name>' (key '<key>') seems not to be
     *     stopped"} when it ends in another state or stays pending;
     *     {@code NullPointerException} for null
     */
    public static native void stopService(String displayName) throws Exception;

    /**
     * Returns a service's state: 1 stopped, 2 start pending, 3 stop pending, 4 running, 5
     * continue pending, 6 pause pending, 7 paused. Any user may: the manager is asked only to
     * connect, the service only for its status.
     *
     * @param displayName the service's display name
     * @return the state, 1 to 7
     * @throws Exception the manager, key and open messages of {@link #startService};
     *     {@code "Unable to get status for service '<name>' (key '<key>') : Windows error :
     *     <system text>"}; {@code NullPointerException} for null
     */
    public static native int getServiceStatus(String displayName) throws Exception;

    /**
     * Lists the display names of the Win32 services joined by commas, however many there
     * are, in the manager's order. A name that holds a comma stands unchanged, so such a list
     * cannot be split back without ambiguity. Any user may: the manager is asked only to connect
     * and enumerate.
     *
     * @param activeOnly true for the services that are running, pending or paused only
     * @return the names; {@code ""} when there is none
     * @throws Exception {@code "Unable to open SCManager : Windows error : <system text>"};
     *     {@code "Unable to get size needed for services list : Windows error : <system text>"}
     *     when the manager cannot say how large the list is;
     *     {@code "Unable to get services list : Windows error : <system text>"} with the error
     *     of the listing call that failed
     */
    public static native String getServicesList(boolean activeOnly) throws Exception;

    // Administrator check.

    /**
     * Tells whether the calling thread's security context is granted access reserved to the
     * local Administrators group. Under UAC an administrator's unelevated process gets false.
     * A thread that impersonates a client keeps that impersonation; the check is made as the
     * process.
     *
     * @return true for a member of Administrators (enabled in the token); false otherwise,
     *     also when the check itself fails; never raises
     */
    public static native boolean isAdministratorNT();

    // Shell shortcuts and console.

    /**
     * Saves a shell shortcut (.lnk) file. Leaves the calling thread's COM state as it found it:
     * a thread in no apartment joins a single-threaded one for the call only; one already in an
     * apartment (single-threaded or multithreaded) is used and stays there. A drive without its
     * medium fails the save instead of showing a "No disk" box.
     *
     * @param target the shortcut's target
     * @param workingDirectory its working directory; {@code ""} for none
     * @param arguments its command-line arguments; {@code ""} for none
     * @param linkFile the path of the shortcut file to write, fewer than 260 characters
     * @param iconFile the file holding its icon (icon 0); {@code ""} for none
     * @param description its description; {@code ""} for none
     * @return true when the file was saved; false when the shell's link object cannot be made
     *     or the file cannot be saved (e.g. a missing folder, a path too long); never raises
     *     an {@code Exception}
     * @throws NullPointerException an argument is null; its name is the message's start
     */
    public static native boolean createLink(String target, String workingDirectory, String arguments,
                                            String linkFile, String iconFile, String description);

    /**
     * Sends a Ctrl+Break to every process attached to this process's console, this one
     * included. A console JVM started with -Xrs does not handle the break: it ends that JVM and
     * every process on the console.
     *
     * @return true when the event was sent; false otherwise, e.g. a JVM without a console
     *     (javaw, a service); never raises
     */
    public static native boolean sendCtrlBreak();

    /**
     * Not implemented: always raises.
     *
     * @param stream not read
     * @param handle not read
     * @throws Exception always, {@code "changeStdStream not implemented"}
     */
    public static native void changeStdStream(int stream, int handle) throws Exception;
}
