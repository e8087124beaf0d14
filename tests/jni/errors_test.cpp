// Windows error texts: real Wine texts, and FormatMessageW substituted where a text of a
// chosen length, shape or language is needed.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "jni/errors.h"
#include "jni/format.h"
#include "jnihost/jnihost.h"
#include "tests/support/support.h"

using namespace kx;

namespace {

// The text (UTF-8) the substituted FormatMessageW hands out; empty means "no text".
std::string g_systemText;

// Every argument but the buffer is ignored. Whatever the call asks for, it gets g_systemText
// through handOutSystemText, whose result is returned as FormatMessageW's.
DWORD WINAPI fakeFormatMessageW(DWORD, LPCVOID, DWORD, DWORD, LPWSTR buffer, DWORD, va_list*) {
    return kxtest::handOutSystemText(g_systemText.c_str(), buffer);
}

class SubstitutedSystemText : public ::testing::Test {
protected:
    // This member names KERNEL32.dll's FormatMessageW in this program's imports together with
    // fakeFormatMessageW, so a fixture test's system text comes from g_systemText.
    kxtest::ImportPatch patch{GetModuleHandleA(nullptr), "KERNEL32.dll", "FormatMessageW",
                              static_cast<decltype(&FormatMessageW)>(fakeFormatMessageW)};
    // Clearing the text puts the next test back to "no text".
    void TearDown() override { g_systemText.clear(); }
};

// The area is always kSystemTextCapacity bytes, so capacity must not exceed it; smaller capacities
// exercise the cut.
std::string format(DWORD code, int capacity = kSystemTextCapacity) {
    char area[kSystemTextCapacity];
    return formatWindowsError(code, area, capacity);
}

// A text comes back followed by the code in decimal and in hex; a code with no text gives nothing
// at all, not even the code.
TEST(WindowsErrorText, RealSystemTexts) {
    EXPECT_EQ(format(5), "Access denied. (5=0x5)");
    EXPECT_EQ(format(2), "File not found. (2=0x2)");
    EXPECT_EQ(format(12345), "") << "a code without text gives the empty text";
}

TEST(WindowsErrorText, AWorkersFailureDescribesTheErrorInItsArea) {
    WorkerError error;
    SetLastError(ERROR_ACCESS_DENIED);
    // windowsFailure returns kFailed and writes the composed message into the WorkerError's own
    // text.
    EXPECT_EQ(windowsFailure(error, GetLastError(), windowsErrorMessage, "Error opening"), kx::kFailed);
    EXPECT_STREQ(error.text(), "Error opening : Windows error : Access denied. (5=0x5)");
}

TEST(WindowsErrorText, RaisedMessageCarriesTheFailingCallsErrorNotOneLeftByTheVirtualMachine) {
    jnihost::Host host;  // its FindClass overwrites the last error, as a JVM's may
    const HANDLE file = CreateFileA("C:\\KXNoSuchFolder\\file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_EQ(file, INVALID_HANDLE_VALUE);
    // The missing folder makes CreateFileA fail with error 3. The message must carry that code
    // even though FindClass ran in between.
    throwWindowsError(host.env(), "Error opening the file");
    // Read straight after the raise, so it shows what FindClass left rather than the code the
    // message used.
    const DWORD lastErrorAfterRaise = GetLastError();
    ASSERT_TRUE(host.pending());
    EXPECT_EQ(host.exception().className, "java/lang/Exception");
    EXPECT_EQ(host.exception().message(), u"Error opening the file : Windows error : Path not found. (3=0x3)");
    EXPECT_EQ(lastErrorAfterRaise, jnihost::kLastErrorLeftByFindClass)
        << "the raise called FindClass after the failing call";
}

TEST_F(SubstitutedSystemText, HighCodesAreNegativeInDecimalAndEightDigitsInHex) {
    g_systemText = "Catastrophe.\r\n";
    // The decimal part is the code as a signed 32-bit value: 0x80070005 is 2147942405, and minus
    // 2^32 that is -2147024891.
    EXPECT_EQ(format(0xFFFFFFFF), "Catastrophe. (-1=0xFFFFFFFF)");
    EXPECT_EQ(format(0x80070005), "Catastrophe. (-2147024891=0x80070005)");
}

TEST_F(SubstitutedSystemText, LineBreaksBecomeBlanksAndTheFinalOneGoes) {
    // CR LF inside the text becomes two blanks, a lone CR or LF becomes one blank, and the final
    // CR LF is dropped.
    g_systemText = "First line.\r\nSecond\rline.\nEnd.\r\n";
    EXPECT_EQ(format(87), "First line.  Second line. End. (87=0x57)");
    g_systemText = "x";
    EXPECT_EQ(format(1), " (1=0x1)") << "a text shorter than its CR LF becomes empty";
}

TEST_F(SubstitutedSystemText, TextMustFitWithFourteenBytesToSpare) {
    g_systemText = std::string(496, 'a') + "\r\n";  // n = 498: 498 + 14 = 512
    const std::string formatted = format(5);
    EXPECT_EQ(formatted, std::string(496, 'a') + " (5=0x5)");
    g_systemText = std::string(497, 'a') + "\r\n";  // n = 499
    // One byte over the limit empties the whole result instead of cutting it.
    EXPECT_EQ(format(5), "");
}

TEST_F(SubstitutedSystemText, DigitsBeyondTheReserveAreCutNotOverrun) {
    // Here n + 14 = 56 is the capacity, so the text is accepted. But 40 letters plus "
    // (-1=0xFFFFFFFF)" make 56 characters, which need 57 bytes, so 55 characters and the
    // terminator fill the 56 bytes.
    g_systemText = std::string(40, 't') + "\r\n";  // n = 42, capacity exactly n + 14
    char area[64];
    std::memset(area, '#', sizeof area);
    formatWindowsError(0xFFFFFFFF, area, 56);  // its ten digits need 57 bytes
    EXPECT_EQ(std::strlen(area), 55u);
    // The '#' fill shows no byte beyond the given capacity was touched.
    for (size_t i = 56; i < sizeof area; ++i) EXPECT_EQ(area[i], '#') << "byte " << i << " written";
}

TEST_F(SubstitutedSystemText, WindowsErrorMessageIsCutAtItsArea) {
    jnihost::Host host;
    // The 300 caller letters, the 19-character separator and 480 letters of text exceed the
    // message area, so the message fills it to one short of capacity.
    g_systemText = std::string(480, 's') + "\r\n";
    SetLastError(5);
    throwWindowsError(host.env(), std::string(300, 'c').c_str());
    ASSERT_TRUE(host.pending());
    const std::u16string message = host.exception().message();
    EXPECT_EQ(message.size(), static_cast<size_t>(kErrorTextCapacity - 1));
    EXPECT_EQ(message.substr(300, 19), u" : Windows error : ");
}

TEST_F(SubstitutedSystemText, WindowsErrorMessageEndsWithTheSeparatorWhenThereIsNoText) {
    jnihost::Host host;
    SetLastError(12345);
    throwWindowsError(host.env(), "Error getting windows directory");
    // A code with no text still leaves the separator after the caller's words.
    EXPECT_EQ(host.exception().message(), u"Error getting windows directory : Windows error : ");
}

// The system's texts by language, as a system with several gives them.
struct Languages {
    const char* user;     // MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT): the user's language
    const char* english;  // MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)
    // The language identifiers in the order FormatMessageW was asked for them.
    std::vector<DWORD> asked;
};
Languages g_languages;

// Any language other than the two known ones gets 0, meaning no text.
DWORD WINAPI textByLanguage(DWORD, LPCVOID, DWORD, DWORD language, LPWSTR buffer, DWORD, va_list*) {
    g_languages.asked.push_back(language);
    if (language == MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT))
        return kxtest::handOutSystemText(g_languages.user, buffer);
    if (language == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US))
        return kxtest::handOutSystemText(g_languages.english, buffer);
    return 0;
}

