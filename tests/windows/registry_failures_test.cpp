// Registry failures that Wine does not produce on demand, injected by replacing registry
// functions in this program's import table (where the workers are linked) for one test.
#include "windows/registry.h"

#include "jni/errors.h"
#include "tests/support/support.h"
#include "tests/windows/registry_fixture.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace kx;

namespace {

// The workers are linked into the program itself, so patching its own import table reaches their
// registry calls.
HMODULE self() { return GetModuleHandleA(nullptr); }

// Every refusing replacement returns this. TearDown puts back ERROR_ACCESS_DENIED, so a test that
// changes it leaves later tests unaffected.
LONG g_refusal = ERROR_ACCESS_DENIED;
LONG WINAPI refuseCreate(HKEY, LPCSTR, PHKEY) { return g_refusal; }
LONG WINAPI refuseSetValue(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD) { return g_refusal; }
LONG WINAPI refuseDeleteKey(HKEY, LPCSTR) { return g_refusal; }

// RegOpenKeyExA records the access asked for, then refuses or forwards.
REGSAM g_openAccess = 0;
bool g_refuseOpen = false;
decltype(&RegOpenKeyExA) g_realOpen;
// Records the access before deciding, so the mask is seen even for a refused open. It forwards
// through g_realOpen, which must be set from the patch before the first call.
LONG WINAPI watchOpen(HKEY root, LPCSTR subKey, DWORD options, REGSAM access, PHKEY key) {
    g_openAccess = access;
    return g_refuseOpen ? g_refusal : g_realOpen(root, subKey, options, access, key);
}

std::string message(const RegistryError& error) { return error.text(); }

class InjectedRegistryFailures : public registrytest::TestKey {
protected:
    // The globals survive from test to test, so they are restored before the base class's own
    // teardown.
    void TearDown() override {
        g_refusal = ERROR_ACCESS_DENIED;
        g_refuseOpen = false;
        registrytest::TestKey::TearDown();
    }
    // Every worker call in a test writes into this same object, so each check reads the latest
    // message.
    RegistryError error;
};

TEST_F(InjectedRegistryFailures, RefusedKeyCreationFailsBothWrites) {
    KX_PATCH_IMPORT(patch, self(), "ADVAPI32.dll", RegCreateKeyA, refuseCreate);
    const std::string expected =
        "ERREUR : erreur de cr\xE9"
        "ation : " +
        keyPath("a\\b") + "/" + subKey("a\\b");
    // Both writes fail at key creation and produce the same message, which names the path and its
    // sub-key.
    EXPECT_EQ(writeRegistryString(keyPath("a\\b").c_str(), "v", "text", error), kRegistryFailed);
    EXPECT_EQ(message(error), expected);
    EXPECT_EQ(writeRegistryDword(keyPath("a\\b").c_str(), "v", 1, error), kRegistryFailed);
    EXPECT_EQ(message(error), expected);
    // With creation refused, not even the first part of the path exists.
    EXPECT_FALSE(keyExists("a"));
}

TEST_F(InjectedRegistryFailures, RefusedStringWriteNamesKeyValueAndTextWithoutCode) {
    KX_PATCH_IMPORT(patch, self(), "ADVAPI32.dll", RegSetValueExA, refuseSetValue);
    // A string write's message carries no code and ends with the value text, byte for byte.
    EXPECT_EQ(writeRegistryString(keyPath("k").c_str(), "v", "caf\xE9", error), kRegistryFailed);
    EXPECT_EQ(message(error),
              "ERREUR : erreur d'\xE9"
              "criture de : " +
                  keyPath("k") + "/v=caf\xE9");
    EXPECT_TRUE(keyExists("k")) << "the created key stays";
}

TEST_F(InjectedRegistryFailures, RefusedNumberWriteCarriesCodeAndSystemTextWithItsLineBreak) {
    KX_PATCH_IMPORT(patch, self(), "ADVAPI32.dll", RegSetValueExA, refuseSetValue);
    // A number write's message carries the code and the system text, including that text's
    // trailing line break.
    EXPECT_EQ(writeRegistryDword(keyPath("k").c_str(), "v", -7, error), kRegistryFailed);
    EXPECT_EQ(message(error),
              "ERREUR : erreur 5 (Access denied.\r\n) d'\xE9"
              "criture de : " +
                  keyPath("k") + "/v=-7");

    g_refusal = 12345;  // a code without system text
    // A code with no system text leaves the parentheses empty; the largest int appears in full.
    EXPECT_EQ(writeRegistryDword(keyPath("k").c_str(), "v", 2147483647, error), kRegistryFailed);
    EXPECT_EQ(message(error),
              "ERREUR : erreur 12345 () d'\xE9"
              "criture de : " +
                  keyPath("k") + "/v=2147483647");
}

TEST_F(InjectedRegistryFailures, RefusedKeyDeletionNamesRootAndSubKeyAndKeepsTheKey) {
    createKey("k");
    KX_PATCH_IMPORT(patch, self(), "ADVAPI32.dll", RegDeleteKeyA, refuseDeleteKey);
    EXPECT_EQ(deleteRegistryKey(keyPath("k").c_str(), error), kRegistryFailed);
    // The root appears by its name, followed by the sub-key under it.
    EXPECT_EQ(message(error), "ERREUR : erreur de suppression de : HKEY_CURRENT_USER/" + subKey("k"));
    EXPECT_TRUE(keyExists("k"));
}

TEST_F(InjectedRegistryFailures, ValueDeletionOpensWithFullAccessAndReadWithReadAccess) {
    setString("k", "v", "x");
    KX_PATCH_IMPORT(patch, self(), "ADVAPI32.dll", RegOpenKeyExA, watchOpen);
    g_realOpen = patch.original<decltype(RegOpenKeyExA)>();

    BYTE value[5001];
    DWORD type = 0, size = 5000;
    EXPECT_EQ(readRegistryValue(keyPath("k").c_str(), "v", value, &type, &size, error), 0);
    // The read opens the key with the first mask.
    EXPECT_EQ(g_openAccess, static_cast<REGSAM>(0x20019));

    // From here on the open is refused. watchOpen still records the deletion's mask, and the
    // deletion reports the key as invalid.
    g_refuseOpen = true;
    EXPECT_EQ(deleteRegistryValue(keyPath("k").c_str(), "v", error), kRegistryFailed);
    EXPECT_EQ(g_openAccess, static_cast<REGSAM>(0xF003F));
    EXPECT_EQ(message(error), "ERREUR : cl\xE9 non-valide : " + keyPath("k"));
    // Cleared before the check below, so the patched open forwards again.
    g_refuseOpen = false;
    EXPECT_TRUE(stored("k", "v").has_value());
}

TEST_F(InjectedRegistryFailures, RefusedCleanUpLeavesTheValueDeletionSuccessful) {
    setString("k", "v", "x");
    KX_PATCH_IMPORT(patch, self(), "ADVAPI32.dll", RegDeleteKeyA, refuseDeleteKey);
    // The value deletion counts as a success even though removing the now-empty key is refused;
    // the key simply stays.
    EXPECT_EQ(deleteRegistryValue(keyPath("k").c_str(), "v", error), 0);
    EXPECT_EQ(message(error), "") << "no message written on success";
    EXPECT_FALSE(stored("k", "v").has_value());
    EXPECT_TRUE(keyExists("k"));
}

// The emptiness probe's enumerations answer g_enumAnswer; RegDeleteKeyA counts and forwards.
LONG g_enumAnswer = ERROR_NO_MORE_ITEMS;
// While patched, these answer g_enumAnswer for every index, whatever the key holds.
LONG WINAPI answerEnumKey(HKEY, DWORD, LPSTR, LPDWORD, LPDWORD, LPSTR, LPDWORD, PFILETIME) { return g_enumAnswer; }
LONG WINAPI answerEnumValue(HKEY, DWORD, LPSTR, LPDWORD, LPDWORD, LPDWORD, LPBYTE, LPDWORD) { return g_enumAnswer; }
int g_keyDeletions = 0;
decltype(&RegDeleteKeyA) g_realDeleteKey;
// Forwards through g_realDeleteKey, which is set from the patch before any deletion.
LONG WINAPI countDeleteKey(HKEY root, LPCSTR subKey) {
    ++g_keyDeletions;
    return g_realDeleteKey(root, subKey);
}

TEST_F(InjectedRegistryFailures, KeyGoesWithItsLastValueOnlyWhenBothEnumerationsFindNothing) {
    KX_PATCH_IMPORT(removal, self(), "ADVAPI32.dll", RegDeleteKeyA, countDeleteKey);
    g_realDeleteKey = removal.original<decltype(RegDeleteKeyA)>();
    enum class Probe { None, SubKeys, Values };
    struct Case {
        const char* description;
        std::string subKeyLeft;  // "" for none
        Probe answered;          // the enumeration that answers g_enumAnswer instead of the registry
        LONG answer;
        bool keyStays;
    };
    // Only the last case removes the key: the sub-key probe says no more items, and the real value
    // enumeration finds nothing once v is gone. Any other answer, or a sub-key actually present,
    // keeps the key, and no deletion is even attempted.
    const std::vector<Case> cases = {
        {"a sub-key named past the probe's area", std::string(100, 's'), Probe::None, 0, true},
        {"sub-keys: more data", "", Probe::SubKeys, ERROR_MORE_DATA, true},
        {"sub-keys: access denied", "", Probe::SubKeys, ERROR_ACCESS_DENIED, true},
        {"values: access denied", "", Probe::Values, ERROR_ACCESS_DENIED, true},
        {"sub-keys: no more items, the key is empty", "", Probe::SubKeys, ERROR_NO_MORE_ITEMS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Clears what the previous case left, so each case starts with a key that holds only v
        // and, at most, its sub-key.
        RegDeleteTreeA(HKEY_CURRENT_USER, subKey("k").c_str());
        setString("k", "v", "x");
        if (!c.subKeyLeft.empty()) createKey("k\\" + c.subKeyLeft);
        g_enumAnswer = c.answer;
        g_keyDeletions = 0;
        // Optional so that each case replaces at most one enumeration and can undo it before the
        // checks.
        std::optional<kxtest::ImportPatch> probe;
        if (c.answered == Probe::SubKeys)
            probe.emplace(self(), "ADVAPI32.dll", "RegEnumKeyExA",
                          static_cast<decltype(&RegEnumKeyExA)>(answerEnumKey));
        if (c.answered == Probe::Values)
            probe.emplace(self(), "ADVAPI32.dll", "RegEnumValueA",
                          static_cast<decltype(&RegEnumValueA)>(answerEnumValue));
        EXPECT_EQ(deleteRegistryValue(keyPath("k").c_str(), "v", error), 0);
        EXPECT_EQ(message(error), "");
        // Undone before the checks so that they read the real registry.
        probe.reset();
        EXPECT_FALSE(stored("k", "v").has_value());
        EXPECT_EQ(keyExists("k"), c.keyStays);
        // A kept key means zero deletion attempts; a removed key means exactly one.
        EXPECT_EQ(g_keyDeletions, c.keyStays ? 0 : 1) << "a kept key is not even tried";
    }
}

// Keys handed out by RegOpenKeyExA and RegCreateKeyA against those closed.
int g_keysHandedOut = 0;
int g_keysClosed = 0;
decltype(&RegCreateKeyA) g_realCreate;
decltype(&RegCloseKey) g_realClose;
// Only successful opens count, since a failed open hands out no key that would need closing.
LONG WINAPI countOpen(HKEY root, LPCSTR subKey, DWORD options, REGSAM access, PHKEY key) {
    const LONG status = g_realOpen(root, subKey, options, access, key);
    if (status == ERROR_SUCCESS) ++g_keysHandedOut;
    return status;
}
LONG WINAPI countCreate(HKEY root, LPCSTR subKey, PHKEY key) {
    const LONG status = g_realCreate(root, subKey, key);
    if (status == ERROR_SUCCESS) ++g_keysHandedOut;
    return status;
}
// Every close counts, whatever its outcome, so a double close would show as a mismatch.
LONG WINAPI countClose(HKEY key) {
    ++g_keysClosed;
    return g_realClose(key);
}

// The workers' key opening, creation and closing replaced for the guard's life; the
// replacements forward to the originals through g_realOpen, g_realCreate and g_realClose.
class SubstitutedKeyCalls {
public:
    // The originals are taken after the patches are in place, so the replacements forward to the
    // real calls and not to each other.
    SubstitutedKeyCalls(decltype(&RegOpenKeyExA) open, decltype(&RegCreateKeyA) create, decltype(&RegCloseKey) close)
        : open_(self(), "ADVAPI32.dll", "RegOpenKeyExA", open),
          create_(self(), "ADVAPI32.dll", "RegCreateKeyA", create),
          close_(self(), "ADVAPI32.dll", "RegCloseKey", close) {
        g_realOpen = open_.original<decltype(RegOpenKeyExA)>();
        g_realCreate = create_.original<decltype(RegCreateKeyA)>();
        g_realClose = close_.original<decltype(RegCloseKey)>();
    }

private:
    kxtest::ImportPatch open_, create_, close_;
};

TEST_F(InjectedRegistryFailures, EveryKeyAWorkerOpensIsClosedOnEveryPath) {
    // The value is longer than the 5000-byte read buffer, so the read path fails with more data.
    setString("", "long", std::string(6000, 'x'));
    const SubstitutedKeyCalls counted(countOpen, countCreate, countClose);
    // Zeroed after the setup and the patching, since these counters keep their values from earlier
    // tests.
    g_keysHandedOut = g_keysClosed = 0;

    const std::string k = keyPath("k");
    auto read = [&](const char* name) {
        BYTE value[5001];
        DWORD type = 0, size = 5000;
        return readRegistryValue(keyPath().c_str(), name, value, &type, &size, error);
    };
    // Each entry yields 0 when its path went as intended. Successes return 0 themselves, refused
    // and missing paths add 1 to a result that must be -1, and reads turn kRegistryFailed into 0.
    const std::vector<std::pair<const char*, std::function<int()>>> paths = {
        {"write string", [&] { return writeRegistryString(k.c_str(), "a", "x", error); }},
        {"write number", [&] { return writeRegistryDword(k.c_str(), "b", 1, error); }},
        {"read", [&] { return read("long") == kRegistryFailed ? 0 : 1; }},  // ERROR_MORE_DATA
        {"read missing", [&] { return read("absent") == kRegistryFailed ? 0 : 1; }},
        {"delete missing value", [&] { return deleteRegistryValue(k.c_str(), "absent", error) + 1; }},
        {"delete value", [&] { return deleteRegistryValue(k.c_str(), "a", error); }},
        {"delete last value, clean-up", [&] { return deleteRegistryValue(k.c_str(), "b", error); }},
        {"write string, refused",
         [&] {
             // Scoped inside the lambda, so only this path is refused.
             KX_PATCH_IMPORT(refuse, self(), "ADVAPI32.dll", RegSetValueExA, refuseSetValue);
             return writeRegistryString(k.c_str(), "a", "x", error) + 1;
         }},
        {"write number, refused",
         [&] {
             KX_PATCH_IMPORT(refuse, self(), "ADVAPI32.dll", RegSetValueExA, refuseSetValue);
             return writeRegistryDword(k.c_str(), "a", 1, error) + 1;
         }},
    };
    for (const auto& [description, run] : paths) {
        // The counts are compared after every path, so a leak is pinned to the path that caused
        // it.
        EXPECT_EQ(run(), 0) << description << ": " << error.text();
        EXPECT_EQ(g_keysClosed, g_keysHandedOut) << description;
    }
    // At least one key handed out per path shows that the counting reached each of them.
    EXPECT_GE(g_keysHandedOut, static_cast<int>(paths.size()));
}

// The open and the creation as Windows documents them for an empty sub-key: the predefined
// root itself comes back, not a new handle. Closes are recorded; the root's is never passed on,
// so that this process keeps its own mapping whatever the worker does.
std::vector<HKEY> g_keysClosedByWorker;
LONG WINAPI openRootForEmptySubKey(HKEY root, LPCSTR subKey, DWORD options, REGSAM access, PHKEY key) {
    if (subKey == nullptr || *subKey == '\0') return *key = root, ERROR_SUCCESS;
    return g_realOpen(root, subKey, options, access, key);
}
LONG WINAPI createRootForEmptySubKey(HKEY root, LPCSTR subKey, PHKEY key) {
    if (subKey == nullptr || *subKey == '\0') return *key = root, ERROR_SUCCESS;
    return g_realCreate(root, subKey, key);
}
LONG WINAPI recordClose(HKEY key) {
    g_keysClosedByWorker.push_back(key);
    // The root's close is recorded but never passed to the real call.
    return key == HKEY_CURRENT_USER ? ERROR_SUCCESS : g_realClose(key);
}

TEST_F(InjectedRegistryFailures, ThePredefinedRootIsNeverClosedOtherKeysAlways) {
    setString("k", "v", "x");
    const SubstitutedKeyCalls documented(openRootForEmptySubKey, createRootForEmptySubKey, recordClose);
    // Nothing is written into the root: the value writes are refused, the value read and deleted
    // there does not exist.
    KX_PATCH_IMPORT(refuse, self(), "ADVAPI32.dll", RegSetValueExA, refuseSetValue);

    // A value name the root does not hold, so nothing is read or deleted there.
    const char* const absent = "KXRegistryTests absent value";
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> workers = {
        {"read",
         [&](const std::string& path) {
             BYTE value[5001];
             DWORD type = 0, size = 5000;
             readRegistryValue(path.c_str(), absent, value, &type, &size, error);
         }},
        {"write string", [&](const std::string& path) { writeRegistryString(path.c_str(), absent, "x", error); }},
        {"write number", [&](const std::string& path) { writeRegistryDword(path.c_str(), absent, 1, error); }},
        {"delete value", [&](const std::string& path) { deleteRegistryValue(path.c_str(), absent, error); }},
    };
    for (const auto& [description, run] : workers) {
        SCOPED_TRACE(description);
        g_keysClosedByWorker.clear();
        // The trailing separator leaves an empty sub-key, so the replacements hand back the root
        // itself, which must never be closed.
        run("HKEY_CURRENT_USER\\");
        EXPECT_EQ(g_keysClosedByWorker, std::vector<HKEY>{}) << "the root handed back for an empty sub-key";
        run(keyPath("k"));
        // A real sub-key's handle must be closed exactly once, and it must not be the root.
        ASSERT_EQ(g_keysClosedByWorker.size(), 1u) << "the test key's own handle";
        EXPECT_NE(g_keysClosedByWorker[0], HKEY_CURRENT_USER);
    }
}

}  // namespace
