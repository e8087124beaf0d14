/**
 * An audio matrix (inputs routed to outputs) in the audio engine {@code Ondrix.dll}:
 * {@link kx.util.kxmedia.KXMediaNative} holds the methods, each forwarded to one engine
 * operation by {@code KXMedia.dll}, which
 * {@link kx.util.load.KXNativeLoader#loadMedia(java.nio.file.Path)} loads with the engine; an
 * engine status other than 0 is raised as {@link kx.util.kxmedia.KXMediaNativeException}, and the
 * value classes carry the results made of two numbers.
 */
package kx.util.kxmedia;
