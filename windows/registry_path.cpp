/*
 * Splits a key path at its first backslash, found by findAscii in the given code page, and copies
 * the part before it into the caller's root area. That part is then looked up among the seven
 * predefined root names. The resolved sub-key is a pointer into the key path itself, so it stays
 * valid only as long as that text does.
 */
#include "windows/registry_path.h"

#include <cstring>

#include "jni/process_code_page.h"
#include "windows/registry_messages.h"

namespace kx {

namespace {

RootKey predefinedKey(std::uint32_t value) {
#if defined(_WIN32)
    // As windows.h defines them: the 32-bit value sign-extended to a handle.
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(value)));
#else
    return value;
#endif
}

}  // namespace

char* copySubstring(char* destination, const char* source, std::int32_t start, std::uint32_t count) {
    if (destination == nullptr || source == nullptr || start < 0) return nullptr;
    // In 64 bits, so that a huge count cannot wrap the end of the range below the length.
    const std::uint64_t end = static_cast<std::uint64_t>(start) + count;
    // A copy must end before the last character: for source "abc", start 0 and count 2 copy "ab",
    // while start 1 and count 2 (end 3) are refused.
    if (end >= std::strlen(source)) return nullptr;
    std::memcpy(destination, source + start, count);
    destination[count] = '\0';
    return destination;
}

int rootKeyFromName(const char* name, RootKey* key) {
    struct Root {
        const char* name;
        std::uint32_t value;
    };
    constexpr Root roots[] = {
        {"HKEY_CLASSES_ROOT", 0x80000000u},     {"HKEY_CURRENT_USER", 0x80000001u},
        {"HKEY_LOCAL_MACHINE", 0x80000002u},    {"HKEY_USERS", 0x80000003u},
        {"HKEY_PERFORMANCE_DATA", 0x80000004u}, {"HKEY_CURRENT_CONFIG", 0x80000005u},
        {"HKEY_DYN_DATA", 0x80000006u},
    };
    for (const Root& root : roots) {
        // The comparison is exact and case-sensitive, so "hkey_current_user" names no root.
        if (std::strcmp(name, root.name) == 0) {
            *key = predefinedKey(root.value);
            return 0;
        }
    }
    return -1;
}

int resolveKeyPath(const char* keyPath, char* rootName, ResolvedKeyPath* resolved, char* error,
                   std::size_t errorCapacity, const CodePage& page) {
    const char* backslash = findAscii(keyPath, '\\', page);
    if (backslash == nullptr) {
        invalidKeyMessage(error, errorCapacity, page, keyPath);
        return kRegistryFailed;
    }
    const std::size_t index = static_cast<std::size_t>(backslash - keyPath);
    // A root part this long names no root key and would not fit the area.
    if (index >= kRootNameCapacity) {
        rootExtractionMessage(error, errorCapacity, page, keyPath);
        return kRegistryFailed;
    }
    // This copy is never refused: the backslash stands at index, so the range ends before it.
    // "HKEY_USERS\S-1" gives index 10 and rootName "HKEY_USERS".
    copySubstring(rootName, keyPath, 0, static_cast<std::uint32_t>(index));
    RootKey root;
    if (rootKeyFromName(rootName, &root) != 0) {
        invalidRootMessage(error, errorCapacity, page, rootName);
        return kRegistryFailed;
    }
    *resolved = ResolvedKeyPath{root, backslash + 1};
    return 0;
}

int resolveKeyPath(const char* keyPath, char* rootName, ResolvedKeyPath* resolved, char* error,
                   std::size_t errorCapacity) {
    // Uses the process's ANSI code page, the one in which the exports' texts are converted.
    return resolveKeyPath(keyPath, rootName, resolved, error, errorCapacity, ProcessCodePage());
}

}  // namespace kx
