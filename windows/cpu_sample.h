// How two samples of the processors' accumulated times become a busy percentage. No Windows
// call: built and tested on every target.
#pragma once

#include <cstdint>

namespace kx {

// The times of all processors together since the system started, in 100 ns units, as
// GetSystemTimes reports them: kernel time includes idle time, so kernel plus user is all
// the processor time, and the three have one scope whatever the number of processors.
struct ProcessorTimes {
    std::uint64_t idle;
    std::uint64_t kernel;
    std::uint64_t user;
};

// A FILETIME's value: its high half times 2^32 plus its low half.
constexpr std::uint64_t fileTimeValue(std::uint32_t low, std::uint32_t high) {
    return (std::uint64_t{high} << 32) | low;
}

// The busy share in percent of the interval between two samples: 100 minus the idle share of
// all processor time, 100 × idle delta / (kernel delta + user delta), rounded with halves
// going up. Not clamped. A share that is no finite number or lies beyond 64-bit range (two
// equal samples) counts as 0 idle, so the result is 100, as the platform's own conversion gave.
std::int32_t busyPercentage(const ProcessorTimes& before, const ProcessorTimes& after);

}  // namespace kx
