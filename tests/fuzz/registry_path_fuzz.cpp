// libFuzzer target: arbitrary bytes as a key path for the resolution, and as the source of
// copySubstring with arbitrary bounds. Every area is an exact-size heap block, so the
// sanitizers see a byte read or written past it; broken promises abort.
#include "windows/registry_path.h"

#include "tests/fuzz/fuzz_input.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace kx;

namespace {

// The error area handed to resolveKeyPath is a heap block of exactly this many bytes.
constexpr std::size_t kErrorCapacity = 400;

using fuzz::require;

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The input may hold zero bytes of its own, so the resulting text can end before size.
char* heapCopy(const std::uint8_t* data, std::size_t size) {
    char* text = static_cast<char*>(std::malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = '\0';
    return text;
}

void resolve(const char* keyPath) {
    char* rootName = static_cast<char*>(std::malloc(kRootNameCapacity));
    char* error = static_cast<char*>(std::malloc(kErrorCapacity));
    ResolvedKeyPath resolved{};
    const int status = resolveKeyPath(keyPath, rootName, &resolved, error, kErrorCapacity);
    ResolvedKeyPath unbuffered{};
    // The same path with no error area must give the same status, so the error text never changes
    // the outcome.
    require(resolveKeyPath(keyPath, rootName, &unbuffered, nullptr, kErrorCapacity) == status);

    const char* backslash = std::strchr(keyPath, '\\');
    // Position of the first backslash, which ends the root name; 0 when there is none, and then it
    // is not used.
    const std::size_t index = backslash != nullptr ? static_cast<std::size_t>(backslash - keyPath) : 0;
    if (status == 0) {
        // Success needs a backslash and a root name shorter than kRootNameCapacity, leaving room
        // for its terminator.
        require(backslash != nullptr && index < kRootNameCapacity);
        require(resolved.subKey == backslash + 1);
        require(std::string(rootName) == std::string(keyPath, index));
        RootKey root{};
        require(rootKeyFromName(rootName, &root) == 0 && root == resolved.root);
        require(root >= 0x80000000u && root <= 0x80000006u);
    } else {
        require(status == kRegistryFailed);
        require(std::memchr(error, '\0', kErrorCapacity) != nullptr);
        // The terminator is checked first, so startsWith stays inside the block. The message
        // follows the path's shape: no backslash, a root name too long, or else a root name that
        // fit but was refused. "d\xE9" is split from "but" because a hex escape would also swallow
        // the b.
        if (backslash == nullptr)
            require(startsWith(error, "ERREUR : cl\xE9 non-valide : "));
        else if (index >= kRootNameCapacity)
            require(startsWith(error, "Erreur d'extraction de la cl\xE9 racine de \""));
        else
            require(startsWith(error,
                               "ERREUR : d\xE9"
                               "but de cl\xE9 non-valide : "));
    }
    std::free(error);
    std::free(rootName);
}

// Bytes 0 to 3 give a signed start and bytes 4 to 7 a count; the source is the rest, up to its
// first zero.
void copy(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return;
    std::int32_t start;
    std::uint32_t count;
    std::memcpy(&start, data, 4);
    std::memcpy(&count, data + 4, 4);
    char* source = heapCopy(data + 8, size - 8);
    const std::size_t length = std::strlen(source);
    // Any copy that is accepted lies inside the source, so a block of its length holds it.
    char* destination = static_cast<char*>(std::malloc(length + 1));
    const char* result = copySubstring(destination, source, start, count);
    // The sum is taken in 64 bits so it cannot wrap. The end must fall strictly before the length:
    // with length 5 and start 2, a count of 2 is accepted and a count of 3 refused.
    const bool allowed = start >= 0 && static_cast<std::uint64_t>(start) + count < length;
    require((result != nullptr) == allowed);
    if (allowed) require(std::memcmp(destination, source + start, count) == 0 && destination[count] == '\0');
    std::free(destination);
    std::free(source);
}

}  // namespace

// The same input serves as the whole key path and, past its first 8 bytes, as the copy's source.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    char* keyPath = heapCopy(data, size);
    resolve(keyPath);
    std::free(keyPath);
    copy(data, size);
    return 0;
}
