package kx.util.kxmedia;

/**
 * The audio matrix engine for Java. A matrix handle comes from createMatrix and is passed
 * first to every other method until deleteMatrix. Implemented by the native library KXMedia,
 * which forwards each method to one operation of the engine library Ondrix.dll and must be
 * loaded once before the first call: {@link kx.util.load.KXNativeLoader#loadMedia(java.nio.file.Path)}
 * loads the engine by its full path, then the DLL of this JVM's architecture from the jar (or
 * from a folder of installed DLLs); {@code System.loadLibrary("KXMedia")} loads it from
 * {@code java.library.path} instead, and then needs Ondrix.dll where Windows looks for a
 * program's DLLs.
 *
 * <p>A status other than 0 from the engine is raised as {@link KXMediaNativeException}
 * carrying it; the method then returns 0, 0.0 or null, which the caller never sees. Any
 * number that designates no live matrix (0, a number createMatrix did not return, such as a
 * handle narrowed to an int, the handle of a deleted matrix or of one whose deleteMatrix has
 * begun) raises {@code IllegalArgumentException("matrix handle <handle> designates no matrix")}
 * and a null string {@code NullPointerException("<parameter> is null")}, both before the
 * engine is called: no number can crash the virtual machine.
 *
 * <p>When the exception class or a value class (or its constructor) cannot be found, the
 * library shows a message box captioned "Error" naming it (only where the process's window
 * station is visible and outside session 0, not in a service), raises nothing of its own, and
 * the virtual machine's {@code NoClassDefFoundError} or {@code NoSuchMethodError} reaches the
 * caller.
 *
 * <p>Texts go to the engine and come back as 8-bit text in the process's ANSI code page
 * ({@code GetACP()}, UTF-8 included; a char the code page lacks becomes {@code ?}). Engine
 * texts hold at most 499 bytes, cut between whole characters.
 *
 * <p>When the library cannot allocate a string's 8-bit copy, or createMatrix its matrix cell, it
 * raises {@code OutOfMemoryError("8-bit text copy")} or {@code OutOfMemoryError("matrix cell")}
 * and calls nothing further.
 */
public final class KXMediaNative {
    private KXMediaNative() {}

    /**
     * Creates a matrix: engine operation 1 (create matrix) with a, b and c unchanged. Returns
     * its handle, a positive number above 2<sup>32</sup> (keep it in a long) that no other
     * createMatrix of the process returns, to pass to every other method until
     * {@code deleteMatrix}. After a failed status: 0, and no handle exists.
     *
     * @param a passed to the engine unchanged; its meaning is the engine's
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @param c passed to the engine unchanged; its meaning is the engine's
     * @return the matrix handle; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     */
    public static native long createMatrix(int a, int b, int c) throws KXMediaNativeException;

