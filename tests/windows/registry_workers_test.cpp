// The registry workers against Wine's registry, each test under a key of its own.
#include "windows/registry.h"

#include "jni/errors.h"
#include "tests/support/support.h"
#include "tests/windows/registry_fixture.h"

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace kx;

namespace {

using registrytest::Stored;

using kxtest::kCanary;

using ErrorText = kxtest::GuardedArea<RegistryError>;

struct Read {
    int status;
    std::string bytes;
    DWORD type;
    DWORD size;
    std::string error;
    bool guardIntact;
};

// Reads as the native method does: capacity 5000 in an area with one byte more, whose last
// byte must be left alone.
Read read(const std::string& keyPath, const char* valueName) {
    BYTE value[5001];
    std::memset(value, kCanary, sizeof value);
    DWORD type = REG_NONE;
    DWORD size = 5000;
    ErrorText error;
    const int status = readRegistryValue(keyPath.c_str(), valueName, value, &type, &size, error.get());
    return {status,
            status == 0 ? std::string(reinterpret_cast<char*>(value), size) : "",
            type,
            size,
            error.written() ? error.text() : "",
            value[5000] == static_cast<BYTE>(kCanary) && error.guardIntact()};
}

using Worker = std::function<int(const char* keyPath, RegistryError& error)>;

// Every worker on one key path, the value name "v" and the value "text" or 7.
std::vector<std::pair<const char*, Worker>> everyWorker() {
    return {
        {"read",
         [](const char* keyPath, RegistryError& error) {
             BYTE value[5001];
             DWORD type = 0, size = 5000;
             return readRegistryValue(keyPath, "v", value, &type, &size, error);
         }},
        {"write string",
         [](const char* keyPath, RegistryError& error) { return writeRegistryString(keyPath, "v", "text", error); }},
        {"write number",
         [](const char* keyPath, RegistryError& error) { return writeRegistryDword(keyPath, "v", 7, error); }},
        {"delete value",
         [](const char* keyPath, RegistryError& error) { return deleteRegistryValue(keyPath, "v", error); }},
        {"delete key", [](const char* keyPath, RegistryError& error) { return deleteRegistryKey(keyPath, error); }},
    };
}

class RegistryWorkers : public registrytest::TestKey {};

// Every case must fail with its exact message from each of the five workers. That shows path
// parsing happens before any registry call, since even the write workers fail rather than create a
// key.
TEST_F(RegistryWorkers, AKeyPathThatDoesNotResolveStopsEveryWorkerBeforeTheRegistry) {
    const std::string below = subKey("k");
    // Eighty characters before the first backslash. Here the expected message is the
    // root-extraction one quoting the whole path, not the invalid-start one.
    const std::string root80 = std::string(80, 'H');
    struct Case {
        std::string keyPath;
        std::string message;
    };
    // Prefix for a root part that is not one of the accepted names. The root part is whatever
    // precedes the first backslash, so a leading backslash leaves it empty and a forward slash
    // after HKEY_CURRENT_USER makes it HKEY_CURRENT_USER/Software.
    const std::string invalidStart =
        "ERREUR : d\xE9"
        "but de cl\xE9 non-valide : ";
    // The cases reject a path with no backslash at all, a lower-case root name, the HKCU alias and
    // a root name with a trailing space.
    const std::vector<Case> cases = {
        {"HKEY_CURRENT_USER", "ERREUR : cl\xE9 non-valide : HKEY_CURRENT_USER"},
        {"HKEY_CURRENT_USER/Software/k", "ERREUR : cl\xE9 non-valide : HKEY_CURRENT_USER/Software/k"},
        {"HKEY_CURRENT_USER/" + below, invalidStart + "HKEY_CURRENT_USER/Software"},
        {"\\" + below, invalidStart},
        {"hkey_current_user\\" + below, invalidStart + "hkey_current_user"},
        {"HKCU\\" + below, invalidStart + "HKCU"},
        {"HKEY_CURRENT_USER \\" + below, invalidStart + "HKEY_CURRENT_USER "},
        {root80 + "\\" + below, "Erreur d'extraction de la cl\xE9 racine de \"" + root80 + "\\" + below + "\""},
    };
    for (const auto& [workerName, worker] : everyWorker()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(workerName) + ": " + c.keyPath);
            ErrorText error;
            // The guard check below shows each message stayed inside the error buffer.
            EXPECT_EQ(worker(c.keyPath.c_str(), error.get()), kRegistryFailed);
            EXPECT_EQ(error.text(), c.message);
            EXPECT_TRUE(error.guardIntact());
        }
    }
    // The test's own key was never created, although the two write workers create missing keys
    // once a path resolves.
    EXPECT_FALSE(keyExists(""));
}

