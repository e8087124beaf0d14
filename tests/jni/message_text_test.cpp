// Messages with the library's own letters beside 8-bit parts, under models of the code pages
// 1252 (which holds "é": the message is 1252 text, byte for byte as the parts and letters
// always were), 1251 and 932 (which lack it: the message is UTF-8), and UTF-8 itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "jni/message_text.h"
#include "tests/support/code_page_model.h"

using namespace kx;

namespace {

using kxtest::IconvCodePage;

std::u16string decodedMessage(const char* message, const CodePage& page) {
    const std::string bytes(message);
    std::vector<std::uint16_t> units(bytes.size());
    const std::size_t count = decodeMessage(bytes.data(), bytes.size(), page, units.data());
    return std::u16string(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(count));
}

// The key path of a failed write, in the code page's bytes, within its message.
char* writeFailed(char* area, std::size_t capacity, const CodePage& page, const std::string& keyPath) {
    return composeMessage(area, capacity, page, "ERREUR : erreur ", 87L, " (", ansiPart("x"),
                          ") d'écriture de : ", ansiPart(keyPath.c_str()), "=", -5);
}

struct KeyPathCase {
    const char* name;
    const CodePage* page;
    bool inCodePage;
    std::u16string keyPath;
};

TEST(MessageText, LettersAndPartsReachJavaAsTheirOwnCharactersUnderEveryCodePage) {
    const IconvCodePage cp1252("CP1252"), cp1251("CP1251"), cp932("CP932");
    const Utf8CodePage utf8;
    const KeyPathCase cases[] = {
        {"1252", &cp1252, true, u"HKCU\\l\u2019\u00e9t\u00e9 \u20ac"},
        {"1251", &cp1251, false, u"HKCU\\\u0418\u0432\u0430\u043d"},
        {"932", &cp932, false, u"HKCU\\\u65e5\u672c\u30bd"},
        {"UTF-8", &utf8, true, u"HKCU\\\u0418\u65e5\u00e9\U0001F600"},
    };
    for (const KeyPathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messagesInCodePage(*c.page), c.inCodePage);
        const std::string keyPath = c.page == &utf8 ? "HKCU\\\xD0\x98\xE6\x97\xA5\xC3\xA9\xF0\x9F\x98\x80"
                                                    : static_cast<const IconvCodePage*>(c.page)->bytesOf(c.keyPath);
        char area[400];
        EXPECT_EQ(decodedMessage(writeFailed(area, sizeof area, *c.page, keyPath), *c.page),
                  u"ERREUR : erreur 87 (x) d'\u00e9criture de : " + c.keyPath + u"=-5");
    }
}

TEST(MessageText, Under1252TheMessageIsTheBytesItAlwaysWasCutAtTheSamePlace) {
    const IconvCodePage cp1252("CP1252");
    const std::string keyPath = "HKCU\\caf\xE9 \x80 " + std::string(500, 'k');
    for (std::size_t capacity = 1; capacity <= 560; ++capacity) {
        std::vector<char> area(capacity), before(capacity);
        std::snprintf(before.data(), capacity,
                      "ERREUR : erreur 87 (x) d'\xE9"
                      "criture de : %s=-5",
                      keyPath.c_str());
        ASSERT_STREQ(writeFailed(area.data(), capacity, cp1252, keyPath), before.data()) << capacity;
    }
}

// At every capacity the message is the longest run of whole characters from the start that
// fits: never half a character, never one character short.
TEST(MessageText, ACutNeverSplitsACharacterOfTheMessage) {
    const IconvCodePage cp1251("CP1251"), cp932("CP932");
    const KeyPathCase cases[] = {
        {"1251, UTF-8 message", &cp1251, false, u"\u0418\u0432\u0430\u043d\u00e9"},
        {"932, UTF-8 message", &cp932, false, u"\u65e5\u672c\u30bd\uff71"},
    };
    for (const KeyPathCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string part;
        for (int i = 0; i < 40; ++i) part += c.keyPath;
        const std::string bytes = static_cast<const IconvCodePage*>(c.page)->bytesOf(part);
        char whole[1000];
        const std::u16string full = decodedMessage(writeFailed(whole, sizeof whole, *c.page, bytes), *c.page);
        std::size_t previous = 0;
        for (std::size_t capacity = 1; capacity <= 700; ++capacity) {
            std::vector<char> area(capacity);
            const std::u16string text = decodedMessage(writeFailed(area.data(), capacity, *c.page, bytes), *c.page);
            ASSERT_EQ(text, full.substr(0, text.size())) << capacity;
            ASSERT_GE(text.size(), previous) << capacity;
            // One more byte of room adds a character only when that character fits.
            ASSERT_LE(text.size() - previous, 1u) << capacity;
            previous = text.size();
            if (text.size() < full.size()) {
                const std::string used(area.data());
                const char16_t next = full[text.size()];
                const std::size_t nextSize = next < 0x80 ? 1 : next < 0x800 ? 2 : 3;
                ASSERT_GT(used.size() + nextSize, capacity - 1) << capacity;
            }
        }
        EXPECT_EQ(previous, full.size());
    }
}

}  // namespace