    /**
     * Deletes the matrix: engine operation 2 (delete matrix). The matrix is first marked
     * closing, then this method waits until every call in flight on it in other threads has
     * had the engine's answer, and only then calls the engine: the engine never deletes a
     * matrix that a call is using. A call is in flight only while its engine operation runs;
     * what follows the answer (raising a status, building a value object or a text, a
     * diagnostic message box) keeps no delete waiting, so Java code that runs there (a class
     * loader, a constructor, a UI thread's message loop) may delete the same matrix, and the
     * call still returns what the engine gave. The wait yields, then sleeps a millisecond at a
     * time.
     *
     * <p>From the moment the delete begins, every call given the handle, another deleteMatrix
     * included, raises {@code IllegalArgumentException} before the engine is called. Of two
     * deletes at once, at most one reaches the engine; the other raises
     * {@code IllegalArgumentException}, also when the engine then refuses the first, after
     * which the handle is valid again and the delete can be repeated (calls refused while the
     * delete waited were refused rightly: they came while the matrix was being closed). The
     * deleted matrix's cell serves a later createMatrix under another handle: the library holds
     * one 64-byte cell per matrix live at once, allocated 1,024 at a time, and no more.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void deleteMatrix(long handle) throws KXMediaNativeException;

    /**
     * Returns the engine's answer to engine operation 3 (get matrix number of inputs),
     * unchanged whatever its sign. The engine reports no status here, so no
     * {@code KXMediaNativeException} is ever raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param a passed to the engine unchanged; its meaning is the engine's
     * @return the engine's answer, unchanged; 0 when the handle designates no matrix
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getMatrixNofInputs(long handle, int a);

    /**
     * Returns the engine's answer to engine operation 4 (get matrix number of outputs),
     * unchanged whatever its sign. The engine reports no status here, so no
     * {@code KXMediaNativeException} is ever raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param a passed to the engine unchanged; its meaning is the engine's
     * @return the engine's answer, unchanged; 0 when the handle designates no matrix
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getMatrixNofOutputs(long handle, int a);

    /**
     * Returns the engine's answer to engine operation 5 (get matrix input type), unchanged
     * whatever its sign. The engine reports no status here, so no
     * {@code KXMediaNativeException} is ever raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @return the engine's answer, unchanged; 0 when the handle designates no matrix
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getMatrixInputType(long handle, int input);

    /**
     * Returns the engine's answer to engine operation 6 (get matrix output type), unchanged
     * whatever its sign. The engine reports no status here, so no
     * {@code KXMediaNativeException} is ever raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @return the engine's answer, unchanged; 0 when the handle designates no matrix
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getMatrixOutputType(long handle, int output);

    /**
     * Calls engine operation 7 (set matrix input connection) with a, b, c, d, value. Returns
     * nothing; a failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param a passed to the engine unchanged; its meaning is the engine's
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @param c passed to the engine unchanged; its meaning is the engine's
     * @param d passed to the engine unchanged; its meaning is the engine's
     * @param value the value to set, passed unchanged
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void setMatrixInputConnection(long handle, int a, int b, int c, int d, int value) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 8 (get matrix input connection) writes (preset to
     * -1, so -1 comes back when the engine succeeds without writing it). After a failed status:
     * 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param a passed to the engine unchanged; its meaning is the engine's
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @param c passed to the engine unchanged; its meaning is the engine's
     * @param d passed to the engine unchanged; its meaning is the engine's
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getMatrixInputConnection(long handle, int a, int b, int c, int d) throws KXMediaNativeException;

    /**
     * Returns the engine's answer to engine operation 9 (get matrix number of codec formats),
     * unchanged whatever its sign. The engine reports no status here, so no
     * {@code KXMediaNativeException} is ever raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @return the engine's answer, unchanged; 0 when the handle designates no matrix
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getMatrixNofCodecFormats(long handle);

    /**
     * Describes one codec format: engine operation 10 (get matrix codec format description),
     * which writes a text and a number. Returns them joined by a comma (text, {@code ,}, the
     * number in decimal, no blanks), e.g. {@code text,2}; an empty text with 0 gives
     * {@code ,0}. After a failed status: null.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param format the entry of the codec format catalogue (see {@link #getMatrixNofCodecFormats})
     * @return the engine's text; null after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native String getMatrixCodecFormatDescription(long handle, int format) throws KXMediaNativeException;

    /**
     * Returns a new {@code KXMediaNativeAudioFileDesc} built from the two values that engine
     * operation 11 (get matrix audio file description) writes, in that order (each preset to
     * -1, so -1 comes back for a value the engine leaves unwritten). The file name goes to the
     * engine as 8-bit text. After a failed status: null.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param fileName the file name, passed to the engine as 8-bit text; not null
     * @return the new value object; null after a failure or when its class is missing
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     * @throws NullPointerException {@code fileName} is null (raised before the engine is called)
     */
    public static native KXMediaNativeAudioFileDesc getMatrixAudioFileDescription(long handle, String fileName) throws KXMediaNativeException;

