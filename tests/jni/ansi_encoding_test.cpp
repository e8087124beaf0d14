// 8-bit text in a code page, as pure routines: UTF-8 by the routines themselves, and the
// code pages 1252, 1251 and 932 through models that glibc's iconv builds (the Windows build
// hands in the platform's own tables). Each conversion writes into a block of exactly the
// size it asked for, so the sanitizers see a byte past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "jni/ansi_encoding.h"
#include "jni/process_code_page.h"
#include "tests/support/code_page_model.h"

using namespace kx;

namespace {

using kxtest::IconvCodePage;

std::string encoded(const std::u16string& java, const CodePage& page) {
    // The routines take 16-bit units; char16_t has the same size, so the string's storage is read
    // as those units.
    const auto* units = reinterpret_cast<const std::uint16_t*>(java.data());
    const std::size_t length = ansiLength(units, java.size(), page);
    const std::unique_ptr<char[]> block(new char[length]);
    encodeAnsi(units, java.size(), page, block.get(), length);
    return std::string(block.get(), length);
}

// The block holds one UTF-16 unit per input byte. Every decoding here yields no more units than
// bytes: a lone byte gives one unit and a four-byte UTF-8 sequence gives a two-unit pair. The
// check below records that count against the block's size.
std::u16string decoded(const std::string& bytes, const CodePage& page) {
    const std::unique_ptr<std::uint16_t[]> block(new std::uint16_t[bytes.size()]);
    const std::size_t count = decodeAnsi(bytes.data(), bytes.size(), page, block.get());
    EXPECT_LE(count, bytes.size());
    return std::u16string(reinterpret_cast<const char16_t*>(block.get()), count);
}

// Shared by the UTF-8 tests and by the UTF-8 cuts further down.
const Utf8CodePage utf8;

struct Case {
    const char* name;
    std::u16string java;
    std::string bytes;
};

// Each unpaired surrogate, whether high or low, at the end or before another unit, becomes the
// three bytes EF BF BD of U+FFFD. A zero unit is encoded like any other character rather than
// ending the text.
TEST(AnsiEncoding, Utf8EncodesEachCodePointAndReplacesUnpairedSurrogates) {
    const Case cases[] = {
        {"empty", u"", ""},
        {"ASCII", u"HKEY_CURRENT_USER\\x", "HKEY_CURRENT_USER\\x"},
        {"e acute", u"caf\u00e9", "caf\xC3\xA9"},
        {"U+0080, first of two bytes", u"\u0080", "\xC2\x80"},
        {"U+07FF, last of two bytes", u"\u07ff", "\xDF\xBF"},
        {"U+0800, first of three bytes", u"\u0800", "\xE0\xA0\x80"},
        {"euro", u"\u20ac", "\xE2\x82\xAC"},
        {"U+FFFF", u"\uffff", "\xEF\xBF\xBF"},
        {"surrogate pair, four bytes", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"last code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"high surrogate at the end", std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},
        {"lone low surrogate", std::u16string{u'a', char16_t(0xDC00), u'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {"high surrogate before a letter", std::u16string{char16_t(0xDBFF), u'A'},
         "\xEF\xBF\xBD"
         "A"},
        {"pair in the wrong order", std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"U+0000 stays a zero byte", std::u16string(u"a\0\u00e9", 3), std::string("a\0\xC3\xA9", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encoded(c.java, utf8), c.bytes);
        // Three bytes per unit bounds every case: a BMP unit takes at most 3 bytes, a lone
        // surrogate takes 3, and a pair takes 4 bytes for 2 units, as in "last code point", where
        // 4 <= 6.
        EXPECT_LE(c.bytes.size(), 3 * c.java.size());
    }
}

TEST(AnsiEncoding, Utf8DecodesWellFormedSequencesAndKeepsOtherBytesOneCharEach) {
    const Case cases[] = {
        {"e acute", u"caf\u00e9", "caf\xC3\xA9"},
        {"a byte that starts no sequence stays one char", u"cl\u00e9 non-valide", "cl\xE9 non-valide"},
        {"both in one message", u"ERREUR : cl\u00e9 non-valide : x\\cl\u00e9",
         "ERREUR : cl\xE9 non-valide : x\\cl\xC3\xA9"},
        {"lone continuation byte, no code page euro", u"\u0080", "\x80"},
        {"four bytes give a surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"last code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"past U+10FFFF", u"\u00f4\u0090\u0080\u0080", "\xF4\x90\x80\x80"},
        {"lead byte F5", u"\u00f5\u0080\u0080\u0080", "\xF5\x80\x80\x80"},
        {"overlong two bytes", u"\u00c0\u00af", "\xC0\xAF"},
        {"overlong two bytes, C1", u"\u00c1\u00bf", "\xC1\xBF"},
        {"overlong three bytes", u"\u00e0\u009f\u0080", "\xE0\x9F\x80"},
        {"overlong four bytes", u"\u00f0\u008f\u00bf\u00bf", "\xF0\x8F\xBF\xBF"},
        {"encoded surrogate", u"\u00ed\u00a0\u0080", "\xED\xA0\x80"},
        {"cut at the end", u"a\u00e2\u0082", "a\xE2\x82"},
        {"cut before ASCII", u"\u00e2\u0082A\u20ac",
         "\xE2\x82"
         "A\xE2\x82\xAC"},
        {"lead byte, then another lead byte", u"\u00c3\u00e9", "\xC3\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decoded(c.bytes, utf8), c.java);
    }
}

struct PageCase {
    const char* name;
    const CodePage* page;
    std::u16string java;
    std::string bytes;
    // When this is false, the expected bytes hold '?' and holdsText must report false.
    bool roundTrip;  // false: the code page lacks a character, which came back as '?'
};

TEST(AnsiEncoding, CodePagesEncodeTheirOwnCharactersAndQuestionMarksForTheRestWithoutBestFit) {
    const IconvCodePage cp1252("CP1252"), cp1251("CP1251"), cp932("CP932");
    const PageCase cases[] = {
        {"1252 euro", &cp1252, u"Prix 10 \u20ac", "Prix 10 \x80", true},
        {"1252 typographic quotes and oe", &cp1252, u"l\u2019\u00e9t\u00e9 \u201c\u201d \u0153",
         "l\x92\xE9t\xE9 \x93\x94 \x9C", true},
        {"1252 Latin-1 letters as ever", &cp1252, u"caf\u00e9 \u00ff", "caf\xE9 \xFF", true},
        {"1252 undefined byte", &cp1252, u"\u0081", "\x81", true},
        {"1252 lacks L stroke, division slash, full-width a", &cp1252, u"\u0141\u2215\uff41", "???", false},
        {"1251 Cyrillic in a key path", &cp1251, u"HKEY_CURRENT_USER\\\u0418\u0432\u0430\u043d",
         "HKEY_CURRENT_USER\\\xC8\xE2\xE0\xED", true},
        {"1251 lacks e acute and the division slash", &cp1251, u"\u00e9\u2215", "??", false},
        {"932 kanji", &cp932, u"\u65e5\u672c", "\x93\xFA\x96\x7B", true},
        {"932 trail byte 0x5C", &cp932, u"\u30bd\\", "\x83\x5C\\", true},
        {"932 half-width katakana, one byte", &cp932, u"\uff71", "\xB1", true},
        {"932 holds full-width a", &cp932, u"\uff41", "\x82\x81", true},
        {"932 lacks e acute and division slash", &cp932, u"\u00e9\u2215", "??", false},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encoded(c.java, *c.page), c.bytes);
        const auto* units = reinterpret_cast<const std::uint16_t*>(c.java.data());
        EXPECT_EQ(holdsText(units, c.java.size(), *c.page), c.roundTrip);
        // A '?' decodes back to '?', not to the lost character, so decoding is compared only for
        // texts the page holds.
        if (!c.roundTrip) continue;
        EXPECT_EQ(decoded(c.bytes, *c.page), c.java);
    }
}

// A code page that must not be asked: ASCII is the same in all of them.
class UnaskedCodePage final : public CodePage {
public:
    // Returning false here means a non-ASCII unit would reach the page's other methods, and each
    // of them records a failure. A test passes only if ASCII is handled before the page is asked
    // anything.
    bool isUtf8() const override { return false; }
    bool isLeadByte(unsigned char) const override { return fail(); }
    std::size_t toUnits(const char*, std::size_t, std::uint16_t*) const override { return fail(); }
    std::size_t toBytes(const std::uint16_t*, std::size_t, char*, std::size_t) const override { return fail(); }

private:
    // Returns 0, which each override turns into false or into a size of 0.
    static int fail() {
        ADD_FAILURE() << "the code page was asked about ASCII text";
        return 0;
    }
};

// Encoding, decoding, the empty text and a 10-byte cut of ASCII text must all finish without any
// call to the page.
TEST(AnsiEncoding, AsciiTextNeverAsksTheCodePage) {
    const UnaskedCodePage page;
    const std::u16string java = u"HKEY_CURRENT_USER\\Software\\x 0123456789~";
    const std::string bytes(java.begin(), java.end());
    EXPECT_EQ(encoded(java, page), bytes);
    EXPECT_EQ(decoded(bytes, page), java);
    EXPECT_EQ(encoded(u"", page), "");
    EXPECT_EQ(wholeCharacters(bytes.data(), 10, page), 10u);
}

struct CutCase {
    const char* name;
    const CodePage* page;
    std::string bytes;
    std::size_t length;
    // The number of bytes, counted from the start, that hold only whole characters within the
    // first length bytes.
    std::size_t whole;
};

// For "932: inside a kanji", the cut after "a\x93" leaves 0x93 as a lead byte without its trail,
// so only 1 byte is whole. For "932: trail byte 0x5C", 83 5C is one character, so a cut at 3 keeps
// 2. Under UTF-8, bytes that start no complete sequence count as whole.
TEST(AnsiEncoding, ACutKeepsWholeCharactersOnly) {
    const IconvCodePage cp1252("CP1252"), cp932("CP932");
    const CutCase cases[] = {
        {"1252: every byte a character", &cp1252, "\xE9\xE9\xE9", 2, 2},
        {"932: inside a kanji", &cp932, "a\x93\xFA", 2, 1},
        {"932: after the kanji", &cp932, "a\x93\xFA", 3, 3},
        // 0xE6 is a lead byte's value but is the trail here: counted from the start, the
        // cut after it is whole.
        {"932: trail byte with a lead byte's value", &cp932,
         "\x8F\xE6"
         "a",
         2, 2},
        {"932: inside the second of two", &cp932, "\x8F\xE6\x8F\xE6", 3, 2},
        {"932: trail byte 0x5C", &cp932, "\x83\x5C\x83\x5C", 3, 2},
        {"932: half-width katakana is one byte", &cp932, "\xB1\xB1", 1, 1},
        {"UTF-8: inside e acute", &utf8, "\xC3\xA9", 1, 0},
        {"UTF-8: inside the euro sign", &utf8, "a\xE2\x82\xAC", 3, 1},
        {"UTF-8: after the euro sign", &utf8, "a\xE2\x82\xAC", 4, 4},
        {"UTF-8: inside four bytes", &utf8, "\xF0\x9F\x98\x80", 3, 0},
        {"UTF-8: a lead byte that no sequence follows stays", &utf8,
         "\xC3"
         "A",
         2, 2},
        {"UTF-8: lone continuation bytes stay", &utf8, "\x80\x80", 2, 2},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wholeCharacters(c.bytes.data(), c.length, *c.page), c.whole);
    }
}

// ProcessCodePage must match the iconv CP1252 model. It is checked by encoding every BMP unit from
// 1 to 0xFFFF outside the surrogate range, and by decoding every byte from 1 to 255.
TEST(AnsiEncoding, TheLinuxStandInIsWindows1252) {
    const IconvCodePage model("CP1252");
    const ProcessCodePage stand;
    for (std::uint32_t unit = 1; unit <= 0xFFFF; ++unit) {
        const std::u16string java(1, static_cast<char16_t>(unit));
        if (unit >= 0xD800 && unit < 0xE000) continue;
        // ASSERT stops at the first mismatch and prints the unit in hex.
        ASSERT_EQ(encoded(java, stand), model.bytesOf(java)) << std::hex << unit;
    }
    for (int byte = 1; byte < 256; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        ASSERT_EQ(decoded(text, stand), decoded(text, model)) << std::hex << byte;
    }
}

// Every non-surrogate BMP unit plus a sample of surrogate pairs must come back unchanged after
// UTF-8 encoding and decoding.
TEST(AnsiEncoding, EveryCodePointSurvivesTheRoundTripThroughUtf8) {
    std::u16string all;
    for (std::uint32_t unit = 1; unit <= 0xFFFF; ++unit)
        if (unit < 0xD800 || unit > 0xDFFF) all += static_cast<char16_t>(unit);
    // The high surrogate steps by 0x3F from 0xD800 up to 0xDBF0, giving 17 pairs. Each low
    // surrogate is 0xDC00 plus the high's low ten bits: 0xD83F pairs with 0xDC3F.
    for (std::uint32_t high = 0xD800; high <= 0xDBFF; high += 0x3F)
        all += {char16_t(high), char16_t(0xDC00 + high % 0x400)};
    const std::string bytes = encoded(all, utf8);
    EXPECT_EQ(decoded(bytes, utf8), all);
}

}  // namespace
