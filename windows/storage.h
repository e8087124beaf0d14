// Free space of a volume. (Directories, drives and memory are read by their native methods
// directly.)
#pragma once

// Capacity of the free-space error text buffer.
constexpr int kFreeSpaceErrorCapacity = 260;

// Stores in *freeSpace the bytes of the volume of path that the calling user may use, and
// returns nonzero; on failure writes a message into error (kFreeSpaceErrorCapacity bytes),
// leaves *freeSpace as it was and returns 0. The call is chosen by the system's version:
// GetDiskFreeSpaceExA, looked up by name (its result is returned), or GetDiskFreeSpaceA
// (1 is returned).
int queryFreeDiskSpace(const char* path, unsigned long long* freeSpace, char* error);
