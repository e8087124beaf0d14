/**
 * Windows facilities that the Java platform does not offer, in one class,
 * {@link kx.util.windows.KXWindows}: the registry by textual key path, the system clock, CPU
 * usage, the Windows and system folders, drives, free space and physical memory, Windows
 * services, the administrator check, shell shortcuts and the console break. Its methods are
 * served by {@code KXWindows.dll}, which {@link kx.util.load.KXNativeLoader#loadWindows()} loads;
 * it needs only Windows' own DLLs.
 */
package kx.util.windows;
