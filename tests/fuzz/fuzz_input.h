// What the fuzz targets share: a broken property ends the run (libFuzzer keeps the input that
// broke it), and inputs cut into texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

inline void require(bool condition) {
    if (!condition) std::abort();
}

// The bytes from offset on, cut into texts at each 0xFF byte; zero bytes are left out, as a
// C text would end at its first.
inline std::vector<std::string> textsFrom(const std::uint8_t* data, std::size_t size, std::size_t offset) {
    std::vector<std::string> texts(1);
    for (std::size_t i = offset; i < size; ++i) {
        if (data[i] == 0xFF)
            texts.emplace_back();
        else if (data[i] != 0)
            texts.back() += static_cast<char>(data[i]);
    }
    return texts;
}

}  // namespace fuzz
