// Key path resolution, its helpers and the registry's message texts: no registry needed.
#include "jni/process_code_page.h"
#include "windows/registry_messages.h"
#include "windows/registry_path.h"

#include <gtest/gtest.h>

#include "tests/support/support.h"

#if !defined(_WIN32)
#include "tests/support/code_page_model.h"
#endif

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace kx;

namespace {

using kxtest::kCanary;

// Turns a root key into a number, so both builds compare against the same 0x8000000N values: on
// Windows it takes the handle's pointer bits, and elsewhere the value itself.
std::uint32_t keyValue(RootKey key) {
#if defined(_WIN32)
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(key));
#else
    return key;
#endif
}

// An area of `capacity` bytes followed by guard bytes that must stay untouched.
struct GuardedArea {
    // The area and 64 guard bytes after it all start as kCanary, so any write past capacity
    // changes a guard byte that guardIntact checks.
    explicit GuardedArea(std::size_t capacity) : capacity(capacity), bytes(capacity + 64, kCanary) {}
    char* data() { return bytes.data(); }
    bool guardIntact() const {
        for (std::size_t i = capacity; i < bytes.size(); ++i)
            if (bytes[i] != kCanary) return false;
        return true;
    }
    std::size_t capacity;
    std::vector<char> bytes;
};

