// The registry's native methods of KXWindows.dll, called through the JNI host as a JVM
// calls them, against Wine's registry under the test's own key.
#include "kx_util_windows_KXWindows.h"

#include "jni/errors.h"
#include "jnihost/jnihost.h"
#include "tests/support/support.h"
#include "tests/windows/natives_fixture.h"
#include "tests/windows/registry_fixture.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace kx;

namespace {

using jnihost::widen;

// Counts calls that reach the registry, and refuses them.
int g_registryCalls = 0;
// The comma operator increments g_registryCalls and then returns ERROR_ACCESS_DENIED, so a test
// can block a call and also tell whether it was reached.
LONG WINAPI countOpen(HKEY, LPCSTR, DWORD, REGSAM, PHKEY) { return ++g_registryCalls, ERROR_ACCESS_DENIED; }
LONG WINAPI countCreate(HKEY, LPCSTR, PHKEY) { return ++g_registryCalls, ERROR_ACCESS_DENIED; }
LONG WINAPI countDeleteKey(HKEY, LPCSTR) { return ++g_registryCalls, ERROR_ACCESS_DENIED; }
// Refuses every value write and does not count it.
LONG WINAPI refuseSetValue(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD) { return ERROR_ACCESS_DENIED; }

// Refuse with the code of the running case.
LONG g_refusal = ERROR_ACCESS_DENIED;
// g_refusal is read when the call happens, so each case must store its code before making the
// call.
LONG WINAPI refuseOpen(HKEY, LPCSTR, DWORD, REGSAM, PHKEY) { return g_refusal; }
LONG WINAPI refuseQuery(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) { return g_refusal; }
LONG WINAPI refuseDeleteValue(HKEY, LPCSTR) { return g_refusal; }

// Members are initialized in the order they are declared: env and cls come from host, and module
// and registry come from library, so host and library must stay declared first.
class RegistryNatives : public registrytest::TestKey {
protected:
    jnihost::Host host;
    JNIEnv* env = host.env();
    jclass cls = host.receiver();
    jnihost::Library library{"KXWindows.dll"};
    HMODULE module = static_cast<HMODULE>(library.handle());
    // settle expects this count of live blocks held for the module to be zero after every call.
    kxtest::HeapBlocks allocations{module};  // its 8-bit copies and temporary UTF-16 arrays

    const nativestest::RegistryNativeMethods registry{library};

    jstring java(const std::string& bytes) { return host.latin1(bytes); }

    // The natives with 8-bit arguments; each checks what every call must leave behind.
    std::optional<std::u16string> read(const std::string& keyPath, const std::string& name) {
        const jstring result = registry.read(env, cls, java(keyPath), java(name));
        std::optional<std::u16string> text;
        if (result != nullptr) text = host.text(result);
        // A null result must go with a pending exception, and a text result must go without one.
        EXPECT_EQ(result == nullptr, host.pending());
        settle();
        return text;
    }
    bool writeString(const std::string& keyPath, const std::string& name, const std::string& value) {
        return checked(registry.writeText(env, cls, java(keyPath), java(name), java(value)));
    }
    bool writeNumber(const std::string& keyPath, const std::string& name, jint value) {
        return checked(registry.writeNumber(env, cls, java(keyPath), java(name), value));
    }
    bool deleteKey(const std::string& keyPath) { return checked(registry.deleteKey(env, cls, java(keyPath))); }
    bool deleteValue(const std::string& keyPath, const std::string& name) {
        return checked(registry.deleteValue(env, cls, java(keyPath), java(name)));
    }

    bool checked(jboolean result) {
        // A jboolean other than JNI_TRUE or JNI_FALSE would silently count as false below, so it
        // is flagged first.
        EXPECT_TRUE(result == JNI_TRUE || result == JNI_FALSE);
        EXPECT_EQ(result == JNI_FALSE, host.pending()) << "true on success, false with an exception";
        settle();
        return result == JNI_TRUE;
    }
    // Nothing pinned, every 8-bit copy released; local references go as the JVM drops them.
    void settle() {
        EXPECT_EQ(host.pinnedStrings(), 0);
        EXPECT_EQ(allocations.live(), 0u);
        // Dropping local references after each call stands in for the JVM releasing them on
        // return, so they do not pile up across calls, for example in the ten-thousand-call loop.
        host.resetLocalReferences();
    }

