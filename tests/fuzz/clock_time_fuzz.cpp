// libFuzzer target: the Java time / file time arithmetic with any moment and shift, against
// the same rules worked out in 128 bits, where nothing wraps: a result is either the exact
// file time, inside [0, 2^63), or kNoFileTime.
#include "windows/clock_time.h"

#include "tests/fuzz/fuzz_input.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace kx;

namespace {

using Wide = __int128;

using fuzz::require;

std::uint64_t expected(Wide fileTime) {
    return fileTime < 0 || fileTime >= static_cast<Wide>(kFileTimeLimit) ? kNoFileTime
                                                                         : static_cast<std::uint64_t>(fileTime);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16) return 0;
    std::int64_t javaTime, shift;
    std::uint64_t fileTime;
    std::memcpy(&javaTime, data, 8);
    std::memcpy(&shift, data + 8, 8);
    std::memcpy(&fileTime, data, 8);

    const Wide units = static_cast<Wide>(kFileTimeUnitsPerMillisecond);
    require(fileTimeFromJavaTime(javaTime) == expected(static_cast<Wide>(javaTime) * units + kFileTimeOfJavaEpoch));

    const std::uint64_t shifted = shiftFileTime(fileTime, shift);
    if (fileTime >= kFileTimeLimit)
        require(shifted == kNoFileTime);
    else
        require(shifted == expected(static_cast<Wide>(fileTime) + static_cast<Wide>(shift) * units));
    return 0;
}
