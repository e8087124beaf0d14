// libFuzzer target: the pure routines behind the CPU usage and storage queries, with
// arbitrary inputs. The drive list is joined in an exact-size heap block (a byte read past
// it is seen); the busy percentage gets any two samples of processor times (an undefined
// float-to-int conversion is seen, and sane samples must give 0 to 100: a range check only,
// its figures are pinned by the CPU tests); the version choice, the cluster product, the
// memory figure and a FILETIME's value are compared with models built another way than the
// code: a table of systems, 128-bit arithmetic, plain integer arithmetic instead of casts
// and shifts.
#include "windows/cpu_sample.h"
#include "windows/storage_rules.h"

#include "tests/fuzz/fuzz_input.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace kx;

namespace {

using fuzz::require;

template <class T>
T take(const std::uint8_t*& data, std::size_t& size) {
    T value{};
    const std::size_t n = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

void joinDrives(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    char* list = static_cast<char*>(std::malloc(size));
    std::memcpy(list, data, size);
    if (joinDriveList(list, size)) {
        const std::size_t length = strnlen(list, size);
        require(length < size);
        // Only zero bytes changed, each into a comma.
        for (std::size_t i = 0; i < length; ++i)
            require(list[i] == static_cast<char>(data[i]) || (data[i] == 0 && list[i] == ','));
    }
    std::free(list);
}

// The systems that have the extended free-space call, by platform: Windows 95 OSR2 and later
// (platform 1) and NT 4.0 and later (platform 2), told apart from their first releases by a
// build number above 1000 in the low word.
struct ExtendedCallSystem {
    std::uint32_t platform;
    std::uint32_t leastMajor;
};
constexpr ExtendedCallSystem kExtendedCallSystems[] = {{1, 0}, {2, 4}};
constexpr std::uint32_t kKnownPlatforms[] = {1, 2};

FreeSpaceQuery expectedQuery(std::uint32_t platform, std::uint32_t major, std::uint32_t build) {
    bool known = false;
    for (std::uint32_t p : kKnownPlatforms) known = known || p == platform;
    if (!known) return FreeSpaceQuery::unsupported;
    const std::uint32_t buildInLowWord = build % 65536;
    for (const ExtendedCallSystem& system : kExtendedCallSystems)
        if (system.platform == platform && major >= system.leastMajor && buildInLowWord >= 1001)
            return FreeSpaceQuery::extended;
    return FreeSpaceQuery::classic;
}

// The Java int of a count: at most 2^32 - 1, then taken modulo 2^32 into [-2^31, 2^31).
std::int64_t expectedJavaCount(std::uint64_t count) {
    const std::int64_t capped = count >= 4294967295u ? 4294967295 : static_cast<std::int64_t>(count);
    return capped >= 2147483648 ? capped - 4294967296 : capped;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    joinDrives(data, size);

    const std::uint8_t* p = data;
    std::size_t left = size;
    const auto platform = take<std::uint32_t>(p, left) % 4;
    const auto major = take<std::uint32_t>(p, left);
    const auto build = take<std::uint32_t>(p, left);
    require(chooseFreeSpaceQuery(platform, major, build) == expectedQuery(platform, major, build));

    const auto sectors = take<std::uint32_t>(p, left);
    const auto bytes = take<std::uint32_t>(p, left);
    const auto clusters = take<std::uint32_t>(p, left);
    const unsigned __int128 product = static_cast<unsigned __int128>(sectors) * bytes * clusters;
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    require(freeBytesFromClusters(sectors, bytes, clusters) ==
            (product > most ? most : static_cast<std::uint64_t>(product)));

    const auto count = take<std::uint64_t>(p, left);
    require(javaMemoryCount(count) == expectedJavaCount(count));

    // The value of a FILETIME's two halves, as arithmetic rather than shifts.
    const auto low = take<std::uint32_t>(p, left), high = take<std::uint32_t>(p, left);
    require(fileTimeValue(low, high) == static_cast<std::uint64_t>(high) * 4294967296u + low);

    ProcessorTimes before{}, after{};
    for (ProcessorTimes* sample : {&before, &after}) {
        sample->idle = take<std::uint64_t>(p, left);
        sample->kernel = take<std::uint64_t>(p, left);
        sample->user = take<std::uint64_t>(p, left);
    }
    const std::int32_t busy = busyPercentage(before, after);
    // Counters that only grow, kernel time including idle time and some processor time in
    // between: a figure from 0 to 100.
    const std::uint64_t idle = after.idle - before.idle, kernel = after.kernel - before.kernel,
                        user = after.user - before.user;
    const bool sane = after.idle >= before.idle && after.kernel >= before.kernel && after.user >= before.user &&
                      idle <= kernel && kernel + user >= kernel && kernel + user > 0;
    if (sane) require(busy >= 0 && busy <= 100);
    return 0;
}