    // The pending exception's class and message (each byte one char); clears it.
    void expectRaised(const char* className, const std::u16string& message) {
        // ASSERT stops here when nothing was raised, so the lines below never read an exception
        // that is absent.
        ASSERT_TRUE(host.pending());
        EXPECT_EQ(host.exception().className, className);
        EXPECT_EQ(host.exception().message(), message) << jnihost::narrow(host.exception().message());
        EXPECT_FALSE(host.exception().thrownWithThrowNew) << "raised through the (String) constructor";
        host.clearPending();
    }
    // Same check for a java/lang/Exception whose message is the given bytes, each byte widened to
    // one char.
    void expectRaised(const std::string& messageBytes) { expectRaised("java/lang/Exception", widen(messageBytes)); }
};

// A REG_DWORD reads back as its four bytes taken as text up to the first zero. 0x41 is stored as
// 41 00 00 00, which gives "A". 0x41424344 is stored as 44 43 42 41, which gives "DCBA". A zero
// DWORD gives "". "bare" has three bytes with no terminator and still reads back as "abc".
TEST_F(RegistryNatives, ReadReturnsTheValueAsTextUpToItsFirstZero) {
    const DWORD letterA = 0x41, zero = 0, dcba = 0x41424344;
    // A REG_MULTI_SZ value also stops at its first zero, so only "one" comes back.
    const char multi[] = "one\0two\0";
    set("", "terminated", REG_SZ, "abc", 4);
    set("", "bare", REG_SZ, "abc#", 3);
    set("", "empty", REG_SZ, "", 0);
    set("", "accents", REG_SZ, "caf\xE9 \xE8", 7);
    set("", "A", REG_DWORD, &letterA, 4);
    set("", "zero", REG_DWORD, &zero, 4);
    set("", "DCBA", REG_DWORD, &dcba, 4);
    set("", "multi", REG_MULTI_SZ, multi, sizeof multi);
    // 5000 bytes of binary data read back whole; ReadFailuresRaiseAndReturnNull shows that 5001
    // bytes are refused.
    const std::string full(5000, 'x');
    set("", "5000", REG_BINARY, full.data(), 5000);
    set("", "", REG_SZ, "default", 8);
    // The empty name reads the key's default value.
    const std::vector<std::pair<const char*, std::u16string>> cases = {
        {"terminated", u"abc"},
        {"bare", u"abc"},
        {"empty", u""},
        {"accents", u"caf\u00e9 \u00e8"},
        {"A", u"A"},
        {"zero", u""},
        {"DCBA", u"DCBA"},
        {"multi", u"one"},
        {"5000", widen(full)},
        {"", u"default"},
    };
    for (const auto& [name, text] : cases) {
        EXPECT_EQ(read(keyPath(), name), text) << name;
        EXPECT_FALSE(host.pending()) << name;
    }
}

TEST_F(RegistryNatives, WrittenValuesReadBackAsWritten) {
    const std::string longest(4999, 'w');  // the registry keeps a zero after it: 5000 bytes
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"text", "caf\xE9 cr\xE8me"}, {"empty", ""}, {"longest", longest}, {"", "default"}};
    for (const auto& [name, text] : texts) {
        // The first write creates "new" and "deeper" together; later writes reuse them.
        EXPECT_TRUE(writeString(keyPath("new\\deeper"), name, text)) << name;
        EXPECT_EQ(read(keyPath("new\\deeper"), name), widen(text)) << name;
    }
    EXPECT_TRUE(writeNumber(keyPath("new\\deeper"), "number", 0x41));
    EXPECT_EQ(read(keyPath("new\\deeper"), "number"), u"A");
    EXPECT_TRUE(writeNumber(keyPath("new\\deeper"), "number", -1));
    // The raw bytes are checked through the fixture: -1 as a DWORD is four 0xFF bytes.
    EXPECT_EQ(registrytest::bytes(*stored("new\\deeper", "number")), "\xFF\xFF\xFF\xFF");
}

