// The codec format description: the engine's text and its out cell joined by a comma.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/engine.h"

namespace kx {

// Longest text the engine writes into its area (the rest is its terminator).
constexpr std::size_t kCodecFormatTextLength = kEngineTextCapacity - 1;
// "-2147483648"
constexpr std::size_t kLongestCellLength = 11;

// Sized for the longest text, the comma, the longest cell and the terminator: a description
// is never cut.
struct CodecFormatDescription {
    char text[kCodecFormatTextLength + 1 + kLongestCellLength + 1];
};

// "<text>,<cell>" whole into description, of which it returns the text. Reads the text up
// to its terminator or its first kCodecFormatTextLength characters, whichever comes first.
const char* describeCodecFormat(CodecFormatDescription& description, const char* text, std::int32_t cell);

}  // namespace kx
