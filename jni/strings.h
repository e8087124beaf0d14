// Java strings <-> 8-bit text for the ANSI family of Windows calls, in the process's ANSI
// code page (GetACP), the one those calls read and write: a character the code page lacks
// becomes '?', never a look-alike, and bytes decode as the code page defines them (see
// jni/ansi_encoding.h, and jni/process_code_page.h for the Linux build's stand-in).
#pragma once

#include <jni.h>

#include "jni/owner.h"

namespace kx {

// New heap copy of the string (a block of the C heap: release with freeAnsi, or hold it as a
// HeapBlock), or null when the string is null or the copy could not be made (then an
// OutOfMemoryError is pending).
char* javaToAnsi(JNIEnv* env, jstring string);
void freeAnsi(JNIEnv* env, char* text);
// New Java string, or null when the virtual machine could not make one.
jstring ansiToJava(JNIEnv* env, const char* text);
// The same for a message made by composeMessage (jni/message_text.h).
jstring messageToJava(JNIEnv* env, const char* message);

// Raises a new <className>(String) whose message is built from 8-bit text like any other
// string (or, for the second, from a composed message). If the class or its constructor is
// missing, the virtual machine's own error is left pending.
void throwWithMessage(JNIEnv* env, const char* className, const char* message);
void throwWithComposedMessage(JNIEnv* env, const char* className, const char* message);

// A local reference that native code made for its own use.
template <class Reference>
struct DeleteLocalReference {
    using Value = Reference;
    JNIEnv* env;
    void operator()(Reference reference) const { env->DeleteLocalRef(reference); }
};

// An owner of a local reference, deleted when it goes out of scope, so that a native method
// leaves behind no reference but its result (DeleteLocalRef is allowed while an exception is
// pending). It reads as the reference itself, for the JNI calls it is handed to.
template <class Reference>
class LocalRef : public Owner<DeleteLocalReference<Reference>> {
public:
    LocalRef(JNIEnv* env, Reference reference)
        : Owner<DeleteLocalReference<Reference>>(reference, DeleteLocalReference<Reference>{env}) {}

    operator Reference() const { return this->get(); }
};

// The 8-bit copy of one Java string argument, released on every path. Not an owner kind
// itself: beside the copy (a heap block) it keeps the parameter's name and whether Java passed
// null, which require() needs to raise.
class AnsiText {
public:
    AnsiText(JNIEnv* env, jstring string, const char* parameterName);

    const char* get() const { return text_.get(); }
    operator const char*() const { return text_.get(); }

    // Present, or else raises NullPointerException naming the parameter (unless the
    // conversion itself already left an error pending).
    bool require() const;

private:
    JNIEnv* env_;
    HeapBlock<char> text_;
    const char* parameterName_;
    bool javaNull_;
};

// True when every argument converted; otherwise the first missing one has raised.
template <class... Texts>
bool requireAll(const Texts&... texts) {
    return (texts.require() && ...);
}

}  // namespace kx