TEST_F(RegistryWorkers, EveryRootNameReachesTheRegistry) {
    for (const char* root : {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                             "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"}) {
        // The sub-key is missing under every root, so each read fails; only the message matters
        // here.
        const std::string path = std::string(root) + "\\" + subKey("missing");
        const Read r = read(path, "v");
        EXPECT_EQ(r.status, kRegistryFailed) << root;
        // This prefix appears only once a path has been split and the registry queried. A path
        // that does not resolve gets a different message, as the test above shows.
        const std::string reached = "Error reading key value \"" + path + "/v\" : Erreur Windows : ";
        EXPECT_EQ(r.error.substr(0, reached.size()), reached) << "the registry's own answer, not the path's";
    }
    // An empty sub-key part is the root key itself.
    set("", "v", REG_SZ, "x", 1);
    // The key path is the root with an empty sub-key and the value name is the test key's path.
    // The read therefore looks for such a value directly in HKEY_CURRENT_USER, and the message
    // joins path and name with a slash after the backslash.
    EXPECT_EQ(
        read("HKEY_CURRENT_USER\\", subKey().c_str()).error,
        "Error reading key value \"HKEY_CURRENT_USER\\/" + subKey() + "\" : Erreur Windows : File not found. (2=0x2)");
    // With the sub-key in the path, the value set above is found.
    EXPECT_EQ(read("HKEY_CURRENT_USER\\" + subKey(), "v").status, 0);
}

TEST_F(RegistryWorkers, ReadReturnsTheStoredBytesTheirCountAndType) {
    // Stored little-endian, so the four bytes come back as 0x44 0x43 0x42 0x41, the characters
    // DCBA.
    const DWORD number = 0x41424344;
    // sizeof counts the literal's own terminator, giving nine bytes: one, zero, two, zero, zero.
    const char multi[] = "one\0two\0";
    // A zero sits inside, so the stored count is the explicit 3 rather than sizeof, which would
    // add the terminator.
    const char binary[] = "\x01\0\xFF";
    set("", "number", REG_DWORD, &number, sizeof number);
    set("", "multi", REG_MULTI_SZ, multi, sizeof multi);
    set("", "binary", REG_BINARY, binary, 3);
    struct Case {
        const char* name;
        std::string bytes;
        DWORD type;
    };
    const std::vector<Case> cases = {
        {"number", "DCBA", REG_DWORD},
        {"multi", std::string(multi, sizeof multi), REG_MULTI_SZ},
        {"binary", std::string(binary, 3), REG_BINARY},
    };
    for (const Case& c : cases) {
        const Read r = read(keyPath(), c.name);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.bytes, c.bytes) << c.name;
        // The size written back is the stored byte count, no longer the 5000 capacity passed in.
        EXPECT_EQ(r.size, c.bytes.size()) << c.name;
        EXPECT_EQ(r.type, c.type) << c.name;
        EXPECT_TRUE(r.guardIntact) << c.name;
    }
}

TEST_F(RegistryWorkers, ReadReturnsStringsWithOrWithoutTheirTerminator) {
    // Wine adds a zero after a string stored without one, and counts it: only the text
    // before the first zero is compared here.
    setString("", "terminated", std::string("abc\0", 4));
    // RegSetValueExA counts a zero that follows the given bytes, as Windows does: "abc#"
    // with count 3 stores "abc" alone.
    set("", "bare", REG_SZ, "abc#", 3);
    setString("", "empty", "");
    // The empty name stores the key's default value.
    setString("", "", "default");
    for (const auto& [name, text] : std::vector<std::pair<const char*, std::string>>{
             {"terminated", "abc"}, {"bare", "abc"}, {"empty", ""}, {"", "default"}}) {
        const Read r = read(keyPath(), name);
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.type, static_cast<DWORD>(REG_SZ)) << name;
        // c_str cuts at the first zero, so a counted terminator and a missing one compare alike.
        EXPECT_EQ(std::string(r.bytes.c_str()), text) << name;
        // At most one zero beyond the text: for "abc" the size may be 3 or 4.
        EXPECT_LE(r.size, text.size() + 1) << name;
        EXPECT_TRUE(r.guardIntact) << name;
    }
}