    /**
     * Returns the engine's answer to engine operation 12 (get matrix number of processors),
     * unchanged whatever its sign. The engine reports no status here, so no
     * {@code KXMediaNativeException} is ever raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @return the engine's answer, unchanged; 0 when the handle designates no matrix
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getMatrixNofProcessors(long handle);

    /**
     * Returns the text that engine operation 13 (get matrix processor name) writes (at most 499
     * characters; an empty text gives the empty string). After a failed status: null.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param processor the entry of the processor catalogue (see {@link #getMatrixNofProcessors})
     * @return the engine's text; null after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native String getMatrixProcessorName(long handle, int processor) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 14 (get matrix processor number of params) writes
     * (preset to -1, so -1 comes back when the engine succeeds without writing it). After a
     * failed status: 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param processor the entry of the processor catalogue (see {@link #getMatrixNofProcessors})
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getMatrixProcessorNofParams(long handle, int processor) throws KXMediaNativeException;

    /**
     * Returns the text that engine operation 15 (get matrix processor param name) writes (at
     * most 499 characters; an empty text gives the empty string). After a failed status: null.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param processor the entry of the processor catalogue (see {@link #getMatrixNofProcessors})
     * @param param the parameter of that processor (see {@link #getMatrixProcessorNofParams})
     * @return the engine's text; null after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native String getMatrixProcessorParamName(long handle, int processor, int param) throws KXMediaNativeException;

    /**
     * Returns a new {@code KXMediaNativeParamMinMax} built from the two values that engine
     * operation 16 (get matrix processor param min max) writes, in that order (each preset to
     * -1, so -1 comes back for a value the engine leaves unwritten). After a failed status:
     * null.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param processor the entry of the processor catalogue (see {@link #getMatrixNofProcessors})
     * @param param the parameter of that processor (see {@link #getMatrixProcessorNofParams})
     * @return the new value object; null after a failure or when its class is missing
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native KXMediaNativeParamMinMax getMatrixProcessorParamMinMax(long handle, int processor, int param) throws KXMediaNativeException;

    /**
     * Calls engine operation 17 (set input state) with input, b, value. Returns nothing; a
     * failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @param value the value to set, passed unchanged
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void setInputState(long handle, int input, int b, int value) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 18 (get input state) writes. After a failed status:
     * 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getInputState(long handle, int input, int b) throws KXMediaNativeException;

    /**
     * Calls engine operation 19 (set input volume) with input, b, value. Returns nothing; a
     * failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @param value the value to set, passed unchanged
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void setInputVolume(long handle, int input, int b, float value) throws KXMediaNativeException;

    /**
     * Returns the float that engine operation 20 (get input volume) writes. After a failed
     * status: 0.0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @return the engine's value; 0.0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native float getInputVolume(long handle, int input, int b) throws KXMediaNativeException;

    /**
     * Calls engine operation 21 (set input meter point) with input, value. Returns nothing; a
     * failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param value the value to set, passed unchanged
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void setInputMeterPoint(long handle, int input, int value) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 22 (get input meter point) writes. After a failed
     * status: 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getInputMeterPoint(long handle, int input) throws KXMediaNativeException;

    /**
     * Returns a new {@code KXMediaNativeValueLeftRight} built from the two values that engine
     * operation 23 (get input meter value) writes, in that order (each preset to -1, so -1
     * comes back for a value the engine leaves unwritten). After a failed status: null.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @return the new value object; null after a failure or when its class is missing
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native KXMediaNativeValueLeftRight getInputMeterValue(long handle, int input) throws KXMediaNativeException;

    /**
     * Calls engine operation 25 (insert input processor) with input, b, c. Returns nothing; a
     * failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @param c passed to the engine unchanged; its meaning is the engine's
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void insertInputProcessor(long handle, int input, int b, int c) throws KXMediaNativeException;

    /**
     * Calls engine operation 26 (remove input processor) with input, b. Returns nothing; a
     * failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void removeInputProcessor(long handle, int input, int b) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 24 (get input processor index) writes. After a
     * failed status: 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getInputProcessorIndex(long handle, int input, int b) throws KXMediaNativeException;

    /**
     * Calls engine operation 27 (set input processor param value) with input, b, c, value.
     * Returns nothing; a failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @param c passed to the engine unchanged; its meaning is the engine's
     * @param value the value to set, passed unchanged
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void setInputProcessorParamValue(long handle, int input, int b, int c, int value) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 28 (get input processor param value) writes. After
     * a failed status: 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @param c passed to the engine unchanged; its meaning is the engine's
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getInputProcessorParamValue(long handle, int input, int b, int c) throws KXMediaNativeException;

    /**
     * Returns the text that engine operation 29 (get input processor param value text) writes
     * (at most 499 characters; an empty text gives the empty string). After a failed status:
     * null.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @param c passed to the engine unchanged; its meaning is the engine's
     * @param d passed to the engine unchanged; its meaning is the engine's
     * @return the engine's text; null after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native String getInputProcessorParamValueText(long handle, int input, int b, int c, int d) throws KXMediaNativeException;

    /**
     * Calls engine operation 30 (set input live priority) with input, value. Returns nothing; a
     * failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param value the value to set, passed unchanged
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void setInputLivePriority(long handle, int input, int value) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 31 (get input live priority) writes. After a failed
     * status: 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getInputLivePriority(long handle, int input) throws KXMediaNativeException;

    /**
     * Calls engine operation 32 (set input live mode) with input, value. Returns nothing; a
     * failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param value the value to set, passed unchanged
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void setInputLiveMode(long handle, int input, int value) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 33 (get input live mode) writes. After a failed
     * status: 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getInputLiveMode(long handle, int input) throws KXMediaNativeException;

    /**
     * Returns the text that engine operation 34 (get input live name) writes (at most 499
     * characters; an empty text gives the empty string). After a failed status: null.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @return the engine's text; null after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native String getInputLiveName(long handle, int input) throws KXMediaNativeException;

    /**
     * Calls engine operation 35 (start input message file) with input, fileName and c; the text
     * goes as 8-bit text, valid for the call only. Returns nothing; a failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param fileName the file name, passed to the engine as 8-bit text; not null
     * @param c passed to the engine unchanged; its meaning is the engine's
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     * @throws NullPointerException {@code fileName} is null (raised before the engine is called)
     */
    public static native void startInputMessageFile(long handle, int input, String fileName, int c) throws KXMediaNativeException;

