#include "tests/windows/natives_fixture.h"

#include "jni/errors.h"

namespace nativestest {

std::string describedError(DWORD code) {
    char text[kSystemTextCapacity];
    return formatWindowsError(code, text, sizeof text);
}

}  // namespace nativestest
