// The service list's text: display names joined by "," in order, sized for all of them so
// that no name is lost however long the list. No Windows call is made here.
#pragma once

#include <cstddef>
#include <cstring>

namespace kx {

// The bytes that count names take joined by ",", the terminator included. nameAt(i) gives
// the i-th name, never null.
template <class NameAt>
std::size_t joinedNamesSize(std::size_t count, NameAt nameAt) {
    std::size_t size = 1;
    for (std::size_t i = 0; i < count; ++i) size += std::strlen(nameAt(i)) + (i > 0 ? 1 : 0);
    return size;
}

// Writes the count names joined by "," and the terminator into text, which holds
// joinedNamesSize(count, nameAt) bytes.
template <class NameAt>
void joinNames(char* text, std::size_t count, NameAt nameAt) {
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) *text++ = ',';
        const char* name = nameAt(i);
        const std::size_t length = std::strlen(name);
        std::memcpy(text, name, length);
        text += length;
    }
    *text = '\0';
}

}  // namespace kx
