/*
 * Makes the storage queries' decisions and arithmetic on plain integers and a character area, with
 * no Windows call.
 */
#include "windows/storage_rules.h"

namespace kx {

FreeSpaceQuery chooseFreeSpaceQuery(std::uint32_t platformId, std::uint32_t majorVersion, std::uint32_t buildNumber) {
    constexpr std::uint32_t kWindows = 1, kWindowsNt = 2;
    // Example: build number 0x045A03E9 keeps 0x03E9, which is 1001, so the extended call is
    // chosen.
    const bool extendedBuild = (buildNumber & 0xFFFFu) > 1000;
    switch (platformId) {
        case kWindows: return extendedBuild ? FreeSpaceQuery::extended : FreeSpaceQuery::classic;
        case kWindowsNt: return majorVersion >= 4 && extendedBuild ? FreeSpaceQuery::extended : FreeSpaceQuery::classic;
        default: return FreeSpaceQuery::unsupported;
    }
}

std::uint64_t freeBytesFromClusters(std::uint32_t sectorsPerCluster, std::uint32_t bytesPerSector,
                                    std::uint32_t freeClusters) {
    // Two 32-bit factors never overflow 64 bits; the third may.
    const std::uint64_t clusterBytes = std::uint64_t{sectorsPerCluster} * bytesPerSector;
    std::uint64_t bytes = 0;
    // The builtin reports whether the exact product exceeds 64 bits.
    if (__builtin_mul_overflow(clusterBytes, std::uint64_t{freeClusters}, &bytes)) return UINT64_MAX;
    return bytes;
}

bool joinDriveList(char* list, std::size_t capacity) {
    // The bound keeps the look at list[i + 1] inside the area; each lone null becomes a comma and
    // the first double null ends the text.
    for (std::size_t i = 0; i + 1 < capacity; ++i) {
        if (list[i] != '\0') continue;
        if (list[i + 1] == '\0') return true;
        list[i] = ',';
    }
    return false;
}

std::int32_t javaMemoryCount(std::uint64_t bytes) {
    // Example: 3 GiB keeps its pattern 0xC0000000, read by Java as -1,073,741,824; 5 GiB clips to
    // -1.
    const std::uint32_t count = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
    return static_cast<std::int32_t>(count);
}

}  // namespace kx
