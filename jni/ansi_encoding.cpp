#include "jni/ansi_encoding.h"

#include <cstdint>
#include <cstring>

namespace kx {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

bool isHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code point that starts at units[i] and how many units it takes (1 or 2); an unpaired
// surrogate gives the replacement character.
std::uint32_t codePointAt(const std::uint16_t* units, std::size_t count, std::size_t i, std::size_t* taken) {
    const std::uint32_t unit = units[i];
    *taken = 1;
    if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(units[i + 1])) {
        *taken = 2;
        return 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
    }
    if (isHighSurrogate(unit) || isLowSurrogate(unit)) return kReplacement;
    return unit;
}

std::size_t utf8Length(std::uint32_t codePoint) {
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// The shape of a well-formed UTF-8 sequence that lead starts (Unicode's table of well-formed
// byte sequences: no overlong form, no surrogate, nothing past U+10FFFF): its length, the
// range its second byte must fall in, and the bits the lead gives. False for a byte that
// starts none.
struct SequenceShape {
    std::size_t size;
    unsigned char secondLow, secondHigh;
    std::uint32_t leadBits;
};

bool sequenceShape(unsigned char lead, SequenceShape* shape) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        *shape = {2, 0x80, 0xBF, lead & 0x1Fu};
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        *shape = {3, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
                  static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF), lead & 0x0Fu};
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        *shape = {4, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
                  static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF), lead & 0x07u};
    } else {
        return false;
    }
    return true;
}

// The number of bytes from bytes[0], at most have, that follow the sequence's shape.
std::size_t shapedBytes(const unsigned char* bytes, std::size_t have, const SequenceShape& shape) {
    const std::size_t end = have < shape.size ? have : shape.size;
    std::size_t k = 1;
    // The second byte's range lies within the continuation bytes'.
    while (k < end &&
           (k == 1 ? bytes[1] >= shape.secondLow && bytes[1] <= shape.secondHigh : (bytes[k] & 0xC0) == 0x80))
        ++k;
    return k;
}

// A well-formed UTF-8 sequence at bytes[i]: its code point and length, or 0.
std::size_t wellFormedAt(const unsigned char* bytes, std::size_t length, std::size_t i, std::uint32_t* codePoint) {
    SequenceShape shape;
    if (!sequenceShape(bytes[i], &shape) || shapedBytes(bytes + i, length - i, shape) != shape.size) return 0;
    std::uint32_t value = shape.leadBits;
    for (std::size_t k = 1; k < shape.size; ++k) value = (value << 6) | (bytes[i + k] & 0x3F);
    *codePoint = value;
    return shape.size;
}

// True when the have bytes are the start, and not the whole, of a well-formed sequence.
bool wellFormedPrefix(const unsigned char* bytes, std::size_t have) {
    SequenceShape shape;
    return sequenceShape(bytes[0], &shape) && have < shape.size && shapedBytes(bytes, have, shape) == have;
}

// Branch-free over the whole text, so that the compiler widens it: this is every call's path.
bool allAscii(const std::uint16_t* units, std::size_t count) {
    std::uint16_t any = 0;
    for (std::size_t i = 0; i < count; ++i) any |= units[i];
    return any < 0x80;
}

std::size_t utf8TextLength(const std::uint16_t* units, std::size_t count) {
    std::size_t total = 0;
    for (std::size_t i = 0, taken = 0; i < count; i += taken) {
        const std::size_t size = utf8Length(codePointAt(units, count, i, &taken));
        if (total > SIZE_MAX - size) return SIZE_MAX;
        total += size;
    }
    return total;
}

// Encodes whole code points while they fit in capacity; returns the bytes written.
std::size_t utf8Encode(const std::uint16_t* units, std::size_t count, char* out, std::size_t capacity) {
    std::size_t o = 0;
    for (std::size_t i = 0, taken = 0; i < count; i += taken) {
        const std::uint32_t c = codePointAt(units, count, i, &taken);
        const std::size_t size = utf8Length(c);
        if (capacity - o < size) break;
        switch (size) {
            case 1: out[o++] = static_cast<char>(c); break;
            case 2:
                out[o++] = static_cast<char>(0xC0 | (c >> 6));
                out[o++] = static_cast<char>(0x80 | (c & 0x3F));
                break;
            case 3:
                out[o++] = static_cast<char>(0xE0 | (c >> 12));
                out[o++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out[o++] = static_cast<char>(0x80 | (c & 0x3F));
                break;
            default:
                out[o++] = static_cast<char>(0xF0 | (c >> 18));
                out[o++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out[o++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out[o++] = static_cast<char>(0x80 | (c & 0x3F));
                break;
        }
    }
    return o;
}

std::size_t utf8Decode(const char* bytes, std::size_t length, std::uint16_t* out) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t o = 0;
    for (std::size_t i = 0; i < length;) {
        std::uint32_t codePoint = 0;
        const std::size_t size = wellFormedAt(data, length, i, &codePoint);
        if (size == 0) {
            out[o++] = data[i++];  // ASCII, or a byte that is not UTF-8: zero-extended
        } else if (codePoint < 0x10000) {
            out[o++] = static_cast<std::uint16_t>(codePoint);
            i += size;
        } else {  // four bytes give two units
            out[o++] = static_cast<std::uint16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
            out[o++] = static_cast<std::uint16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
            i += size;
        }
    }
    return o;
}

// The code page whose tables the routines use: UTF-8 is always this file's own (see CodePage).
const CodePage& coding(const CodePage& page, const Utf8CodePage& utf8) { return page.isUtf8() ? utf8 : page; }

}  // namespace

std::size_t CodePage::wholeLength(const char* bytes, std::size_t length) const {
    // A trail byte can look like anything, so characters are counted from the start. No
    // ASCII byte leads a double-byte character.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (i < length) {
        const std::size_t size = data[i] >= 0x80 && isLeadByte(data[i]) ? 2 : 1;
        if (i + size > length) break;
        i += size;
    }
    return i;
}

