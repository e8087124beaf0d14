// Bounded composition into fixed areas: the text is cut at the area's capacity, never
// written past it, and always terminated. A cut keeps whole characters of the text's code
// page: no half of a double-byte character, no part of a UTF-8 sequence.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace kx {

class CodePage;

#if defined(__MINGW32__)
#define KX_PRINTF_FORMAT(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#else
#define KX_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#endif

// Writes at most capacity - 1 bytes and the terminator, the text being in the process's
// ANSI code page; returns the area (a null area or a capacity of 0 is left as it is).
char* formatInto(char* area, size_t capacity, const char* format, ...) KX_PRINTF_FORMAT(3, 4);
// The same for a text in the given code page.
char* formatIn(const CodePage& page, char* area, size_t capacity, const char* format, ...) KX_PRINTF_FORMAT(4, 5);

// The end of every message about a failed Windows call, its argument the error's text as
// formatWindowsError (jni/errors.h) gives it; a literal, so that each message's format stays one
// string that the compiler checks against its arguments.
#define KX_WINDOWS_ERROR_TEXT " : Windows error : %s"

// "<context> : Windows error : <system text>", the system text being the error's as
// formatWindowsError (jni/errors.h) gives it; cut like formatInto.
char* windowsErrorMessage(char* area, size_t capacity, const char* context, const char* systemText);

}  // namespace kx
