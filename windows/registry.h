// Registry workers: read, write and delete values and keys addressed by a key path
// ("HKEY_CURRENT_USER\Software\Example"). They take 8-bit texts and return kSucceeded, or
// kRegistryFailed (kFailed) with a message composed in error.
#pragma once

#include <windows.h>

#include "jni/errors.h"
#include "windows/registry_path.h"

namespace kx {

// The registry's messages carry the library's own accented letters.
using RegistryError = ErrorArea<kErrorTextCapacity, MessageCoding::composed>;

// Reads into value, whose capacity is *size on entry; *size is then the number of bytes
// returned, or needed when the value does not fit.
int readRegistryValue(const char* keyPath, const char* valueName, BYTE* value, DWORD* type, DWORD* size,
                      RegistryError& error);
// Store REG_SZ (the text without its terminator) or REG_DWORD, creating missing keys.
int writeRegistryString(const char* keyPath, const char* valueName, const char* value, RegistryError& error);
int writeRegistryDword(const char* keyPath, const char* valueName, int value, RegistryError& error);
// Deletes the value, then its key when that key is left with no value and no sub-key.
int deleteRegistryValue(const char* keyPath, const char* valueName, RegistryError& error);
// Deletes the key, which must have no sub-key.
int deleteRegistryKey(const char* keyPath, RegistryError& error);

}  // namespace kx
