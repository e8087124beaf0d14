/**
 * What the loader ({@code kx.util.load}) and the load check command ({@code kx.util.check})
 * share: the PE file reader, the JNI symbol names, the meaning of the JVM's load messages and
 * the analysis behind a load's report. Not an API: no application should use it, and the
 * module does not export it.
 */
package kx.util.internal;