// Under this program's code page, 1252: a text in the user's language that 1252 holds comes
// as it is; one it cannot hold comes in U.S. English instead of question marks, unless the
// system has no English text for the code.
TEST(WindowsErrorText, ATextTheCodePageCannotHoldComesInEnglish) {
    // The expected bytes are 1252 bytes, so the test holds only when this is the process's ANSI
    // code page.
    ASSERT_EQ(GetACP(), 1252u);
    struct Case {
        const char* name;
        Languages languages;
        const char* formatted;
        // The expected number of FormatMessageW calls: 1 when the user's text is kept, 2 when
        // English is asked too.
        std::size_t asked;
    };
    const Case cases[] = {
        {"French, held",
         {"Acc\xC3\xA8s refus\xC3\xA9.\r\n", "Access denied.\r\n", {}},
         "Acc\xE8s refus\xE9. (5=0x5)",
         1},
        {"Russian, not held",
         {"\xD0\x9E\xD1\x82\xD0\xBA\xD0\xB0\xD0\xB7.\r\n", "Access denied.\r\n", {}},
         "Access denied. (5=0x5)",
         2},
        {"Polish, partly held", {"Odmowa dost\xC4\x99pu.\r\n", "Access denied.\r\n", {}}, "Access denied. (5=0x5)", 2},
        {"Russian, no English text", {"\xD0\x9E\xD1\x82\xD0\xBA\xD0\xB0\xD0\xB7.\r\n", "", {}}, "?????. (5=0x5)", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning the case's languages also resets asked to the case's empty list.
        g_languages = c.languages;
        // The patch is made inside the loop, so each case runs under its own.
        kxtest::ImportPatch patch{GetModuleHandleA(nullptr), "KERNEL32.dll", "FormatMessageW",
                                  static_cast<decltype(&FormatMessageW)>(textByLanguage)};
        EXPECT_EQ(format(5), c.formatted);
        EXPECT_EQ(g_languages.asked.size(), c.asked);
    }
}

}  // namespace
