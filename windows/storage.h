// Free space of a volume. (Directories, drives and memory are read by their native methods
// directly.)
#pragma once

#include "jni/errors.h"

namespace kx {

// The free-space query's error area, smaller than the others.
constexpr int kFreeSpaceErrorCapacity = 260;
using FreeSpaceError = ErrorArea<kFreeSpaceErrorCapacity>;

// Stores in *freeSpace the bytes of the volume of path that the calling user may use, and
// returns kSucceeded; on failure writes a message into error, leaves *freeSpace as it was and
// returns kFailed. The call is chosen by the system's version: GetDiskFreeSpaceExA, looked up
// by name, or GetDiskFreeSpaceA.
int queryFreeDiskSpace(const char* path, unsigned long long* freeSpace, FreeSpaceError& error);

}  // namespace kx
