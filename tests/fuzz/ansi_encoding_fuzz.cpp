// libFuzzer target: the 8-bit encodings of Java text. The input is read both as UTF-16 units
// and as bytes. UTF-8 is checked against a model decoder written another way (a sequence is
// taken by its lead byte's bit pattern, then accepted only when it is the canonical encoding
// of a code point that is not a surrogate and not past U+10FFFF):
// - encoding writes exactly the length it announced, only well-formed sequences, and decodes
//   back to the units with each unpaired surrogate replaced by U+FFFD;
// - decoding any bytes gives what the model gives.
// The code pages 1252, 1251 and 932 go through models that glibc's iconv builds: encoding and
// decoding give what the model gives for the whole text (so the ASCII path agrees with the
// code page), and a cut at any place keeps whole characters, at most one dropped.
#include "jni/ansi_encoding.h"

#include "tests/fuzz/fuzz_input.h"
#include "tests/support/code_page_model.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kx;

namespace {

using fuzz::require;

using Units = std::vector<std::uint16_t>;

std::size_t canonicalLength(std::uint32_t codePoint) {
    if (codePoint <= 0x7F) return 1;
    if (codePoint <= 0x7FF) return 2;
    if (codePoint <= 0xFFFF) return 3;
    return 4;
}

void appendUnits(Units& out, std::uint32_t codePoint) {
    if (codePoint <= 0xFFFF) {
        out.push_back(static_cast<std::uint16_t>(codePoint));
    } else {
        out.push_back(static_cast<std::uint16_t>(0xD800 | ((codePoint - 0x10000) >> 10)));
        out.push_back(static_cast<std::uint16_t>(0xDC00 | ((codePoint - 0x10000) & 0x3FF)));
    }
}

// The model decoder; wellFormed says whether every byte belonged to a valid sequence.
Units modelDecode(const unsigned char* bytes, std::size_t length, bool* wellFormed) {
    Units out;
    *wellFormed = true;
    std::size_t i = 0;
    while (i < length) {
        const unsigned lead = bytes[i];
        int ones = 0;
        while (ones < 8 && (lead & (0x80u >> ones)) != 0) ++ones;
        bool valid = false;
        std::uint32_t codePoint = 0;
        const std::size_t size = ones == 0 ? 1 : static_cast<std::size_t>(ones);
        if (ones == 0) {
            valid = true;
            codePoint = lead;
        } else if (ones >= 2 && ones <= 4 && i + size <= length) {
            codePoint = lead & (0xFFu >> (ones + 1));
            valid = true;
            for (std::size_t k = 1; k < size; ++k) {
                if ((bytes[i + k] >> 6) != 2) valid = false;
                codePoint = (codePoint << 6) | (bytes[i + k] & 0x3F);
            }
            valid = valid && canonicalLength(codePoint) == size && codePoint <= 0x10FFFF &&
                    !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
        }
        if (valid) {
            appendUnits(out, codePoint);
            i += size;
        } else {
            *wellFormed = false;
            out.push_back(bytes[i]);
            ++i;
        }
    }
    return out;
}

// The units with each surrogate that has no partner replaced.
Units withoutUnpairedSurrogates(const Units& units) {
    Units out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint16_t u = units[i];
        const bool high = u >= 0xD800 && u < 0xDC00, low = u >= 0xDC00 && u < 0xE000;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            out.push_back(u);
            out.push_back(units[++i]);
        } else {
            out.push_back(high || low ? 0xFFFD : u);
        }
    }
    return out;
}

// Encoded into a block of exactly the announced size, so that a write past it is seen.
std::vector<unsigned char> encode(const Units& units, const CodePage& page) {
    const std::size_t length = ansiLength(units.data(), units.size(), page);
    require(length <= 3 * units.size());
    const std::unique_ptr<char[]> block(new char[length]);
    encodeAnsi(units.data(), units.size(), page, block.get(), length);
    return std::vector<unsigned char>(block.get(), block.get() + length);
}

Units decode(const unsigned char* bytes, std::size_t length, const CodePage& page) {
    const std::unique_ptr<std::uint16_t[]> block(new std::uint16_t[length]);
    const std::size_t count = decodeAnsi(reinterpret_cast<const char*>(bytes), length, page, block.get());
    require(count <= length);
    return Units(block.get(), block.get() + count);
}

// The text cut at every place keeps a run of whole characters: its units begin the whole
// text's, and at most one character (up to its width) is dropped.
void checkCuts(const unsigned char* bytes, std::size_t length, const CodePage& page, std::size_t widest) {
    const Units whole = decode(bytes, length, page);
    for (std::size_t cut = 0; cut <= length; ++cut) {
        const std::size_t kept = wholeCharacters(reinterpret_cast<const char*>(bytes), cut, page);
        require(kept <= cut && cut - kept < widest);
        const Units units = decode(bytes, kept, page);
        require(units.size() <= whole.size() && std::equal(units.begin(), units.end(), whole.begin()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Units units(size / 2);
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);

    const Utf8CodePage utf8Page;
    const std::vector<unsigned char> utf8 = encode(units, utf8Page);
    bool wellFormed = false;
    require(modelDecode(utf8.data(), utf8.size(), &wellFormed) == withoutUnpairedSurrogates(units));
    require(wellFormed);
    require(decode(utf8.data(), utf8.size(), utf8Page) == withoutUnpairedSurrogates(units));

    require(decode(data, size, utf8Page) == modelDecode(data, size, &wellFormed));
    checkCuts(data, size, utf8Page, 4);
    // A well-formed text cut short is cut before its last sequence.
    checkCuts(utf8.data(), utf8.size(), utf8Page, 4);

    static const kxtest::IconvCodePage pages[] = {kxtest::IconvCodePage("CP1252"), kxtest::IconvCodePage("CP1251"),
                                                  kxtest::IconvCodePage("CP932")};
    for (const kxtest::IconvCodePage& page : pages) {
        const std::vector<unsigned char> bytes = encode(units, page);
        const std::u16string text(units.begin(), units.end());
        require(std::string(bytes.begin(), bytes.end()) == page.bytesOf(text));
        Units direct(size);
        direct.resize(page.toUnits(reinterpret_cast<const char*>(data), size, direct.data()));
        require(decode(data, size, page) == direct);
        checkCuts(data, size, page, 2);
    }
    return 0;
}