TEST_F(RegistryWorkers, ReadTakesAValueOfExactlyTheCapacityWholeAndOneMoreNeedsRoom) {
    // Exactly the capacity, which must come back whole.
    const std::vector<BYTE> full(5000, 'x');
    set("", "full", REG_BINARY, full.data(), 5000);
    const std::vector<BYTE> over(5001, 'x');
    set("", "over", REG_BINARY, over.data(), 5001);

    const Read whole = read(keyPath(), "full");
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.bytes, std::string(5000, 'x'));
    EXPECT_TRUE(whole.guardIntact);

    const Read tooLong = read(keyPath(), "over");
    EXPECT_EQ(tooLong.status, kRegistryFailed);
    // The message gives the size needed, 5001, one byte past the capacity.
    EXPECT_EQ(tooLong.error, "ERREUR : Manque de place pour stocker la r\xE9ponse, mimimum : 5001");
    // Even the failed read leaves value[5000] untouched.
    EXPECT_TRUE(tooLong.guardIntact);
}

TEST_F(RegistryWorkers, ReadOfAMissingValueOrKeyDescribesTheRegistrysError) {
    // The test key exists, so the first path reaches a key lacking the value and the second a key
    // missing two levels down. Both get the same error 2 text.
    createKey("");
    for (const std::string& keyPath : {keyPath(), keyPath("missing\\deeper")}) {
        const Read r = read(keyPath, "absent");
        EXPECT_EQ(r.status, kRegistryFailed) << keyPath;
        EXPECT_EQ(r.error,
                  "Error reading key value \"" + keyPath + "/absent\" : Erreur Windows : File not found. (2=0x2)");
    }
}

// What the workers hand to RegSetValueExA, recorded on the way to the real function.
struct SetValueCall {
    std::string name;
    DWORD type;
    std::string data;
};
// Appended by recordSetValue in call order while the patch is active; the test clears it before
// patching.
std::vector<SetValueCall> g_setValueCalls;
// The function the patch replaced, called through so the writes still reach the registry.
decltype(&RegSetValueExA) g_realSetValue;

// Copies exactly count bytes from data, so a terminator shows up in the record only if the caller
// counted it.
LONG WINAPI recordSetValue(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD count) {
    g_setValueCalls.push_back({name, type, std::string(reinterpret_cast<const char*>(data), count)});
    return g_realSetValue(key, name, reserved, type, data, count);
}

TEST_F(RegistryWorkers, WritesHandTheRegistryTheExactBytesAndCreateMissingKeys) {
    g_setValueCalls.clear();
    {
        // Routes the main module's import of RegSetValueExA from ADVAPI32.dll to recordSetValue;
        // spy hands back the function it replaced.
        KX_PATCH_IMPORT(spy, GetModuleHandleA(nullptr), "ADVAPI32.dll", RegSetValueExA, recordSetValue);
        g_realSetValue = spy.original<decltype(RegSetValueExA)>();
        const std::string deep = keyPath("a\\b\\c");
        ErrorText error;
        ASSERT_EQ(writeRegistryString(deep.c_str(), "text", "caf\xE9", error.get()), 0);
        ASSERT_EQ(writeRegistryString(deep.c_str(), "empty", "", error.get()), 0);
        ASSERT_EQ(writeRegistryString(deep.c_str(), "", "default", error.get()), 0);
        // -1 and INT_MIN reach the registry as their DWORD bytes: FF FF FF FF, and 00 00 00 80 in
        // little-endian order.
        ASSERT_EQ(writeRegistryDword(deep.c_str(), "minus one", -1, error.get()), 0);
        ASSERT_EQ(writeRegistryDword(deep.c_str(), "A", 0x41, error.get()), 0);
        ASSERT_EQ(writeRegistryDword(deep.c_str(), "min", INT_MIN, error.get()), 0);
        // One ErrorText served all six writes, and none of them wrote to it.
        EXPECT_FALSE(error.written());
    }
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"text", REG_SZ, "caf\xE9"},  // the text without its terminator
        {"empty", REG_SZ, ""},
        {"", REG_SZ, "default"},
        {"minus one", REG_DWORD, "\xFF\xFF\xFF\xFF"},
        {"A", REG_DWORD, std::string("\x41\0\0\0", 4)},
        {"min", REG_DWORD, std::string("\0\0\0\x80", 4)},
    };
    // One RegSetValueExA call per write, compared pairwise in the order the writes were made.
    ASSERT_EQ(g_setValueCalls.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(g_setValueCalls[i].name, c.name);
        EXPECT_EQ(g_setValueCalls[i].type, c.type) << c.name;
        EXPECT_EQ(g_setValueCalls[i].data, c.bytes) << c.name;
        // What the registry kept: the same, but for the zero that the system counts after
        // a text which the caller's memory follows with one.
        const std::optional<Stored> value = stored("a\\b\\c", c.name);
        ASSERT_TRUE(value.has_value()) << c.name;
        EXPECT_EQ(value->type, c.type) << c.name;
        const std::string kept = registrytest::bytes(*value);
        EXPECT_EQ(c.type == REG_SZ && !c.bytes.empty() ? std::string(kept.c_str()) : kept, c.bytes) << c.name;
    }
    // Nothing is stored for the empty text, not even a terminator.
    EXPECT_EQ(stored("a\\b\\c", "empty")->bytes.size(), 0u);
    // The empty name is the key's default value: the one a null name reads.
    EXPECT_EQ(std::string(registrytest::bytes(*stored("a\\b\\c", nullptr)).c_str()), "default");
}

