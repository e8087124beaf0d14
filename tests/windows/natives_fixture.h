// KXWindows.dll loaded as a JVM loads it, with the JNI host to call its native methods.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "jni/errors.h"
#include "jnihost/jnihost.h"
#include "kx_util_windows_KXWindows.h"
#include "tests/support/support.h"

namespace nativestest {

// The registry's five native methods, looked up in KXWindows.dll as the JVM binds them; each
// test fixture that calls them keeps one.
struct RegistryNativeMethods {
    explicit RegistryNativeMethods(const jnihost::Library& library)
        : read(KX_NATIVE(library, Java_kx_util_windows_KXWindows_readRegisterKeyValue)),
          writeText(KX_NATIVE(
              library,
              Java_kx_util_windows_KXWindows_writeRegisterKeyValue__Ljava_lang_String_2Ljava_lang_String_2Ljava_lang_String_2)),
          writeNumber(KX_NATIVE(
              library, Java_kx_util_windows_KXWindows_writeRegisterKeyValue__Ljava_lang_String_2Ljava_lang_String_2I)),
          deleteValue(KX_NATIVE(library, Java_kx_util_windows_KXWindows_deleteRegisterKeyValue)),
          deleteKey(KX_NATIVE(library, Java_kx_util_windows_KXWindows_deleteRegisterKey)) {}

    decltype(&Java_kx_util_windows_KXWindows_readRegisterKeyValue) read;
    decltype(&Java_kx_util_windows_KXWindows_writeRegisterKeyValue__Ljava_lang_String_2Ljava_lang_String_2Ljava_lang_String_2)
        writeText;
    decltype(&Java_kx_util_windows_KXWindows_writeRegisterKeyValue__Ljava_lang_String_2Ljava_lang_String_2I)
        writeNumber;
    decltype(&Java_kx_util_windows_KXWindows_deleteRegisterKeyValue) deleteValue;
    decltype(&Java_kx_util_windows_KXWindows_deleteRegisterKey) deleteKey;
};

class KXWindowsNatives : public ::testing::Test {
protected:
    jnihost::Host host;
    JNIEnv* env = host.env();
    jclass cls = host.receiver();
    jnihost::Library library{"KXWindows.dll"};
    HMODULE module = static_cast<HMODULE>(library.handle());

    // The pending java.lang.Exception's message (each byte one char); clears it.
    void expectRaised(const std::string& messageBytes, const char* className = "java/lang/Exception") {
        ASSERT_TRUE(host.pending()) << "expected: " << messageBytes;
        EXPECT_EQ(host.exception().className, className);
        EXPECT_EQ(jnihost::narrow(host.exception().message()), messageBytes);
        EXPECT_FALSE(host.exception().thrownWithThrowNew) << "raised through the (String) constructor";
        host.clearPending();
    }
};

// The four service methods, looked up as the JVM binds them.
class KXWindowsServiceNatives : public KXWindowsNatives {
protected:
    decltype(&Java_kx_util_windows_KXWindows_startService) startNative =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_startService);
    decltype(&Java_kx_util_windows_KXWindows_stopService) stopNative =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_stopService);
    decltype(&Java_kx_util_windows_KXWindows_getServiceStatus) statusNative =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_getServiceStatus);
    decltype(&Java_kx_util_windows_KXWindows_getServicesList) listNative =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_getServicesList);
};

// The registry's text methods, looked up as the JVM binds them, for tests in UTF-16.
class KXWindowsRegistryTextNatives : public KXWindowsNatives {
protected:
    // The pending java.lang.Exception's message in UTF-16, or "(none)"; clears it.
    std::u16string raised() {
        EXPECT_TRUE(host.pending());
        if (!host.pending()) return u"(none)";
        EXPECT_EQ(host.exception().className, "java/lang/Exception");
        const std::u16string message = host.exception().message();
        host.clearPending();
        return message;
    }

    const RegistryNativeMethods registry{library};
    decltype(registry.read) read = registry.read;
    decltype(registry.writeText) write = registry.writeText;
    decltype(registry.deleteValue) deleteValue = registry.deleteValue;
};

// Whether the program runs under Wine rather than Windows.
inline bool underWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// "<system text> (<code>=0x<CODE>)", as the library describes a Windows error.
inline std::string describedError(DWORD code) {
    char text[kx::kSystemTextCapacity];
    return kx::formatWindowsError(code, text, sizeof text);
}

}  // namespace nativestest
