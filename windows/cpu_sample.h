// What the CPU usage sampler reads from the system information records, and how two
// samples become a busy percentage. No Windows call: built and tested on every target.
#pragma once

#include <cstddef>
#include <cstdint>

// Information classes of NtQuerySystemInformation.
constexpr unsigned long kBasicInformationClass = 0;
constexpr unsigned long kPerformanceInformationClass = 2;
constexpr unsigned long kTimeOfDayInformationClass = 3;

// Size of each record the sampler asks for, and where its one field lies.
struct CpuRecordLayout {
    std::size_t basicSize;
    std::size_t processorsOffset;  // number of processors, one unsigned byte
    std::size_t timeSize;
    std::size_t timeOffset;  // current system time, 64-bit counter
    std::size_t performanceSize;
    std::size_t idleOffset;  // idle time of all processors together, 64-bit counter
};

// The basic record holds pointer-sized fields, so it is longer on the 64-bit system, which
// (like Wine) refuses any other size for it; the two other records are the same on both.
constexpr CpuRecordLayout k32BitCpuRecords{44, 40, 32, 8, 312, 0};
constexpr CpuRecordLayout k64BitCpuRecords{64, 56, 32, 8, 312, 0};
constexpr CpuRecordLayout kCpuRecords = sizeof(void*) == 8 ? k64BitCpuRecords : k32BitCpuRecords;

// The processor count of a basic record, read as an unsigned byte (0 to 255).
unsigned processorCount(const unsigned char* basicRecord, const CpuRecordLayout& layout);

// A counter stored as its unsigned low half then its signed high half (100 ns units), as a
// double: high × 2^32 + low.
double counterAt(const unsigned char* record, std::size_t offset);

// The busy share in percent of an interval: 100 minus the idle time per processor over the
// elapsed time, in percent, rounded with halves going up. Not clamped: an idle share above
// 100.5 gives a negative figure, a clock set back one above 100. A share that is no finite
// number or lies beyond 64-bit range (two equal time samples, no processor) counts as 0
// idle, so the result is 100, as the system's own conversion gave.
std::int32_t busyPercentage(double timeBefore, double idleBefore, double timeAfter, double idleAfter,
                            unsigned processors);