// A case expects either status 0 with a root and a sub-key, or -1 with an error message.
struct Resolution {
    std::string keyPath;
    int status;
    std::uint32_t root;
    std::string subKeyOrMessage;
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

TEST(KeyPathResolution, SplitsAtTheFirstBackslashAndNamesOneOfTheSevenRoots) {
    // A 79-character root is still named as an invalid root, but an 80-character one is too long
    // for the root area and gets the extraction message naming the whole key path.
    const std::string root79 = "HKEY_" + repeat('R', 74);
    const std::string root80 = "HKEY_" + repeat('R', 75);
    // Only the first backslash splits the path; the rest, extra backslashes and "/" included,
    // stays in the sub-key. Names must match exactly, with no case folding or trimming.
    const std::vector<Resolution> cases = {
        {"HKEY_CLASSES_ROOT\\a", 0, 0x80000000u, "a"},
        {"HKEY_CURRENT_USER\\a", 0, 0x80000001u, "a"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Example\\Sub", 0, 0x80000002u, "SOFTWARE\\Example\\Sub"},
        {"HKEY_USERS\\a", 0, 0x80000003u, "a"},
        {"HKEY_PERFORMANCE_DATA\\a", 0, 0x80000004u, "a"},
        {"HKEY_CURRENT_CONFIG\\a", 0, 0x80000005u, "a"},
        {"HKEY_DYN_DATA\\a", 0, 0x80000006u, "a"},
        {"HKEY_CURRENT_USER\\", 0, 0x80000001u, ""},
        {"HKEY_USERS\\\\x/y", 0, 0x80000003u, "\\x/y"},
        {"HKEY_LOCAL_MACHINE", -1, 0, "ERREUR : cl\xE9 non-valide : HKEY_LOCAL_MACHINE"},
        {"HKEY_LOCAL_MACHINE/SOFTWARE", -1, 0, "ERREUR : cl\xE9 non-valide : HKEY_LOCAL_MACHINE/SOFTWARE"},
        {"", -1, 0, "ERREUR : cl\xE9 non-valide : "},
        {"\\SOFTWARE", -1, 0,
         "ERREUR : d\xE9"
         "but de cl\xE9 non-valide : "},
        {"hkey_local_machine\\SOFTWARE", -1, 0,
         "ERREUR : d\xE9"
         "but de cl\xE9 non-valide : hkey_local_machine"},
        {"HKLM\\SOFTWARE", -1, 0,
         "ERREUR : d\xE9"
         "but de cl\xE9 non-valide : HKLM"},
        {"HKEY_USERS \\x", -1, 0,
         "ERREUR : d\xE9"
         "but de cl\xE9 non-valide : HKEY_USERS "},
        {" HKEY_USERS\\x", -1, 0,
         "ERREUR : d\xE9"
         "but de cl\xE9 non-valide :  HKEY_USERS"},
        {"HKEY_CURRENT\\x", -1, 0,
         "ERREUR : d\xE9"
         "but de cl\xE9 non-valide : HKEY_CURRENT"},
        {"HKEY_CURRENT_USERS\\x", -1, 0,
         "ERREUR : d\xE9"
         "but de cl\xE9 non-valide : HKEY_CURRENT_USERS"},
        {root79 + "\\x", -1, 0,
         "ERREUR : d\xE9"
         "but de cl\xE9 non-valide : " +
             root79},
        {root80 + "\\x", -1, 0, "Erreur d'extraction de la cl\xE9 racine de \"" + root80 + "\\x\""},
    };
    for (const Resolution& c : cases) {
        SCOPED_TRACE(c.keyPath);
        char rootName[kRootNameCapacity];
        char error[400] = "untouched";
        // The sentinel lets failing cases show that resolved was left untouched.
        const ResolvedKeyPath unset{RootKey{}, "unset"};
        ResolvedKeyPath resolved = unset;
        // ASSERT ends the case on a wrong status, so success checks never run on a failed
        // resolution.
        ASSERT_EQ(resolveKeyPath(c.keyPath.c_str(), rootName, &resolved, error, sizeof error), c.status);
        if (c.status == 0) {
            EXPECT_EQ(keyValue(resolved.root), c.root);
            // The sub-key part is the key path's own bytes, not a copy.
            EXPECT_EQ(resolved.subKey, c.keyPath.c_str() + c.keyPath.find('\\') + 1);
            EXPECT_EQ(std::string(resolved.subKey), c.subKeyOrMessage);
            // A successful resolution writes no error text.
            EXPECT_STREQ(error, "untouched");
        } else {
            EXPECT_EQ(std::string(error), c.subKeyOrMessage);
            EXPECT_EQ(resolved.subKey, unset.subKey);
        }
    }
}

#if !defined(_WIN32)
// A double-byte character whose trail byte is 0x5C ('\\') is one character, not a root's end:
// the key path splits only at a backslash of its own.
TEST(KeyPathResolution, StepsOverDoubleByteCharactersWhoseTrailByteIsABackslash) {
    struct Page {
        const char* name;
        std::u16string trailBackslash;  // each character's second byte is 0x5C
    };
    const Page pages[] = {
        {"CP932", u"\u30bd\u8868\u80fd\u5341"},  // katakana so, and three kanji
        {"GBK", u"\u4e57\u4fd3"},
        {"CP950", u"\u4e48\u4f62"},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.name);
        const kxtest::IconvCodePage page(p.name);
        const std::string trail = page.bytesOf(p.trailBackslash);
        // Each character must encode as exactly two bytes with a backslash as its second byte,
        // otherwise the checks below would test nothing.
        ASSERT_EQ(trail.size(), 2 * p.trailBackslash.size());
        for (std::size_t i = 1; i < trail.size(); i += 2) ASSERT_EQ(trail[i], '\\');

        char rootName[kRootNameCapacity];
        char error[400] = "";
        ResolvedKeyPath resolved{RootKey{}, "unset"};
        // No backslash of its own: the whole key path is invalid, named whole.
        const std::string noBackslash = "ab" + trail + "cd";
        EXPECT_EQ(resolveKeyPath(noBackslash.c_str(), rootName, &resolved, error, sizeof error, page), kRegistryFailed);
        char expected[400];
        EXPECT_STREQ(error, invalidKeyMessage(expected, sizeof expected, page, noBackslash.c_str()));
        // The root ends at the real backslash, after the characters.
        const std::string unknownRoot = trail + "\\sub";
        EXPECT_EQ(resolveKeyPath(unknownRoot.c_str(), rootName, &resolved, error, sizeof error, page), kRegistryFailed);
        // rootName holds the root's bytes even when the root is refused.
        EXPECT_EQ(std::string(rootName), trail);
        EXPECT_STREQ(error, invalidRootMessage(expected, sizeof expected, page, trail.c_str()));
        // A sub-key holding them is the key path's own bytes after the root.
        const std::string valid = "HKEY_CURRENT_USER\\" + trail + "\\" + trail;
        ASSERT_EQ(resolveKeyPath(valid.c_str(), rootName, &resolved, error, sizeof error, page), 0);
        EXPECT_EQ(keyValue(resolved.root), 0x80000001u);
        EXPECT_EQ(resolved.subKey, valid.c_str() + std::strlen("HKEY_CURRENT_USER\\"));
        // A lead byte just before the terminator is stepped over alone.
        const std::string leadLast = "HKEY_CURRENT_USER" + trail.substr(0, 1);
        // With no real backslash left, this fails like any bare root.
        EXPECT_EQ(resolveKeyPath(leadLast.c_str(), rootName, &resolved, error, sizeof error, page), kRegistryFailed);
    }
}
#endif

#if defined(_WIN32)
// On Windows the seven names resolve to the real predefined handles.
TEST(KeyPathResolution, RootsAreThePredefinedKeysOfWindows) {
    const std::vector<std::pair<const char*, HKEY>> roots = {
        {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {"HKEY_USERS", HKEY_USERS},
        {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
        {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
        {"HKEY_DYN_DATA", HKEY_DYN_DATA},
    };
    for (const auto& [name, key] : roots) {
        HKEY found = nullptr;
        EXPECT_EQ(rootKeyFromName(name, &found), 0) << name;
        EXPECT_EQ(found, key) << name;
    }
}
#endif

// Without an error buffer, every kind of failure still returns kRegistryFailed, including a root
// too long for its area.
TEST(KeyPathResolution, FailsWithoutMessageWhenGivenNoBuffer) {
    for (const char* keyPath : {"HKEY_LOCAL_MACHINE", "HKLM\\x", "\\x"}) {
        char rootName[kRootNameCapacity];
        ResolvedKeyPath resolved{};
        EXPECT_EQ(resolveKeyPath(keyPath, rootName, &resolved, nullptr, 400), kRegistryFailed) << keyPath;
    }
    const std::string longRoot = repeat('R', 100) + "\\x";
    char rootName[kRootNameCapacity];
    ResolvedKeyPath resolved{};
    EXPECT_EQ(resolveKeyPath(longRoot.c_str(), rootName, &resolved, nullptr, 400), kRegistryFailed);
}

TEST(KeyPathResolution, NeverWritesPastTheRootNameAreaOrTheErrorBuffer) {
    // Lengths 79 and 80 are where the earlier test switches from an invalid-root message to a
    // root-extraction message; 10000 is far past both areas.
    for (std::size_t rootLength : {0u, 1u, 78u, 79u, 80u, 81u, 200u, 10000u}) {
        for (const std::string& tail :
             {std::string("\\sub"), std::string("/no backslash"), "\\" + repeat('s', 10000)}) {
            const std::string keyPath = repeat('K', rootLength) + tail;
            SCOPED_TRACE(rootLength);
            GuardedArea rootName(kRootNameCapacity);
            GuardedArea error(400);
            ResolvedKeyPath resolved{};
            // Every case fails: a root of 'K's is none of the seven names, and a tail without a
            // backslash is an invalid key.
            EXPECT_EQ(resolveKeyPath(keyPath.c_str(), rootName.data(), &resolved, error.data(), 400), kRegistryFailed);
            EXPECT_TRUE(rootName.guardIntact());
            EXPECT_TRUE(error.guardIntact());
            const std::size_t length = std::strlen(error.data());
            EXPECT_LE(length, 399u);
            // The message names the whole key path when it has no backslash or when its root
            // overflows the root area; a key path over 400 bytes must then fill the buffer to
            // exactly 399 bytes.
            const bool namesWholeKeyPath = tail[0] != '\\' || rootLength >= kRootNameCapacity;
            if (namesWholeKeyPath && keyPath.size() > 400) { EXPECT_EQ(length, 399u); }
        }
    }
}

TEST(RootKeyFromName, LeavesTheOutputUntouchedForAnUnknownName) {
    for (const char* name : {"", "HKEY", "HKEY_LOCAL_MACHINE ", "HKEY_local_machine", "HKCU"}) {
        // An unknown name returns -1 and leaves the key as it was, checked against a copy taken
        // before the call.
        RootKey key{};
        RootKey before = key;
        EXPECT_EQ(rootKeyFromName(name, &key), -1) << name;
        EXPECT_EQ(keyValue(key), keyValue(before)) << name;
    }
}

struct SubstringCase {
    const char* source;
    std::int32_t start;
    std::uint32_t count;
    const char* copied;  // nullptr: refused
};

TEST(CopySubstring, CopiesOnlyARangeThatEndsBeforeTheLastCharacter) {
    // A copy is accepted only when start + count stays below the source length: "abcdef" with 0, 6
    // is refused, and 5, 0 is accepted. So every range on an empty source is refused, as is a
    // negative start or a sum that wraps.
    const std::vector<SubstringCase> cases = {
        {"abcdef", 0, 3, "abc"},
        {"abcdef", 2, 3, "cde"},
        {"abcdef", 0, 5, "abcde"},
        {"abcdef", 5, 0, ""},
        {"abcdef", 0, 6, nullptr},  // would reach the last character's end
        {"abcdef", 6, 0, nullptr},
        {"abcdef", -1, 2, nullptr},
        {"abcdef", 1, 0xFFFFFFFFu, nullptr},  // start + count wraps in 32 bits
        {"abcdef", 0x7FFFFFFF, 0x80000002u, nullptr},
        {"", 0, 0, nullptr},
    };
    for (const SubstringCase& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " start " + std::to_string(c.start) + " count " + std::to_string(c.count));
        GuardedArea destination(8);
        const char* result = copySubstring(destination.data(), c.source, c.start, c.count);
        if (c.copied == nullptr) {
            EXPECT_EQ(result, nullptr);
            // A refused copy writes nothing, so even the first byte still holds kCanary.
            EXPECT_EQ(destination.bytes[0], kCanary);
        } else {
            EXPECT_EQ(result, destination.data());
            // STREQ also shows that a terminator was written after the copied bytes.
            EXPECT_STREQ(result, c.copied);
        }
        EXPECT_TRUE(destination.guardIntact());
    }
}

TEST(CopySubstring, RefusesNullPointers) {
    char destination[8];
    EXPECT_EQ(copySubstring(nullptr, "abcdef", 0, 1), nullptr);
    EXPECT_EQ(copySubstring(destination, nullptr, 0, 1), nullptr);
}

// In Windows-1252 (Wine's code page here, and the Linux build's stand-in), which holds "é":
// the bytes the messages always had.
TEST(RegistryMessages, AreComposedByteForByte) {
    const ProcessCodePage page;
    char area[400];
    const std::vector<std::pair<std::string, std::string>> cases = {
        {invalidKeyMessage(area, sizeof area, page, "HKEY_X"), "ERREUR : cl\xE9 non-valide : HKEY_X"},
        {invalidRootMessage(area, sizeof area, page, "HKLM"),
         "ERREUR : d\xE9"
         "but de cl\xE9 non-valide : HKLM"},
        {rootExtractionMessage(area, sizeof area, page, "K\\s"), "Erreur d'extraction de la cl\xE9 racine de \"K\\s\""},
        {readFailedMessage(area, sizeof area, page, "HKEY_CURRENT_USER\\S", "v", "Not found (2=0x2)"),
         "Error reading key value \"HKEY_CURRENT_USER\\S/v\" : Erreur Windows : Not found (2=0x2)"},
        {noRoomMessage(area, sizeof area, page, 5001),
         "ERREUR : Manque de place pour stocker la r\xE9ponse, mimimum : 5001"},
        {createFailedMessage(area, sizeof area, page, "HKEY_CURRENT_USER\\S\\T", "S\\T"),
         "ERREUR : erreur de cr\xE9"
         "ation : HKEY_CURRENT_USER\\S\\T/S\\T"},
        {writeStringFailedMessage(area, sizeof area, page, "HKEY_USERS\\S", "v", "text"),
         "ERREUR : erreur d'\xE9"
         "criture de : HKEY_USERS\\S/v=text"},
        {writeNumberFailedMessage(area, sizeof area, page, 5, "Access denied.\r\n", "HKEY_USERS\\S", "v", -1),
         "ERREUR : erreur 5 (Access denied.\r\n) d'\xE9"
         "criture de : HKEY_USERS\\S/v=-1"},
        {deleteKeyFailedMessage(area, sizeof area, page, "HKEY_USERS", "S\\T"),
         "ERREUR : erreur de suppression de : HKEY_USERS/S\\T"},
        {deleteValueFailedMessage(area, sizeof area, page, 2, "", "HKEY_USERS\\S", "v"),
         "ERREUR : erreur 2 () de suppression de : HKEY_USERS\\S\\v"},
    };
    for (const auto& [composed, expected] : cases) EXPECT_EQ(composed, expected);
}

TEST(RegistryMessages, AreCutAtTheAreaAndSkippedWithoutOne) {
    const ProcessCodePage page;
    const std::string huge = repeat('x', 10000);
    GuardedArea area(400);
    // Every argument is 10000 characters long, so the message must be cut at the area.
    writeStringFailedMessage(area.data(), 400, page, huge.c_str(), huge.c_str(), huge.c_str());
    EXPECT_EQ(std::strlen(area.data()), 399u);
    // The cut keeps the message's opening: these 29 bytes run up to "de".
    EXPECT_EQ(std::string(area.data(), 29),
              "ERREUR : erreur d'\xE9"
              "criture de");
    EXPECT_TRUE(area.guardIntact());
    // Without an area, nothing is composed and nullptr is returned.
    EXPECT_EQ(invalidKeyMessage(nullptr, 400, page, "x"), nullptr);
}

}  // namespace