std::size_t Utf8CodePage::wholeLength(const char* bytes, std::size_t length) const {
    // Back to the lead byte of the last sequence, then drop it when what follows it is the
    // start of a well-formed sequence that length cuts short.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t start = length;
    while (start > 0 && length - start < 3 && (data[start - 1] & 0xC0) == 0x80) --start;
    if (start == 0) return length;
    const std::size_t lead = start - 1;
    return wellFormedPrefix(data + lead, length - lead) ? lead : length;
}

std::size_t Utf8CodePage::toUnits(const char* bytes, std::size_t length, std::uint16_t* out) const {
    return utf8Decode(bytes, length, out);
}

std::size_t Utf8CodePage::toBytes(const std::uint16_t* units, std::size_t count, char* out,
                                  std::size_t capacity) const {
    return out == nullptr ? utf8TextLength(units, count) : utf8Encode(units, count, out, capacity);
}

bool encodeAscii(const std::uint16_t* units, std::size_t count, char* out) {
    // Four units a word (little-endian, as every target of this code): their low bytes packed
    // into four bytes, their bits gathered to look for any outside ASCII.
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, units + i, sizeof word);
        any |= word;
        const auto packed = static_cast<std::uint32_t>((word & 0xFF) | ((word >> 8) & 0xFF00) |
                                                       ((word >> 16) & 0xFF0000) | ((word >> 24) & 0xFF000000));
        std::memcpy(out + i, &packed, sizeof packed);
    }
    for (; i < count; ++i) {
        any |= units[i];
        out[i] = static_cast<char>(units[i]);
    }
    return (any & 0xFF80FF80FF80FF80u) == 0;
}

std::size_t ansiLength(const std::uint16_t* units, std::size_t count, const CodePage& page) {
    if (allAscii(units, count)) return count;
    return coding(page, Utf8CodePage()).toBytes(units, count, nullptr, 0);
}

void encodeAnsi(const std::uint16_t* units, std::size_t count, const CodePage& page, char* out, std::size_t length) {
    if (allAscii(units, count)) {
        for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>(units[i]);
    } else {
        coding(page, Utf8CodePage()).toBytes(units, count, out, length);
    }
}

std::size_t decodeAnsi(const char* bytes, std::size_t length, const CodePage& page, std::uint16_t* out) {
    // Widened in the same pass that looks for a byte outside ASCII, then done again when one is.
    unsigned char any = 0;
    for (std::size_t i = 0; i < length; ++i) {
        any |= static_cast<unsigned char>(bytes[i]);
        out[i] = static_cast<unsigned char>(bytes[i]);
    }
    if (any < 0x80) return length;
    return coding(page, Utf8CodePage()).toUnits(bytes, length, out);
}

std::size_t wholeCharacters(const char* bytes, std::size_t length, const CodePage& page) {
    return coding(page, Utf8CodePage()).wholeLength(bytes, length);
}

const char* findAscii(const char* text, char ascii, const CodePage& page) {
    const auto* data = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; data[i] != '\0';) {
        if (data[i] == static_cast<unsigned char>(ascii)) return text + i;
        // A lead byte before the terminator takes its trail with it.
        i += data[i] >= 0x80 && data[i + 1] != '\0' && page.isLeadByte(data[i]) ? 2 : 1;
    }
    return nullptr;
}

bool holdsText(const std::uint16_t* units, std::size_t count, const CodePage& page) {
    constexpr std::size_t kChunk = 128;
    std::uint16_t back[kChunk];
    char bytes[4 * kChunk];
    for (std::size_t i = 0; i < count;) {
        std::size_t take = count - i < kChunk ? count - i : kChunk;
        // A surrogate pair stays in one piece.
        if (i + take < count && isHighSurrogate(units[i + take - 1])) --take;
        const std::size_t length = ansiLength(units + i, take, page);
        if (length > sizeof bytes) return false;
        encodeAnsi(units + i, take, page, bytes, length);
        if (decodeAnsi(bytes, length, page, back) != take || std::memcmp(back, units + i, take * 2) != 0) return false;
        i += take;
    }
    return true;
}

}  // namespace kx
