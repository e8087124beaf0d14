// libFuzzer target: the string marshalling through the in-process JNI host. Arbitrary
// UTF-16 units become 8-bit text (each unit's low byte, the copy released again), arbitrary
// bytes become a Java string (each byte zero-extended) and an exception message, with no
// string left pinned and no reference left besides the result.
#include "jni/strings.h"
#include "jnihost/jnihost.h"

#include "tests/fuzz/fuzz_input.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    jnihost::Host host;
    JNIEnv* env = host.env();

    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    char* text = javaToAnsi(env, host.string(units));
    require(text != nullptr && !host.pending());
    for (std::size_t i = 0; i < units.size(); ++i) require(static_cast<unsigned char>(text[i]) == (units[i] & 0xFF));
    require(text[units.size()] == '\0');
    freeAnsi(env, text);
    require(host.pinnedStrings() == 0);

    const std::string bytes(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    host.resetLocalReferences();
    jstring back = ansiToJava(env, bytes.c_str());
    require(back != nullptr && host.text(back) == jnihost::widen(bytes) && host.localReferences() == 1);

    host.resetLocalReferences();
    throwWithMessage(env, "java/lang/Exception", bytes.c_str());
    require(host.pending() && host.exception().message() == jnihost::widen(bytes));
    require(host.localReferences() == 0);
    return 0;
}