    /**
     * Calls engine operation 36 (stop input message file) with input. Returns nothing; a failed
     * status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void stopInputMessageFile(long handle, int input) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 37 (get input message playback state) writes. After
     * a failed status: 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getInputMessagePlaybackState(long handle, int input) throws KXMediaNativeException;

    /**
     * Calls engine operation 39 (set input osc frequency) with input, value. Returns nothing; a
     * failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param value the value to set, passed unchanged
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void setInputOscFrequency(long handle, int input, int value) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 40 (get input osc frequency) writes. After a failed
     * status: 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getInputOscFrequency(long handle, int input) throws KXMediaNativeException;

    /**
     * Calls engine operation 41 (set input osc type) with input, value. Returns nothing; a
     * failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param value the value to set, passed unchanged
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void setInputOscType(long handle, int input, int value) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 42 (get input osc type) writes. After a failed
     * status: 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getInputOscType(long handle, int input) throws KXMediaNativeException;

    /**
     * Calls engine operation 43 (start input stream) with input, s as 8-bit text, and c; the text
     * is valid for the call only. Returns nothing; a failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param s the text the engine receives for the stream, as 8-bit text; not null
     * @param c passed to the engine unchanged; its meaning is the engine's
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     * @throws NullPointerException {@code s} is null (raised before the engine is called)
     */
    public static native void startInputStream(long handle, int input, String s, int c) throws KXMediaNativeException;

