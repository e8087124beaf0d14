// How a worker of KXWindows fails, and how its native method raises the failure: one status
// convention, one error area per native method, one route from a Windows error code to its
// text in a message.
#pragma once

#include <jni.h>

#include <cstddef>

#include "jni/owner.h"
#include "jni/worker_status.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kx {

// Capacity of every system text area and of the error areas of the native methods.
constexpr int kSystemTextCapacity = 512;
constexpr int kErrorTextCapacity = 400;

// Raises java.lang.Exception(message), the message being 8-bit text in the process's ANSI
// code page; the second takes a message made by composeMessage (jni/message_text.h). Native
// methods raise through their ErrorArea, which knows which of the two its message needs.
void throwJavaException(JNIEnv* env, const char* message);
void throwComposedException(JNIEnv* env, const char* message);

// How a message was written: 8-bit text in the process's ANSI code page (formatInto), or
// composed with letters of the library's own (composeMessage).
enum class MessageCoding { plain, composed };

// The error area of one native method, handed to its worker (get()) and raised as the
// message it was written as; its capacity is the type's, so that the worker's limit and the
// area's size cannot differ.
template <std::size_t Capacity, MessageCoding Coding = MessageCoding::plain>
class ErrorArea {
public:
    static constexpr std::size_t capacity = Capacity;

    ErrorArea() = default;
    ErrorArea(const ErrorArea&) = delete;
    ErrorArea& operator=(const ErrorArea&) = delete;

    char* get() { return text_; }
    const char* text() const { return text_; }

    // Raises java.lang.Exception with the message.
    void raise(JNIEnv* env) const {
        if constexpr (Coding == MessageCoding::composed)
            throwComposedException(env, text_);
        else
            throwJavaException(env, text_);
    }
    // Raises the message when status is not kSucceeded; true when it is.
    bool succeededOrRaise(int status, JNIEnv* env) const {
        if (status == kSucceeded) return true;
        raise(env);
        return false;
    }

private:
    char text_[Capacity] = "";
};

using WorkerError = ErrorArea<kErrorTextCapacity>;

#if defined(_WIN32)
// The system's text for a code (final CR LF included) as 8-bit text in the process's ANSI
// code page: in the user's default language when the code page holds that text, else in
// U.S. English, so that it never arrives as question marks (and in the user's language
// when the system has no English text); the empty text when the system has none.
class SystemText {
public:
    explicit SystemText(DWORD code);

    const char* get() const { return text_ ? text_.get() : ""; }
    // The number of bytes of the text: 0 when there is none.
    DWORD length() const { return length_; }

private:
    HeapBlock<char> text_;
    DWORD length_ = 0;
};

// "<system text> (<code>=0x<CODE>)" on one line, or the empty text when the system has no
// text for the code or the area cannot hold it whole. Never writes past capacity.
char* formatWindowsError(DWORD code, char* out, int capacity);

// The one route from a Windows error to a worker's failure: writes compose(area, capacity,
// arguments..., "<system text> (<code>=0x<CODE>)") into the worker's error area, compose being
// one of the library's message functions, whose last piece is the error's text, and returns
// kFailed. Right after the failing call: "return windowsFailure(error, GetLastError(), ...)".
template <std::size_t Capacity, MessageCoding Coding, class Compose, class... Arguments>
int windowsFailure(ErrorArea<Capacity, Coding>& error, DWORD code, Compose compose, const Arguments&... arguments) {
    char systemText[kSystemTextCapacity];
    formatWindowsError(code, systemText, sizeof systemText);
    compose(error.get(), error.capacity, arguments..., static_cast<const char*>(systemText));
    return kFailed;
}

// Raises java.lang.Exception("<context> : Windows error : <text of the last error>").
void throwWindowsError(JNIEnv* env, const char* context);
#endif

}  // namespace kx
