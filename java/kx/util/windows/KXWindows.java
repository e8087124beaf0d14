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
 * parameter ({@code "keyPath is null"}) before any Windows call, and a string whose 8-bit copy
 * cannot be allocated {@code OutOfMemoryError("8-bit text copy")}.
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
     * Returns the value as text, whatever its type: at most 5000 bytes are read, and the bytes up
     * to the first zero byte become the text, one char each. A string value reads back exactly as
     * written; a value stored with its terminating zero gives the text before it. A 32-bit number
     * value gives the chars of its bytes in memory order up to the first zero byte: 0x41 reads
     * {@code "A"}, 0x41424344 reads {@code "DCBA"}, 0 reads {@code ""}. A multi-string value reads
     * as its first string.
     *
     * @param keyPath root name, backslash, sub-key path, e.g.
     *     {@code "HKEY_LOCAL_MACHINE\\SOFTWARE\\Example"}; the root one of HKEY_CLASSES_ROOT,
     *     HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_PERFORMANCE_DATA,
     *     HKEY_CURRENT_CONFIG, HKEY_DYN_DATA, spelt exactly so
     * @param valueName the value's name; {@code ""} is the key's default value
     * @return the value as text
     * @throws Exception {@code "Error reading key value \"<keyPath>/<valueName>\" : Erreur Windows
     *     : <system text>"}: the key cannot be opened for reading or the value cannot be read; a
     *     missing key or value gives {@code ... (2=0x2)}, no read access {@code ... (5=0x5)}
     * @throws Exception {@code "ERREUR : Manque de place pour stocker la réponse, mimimum :
     *     <bytes>"}: the value is longer than 5000 bytes ({@code <bytes>} is its size)
     * @throws Exception {@code "ERREUR : clé non-valide : <keyPath>"}: the key path has no
     *     backslash ({@code HKEY_LOCAL_MACHINE}, {@code HKEY_LOCAL_MACHINE/SOFTWARE})
     * @throws Exception {@code "ERREUR : début de clé non-valide : <root>"}: the root is not one of
     *     the seven ({@code HKLM\SOFTWARE}, {@code hkey_users\x}, {@code \x})
     * @throws Exception {@code "Erreur d'extraction de la clé racine de \"<keyPath>\""}: the root
     *     part has 80 characters or more
     * @throws NullPointerException {@code "keyPath is null"}, {@code "valueName is null"}
     */
    public static native String readRegisterKeyValue(String keyPath, String valueName) throws Exception;

    /**
     * Stores a string value ({@code REG_SZ}, its bytes without a terminating zero; {@code ""}
     * stores an empty value, which reads back as {@code ""}). Opens the key, creating it and every
     * missing key above it. Returns {@code true}; a failure raises (it never returns {@code false}
     * to the caller).
     *
     * @param keyPath the key path, as for {@link #readRegisterKeyValue}
     * @param valueName the value's name; {@code ""} is the key's default value
     * @param value the text to store; {@code ""} stores an empty value
     * @return true; a failure raises instead
     * @throws Exception {@code "ERREUR : erreur de création : <keyPath>/<sub-key>"}: the key cannot
     *     be opened or created (the sub-key part appears twice, once inside the key path)
     * @throws Exception {@code "ERREUR : erreur d'écriture de : <keyPath>/<valueName>=<value>"}:
     *     the value cannot be stored; keys created on the way stay
     * @throws Exception the key path messages of {@link #readRegisterKeyValue}
     * @throws NullPointerException {@code "keyPath is null"}, {@code "valueName is null"},
     *     {@code "value is null"}
     */
    public static native boolean writeRegisterKeyValue(String keyPath, String valueName, String value) throws Exception;

    /**
     * Stores a 32-bit number value ({@code REG_DWORD}, least significant byte first: -1 stores
     * 0xFFFFFFFF, 0x41 stores {@code 41 00 00 00}), creating the key as above. Returns
     * {@code true}.
     *
     * @param keyPath the key path, as for {@link #readRegisterKeyValue}
     * @param valueName the value's name; {@code ""} is the key's default value
     * @param value the number to store
     * @return true; a failure raises instead
     * @throws Exception {@code "ERREUR : erreur de création : <keyPath>/<sub-key>"}: the key cannot
     *     be opened or created
     * @throws Exception {@code "ERREUR : erreur <code> (<system text>) d'écriture de :
     *     <keyPath>/<valueName>=<value>"}: the value cannot be stored; {@code <code>} in decimal,
     *     the system text with its line break (CR LF before the closing parenthesis)
     * @throws Exception the key path messages of {@link #readRegisterKeyValue}
     * @throws NullPointerException {@code "keyPath is null"}, {@code "valueName is null"}
     */
    public static native boolean writeRegisterKeyValue(String keyPath, String valueName, int value) throws Exception;

    /**
     * Deletes the key, which must have no sub-keys (its values go with it). Returns {@code true}.
     *
     * @param keyPath the key path, as for {@link #readRegisterKeyValue}
     * @return true; a failure raises instead
     * @throws Exception {@code "ERREUR : erreur de suppression de : <root>/<sub-key>"}: Windows
     *     refuses: the key is missing, has sub-keys, or access is denied (no code is given)
     * @throws Exception the key path messages of {@link #readRegisterKeyValue}
     * @throws NullPointerException {@code "keyPath is null"}
     */
    public static native boolean deleteRegisterKey(String keyPath) throws Exception;

    /**
     * Deletes the value. When that leaves the key with no value and no sub-key, the key is deleted
     * too (one key only: its parent stays, even if it is now empty). Returns {@code true}. Needs
     * full access to the key.
     *
     * @param keyPath the key path, as for {@link #readRegisterKeyValue}
     * @param valueName the value's name; {@code ""} is the key's default value
     * @return true; a failure raises instead
     * @throws Exception {@code "ERREUR : clé non-valide : <keyPath>"}: the key cannot be opened
     *     with full access (missing, or access denied)
     * @throws Exception {@code "ERREUR : erreur <code> (<system text>) de suppression de :
     *     <keyPath>\\<valueName>"}: the value cannot be deleted (code 2 when it does not exist; the
     *     key is left as it was, even if empty); {@code <code>} in decimal, the system text with
     *     its line break (CR LF before the closing parenthesis)
     * @throws Exception the key path messages of {@link #readRegisterKeyValue}
     * @throws NullPointerException {@code "keyPath is null"}, {@code "valueName is null"}
     */
    public static native boolean deleteRegisterKeyValue(String keyPath, String valueName) throws Exception;

    // System clock.

    /**
     * Sets the clock to {@code javaTime} (milliseconds since 1970-01-01 00:00:00 UTC; every bit
     * counts: {@code setSystemTime(0)} sets 1970-01-01 00:00:00.000). Returns {@code true} when the
     * clock was set, {@code false} when it was not: a time before 1601-01-01 UTC or beyond what
     * Windows can represent (the clock is then untouched), or Windows refused (no right). Raises
     * nothing.
     *
     * @param javaTime milliseconds since 1970-01-01 00:00:00 UTC
     * @return true when the clock was set; false when the time is before 1601-01-01 UTC or beyond
     *     what Windows can represent, or when Windows refuses (no right); never raises
     */
    public static native boolean setSystemTime(long javaTime);

    /**
     * Shifts the clock by {@code shiftMillis} (negative moves it back): reads it, adds the shift,
     * writes it back. The time below one millisecond, and the time between the read and the write,
     * are lost; {@code adjustSystemTime(0)} drops the sub-millisecond part.
     *
     * @param shiftMillis the shift, negative to move the clock back
     * @throws Exception {@code "Error setting new SystemTime : Windows error : <system text>"}:
     *     Windows refuses, as a rule for lack of the right ({@code A required privilege is not held
     *     by the client. (1314=0x522)})
     * @throws Exception {@code "Error converting FileTime to SystemTime : Windows error : <system
     *     text>"}: the shifted time falls before 1601-01-01 UTC or beyond what Windows can
     *     represent
     * @throws Exception {@code "Error converting SystemTime to FileTime : Windows error : <system
     *     text>"}: the current time cannot be converted (not seen in practice)
     */
    public static native void adjustSystemTime(long shiftMillis) throws Exception;

    // CPU usage over a sampling interval, in percent.

    /**
     * Measures how busy the machine's processors were, all of them together, during an interval: it
     * samples the system's idle, kernel and user times ({@code GetSystemTimes}, each summed over
     * all processors), sleeps {@code intervalMillis} milliseconds, samples again, and returns 100 −
     * round(100 × idle time / (kernel + user time)) over the interval, kernel time including idle
     * time. Blocks the calling thread for the interval. Returns 0 to 100; 100 when no processor
     * time elapsed between the samples (an interval of 0 can give that). On a machine with more
     * than 64 processors, Windows sums these times over the calling thread's processor group only:
     * the figure is then that group's usage (idle and total still cover the same processors, so it
     * stays between 0 and 100).
     *
     * @param intervalMillis the sampling interval in milliseconds, 0 or more
     * @return the busy percentage, 0 to 100; 100 when no processor time elapsed between the samples
     * @throws Exception {@code "Invalid sampling interval : <n> milliseconds"}:
     *     {@code intervalMillis} is negative (at once, without sleeping)
     * @throws Exception {@code "Unable to get CPU idle time : Windows error : <system text>"}: a
     *     sample cannot be taken; a failure of the second sample comes after the full interval
     */
    public static native int getCpuUsage(int intervalMillis) throws Exception;

    // Directories, drives, disk space and memory.

    /**
     * Returns the Windows directory ({@code C:\Windows}).
     *
     * @return the path
     * @throws Exception {@code "Error getting windows directory : Windows error : <system text>"}:
     *     Windows fails, or the path is 260 characters or longer ({@code The data area passed to a
     *     system call is too small. (122=0x7A)})
     */
    public static native String getWindowsDirectory() throws Exception;

    /**
     * Returns the system directory ({@code C:\Windows\system32}; a 32-bit JVM on 64-bit Windows
     * gets the same text, which Windows redirects to {@code SysWOW64} for it).
     *
     * @return the path
     * @throws Exception {@code "Error getting system directory : Windows error : <system text>"}:
     *     as for {@link #getWindowsDirectory}
     */
    public static native String getSystemDirectory() throws Exception;

    /**
     * (Note the capital G.) Returns the root paths of the logical drives, in Windows' order, joined
     * by commas: {@code A:\,C:\,D:\}; one drive gives {@code C:\}; never a comma before the first
     * or after the last.
     *
     * @return the list
     * @throws Exception {@code "Error getting drives strings list : Windows error : <system
     *     text>"}: Windows fails, or the list does not fit 512 bytes ({@code ... (122=0x7A)})
     */
    public static native String GetLogicalDriveStrings() throws Exception;

    /**
     * Returns Windows' type code for the drive whose root path is given ({@code C:\}): 0 unknown, 1
     * not the root of a mounted volume (what a path that is no volume root gives, as a rule), 2
     * removable, 3 fixed, 4 network, 5 CD-ROM, 6 RAM disk. Raises nothing but a
     * {@code NullPointerException}.
     *
     * @param rootPath a drive's root path, e.g. {@code "C:\\"}
     * @return the type code; a path that is no volume root gives, as a rule, 1
     * @throws NullPointerException {@code "rootPath is null"}: the method then returns 0
     */
    public static native int getDriveType(String rootPath);

    /**
     * Returns the free bytes of the volume that holds {@code directory} (as a rule its root path,
     * {@code C:\}) available to the calling user: less than the volume's free bytes where disk
     * quotas apply.
     *
     * @param directory a directory of the volume, as a rule its root path
     * @return the free bytes
     * @throws Exception {@code "Error calling 'GetDiskFreeSpaceExA' fonction : Windows error :
     *     <system text>"}: the path does not exist or cannot be read ({@code ... (3=0x3)},
     *     {@code ... (21=0x15)} for a drive without its medium, an empty card reader or DVD drive:
     *     the call fails at once, with no "No disk" box, and the thread's error mode is left as it
     *     was)
     * @throws Exception {@code "Could not get the system version : Windows error : <system text>"}:
     *     the system version cannot be read (not seen in practice)
     * @throws Exception {@code "Could not load Kernel32.dll : Windows error : <system text>"}: (not
     *     seen in practice)
     * @throws Exception {@code "Could not get the address for 'GetDiskFreeSpaceExA' fonction :
     *     Windows error : <system text>"}: (not seen in practice)
     * @throws Exception {@code "Error calling 'GetDiskFreeSpace' fonction : Windows error : <system
     *     text>"}: only on Windows 95 before OSR2 and Windows NT 3.x, which take the older call;
     *     its result is then below 4 GiB (the count modulo 2^32)
     * @throws Exception {@code "Platform not supported"}: only on Win32s
     * @throws NullPointerException {@code "directory is null"}
     */
    public static native long getFreeDiskSpace(String directory) throws Exception;

    /**
     * Returns the machine's physical memory in bytes as Windows' {@code GlobalMemoryStatus} reports
     * it, an unsigned 32-bit count in a Java int: from 2 GiB to 4 GiB it reads negative
     * ({@code Integer.toUnsignedLong(n)} gives the count), and 4 GiB or more reads -1 (0xFFFFFFFF,
     * the count saturated, never its low 32 bits). A 32-bit JVM is told at most 2 GB unless its
     * {@code java} executable is large-address-aware; a 64-bit JVM is told the true count,
     * saturated as said. Raises nothing.
     *
     * @return the total physical memory, unsigned, saturated at 0xFFFFFFFF
     */
    public static native int getTotalPhysicalMemorySize();

    /**
     * Returns the available physical memory in bytes, with the same unsigned reading, saturation
     * and 2 GB limit of a 32-bit JVM as {@link #getTotalPhysicalMemorySize}. Raises nothing.
     *
     * @return the available physical memory, unsigned, saturated at 0xFFFFFFFF
     */
    public static native int getAvailablePhysicalMemorySize();

    // Services, addressed by display name.

    /**
     * Starts the service and waits until it is running: every 200 ms it asks the service's state
     * while the service reports "start pending". The wait gives up when the service's checkpoint
     * has not advanced for longer than its wait hint (at least 30 s), so a hung service does not
     * hold the thread for ever.
     *
     * @param displayName the service's display name (not its key name)
     * @throws Exception {@code "Unable to open SCManager : Windows error : <system text>"}: the
     *     manager cannot be reached or refuses the connection
     * @throws Exception {@code "Unable to get service key for service '<displayName>' : Windows
     *     error : <system text>"}: no service has that display name ({@code ... (1060=0x424)})
     * @throws Exception {@code "Unable to open service '<displayName>' (key '<key>') : Windows
     *     error : <system text>"}: the service cannot be opened for the operation: {@code ...
     *     (5=0x5)} where its rights refuse the caller that start or stop (see above)
     * @throws Exception {@code "Unable to start service '<displayName>' (key '<key>') : Windows
     *     error : <system text>"}: Windows refuses the start: already running ({@code ...
     *     (1056=0x420)}), disabled ({@code ... (1058=0x422)}), ...
     * @throws Exception {@code "Service '<displayName>' (key '<key>') seems not to be started"}:
     *     the service ended in a state other than running (it stopped again, paused) or stayed
     *     pending past its wait
     * @throws NullPointerException {@code "displayName is null"}
     */
    public static native void startService(String displayName) throws Exception;

    /**
     * Stops the service and waits until it is stopped, as {@link #startService} waits (polling
     * every 200 ms while "stop pending", at least one pause even when the stop completes at once,
     * giving up as above).
     *
     * @param displayName the service's display name
     * @throws Exception the manager, key and open messages of {@link #startService}
     * @throws Exception {@code "Unable to stop service '<displayName>' (key '<key>') : Windows
     *     error : <system text>"}: Windows refuses the stop: not running ({@code ...
     *     (1062=0x426)}), ...
     * @throws Exception {@code "Service '<displayName>' (key '<key>') seems not to be stopped"}: it
     *     ended in another state or stayed pending past its wait
     * @throws NullPointerException {@code "displayName is null"}
     */
    public static native void stopService(String displayName) throws Exception;

    /**
     * Returns the service's current state, unchanged: 1 stopped, 2 start pending, 3 stop pending, 4
     * running, 5 continue pending, 6 pause pending, 7 paused.
     *
     * @param displayName the service's display name
     * @return the state, 1 to 7
     * @throws Exception the manager, key and open messages of {@link #startService}
     * @throws Exception {@code "Unable to get status for service '<displayName>' (key '<key>') :
     *     Windows error : <system text>"}: the state cannot be read
     * @throws NullPointerException {@code "displayName is null"}
     */
    public static native int getServiceStatus(String displayName) throws Exception;

    /**
     * Returns the display names of the Win32 services (own-process and shared-process services; no
     * drivers) joined by commas, in the manager's order, with no comma before the first or after
     * the last: all services for {@code false}, those running, pending or paused for {@code true}.
     * The list has no length limit: the manager is read page by page until it has given every
     * service. {@code ""} when there is none. A display name holding a comma stands unchanged, so
     * such a list cannot be split back without ambiguity; names are neither quoted nor escaped.
     *
     * @param activeOnly true for the services that are running, pending or paused only
     * @return the names; {@code ""} when there is none
     * @throws Exception {@code "Unable to open SCManager : Windows error : <system text>"}: the
     *     manager cannot be reached or refuses to list its services
     * @throws Exception {@code "Unable to get size needed for services list : Windows error :
     *     <system text>"}: the manager cannot say how large the list is
     * @throws Exception {@code "Unable to get services list : Windows error : <system text>"}: a
     *     page of the list cannot be read; the text is that page's error
     */
    public static native String getServicesList(boolean activeOnly) throws Exception;

    // Administrator check.

    /**
     * Returns {@code true} when the process's security context is granted access reserved to the
     * local Administrators group (the group enabled in its token), {@code false} otherwise. Under
     * User Account Control an administrator's unelevated process gets {@code false} (the group is
     * in its token for deny only). The check itself runs as the process on the calling thread; a
     * thread that was impersonating a client (a server thread on a named pipe, for instance) holds
     * exactly the same impersonation afterwards, and a thread that was not impersonating holds
     * none. Raises nothing: a check that fails on the way (memory, token) also answers
     * {@code false}.
     *
     * @return true for a member of Administrators (enabled in the token); false otherwise, also
     *     when the check itself fails; never raises
     */
    public static native boolean isAdministratorNT();

    // Shell shortcuts and console.

    /**
     * Saves a shell shortcut ({@code .lnk}) at {@code linkFile} pointing at {@code target}, with
     * the working directory, command-line arguments, icon ({@code iconFile}, icon index 0) and
     * description given; {@code ""} leaves a field empty. Returns {@code true} when the file was
     * saved, {@code false} when the shell's link object cannot be made or the file cannot be saved
     * (a missing folder, no right to write there, a path of 260 characters or more). Raises no
     * {@code Exception}; a field the shell refuses is left as it was and the shortcut saved anyway.
     * Leaves the calling thread's COM state as it found it: a thread in no apartment joins a
     * single-threaded one for the call and leaves it again before returning; a thread already in an
     * apartment, single-threaded or multithreaded, is used as it is and stays there. A drive
     * without its medium fails the save ({@code false}) instead of showing a "No disk" box.
     *
     * @param target the shortcut's target
     * @param workingDirectory its working directory; {@code ""} for none
     * @param arguments its command-line arguments; {@code ""} for none
     * @param linkFile the path of the shortcut file to write, fewer than 260 characters
     * @param iconFile the file holding its icon (icon 0); {@code ""} for none
     * @param description its description; {@code ""} for none
     * @return true when the file was saved; false when the shell's link object cannot be made or
     *     the file cannot be saved (e.g. a missing folder, a path too long); never raises an
     *     {@code Exception}
     * @throws NullPointerException {@code "target is null"}, {@code "workingDirectory is null"},
     *     {@code "arguments is null"}, {@code "linkFile is null"}, {@code "iconFile is null"},
     *     {@code "description is null"}: that argument is null; nothing is created
     */
    public static native boolean createLink(String target, String workingDirectory, String arguments,
                                            String linkFile, String iconFile, String description);

    /**
     * Sends a Ctrl+Break event to every process attached to this process's console, this one
     * included (a JVM prints its thread dump on Ctrl+Break). Returns {@code true} when the event
     * was sent, {@code false} otherwise (a JVM without a console: {@code javaw}, a service). Raises
     * nothing. A console JVM started with {@code -Xrs} does not handle the break: it ends that JVM
     * and every process on the console.
     *
     * @return true when the event was sent; false otherwise, e.g. a JVM without a console (javaw, a
     *     service); never raises
     */
    public static native boolean sendCtrlBreak();

    /**
     * Not implemented: always raises, whatever its arguments.
     *
     * @param stream not read
     * @param handle not read
     * @throws Exception {@code "changeStdStream not implemented"}: always
     */
    public static native void changeStdStream(int stream, int handle) throws Exception;
}
