/*
 * Both entry points collect their variadic arguments and hand them to formatWith, which formats
 * with vsnprintf and, when the text is cut, steps back to a whole character of the code page.
 * formatInto uses the process's code page.
 */
#include "jni/format.h"

#include <cstdio>

#include "jni/process_code_page.h"

namespace kx {

namespace {

char* formatWith(const CodePage& page, char* area, size_t capacity, const char* format, va_list args) {
    if (area == nullptr || capacity == 0) return area;
    const int length = std::vsnprintf(area, capacity, format, args);
    if (length < 0) {
        area[0] = '\0';
    } else if (static_cast<size_t>(length) >= capacity) {
        area[wholeCharacters(area, capacity - 1, page)] = '\0';
    }
    return area;
}

}  // namespace

char* formatInto(char* area, size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatWith(ProcessCodePage(), area, capacity, format, args);
    va_end(args);
    return area;
}

char* formatIn(const CodePage& page, char* area, size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatWith(page, area, capacity, format, args);
    va_end(args);
    return area;
}

char* windowsErrorMessage(char* area, size_t capacity, const char* context, const char* systemText) {
    return formatInto(area, capacity, "%s" KX_WINDOWS_ERROR_TEXT, context, systemText);
}

}  // namespace kx