TEST_F(RegistryNatives, ReadFailuresRaiseAndReturnNull) {
    createKey("");
    const std::string full(5001, 'x');
    set("", "5001", REG_BINARY, full.data(), 5001);
    // describedError gives the system text for a code; if it were empty, the expected messages
    // below would check nothing of it.
    const std::string fileNotFound = nativestest::describedError(ERROR_FILE_NOT_FOUND);
    ASSERT_NE(fileNotFound, "");

    EXPECT_EQ(read(keyPath(), "absent"), std::nullopt);
    // The message joins the key path and the value name with "/".
    expectRaised("Error reading key value \"" + keyPath() + "/absent\" : Erreur Windows : " + fileNotFound);
    EXPECT_EQ(read(keyPath("missing"), "v"), std::nullopt);
    expectRaised("Error reading key value \"" + keyPath("missing") + "/v\" : Erreur Windows : " + fileNotFound);
    // One byte more than the 5000 that read back whole is refused, and the message gives the size
    // reported for the value.
    EXPECT_EQ(read(keyPath(), "5001"), std::nullopt);
    expectRaised("ERREUR : Manque de place pour stocker la r\xE9ponse, mimimum : 5001");
    // A bare root with no backslash is an invalid key, and the message names it whole.
    EXPECT_EQ(read("HKEY_CURRENT_USER", "v"), std::nullopt);
    expectRaised("ERREUR : cl\xE9 non-valide : HKEY_CURRENT_USER");
}

TEST_F(RegistryNatives, DeletionsReturnTrueOrRaiseAndReturnFalse) {
    setString("k", "v", "x");
    setString("k", "w", "y");
    createKey("k\\sub");

    // A key that still has a sub-key cannot be deleted. Its message joins the root and the sub-key
    // with "/", while value deletion joins the key path and the name with "\\".
    EXPECT_FALSE(deleteKey(keyPath("k")));
    expectRaised("ERREUR : erreur de suppression de : HKEY_CURRENT_USER/" + subKey("k"));
    EXPECT_FALSE(deleteValue(keyPath("k"), "absent"));
    // The value deletion message carries error code 2 and the system text with its trailing
    // "\r\n".
    expectRaised("ERREUR : erreur 2 (File not found.\r\n) de suppression de : " + keyPath("k") + "\\absent");
    EXPECT_FALSE(deleteValue(keyPath("gone"), "v"));
    expectRaised("ERREUR : cl\xE9 non-valide : " + keyPath("gone"));

    EXPECT_TRUE(deleteKey(keyPath("k\\sub")));
    EXPECT_TRUE(deleteValue(keyPath("k"), "v"));
    // Deleting one of two values leaves the key in place.
    EXPECT_TRUE(keyExists("k"));
    EXPECT_TRUE(deleteValue(keyPath("k"), "w"));
    EXPECT_FALSE(keyExists("k")) << "emptied by the deletion";
    EXPECT_FALSE(host.pending());
}

TEST_F(RegistryNatives, RefusedWritesRaiseTheirMessagesWithTheSystemTextLineBreak) {
    // Points the library's import of RegSetValueExA at refuseSetValue, so every value write from
    // the library is refused with code 5.
    KX_PATCH_IMPORT(patch, module, "ADVAPI32.dll", RegSetValueExA, refuseSetValue);
    EXPECT_FALSE(writeNumber(keyPath(), "v", -7));
    // The number-write message carries the code and the system text; the string-write message
    // below has neither.
    expectRaised(
        "ERREUR : erreur 5 (Access denied.\r\n) d'\xE9"
        "criture de : " +
        keyPath() + "/v=-7");
    EXPECT_FALSE(writeString(keyPath(), "v", "t"));
    expectRaised(
        "ERREUR : erreur d'\xE9"
        "criture de : " +
        keyPath() + "/v=t");
    // An abbreviated root is refused as an invalid root, named up to its backslash.
    EXPECT_FALSE(writeString("HKLM\\x", "v", "t"));
    expectRaised(
        "ERREUR : d\xE9"
        "but de cl\xE9 non-valide : HKLM");
}