TEST_F(RegistryWorkers, WriteReplacesAValueOfAnotherType) {
    ErrorText error;
    ASSERT_EQ(writeRegistryDword(keyPath().c_str(), "v", 5, error.get()), 0);
    // The second write to the same name replaces the DWORD, type included.
    ASSERT_EQ(writeRegistryString(keyPath().c_str(), "v", "five", error.get()), 0);
    EXPECT_EQ(stored("", "v")->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::string(registrytest::bytes(*stored("", "v")).c_str()), "five");
}

TEST_F(RegistryWorkers, DeleteKeyRemovesOnlyAKeyWithoutSubKeys) {
    createKey("parent\\child");
    ErrorText refused;
    // parent still holds child, so the delete is refused. The message joins root and sub-key with
    // a slash.
    EXPECT_EQ(deleteRegistryKey(keyPath("parent").c_str(), refused.get()), kRegistryFailed);
    EXPECT_EQ(refused.text(), "ERREUR : erreur de suppression de : HKEY_CURRENT_USER/" + subKey("parent"));
    EXPECT_TRUE(keyExists("parent\\child"));

    ErrorText error;
    // A key without sub-keys is deleted, while its parent is left in place.
    EXPECT_EQ(deleteRegistryKey(keyPath("parent\\child").c_str(), error.get()), 0);
    EXPECT_FALSE(error.written());
    EXPECT_FALSE(keyExists("parent\\child"));
    EXPECT_TRUE(keyExists("parent"));

    ErrorText missing;
    // Deleting the same key again fails with the same message form.
    EXPECT_EQ(deleteRegistryKey(keyPath("parent\\child").c_str(), missing.get()), kRegistryFailed);
    EXPECT_EQ(missing.text(), "ERREUR : erreur de suppression de : HKEY_CURRENT_USER/" + subKey("parent\\child"));
}

