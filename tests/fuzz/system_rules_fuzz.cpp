// libFuzzer target: the pure routines behind the CPU usage and storage queries, with
// arbitrary inputs. The drive list is joined in an exact-size heap block (a byte read past
// it is seen); the busy percentage gets any doubles and processor count (an undefined
// float-to-int conversion is seen); the version choice, the cluster product and the memory
// figure are compared with their rules written out here.
#include "windows/cpu_sample.h"
#include "windows/storage_rules.h"

#include "tests/fuzz/fuzz_input.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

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

FreeSpaceQuery expectedQuery(std::uint32_t platform, std::uint32_t major, std::uint32_t build) {
    const bool newBuild = (build & 0xFFFF) > 1000;
    if (platform == 1) return newBuild ? FreeSpaceQuery::extended : FreeSpaceQuery::classic;
    if (platform == 2) return major >= 4 && newBuild ? FreeSpaceQuery::extended : FreeSpaceQuery::classic;
    return FreeSpaceQuery::unsupported;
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
    require(javaMemoryCount(count) ==
            (count > 0xFFFFFFFFu ? -1 : static_cast<std::int32_t>(static_cast<std::uint32_t>(count))));

    unsigned char record[16] = {};
    std::memcpy(record, p, left < sizeof record ? left : sizeof record);
    std::int32_t high;
    std::uint32_t low;
    std::memcpy(&low, record, 4);
    std::memcpy(&high, record + 4, 4);
    require(counterAt(record, 0) == high * 4294967296.0 + low);

    const double timeBefore = take<double>(p, left), idleBefore = take<double>(p, left);
    const double timeAfter = take<double>(p, left), idleAfter = take<double>(p, left);
    busyPercentage(timeBefore, idleBefore, timeAfter, idleAfter, take<std::uint8_t>(p, left));
    busyPercentage(counterAt(record, 0), 0, counterAt(record, 8), counterAt(record, 4), take<std::uint8_t>(p, left));
    return 0;
}