TEST_F(RegistryNatives, RefusalsOtherThanNotFoundRaiseTheirCodeAndSystemText) {
    setString("", "v", "x");
    const std::string reading = "Error reading key value \"" + keyPath() + "/v\" : Erreur Windows : ";
    const std::string deleting = ") de suppression de : " + keyPath() + "\\v";
    struct Case {
        const char* description;
        LONG code;
        std::function<bool()> succeeds;
        std::string message;
    };
    // Each case installs its own patch inside its lambda, so the patched function differs from
    // case to case.
    const auto readRefusedAtQuery = [&] {
        KX_PATCH_IMPORT(query, module, "ADVAPI32.dll", RegQueryValueExA, refuseQuery);
        return read(keyPath(), "v").has_value();
    };
    const auto deleteRefused = [&] {
        KX_PATCH_IMPORT(remove, module, "ADVAPI32.dll", RegDeleteValueA, refuseDeleteValue);
        return deleteValue(keyPath(), "v");
    };
    // A code with no system text leaves the read message ending at "Erreur Windows : " and leaves
    // the delete message with empty parentheses.
    const std::vector<Case> cases = {
        {"read, open refused", ERROR_ACCESS_DENIED,
         [&] {
             KX_PATCH_IMPORT(open, module, "ADVAPI32.dll", RegOpenKeyExA, refuseOpen);
             return read(keyPath(), "v").has_value();
         },
         reading + "Access denied. (5=0x5)"},
        {"read, query refused", ERROR_INVALID_HANDLE, readRefusedAtQuery, reading + "Invalid handle. (6=0x6)"},
        {"read, query refused with a code without text", 12345, readRefusedAtQuery, reading},
        {"delete value refused", ERROR_ACCESS_DENIED, deleteRefused,
         "ERREUR : erreur 5 (Access denied.\r\n" + deleting},
        {"delete value refused with a code without text", 12345, deleteRefused, "ERREUR : erreur 12345 (" + deleting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // g_refusal must be set before succeeds() runs, because the refusing functions read it at
        // call time.
        g_refusal = c.code;
        EXPECT_FALSE(c.succeeds());
        expectRaised(c.message);
        // The value is still stored after every refusal, so no refused case changed the registry.
        EXPECT_TRUE(stored("", "v").has_value());
    }
}

TEST_F(RegistryNatives, NullStringsRaiseNullPointerExceptionBeforeAnyRegistryCall) {
    // With opening, creating and key deletion all counted, a count of zero at the end shows that
    // each null argument was rejected before any of these calls.
    KX_PATCH_IMPORT(open, module, "ADVAPI32.dll", RegOpenKeyExA, countOpen);
    KX_PATCH_IMPORT(create, module, "ADVAPI32.dll", RegCreateKeyA, countCreate);
    KX_PATCH_IMPORT(remove, module, "ADVAPI32.dll", RegDeleteKeyA, countDeleteKey);
    g_registryCalls = 0;
    // The strings are made once and shared by every case, so each case passes exactly one null, or
    // two in the single case that passes two.
    const jstring k = java(keyPath()), v = java("v"), t = java("t");
    struct Case {
        const char* parameter;
        std::function<bool()> returnsFailureValue;
    };
    // When both key path and value name are null, the message names keyPath, so keyPath is checked
    // first.
    const std::vector<Case> cases = {
        {"keyPath", [&] { return registry.read(env, cls, nullptr, v) == nullptr; }},
        {"valueName", [&] { return registry.read(env, cls, k, nullptr) == nullptr; }},
        {"keyPath", [&] { return registry.read(env, cls, nullptr, nullptr) == nullptr; }},
        {"keyPath", [&] { return registry.writeText(env, cls, nullptr, v, t) == JNI_FALSE; }},
        {"valueName", [&] { return registry.writeText(env, cls, k, nullptr, t) == JNI_FALSE; }},
        {"value", [&] { return registry.writeText(env, cls, k, v, nullptr) == JNI_FALSE; }},
        {"keyPath", [&] { return registry.writeNumber(env, cls, nullptr, v, 1) == JNI_FALSE; }},
        {"valueName", [&] { return registry.writeNumber(env, cls, k, nullptr, 1) == JNI_FALSE; }},
        {"keyPath", [&] { return registry.deleteKey(env, cls, nullptr) == JNI_FALSE; }},
        {"keyPath", [&] { return registry.deleteValue(env, cls, nullptr, v) == JNI_FALSE; }},
        {"valueName", [&] { return registry.deleteValue(env, cls, k, nullptr) == JNI_FALSE; }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(cases[i].returnsFailureValue());
        // The raw natives are called here without the helpers, so the checks that settle would
        // make are repeated directly.
        EXPECT_EQ(host.pinnedStrings(), 0);
        EXPECT_EQ(allocations.live(), 0u);
        expectRaised("java/lang/NullPointerException", widen(std::string(cases[i].parameter) + " is null"));
    }
    EXPECT_EQ(g_registryCalls, 0);
}

TEST_F(RegistryNatives, MessagesCarryTheCallersCharactersThroughTheCodePage) {
    // U+20AC and U+2019 go as 1252's 0x80 and 0x92 and come back; é of the message is U+00E9.
    EXPECT_FALSE(checked(registry.deleteKey(env, cls, host.string(u"HK\u20ac\u00ff\\x"))));
    expectRaised("java/lang/Exception", u"ERREUR : d\u00e9but de cl\u00e9 non-valide : HK\u20ac\u00ff");
    // With no backslash at all, the whole path is named as an invalid key, again keeping its
    // characters.
    EXPECT_FALSE(checked(registry.deleteKey(env, cls, host.string(u"l\u2019\u00e9t\u00e9 \u20ac"))));
    expectRaised("java/lang/Exception", u"ERREUR : cl\u00e9 non-valide : l\u2019\u00e9t\u00e9 \u20ac");
}

TEST_F(RegistryNatives, TenThousandCharacterArgumentsGiveTheirResultOrACutMessage) {
    const std::string huge(10000, 'h');
    EXPECT_FALSE(writeString(keyPath(huge), "v", "t"));
    ASSERT_TRUE(host.pending());
    // The message is cut to kErrorTextCapacity - 1 characters, leaving room for the terminator.
    EXPECT_EQ(host.exception().message().size(), static_cast<std::size_t>(kErrorTextCapacity - 1));
    expectRaised(("ERREUR : erreur de cr\xE9"
                  "ation : " +
                  keyPath(huge))
                     .substr(0, kErrorTextCapacity - 1));

    // A 10000-character root is too long for the root area, so it gets the root-extraction message
    // instead of the invalid-root message.
    EXPECT_EQ(read(huge + "\\x", "v"), std::nullopt);
    expectRaised(("Erreur d'extraction de la cl\xE9 racine de \"" + huge).substr(0, kErrorTextCapacity - 1));

    // A 10000-character value name is written and read back without trouble.
    EXPECT_TRUE(writeString(keyPath(), huge, "named"));
    EXPECT_EQ(read(keyPath(), huge), u"named");
    EXPECT_TRUE(writeString(keyPath(), "long", huge));
    EXPECT_EQ(read(keyPath(), "long"), std::nullopt);
    // The 10000-character text plus its terminator is 10001 bytes, which is over the read limit
    // shown above.
    expectRaised("ERREUR : Manque de place pour stocker la r\xE9ponse, mimimum : 10001");
    EXPECT_FALSE(deleteValue(keyPath(), huge + "x"));
    ASSERT_TRUE(host.pending());
    // The delete message is cut to the same capacity.
    EXPECT_EQ(host.exception().message().size(), static_cast<std::size_t>(kErrorTextCapacity - 1));
    host.clearPending();
}

TEST_F(RegistryNatives, TenThousandMixedCallsLeaveTheHandleCountWhereItWas) {
    const std::string key = keyPath("loop");
    ASSERT_TRUE(writeString(key, "keep", "k"));  // the key stays between rounds
    // The count is taken after the first write, so creating the key is not counted as a leak.
    const int before = kxtest::countOpenHandles();
    for (int i = 0; i < 10000; ++i) {
        // The eight kinds of call mix successes with failures, so both paths have to close every
        // handle they open.
        switch (i % 8) {
            case 0: EXPECT_TRUE(writeString(key, "s", "text")); break;
            case 1: EXPECT_TRUE(writeNumber(key, "n", i)); break;
            case 2: EXPECT_EQ(read(key, "s"), u"text"); break;
            case 3: EXPECT_EQ(read(key, "absent"), std::nullopt); break;
            case 4: EXPECT_TRUE(deleteValue(key, "s")); break;
            case 5: EXPECT_FALSE(deleteValue(key, "absent")); break;
            case 6: EXPECT_FALSE(deleteKey(keyPath())); break;  // has a sub-key
            case 7: EXPECT_FALSE(writeNumber("HKLM\\x", "n", i)); break;
        }
        // Clears the exceptions raised by the failing cases; a pending exception would break the
        // next helper's check.
        host.clearPending();
        // Stops at the first failure rather than reporting the same fault thousands of times.
        if (HasFailure()) break;
    }
    EXPECT_EQ(kxtest::countOpenHandles(), before);
}

}  // namespace
