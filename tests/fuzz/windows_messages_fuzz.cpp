// libFuzzer target: the failure messages of the services, clock, CPU usage and storage
// queries with arbitrary texts, numbers and capacities. Each message goes into an exact-size
// heap block of the capacity drawn from the input, so the sanitizers see a byte written past
// it; each must be the whole message, built here from its parts, cut at the capacity and
// terminated: its fixed text first, and every argument whole where the room suffices.
#include "windows/service_messages.h"
#include "windows/system_messages.h"

#include "tests/fuzz/fuzz_input.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kx;

namespace {

using fuzz::require;

// The input cut into texts at each 0xFF byte; the capacity and a number from the first bytes.
struct Input {
    std::vector<std::string> texts;
    std::size_t capacity = 0;
    int number = 0;

    const std::string& text(std::size_t i) const {
        static const std::string none;
        return i < texts.size() ? texts[i] : none;
    }
};

Input parse(const std::uint8_t* data, std::size_t size) {
    Input in;
    if (size < 6) return in;
    in.capacity = (static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1]) << 8) % 1200;
    std::int32_t number;
    std::memcpy(&number, data + 2, 4);
    in.number = number;
    in.texts = fuzz::textsFrom(data, size, 6);
    return in;
}

// compose(area, capacity) must leave in the area the first capacity - 1 characters of whole.
template <class Compose>
void check(const Input& in, const std::string& whole, Compose compose) {
    require(compose(nullptr, in.capacity) == nullptr);
    char* area = in.capacity == 0 ? nullptr : static_cast<char*>(std::malloc(in.capacity));
    require(compose(area, in.capacity) == area);
    if (area != nullptr) {
        const std::size_t length = strnlen(area, in.capacity);
        require(length < in.capacity);
        require(whole.compare(0, in.capacity - 1, area, length) == 0);
    }
    std::free(area);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in = parse(data, size);
    const std::string& first = in.text(0);
    const std::string& second = in.text(1);
    const std::string& system = in.text(2);
    const char* a = first.c_str();
    const char* b = second.c_str();
    const char* s = system.c_str();
    const std::string windowsError = " : Windows error : " + system;
    const std::string service = "service '" + first + "' (key '" + second + "')";

    // Clock, CPU usage and storage.
    check(in, first + windowsError, [&](char* p, std::size_t c) { return windowsErrorMessage(p, c, a, s); });
    check(in, "Invalid sampling interval : " + std::to_string(in.number) + " milliseconds",
          [&](char* p, std::size_t c) { return invalidIntervalMessage(p, c, in.number); });
    check(in, "Could not get the address for '" + first + "' fonction" + windowsError,
          [&](char* p, std::size_t c) { return entryPointMissingMessage(p, c, a, s); });
    check(in, "Error calling '" + first + "' fonction" + windowsError,
          [&](char* p, std::size_t c) { return entryPointFailedMessage(p, c, a, s); });
    check(in, "Platform not supported", [&](char* p, std::size_t c) { return platformNotSupportedMessage(p, c); });

    // Services.
    check(in, "Unable to open SCManager" + windowsError,
          [&](char* p, std::size_t c) { return managerOpenFailedMessage(p, c, s); });
    check(in, "Unable to get service key for service '" + first + "'" + windowsError,
          [&](char* p, std::size_t c) { return serviceKeyFailedMessage(p, c, a, s); });
    check(in, "Unable to open " + service + windowsError,
          [&](char* p, std::size_t c) { return serviceOpenFailedMessage(p, c, a, b, s); });
    check(in, "Unable to start " + service + windowsError,
          [&](char* p, std::size_t c) { return serviceStartFailedMessage(p, c, a, b, s); });
    check(in, "Unable to stop " + service + windowsError,
          [&](char* p, std::size_t c) { return serviceStopFailedMessage(p, c, a, b, s); });
    check(in, "Unable to get status for " + service + windowsError,
          [&](char* p, std::size_t c) { return serviceStatusFailedMessage(p, c, a, b, s); });
    check(in, "Service '" + first + "' (key '" + second + "') seems not to be started",
          [&](char* p, std::size_t c) { return serviceNotStartedMessage(p, c, a, b); });
    check(in, "Service '" + first + "' (key '" + second + "') seems not to be stopped",
          [&](char* p, std::size_t c) { return serviceNotStoppedMessage(p, c, a, b); });
    check(in, "Unable to get size needed for services list" + windowsError,
          [&](char* p, std::size_t c) { return listSizingFailedMessage(p, c, s); });
    check(in, "Unable to get services list" + windowsError,
          [&](char* p, std::size_t c) { return listFailedMessage(p, c, s); });
    return 0;
}
