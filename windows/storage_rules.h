// The decisions and arithmetic of the storage and memory queries that need no Windows
// call: built and tested on every target.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kx {

// Which system call reports a volume's free space, by the running system's version.
enum class FreeSpaceQuery { extended, classic, unsupported };

// Platform 1 (Windows) and 2 (NT, from major version 4) have the extended call from build
// 1001 on, counted in the low 16 bits of the build number (platform 1 keeps other
// information above them); NT before 4 has the classic call only; other platforms neither.
FreeSpaceQuery chooseFreeSpaceQuery(std::uint32_t platformId, std::uint32_t majorVersion, std::uint32_t buildNumber);

// Free bytes from the classic call's figures, in 64 bits (a 32-bit product wraps at
// 4 GiB); saturates at the largest count rather than wrap.
std::uint64_t freeBytesFromClusters(std::uint32_t sectorsPerCluster, std::uint32_t bytesPerSector,
                                    std::uint32_t freeClusters);

// Joins the system's drive list ("A:\<0>C:\<0><0>") in place into one text ("A:\,C:\"),
// never looking past capacity bytes. False when the list does not end within them (the
// area then holds no usable text).
bool joinDriveList(char* list, std::size_t capacity);

// A byte count as the 32-bit figure Java receives: the unsigned 32-bit pattern of the
// count, 0xFFFFFFFF (-1) for a count the 32 bits cannot hold.
std::int32_t javaMemoryCount(std::uint64_t bytes);

}  // namespace kx
