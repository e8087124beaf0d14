// KXWindows.dll loaded as a JVM loads it, with the JNI host to call its native methods.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>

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

// "<system text> (<code>=0x<CODE>)", as the library describes a Windows error: Wine's
// English texts, written out rather than asked of the system as the library asks. A code
// missing here fails the test.
inline std::string describedError(DWORD code) {
    static const std::pair<DWORD, const char*> kDescribed[] = {
        {0, "Success. (0=0x0)"},
        {1, "Invalid function. (1=0x1)"},
        {2, "File not found. (2=0x2)"},
        {3, "Path not found. (3=0x3)"},
        {5, "Access denied. (5=0x5)"},
        {6, "Invalid handle. (6=0x6)"},
        {8, "Not enough memory. (8=0x8)"},
        {13, "Invalid data. (13=0xD)"},
        {21, "Not ready. (21=0x15)"},
        {31, "General failure. (31=0x1F)"},
        {50, "Request not supported. (50=0x32)"},
        {87, "Invalid parameter. (87=0x57)"},
        {122, "Insufficient buffer. (122=0x7A)"},
        {126, "Module not found. (126=0x7E)"},
        {127, "Procedure not found. (127=0x7F)"},
        {234, "More data available. (234=0xEA)"},
        {1056, "Service already running. (1056=0x420)"},
        {1058, "Service is disabled. (1058=0x422)"},
        {1060, "Service does not exist. (1060=0x424)"},
        {1062, "Service not active. (1062=0x426)"},
        {1314, "Privilege not held. (1314=0x522)"},
    };
    for (const auto& [described, text] : kDescribed)
        if (described == code) return text;
    ADD_FAILURE() << "no text written out for Windows error " << code;
    return "";
}

}  // namespace nativestest
