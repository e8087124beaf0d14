// libFuzzer target: the codec format description with arbitrary engine texts and cells. The
// description goes into an exact-size heap block of its own type, and a text of the longest
// length comes in a block without a terminator, so the sanitizers see a byte written or read
// past either. The description is never cut: always the text, a comma and the cell in decimal.
#include "media/codec_format.h"

#include "tests/fuzz/fuzz_input.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace kx;

namespace {

using fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    // The cell, then the text's length up to twice the longest, then the bytes it cycles
    // through (no terminator among them): long texts come from short inputs.
    std::int32_t cell;
    std::memcpy(&cell, data, 4);
    const std::size_t length =
        (static_cast<std::size_t>(data[4]) | static_cast<std::size_t>(data[5]) << 8) % (2 * kCodecFormatTextLength + 2);
    std::string text(length, 'x');
    if (size > 6) {
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint8_t byte = data[6 + i % (size - 6)];
            text[i] = static_cast<char>(byte != 0 ? byte : 1);
        }
    }

    // The engine's text as the engine leaves it: terminated within its area, or the longest
    // text with nothing after it.
    const std::size_t kept = length < kCodecFormatTextLength ? length : kCodecFormatTextLength;
    const std::size_t blockSize = length < kCodecFormatTextLength ? length + 1 : kCodecFormatTextLength;
    char* engineText = static_cast<char*>(std::malloc(blockSize));
    std::memcpy(engineText, text.data(), kept);
    if (blockSize > kept) engineText[kept] = '\0';

    auto* description = static_cast<CodecFormatDescription*>(std::malloc(sizeof(CodecFormatDescription)));
    const char* composed = describeCodecFormat(*description, engineText, cell);
    require(composed == description->text);
    const std::string expected = text.substr(0, kept) + "," + std::to_string(cell);
    require(strnlen(composed, sizeof description->text) == expected.size());
    require(expected == composed);
    std::free(description);
    std::free(engineText);
    return 0;
}
