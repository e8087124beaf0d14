// String marshalling and exception raising, driven through the JNI host as a JVM would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "jni/errors.h"
#include "jni/strings.h"
#include "jnihost/jnihost.h"

using namespace kx;

namespace {

// One row of the code-page table, giving the Java text, the bytes javaToAnsi must produce, and the
// text that converting those bytes back must give.
struct Conversion {
    const char* name;
    std::u16string java;
    std::string ansi;     // javaToAnsi's bytes, without the terminator
    // Differs from java only where a character has no byte in the code page: it comes out as '?',
    // and '?' stays '?'.
    std::u16string back;  // ansiToJava of those bytes
};

// Each test gets a fresh host, so its pending exception and its count of pinned strings start
// empty.
class Strings : public ::testing::Test {
protected:
    jnihost::Host host;
    // Must be declared after host, because members are initialised in declaration order.
    JNIEnv* env = host.env();
};

// Windows-1252: the code page of these tests under Wine, and the Linux build's stand-in.
TEST_F(Strings, ConversionsGoThroughTheCodePage) {
    // Characters the page lacks turn into '?' and never into a look-alike; U+0080 is among them,
    // because the page gives byte 0x80 to the euro sign.
    const Conversion table[] = {
        {"empty", u"", std::string(), u""},
        {"e acute", u"caf\u00e9", "caf\xE9", u"caf\u00e9"},
        {"euro", u"Prix 10 \u20ac", "Prix 10 \x80", u"Prix 10 \u20ac"},
        {"typographic apostrophe", u"l\u2019\u00e9t\u00e9", "l\x92\xE9t\xE9", u"l\u2019\u00e9t\u00e9"},
        {"L stroke, lacking, is no look-alike", u"\u0141\u2215\uff41", "???", u"???"},
        {"U+0080 is not in the code page", u"\u0080", "?", u"?"},
        {"0xFF", u"\u00ff", "\xFF", u"\u00ff"},
    };
    for (const Conversion& c : table) {
        SCOPED_TRACE(c.name);
        char* text = javaToAnsi(env, host.string(c.java));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.ansi);
        // Checks the terminator at the expected length, which std::string(text) cannot show
        // because it stops at the first NUL.
        EXPECT_EQ(text[c.ansi.size()], '\0');
        EXPECT_EQ(host.text(ansiToJava(env, text)), c.back);
        freeAnsi(env, text);
        // After freeAnsi the host must have no string characters still lent out.
        EXPECT_EQ(host.pinnedStrings(), 0);
    }
}

TEST_F(Strings, EmbeddedNulEndsTheTextButTheBlockHoldsEveryUnit) {
    // The explicit length of 5 keeps the NUL inside the Java string.
    char* text = javaToAnsi(env, host.string(std::u16string(u"ab\0cd", 5)));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "ab");
    // Six bytes are compared, the five units and the terminator, although C string functions see
    // only "ab".
    EXPECT_EQ(std::memcmp(text, "ab\0cd\0", 6), 0);
    freeAnsi(env, text);
}

TEST_F(Strings, LongTextsConvertWhole) {
    // U+00E8 is one byte in the page, so the result must be exactly 100000 bytes long, and convert
    // back unchanged.
    const std::u16string java(100000, u'\u00e8');
    char* text = javaToAnsi(env, host.string(java));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), java.size());
    EXPECT_EQ(host.text(ansiToJava(env, text)), java);
    freeAnsi(env, text);
}

TEST_F(Strings, NullArgumentRaisesNullPointerExceptionNamingTheFirstNullParameter) {
    // requireAll checks its arguments in order: the exception names valueName, the first that is
    // null, and not value.
    AnsiText present(env, host.string(u"x"), "keyPath");
    AnsiText missing(env, nullptr, "valueName");
    AnsiText alsoMissing(env, nullptr, "value");
    EXPECT_FALSE(requireAll(present, missing, alsoMissing));
    ASSERT_TRUE(host.pending());
    EXPECT_EQ(host.exception().className, "java/lang/NullPointerException");
    EXPECT_EQ(host.exception().message(), u"valueName is null");
}

TEST_F(Strings, AnsiTextReleasesItsCopy) {
    {
        AnsiText a(env, host.string(u"abc"), "a");
        ASSERT_TRUE(requireAll(a));
        // AnsiText reads as a C string once requireAll has succeeded.
        EXPECT_STREQ(a, "abc");
    }
    // Leaving the block destroyed a, which must give back its copy without leaving a pin or an
    // exception.
    EXPECT_EQ(host.pinnedStrings(), 0);
    EXPECT_FALSE(host.pending());
}

TEST_F(Strings, ExceptionMessageIsBuiltFromLatin1NotModifiedUtf8) {
    // Windows-1252 "é" followed by bytes that would also read as a UTF-8 sequence.
    throwJavaException(env, "ERREUR : cl\xE9 \xE9\xA9\xA9 \xC3\xA9");
    // Bytes above 0x7F must arrive one char per byte, so C3 A9 becomes two chars and is not read
    // as a UTF-8 sequence.
    ASSERT_TRUE(host.pending());
    EXPECT_EQ(host.exception().className, "java/lang/Exception");
    // The exception was made by constructing an object and calling Throw, not by ThrowNew, which
    // reads its message as modified UTF-8.
    EXPECT_FALSE(host.exception().thrownWithThrowNew);
    EXPECT_EQ(host.exception().message(), u"ERREUR : cl\u00e9 \u00e9\u00a9\u00a9 \u00c3\u00a9");
}

TEST_F(Strings, MissingExceptionClassLeavesTheVirtualMachinesError) {
    host.removeClass("java/lang/Exception");
    throwJavaException(env, "message");
    ASSERT_TRUE(host.pending());
    // The error FindClass left pending is kept and not replaced by another exception.
    EXPECT_EQ(host.exception().className, "java/lang/NoClassDefFoundError");
}

}  // namespace
