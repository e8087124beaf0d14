/*
 * Out-of-line Wine check and error description, the latter built by formatWindowsError in a
 * kSystemTextCapacity buffer.
 */
#include "tests/windows/natives_fixture.h"

#include "jni/errors.h"

using kx::formatWindowsError;
using kx::kSystemTextCapacity;

namespace nativestest {

bool underWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

std::string describedError(DWORD code) {
    char text[kSystemTextCapacity];
    return formatWindowsError(code, text, sizeof text);
}

}  // namespace nativestest
