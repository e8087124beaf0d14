#include "windows/cpu_sample.h"

namespace kx {

namespace {

// after - before, negative when a counter went back.
double delta(std::uint64_t before, std::uint64_t after) {
    return after >= before ? static_cast<double>(after - before) : -static_cast<double>(before - after);
}

}  // namespace

std::int32_t busyPercentage(const ProcessorTimes& before, const ProcessorTimes& after) {
    const double idle = delta(before.idle, after.idle);
    const double total = delta(before.kernel, after.kernel) + delta(before.user, after.user);
    const double rounded = idle * 100.0 / total + 0.5;
    // Truncated to 64 bits, of which the low 32 count. Outside the 64-bit range (NaN
    // included) the conversion is undefined; the platform's gave a value whose low 32 bits
    // are 0.
    std::uint32_t idlePercent = 0;
    if (rounded >= -0x1p63 && rounded < 0x1p63)
        idlePercent = static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(rounded)));
    return static_cast<std::int32_t>(100u - idlePercent);
}

}  // namespace kx
