#include "tests/windows/natives_fixture.h"

#include "jni/errors.h"

namespace nativestest {

bool underWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

std::string describedError(DWORD code) {
    char text[kSystemTextCapacity];
    return formatWindowsError(code, text, sizeof text);
}

}  // namespace nativestest