TEST_F(RegistryWorkers, DeleteValueRemovesTheKeyItEmptiesAndNothingElse) {
    const DWORD one = 1;
    struct Case {
        const char* description;
        std::function<void()> prepare;  // fills the key "k" under a parent "p"
        const char* deleted;
        bool keyStays;
    };
    // keyStays is false only where the deleted value was the key's last content, with no other
    // value, default value or sub-key left.
    const std::vector<Case> cases = {
        {"last value", [&] { setString("p\\k", "v", "x"); }, "v", false},
        {"last value, the default one", [&] { setString("p\\k", "", "x"); }, "", false},
        {"another value left",
         [&] {
             setString("p\\k", "v", "x");
             set("p\\k", "w", REG_DWORD, &one, 4);
         },
         "v", true},
        {"default value left",
         [&] {
             setString("p\\k", "v", "x");
             setString("p\\k", "", "d");
         },
         "v", true},
        {"a sub-key left",
         [&] {
             setString("p\\k", "v", "x");
             createKey("p\\k\\sub");
         },
         "v", true},
        {"a long-named value left",
         [&] {
             setString("p\\k", "v", "x");
             // A 200-character value name still counts as content that keeps the key.
             setString("p\\k", std::string(200, 'n').c_str(), "y");
         },
         "v", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Clears p from the previous case so each case starts fresh. The result is ignored because
        // p is absent on the first pass.
        RegDeleteTreeA(HKEY_CURRENT_USER, subKey("p").c_str());
        c.prepare();
        ErrorText error;
        EXPECT_EQ(deleteRegistryValue(keyPath("p\\k").c_str(), c.deleted, error.get()), 0);
        EXPECT_FALSE(error.written());
        EXPECT_FALSE(stored("p\\k", c.deleted).has_value());
        EXPECT_EQ(keyExists("p\\k"), c.keyStays);
        EXPECT_TRUE(keyExists("p"));  // the parent stays, even when now empty
    }
}

TEST_F(RegistryWorkers, DeleteValueFailuresNameTheKeyPathAndKeepTheKey) {
    createKey("empty");
    ErrorText absent;
    // For a missing value the message carries the system's code and text, its CR LF included, and
    // then the key path, a backslash and the name.
    EXPECT_EQ(deleteRegistryValue(keyPath("empty").c_str(), "v", absent.get()), kRegistryFailed);
    EXPECT_EQ(absent.text(), "ERREUR : erreur 2 (File not found.\r\n) de suppression de : " + keyPath("empty") + "\\v");
    EXPECT_TRUE(keyExists("empty"));

    ErrorText noKey;
    EXPECT_EQ(deleteRegistryValue(keyPath("missing").c_str(), "v", noKey.get()), kRegistryFailed);
    // A missing key is reported as invalid and is not created by the attempt.
    EXPECT_EQ(noKey.text(), "ERREUR : cl\xE9 non-valide : " + keyPath("missing"));
    EXPECT_FALSE(keyExists("missing"));
}

TEST_F(RegistryWorkers, TenThousandCharacterTextsOverrunNothing) {
    const std::string huge(10000, 'z');
    const std::string longKey = keyPath(huge);  // a sub-key name beyond the registry's limit
    const std::string key = keyPath();
    struct Case {
        const char* description;
        std::function<int(RegistryError&)> call;
        int status;
        std::string message;  // whole; the buffer holds its first kErrorTextCapacity - 1 bytes
    };
    // The same call as the read worker, but with the value name chosen per case.
    auto readInto = [](const std::string& keyPath, const char* name, RegistryError& error) {
        BYTE value[5001];
        DWORD type = 0, size = 5000;
        return readRegistryValue(keyPath.c_str(), name, value, &type, &size, error);
    };
    // The seventh case writes the value that the ninth reads. Its 10000 characters plus a counted
    // terminator need 10001 bytes, above the 5000 offered. The last case then deletes the value
    // named by the huge text, written by the sixth.
    const std::vector<Case> cases = {
        {"read, long key", [&](RegistryError& e) { return readInto(longKey, "v", e); }, kRegistryFailed,
         "Error reading key value \"" + longKey},
        {"write string, long key", [&](RegistryError& e) { return writeRegistryString(longKey.c_str(), "v", "x", e); },
         kRegistryFailed,
         "ERREUR : erreur de cr\xE9"
         "ation : " +
             longKey + "/" + subKey(huge)},
        {"write number, long key", [&](RegistryError& e) { return writeRegistryDword(longKey.c_str(), "v", 1, e); },
         kRegistryFailed,
         "ERREUR : erreur de cr\xE9"
         "ation : " +
             longKey + "/" + subKey(huge)},
        {"delete value, long key", [&](RegistryError& e) { return deleteRegistryValue(longKey.c_str(), "v", e); },
         kRegistryFailed, "ERREUR : cl\xE9 non-valide : " + longKey},
        {"delete key, long key", [&](RegistryError& e) { return deleteRegistryKey(longKey.c_str(), e); },
         kRegistryFailed, "ERREUR : erreur de suppression de : HKEY_CURRENT_USER/" + subKey(huge)},
        {"root part, long", [&](RegistryError& e) { return deleteRegistryKey((huge + "\\x").c_str(), e); },
         kRegistryFailed, "Erreur d'extraction de la cl\xE9 racine de \"" + huge + "\\x\""},
        {"write, long name", [&](RegistryError& e) { return writeRegistryString(key.c_str(), huge.c_str(), "x", e); },
         0, ""},
        {"write, long value",
         [&](RegistryError& e) { return writeRegistryString(key.c_str(), "long", huge.c_str(), e); }, 0, ""},
        {"read, long value", [&](RegistryError& e) { return readInto(key, "long", e); }, kRegistryFailed,
         "ERREUR : Manque de place pour stocker la r\xE9ponse, mimimum : 10001"},
        {"delete, long name", [&](RegistryError& e) { return deleteRegistryValue(key.c_str(), huge.c_str(), e); }, 0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        ErrorText error;
        const int status = c.call(error.get());
        // Checked for every case, success or failure: no text of any length wrote past the error
        // buffer.
        EXPECT_TRUE(error.guardIntact());
        EXPECT_EQ(status, c.status);
        if (c.message.empty()) {
            EXPECT_FALSE(error.written());
        } else {
            // For messages longer than the buffer, only the prefix that fits before the terminator
            // is compared.
            EXPECT_EQ(error.text(), c.message.substr(0, kErrorTextCapacity - 1));
        }
    }
}

}  // namespace
