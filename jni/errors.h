// Windows error texts and java.lang.Exception raising for KXWindows.
#pragma once

#include <jni.h>

// Capacity of every system text area and of the error text buffers of the native methods.
constexpr int kSystemTextCapacity = 512;
constexpr int kErrorTextCapacity = 400;

// Raises java.lang.Exception(message), the message being 8-bit text in the process's ANSI
// code page; the second takes a message made by composeMessage (jni/message_text.h).
void throwJavaException(JNIEnv* env, const char* message);
void throwComposedException(JNIEnv* env, const char* message);

#if defined(_WIN32)
#include <windows.h>

#include <cstdlib>
#include <memory>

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
    struct Free {
        void operator()(char* block) const { std::free(block); }
    };
    std::unique_ptr<char, Free> text_;
    DWORD length_ = 0;
};

// "<system text> (<code>=0x<CODE>)" on one line, or the empty text when the system has no
// text for the code or the area cannot hold it whole. Never writes past capacity.
char* formatWindowsError(DWORD code, char* out, int capacity);
// The same for the calling thread's last error; call it right after the failing call.
char* formatLastError(char* out, int capacity);

// Raises java.lang.Exception("<context> : Windows error : <text of the last error>").
void throwWindowsError(JNIEnv* env, const char* context);
#endif
