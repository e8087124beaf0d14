// libFuzzer target: the service list's join over any names (the input split at each zero
// byte, empty names included), into a heap block of exactly the size it asks for (a byte
// written past it is seen), compared with the same join written out here.
#include "windows/service_list.h"

#include "tests/fuzz/fuzz_input.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kx;

namespace {

using fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> names(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            names.emplace_back();
        else
            names.back() += static_cast<char>(data[i]);
    }
    if (size == 0) names.clear();
    auto nameAt = [&](std::size_t i) { return names[i].c_str(); };

    std::string expected;
    for (std::size_t i = 0; i < names.size(); ++i) expected += (i > 0 ? "," : "") + names[i];

    const std::size_t joinedSize = joinedNamesSize(names.size(), nameAt);
    require(joinedSize == expected.size() + 1);
    char* text = static_cast<char*>(std::malloc(joinedSize));
    joinNames(text, names.size(), nameAt);
    require(expected == text);
    std::free(text);
    return 0;
}