    /**
     * Calls engine operation 44 (stop input stream) with input. Returns nothing; a failed
     * status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void stopInputStream(long handle, int input) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 45 (get input stream state) writes. After a failed
     * status: 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getInputStreamState(long handle, int input) throws KXMediaNativeException;

    /**
     * Calls engine operation 46 (set input stream priority) with input, value. Returns nothing;
     * a failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @param value the value to set, passed unchanged
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void setInputStreamPriority(long handle, int input, int value) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 47 (get input stream priority) writes. After a
     * failed status: 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param input the input, numbered as the engine numbers them
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getInputStreamPriority(long handle, int input) throws KXMediaNativeException;

    /**
     * Calls engine operation 48 (set output state) with output, b, value. Returns nothing; a
     * failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @param value the value to set, passed unchanged
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void setOutputState(long handle, int output, int b, int value) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 49 (get output state) writes. After a failed
     * status: 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getOutputState(long handle, int output, int b) throws KXMediaNativeException;

    /**
     * Calls engine operation 50 (set output volume) with output, b, value. Returns nothing; a
     * failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @param value the value to set, passed unchanged
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void setOutputVolume(long handle, int output, int b, float value) throws KXMediaNativeException;

    /**
     * Returns the float that engine operation 51 (get output volume) writes. After a failed
     * status: 0.0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @return the engine's value; 0.0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native float getOutputVolume(long handle, int output, int b) throws KXMediaNativeException;

    /**
     * Calls engine operation 52 (set output meter point) with output, value. Returns nothing; a
     * failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @param value the value to set, passed unchanged
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void setOutputMeterPoint(long handle, int output, int value) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 53 (get output meter point) writes. After a failed
     * status: 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getOutputMeterPoint(long handle, int output) throws KXMediaNativeException;

    /**
     * Returns a new {@code KXMediaNativeValueLeftRight} built from the two values that engine
     * operation 54 (get output meter value) writes, in that order (each preset to -1, so -1
     * comes back for a value the engine leaves unwritten). After a failed status: null.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @return the new value object; null after a failure or when its class is missing
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native KXMediaNativeValueLeftRight getOutputMeterValue(long handle, int output) throws KXMediaNativeException;

    /**
     * Calls engine operation 56 (insert output processor) with output, b, c. Returns nothing; a
     * failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @param c passed to the engine unchanged; its meaning is the engine's
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void insertOutputProcessor(long handle, int output, int b, int c) throws KXMediaNativeException;

    /**
     * Calls engine operation 57 (remove output processor) with output, b. Returns nothing; a
     * failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void removeOutputProcessor(long handle, int output, int b) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 55 (get output processor index) writes. After a
     * failed status: 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getOutputProcessorIndex(long handle, int output, int b) throws KXMediaNativeException;

    /**
     * Calls engine operation 58 (set output processor param value) with output, b, c, value.
     * Returns nothing; a failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @param c passed to the engine unchanged; its meaning is the engine's
     * @param value the value to set, passed unchanged
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void setOutputProcessorParamValue(long handle, int output, int b, int c, int value) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 59 (get output processor param value) writes. After
     * a failed status: 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @param c passed to the engine unchanged; its meaning is the engine's
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getOutputProcessorParamValue(long handle, int output, int b, int c) throws KXMediaNativeException;

    /**
     * Returns the text that engine operation 60 (get output processor param value text) writes
     * (at most 499 characters; an empty text gives the empty string). After a failed status:
     * null.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @param b passed to the engine unchanged; its meaning is the engine's
     * @param c passed to the engine unchanged; its meaning is the engine's
     * @param d passed to the engine unchanged; its meaning is the engine's
     * @return the engine's text; null after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native String getOutputProcessorParamValueText(long handle, int output, int b, int c, int d) throws KXMediaNativeException;

    /**
     * Returns the text that engine operation 61 (get output live name) writes (at most 499
     * characters; an empty text gives the empty string). After a failed status: null.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @return the engine's text; null after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native String getOutputLiveName(long handle, int output) throws KXMediaNativeException;

    /**
     * Calls engine operation 62 (start output record file) with output, fileName and c; the text
     * goes as 8-bit text, valid for the call only. Returns nothing; a failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @param fileName the file name, passed to the engine as 8-bit text; not null
     * @param c passed to the engine unchanged; its meaning is the engine's
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     * @throws NullPointerException {@code fileName} is null (raised before the engine is called)
     */
    public static native void startOutputRecordFile(long handle, int output, String fileName, int c) throws KXMediaNativeException;

    /**
     * Calls engine operation 63 (stop output record file) with output. Returns nothing; a
     * failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void stopOutputRecordFile(long handle, int output) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 64 (get output record state) writes. After a failed
     * status: 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getOutputRecordState(long handle, int output) throws KXMediaNativeException;

    /**
     * Calls engine operation 65 (start output stream) with output, s and c; the text goes as 8-bit
     * text, valid for the call only. Returns nothing; a failed status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @param s the text the engine receives for the stream, as 8-bit text; not null
     * @param c passed to the engine unchanged; its meaning is the engine's
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     * @throws NullPointerException {@code s} is null (raised before the engine is called)
     */
    public static native void startOutputStream(long handle, int output, String s, int c) throws KXMediaNativeException;

    /**
     * Calls engine operation 66 (stop output stream) with output. Returns nothing; a failed
     * status is raised.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native void stopOutputStream(long handle, int output) throws KXMediaNativeException;

    /**
     * Returns the int that engine operation 67 (get output stream state) writes. After a failed
     * status: 0.
     *
     * @param handle the matrix handle that {@link #createMatrix} returned; not 0, not deleted
     * @param output the output, numbered as the engine numbers them
     * @return the engine's value; 0 after a failure
     * @throws KXMediaNativeException the engine's status was not 0;
     *     {@link KXMediaNativeException#getStatus()} carries it
     * @throws IllegalArgumentException the handle designates no live matrix (raised before the
     *     engine is called)
     */
    public static native int getOutputStreamState(long handle, int output) throws KXMediaNativeException;
}
