#include "windows/cpu_sample.h"

#include <cstring>

unsigned processorCount(const unsigned char* basicRecord, const CpuRecordLayout& layout) {
    return basicRecord[layout.processorsOffset];
}

double counterAt(const unsigned char* record, std::size_t offset) {
    std::uint32_t low = 0;
    std::int32_t high = 0;
    std::memcpy(&low, record + offset, sizeof low);
    std::memcpy(&high, record + offset + sizeof low, sizeof high);
    return static_cast<double>(high) * 4294967296.0 + static_cast<double>(low);
}

std::int32_t busyPercentage(double timeBefore, double idleBefore, double timeAfter, double idleAfter,
                            unsigned processors) {
    const double idleRatio = (idleAfter - idleBefore) / (timeAfter - timeBefore);
    const double idlePercent = idleRatio * 100.0 / static_cast<double>(processors);
    const double rounded = idlePercent + 0.5;
    // Truncated to 64 bits, of which the low 32 count. Outside the 64-bit range (NaN
    // included) the conversion is undefined; the system's gave a value whose low 32 bits
    // are 0.
    std::uint32_t idle = 0;
    if (rounded >= -0x1p63 && rounded < 0x1p63)
        idle = static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(rounded)));
    return static_cast<std::int32_t>(100u - idle);
}
