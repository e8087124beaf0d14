// libFuzzer target: the string marshalling through the in-process JNI host, in the Linux
// build's code page (Windows-1252). Arbitrary UTF-16 units become 8-bit text (what iconv's
// model of 1252 gives, the copy released again), arbitrary bytes become a Java string and an
// exception message (what the model decodes), with no string left pinned and no reference
// left besides the result.
#include "jni/strings.h"
#include "jnihost/jnihost.h"

#include "tests/fuzz/fuzz_input.h"
#include "tests/support/code_page_model.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace kx;

namespace {

using fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    jnihost::Host host;
    JNIEnv* env = host.env();
    static const kxtest::IconvCodePage cp1252("CP1252");

    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    char* text = javaToAnsi(env, host.string(units));
    require(text != nullptr && !host.pending());
    const std::string expected = cp1252.bytesOf(units);
    require(std::memcmp(text, expected.c_str(), expected.size() + 1) == 0);
    freeAnsi(env, text);
    require(host.pinnedStrings() == 0);

    const std::string bytes(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    host.resetLocalReferences();
    std::u16string decoded(bytes.size(), u'\0');
    decoded.resize(cp1252.toUnits(bytes.data(), bytes.size(), reinterpret_cast<std::uint16_t*>(decoded.data())));
    jstring back = ansiToJava(env, bytes.c_str());
    require(back != nullptr && host.text(back) == decoded && host.localReferences() == 1);

    host.resetLocalReferences();
    throwWithMessage(env, "java/lang/Exception", bytes.c_str());
    require(host.pending() && host.exception().message() == decoded);
    require(host.localReferences() == 0);
    return 0;
}
