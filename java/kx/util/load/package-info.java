/**
 * One call to load the KX native libraries: {@link kx.util.load.KXNativeLoader} takes the DLLs
 * of the running JVM's architecture from the jar (or from a folder of installed ones), checks
 * them and loads them, the audio engine by its full path first.
 */
package kx.util.load;
