#include "jni/errors.h"

#include "jni/format.h"
#include "jni/owner.h"
#include "jni/strings.h"

#if defined(_WIN32)
#include "jni/process_code_page.h"
#endif

namespace kx {

void throwJavaException(JNIEnv* env, const char* message) { throwWithMessage(env, "java/lang/Exception", message); }

void throwComposedException(JNIEnv* env, const char* message) {
    throwWithComposedMessage(env, "java/lang/Exception", message);
}

#if defined(_WIN32)
namespace {

void blankLineBreaks(char* text) {
    for (char* c = text; *c != '\0'; ++c)
        if (*c == '\r' || *c == '\n') *c = ' ';
}

// The system's UTF-16 text for a code in one language.
class WideSystemText {
public:
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call stores a pointer to a buffer it allocates in
    // text, hence the cast of its address. length_ is zeroed when no buffer came back, so units()
    // and length() always agree.
    WideSystemText(DWORD code, LANGID language) {
        WCHAR* text = nullptr;
        length_ =
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
                           nullptr, code, language, reinterpret_cast<WCHAR*>(&text), 0, nullptr);
        text_.reset(text);
        if (!text_) length_ = 0;
    }

    const std::uint16_t* units() const { return reinterpret_cast<const std::uint16_t*>(text_.get()); }
    DWORD length() const { return length_; }

private:
    Owner<FreeLocalBlock<WCHAR*>> text_;
    DWORD length_;
};

}  // namespace

// keep encodes only a non-empty text whose byte count is known and fits a DWORD; the area holds
// those bytes plus the terminator.
SystemText::SystemText(DWORD code) {
    const ProcessCodePage page;
    const auto keep = [&](const WideSystemText& system) {
        const std::size_t length = ansiLength(system.units(), system.length(), page);
        if (system.length() == 0 || length == SIZE_MAX || length > MAXDWORD) return;
        text_.reset(static_cast<char*>(std::malloc(length + 1)));
        if (!text_) return;
        encodeAnsi(system.units(), system.length(), page, text_.get(), length);
        text_.get()[length] = '\0';
        length_ = static_cast<DWORD>(length);
    };
    const WideSystemText userLanguage(code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
    if (holdsText(userLanguage.units(), userLanguage.length(), page)) {
        keep(userLanguage);
        return;
    }
    // When the English text is empty, the user's text is kept anyway, with the characters the code
    // page lacks encoded as '?'.
    const WideSystemText english(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    keep(english.length() != 0 ? english : userLanguage);
}

char* formatWindowsError(DWORD code, char* out, int capacity) {
    if (capacity <= 0) return out;
    const SystemText system(code);
    // Room for the text less its CR LF, " (", ")", "=0x", the terminator and 9 digits.
    if (system.length() == 0 || static_cast<long long>(capacity) < static_cast<long long>(system.length()) + 14) {
        out[0] = '\0';
        return out;
    }
    // The precision length - 2 drops the final CR LF. The code is printed through LONG, so
    // 0x80070005 shows as -2147024891=0x80070005.
    const int length = lstrlenA(system.get());
    // The text without its final CR LF; codes above 65535 may need more digits than
    // reserved, and formatInto cuts them.
    formatInto(out, static_cast<size_t>(capacity), "%.*s (%ld=0x%lX)", length < 2 ? 0 : length - 2, system.get(),
               static_cast<long>(static_cast<LONG>(code)), static_cast<unsigned long>(code));
    // System texts can hold inner line breaks; blanking them keeps the message on one line.
    blankLineBreaks(out);
    return out;
}

// GetLastError is read first, before any other call can overwrite it.
void throwWindowsError(JNIEnv* env, const char* context) {
    WorkerError error;
    windowsFailure(error, GetLastError(), windowsErrorMessage, context);
    error.raise(env);
}
#endif

}  // namespace kx
