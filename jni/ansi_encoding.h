// How 8-bit text stands for Java's UTF-16 units: in an ANSI code page, the one every "A"
// call of the process reads and writes. Pure routines: the code page is an argument, so the
// Windows build hands in the process's own (jni/process_code_page.h) and tests hand in
// models built another way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kx {

// What a code page is to the routines below. ASCII is the same in every ANSI code page and
// never reaches these members; UTF-8 (65001) is encoded and decoded by the routines
// themselves, so a UTF-8 page only says that it is one.
class CodePage {
public:
    // True for UTF-8: units become UTF-8 (an unpaired surrogate U+FFFD, as Windows gives it);
    // bytes decode as UTF-8, and a byte that does not start a well-formed sequence stays
    // one char, zero-extended.
    virtual bool isUtf8() const = 0;
    // True when byte starts a character of two bytes (double-byte code pages only).
    virtual bool isLeadByte(unsigned char byte) const = 0;
    // Decodes length bytes into out, which has room for length units; returns the number of
    // units. Bytes the code page leaves undefined decode as the platform decodes them.
    virtual std::size_t toUnits(const char* bytes, std::size_t length, std::uint16_t* out) const = 0;
    // Encodes count units into out (capacity bytes); with a null out, only counts. A
    // character the code page lacks becomes '?', never a look-alike ("best fit": U+2215
    // would become '/'). Returns the number of bytes, SIZE_MAX when they cannot be counted.
    virtual std::size_t toBytes(const std::uint16_t* units, std::size_t count, char* out,
                                std::size_t capacity) const = 0;
    // The first length bytes of a text less a character that length would split (see
    // wholeCharacters): counted from the start by lead bytes, or UTF-8's own rule.
    virtual std::size_t wholeLength(const char* bytes, std::size_t length) const;

protected:
    ~CodePage() = default;
};

// UTF-8 as a code page: for texts that the library keeps in UTF-8 whatever the process's.
class Utf8CodePage final : public CodePage {
public:
    bool isUtf8() const override { return true; }
    bool isLeadByte(unsigned char) const override { return false; }
    std::size_t toUnits(const char* bytes, std::size_t length, std::uint16_t* out) const override;
    std::size_t toBytes(const std::uint16_t* units, std::size_t count, char* out, std::size_t capacity) const override;
    std::size_t wholeLength(const char* bytes, std::size_t length) const override;
};

// Bytes that encodeAnsi writes for these units, terminator not included: count when every
// unit is ASCII. SIZE_MAX when the count cannot be had.
std::size_t ansiLength(const std::uint16_t* units, std::size_t count, const CodePage& page);

// The common case in one pass: writes the count units into out as bytes and answers true when
// every one is ASCII (the same in every code page); false otherwise, out then holding
// nothing usable.
bool encodeAscii(const std::uint16_t* units, std::size_t count, char* out);

// Writes into out the length = ansiLength(units, count, page) bytes of the units, without a
// terminator. U+0000 becomes the byte 0, so that it still ends the text.
void encodeAnsi(const std::uint16_t* units, std::size_t count, const CodePage& page, char* out, std::size_t length);

// Decodes length bytes into out, which has room for length units (no byte gives more than
// one unit); returns the number of units written.
std::size_t decodeAnsi(const char* bytes, std::size_t length, const CodePage& page, std::uint16_t* out);

// The first length bytes of a text that may go on past them, less a character that length
// would split: a text cut there ends with a whole character (no half of a double-byte
// character, no part of a well-formed UTF-8 sequence).
std::size_t wholeCharacters(const char* bytes, std::size_t length, const CodePage& page);

// The first occurrence of an ASCII character in a terminated text, or null. Whole characters
// are stepped over: the trail byte of a double-byte character may equal an ASCII one (932's
// "\x83\x5C" is a katakana, not a backslash).
const char* findAscii(const char* text, char ascii, const CodePage& page);

// True when the code page holds every one of these units: they come back unchanged from
// encoding and decoding.
bool holdsText(const std::uint16_t* units, std::size_t count, const CodePage& page);

}  // namespace kx
