// KXWindows and KXMedia under the ANSI code page of a real Windows locale: the same program
// runs under several (wine-run sets LANG and LC_ALL from KX_WINE_LOCALE; Wine takes the
// code page and the system texts' language from them), each run naming the code page it
// expects in KX_EXPECTED_CODE_PAGE, and failing at once if the locale did not take.
#include <cstdlib>
#include <string>

#include "media/frame.h"
#include "tests/media/media_fixture.h"
#include "tests/windows/natives_fixture.h"

namespace {

constexpr wchar_t kParentKey[] = L"Software\\KXCodePageTests";

struct Script {
    UINT codePage;
    std::u16string text;     // letters of the code page's own script
    std::u16string lacking;  // two characters it lacks, with look-alikes where it has them
};
// U+2215 (division slash) has '/' for a look-alike, U+FF41 (full-width a) 'a'; 932 and 936
// hold U+FF41, and 936 U+2215 too, so Thai letters stand in there.
const Script kScripts[] = {
    {1252, u"l\u2019\u00e9t\u00e9 \u20ac \u201c\u0153\u201d", u"\u2215\uff41"},
    {1250, u"Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105", u"\u2215\uff41"},
    {1251, u"\u0418\u0432\u0430\u043d \u041f\u0440\u0438\u0432\u0435\u0442", u"\u2215\uff41"},
    {932, u"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8\uff71", u"\u2215\u00e9"},
    {936, u"\u4e2d\u6587\u6587\u672c", u"\u0e01\u0e02"},
};

UINT expectedCodePage() {
    const char* expected = std::getenv("KX_EXPECTED_CODE_PAGE");
    return expected == nullptr ? 0 : static_cast<UINT>(std::strtoul(expected, nullptr, 10));
}

const Script* scriptOf(UINT codePage) {
    for (const Script& script : kScripts)
        if (script.codePage == codePage) return &script;
    return nullptr;
}

std::wstring wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// The code page's bytes for a text, as every "A" call of this process reads them.
std::string ansiBytes(const std::u16string& text) {
    const std::wstring units = wide(text);
    char bytes[4096] = "";
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, units.c_str(), static_cast<int>(units.size()),
                                           bytes, sizeof bytes, "?", nullptr);
    return std::string(bytes, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The system's text for a code in the user's language, as FormatMessageW gives it, without its CR LF.
std::u16string systemText(DWORD code) {
    WCHAR* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<WCHAR*>(&text), 0, nullptr);
    std::u16string result(text, text + (length >= 2 ? length - 2 : 0));
    LocalFree(text);
    return result;
}

class CodePage : public nativestest::KXWindowsRegistryTextNatives {
protected:
    void SetUp() override {
        ASSERT_NE(expectedCodePage(), 0u) << "KX_EXPECTED_CODE_PAGE names no code page";
        ASSERT_EQ(GetACP(), expectedCodePage()) << "the locale did not take: Wine chose another ANSI code page";
        script = scriptOf(GetACP());
        ASSERT_NE(script, nullptr);
        keyPath = u"HKEY_CURRENT_USER\\Software\\KXCodePageTests\\" + script->text;
        RegDeleteTreeW(HKEY_CURRENT_USER, kParentKey);
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kParentKey); }

    jstring java(const std::u16string& text) { return host.string(text); }
    std::u16string readText(const std::u16string& name) {
        const jstring text = read(env, cls, java(keyPath), java(name));
        return text == nullptr ? u"(null)" : host.text(text);
    }
    // What the registry holds, read with the UTF-16 call.
    std::u16string stored(const std::u16string& name) {
        wchar_t data[512] = L"";
        DWORD size = sizeof data - sizeof(wchar_t);
        const std::wstring key = wide(keyPath.substr(std::u16string(u"HKEY_CURRENT_USER\\").size()));
        if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), wide(name).c_str(), RRF_RT_REG_SZ, nullptr, data, &size) !=
            ERROR_SUCCESS)
            return u"(error)";
        return std::u16string(data, data + wcslen(data));
    }

    const Script* script = nullptr;
    std::u16string keyPath;
};

TEST_F(CodePage, TheScriptsOwnTextRoundTripsUnderAKeyPathInTheScript) {
    EXPECT_EQ(write(env, cls, java(keyPath), java(script->text), java(script->text)), JNI_TRUE);
    ASSERT_FALSE(host.pending()) << jnihost::narrow(host.exception().message());
    EXPECT_EQ(stored(script->text), script->text) << "the UTF-16 registry holds the characters";
    EXPECT_EQ(readText(script->text), script->text);

    // Written by another program through the UTF-16 call.
    const std::wstring key = wide(keyPath.substr(std::u16string(u"HKEY_CURRENT_USER\\").size()));
    const std::wstring value = wide(script->text + u" 2");
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"other", REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    EXPECT_EQ(readText(u"other"), script->text + u" 2");
}

TEST_F(CodePage, CharactersTheCodePageLacksAreStoredAsQuestionMarksNeverLookAlikes) {
    EXPECT_EQ(write(env, cls, java(keyPath), java(u"v"), java(script->lacking)), JNI_TRUE);
    EXPECT_EQ(stored(u"v"), u"??");
    if (GetACP() == 1252) {
        EXPECT_EQ(ansiBytes(u"\u20ac\u2019\u201c\u201d\u0153"), "\x80\x92\x93\x94\x9C");
        EXPECT_EQ(write(env, cls, java(keyPath), java(u"w"), java(u"\u20ac\u2019\u201c\u201d\u0153\u0141")), JNI_TRUE);
        EXPECT_EQ(stored(u"w"), u"\u20ac\u2019\u201c\u201d\u0153?");
    }
}

TEST_F(CodePage, MessagesCarryTheirAccentsTheCallersTextAndTheSystemsText) {
    EXPECT_EQ(deleteValue(env, cls, java(keyPath + u"\\absent"), java(u"v")), JNI_FALSE);
    EXPECT_EQ(raised(), u"ERREUR : cl\u00e9 non-valide : " + keyPath + u"\\absent");

    ASSERT_EQ(write(env, cls, java(keyPath), java(u"v"), java(u"x")), JNI_TRUE);
    EXPECT_EQ(read(env, cls, java(keyPath), java(script->text)), nullptr);
    EXPECT_EQ(raised(), u"Error reading key value \"" + keyPath + u"/" + script->text + u"\" : Erreur Windows : " +
                            systemText(ERROR_FILE_NOT_FOUND) + u" (2=0x2)");
}

// A message too long for its area is cut between whole characters: the script's letters take
// two or three bytes each in the message, and the area's last byte falls inside one.
TEST_F(CodePage, AnOverLongMessageIsCutBetweenWholeCharacters) {
    std::u16string longPath = u"x";
    while (longPath.size() < 500) longPath += script->text;
    EXPECT_EQ(deleteValue(env, cls, java(longPath), java(u"v")), JNI_FALSE);
    const std::u16string message = raised();
    const std::u16string whole = u"ERREUR : cl\u00e9 non-valide : " + longPath;
    ASSERT_LT(message.size(), whole.size());
    EXPECT_EQ(message, whole.substr(0, message.size()));
    // The next character would not have fitted in the 399 bytes.
    const bool inCodePage = ansiBytes(u"\u00e9") != "?";  // it holds the messages' own letter
    const auto bytes = [&](const std::u16string& text) {
        if (inCodePage) return ansiBytes(text).size();
        const std::wstring units = wide(text);
        return static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, units.c_str(), static_cast<int>(units.size()),
                                                            nullptr, 0, nullptr, nullptr));
    };
    EXPECT_LE(bytes(message), 399u);
    EXPECT_GT(bytes(whole.substr(0, message.size() + 1)), 399u);
}

// Characters whose second byte in the code page is 0x5C, the backslash's byte.
std::u16string trailBackslashCharacters(UINT codePage) {
    switch (codePage) {
        case 932: return u"\u30bd\u8868";  // katakana so, and a kanji
        case 936: return u"\u4e57\u4fd3";
        default: return u"";
    }
}

// A key path is split at its own backslash, never inside a double-byte character.
TEST_F(CodePage, AKeyPathIsSplitOnlyAtABackslashOfItsOwn) {
    const std::u16string trail = trailBackslashCharacters(GetACP());
    if (trail.empty()) GTEST_SKIP() << "no double-byte character ends with the backslash's byte here";
    ASSERT_EQ(ansiBytes(trail).size(), 2 * trail.size());
    ASSERT_EQ(ansiBytes(trail)[1], '\\');

    const std::u16string noBackslash = u"\u65e5\u672c" + trail + u"\u30d5\u30c8";
    EXPECT_EQ(write(env, cls, java(noBackslash), java(u"v"), java(u"x")), JNI_FALSE);
    EXPECT_EQ(raised(), u"ERREUR : cl\u00e9 non-valide : " + noBackslash);
    EXPECT_EQ(write(env, cls, java(trail + u"\\x"), java(u"v"), java(u"x")), JNI_FALSE);
    EXPECT_EQ(raised(), u"ERREUR : d\u00e9but de cl\u00e9 non-valide : " + trail);

    // A sub-key holding them is written and read back intact, under its own name.
    const std::u16string subKey = keyPath + u"\\" + trail;
    ASSERT_EQ(write(env, cls, java(subKey), java(trail), java(trail)), JNI_TRUE);
    ASSERT_FALSE(host.pending()) << jnihost::narrow(host.exception().message());
    const jstring text = read(env, cls, java(subKey), java(trail));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(host.text(text), trail);
    HKEY parent = nullptr;
    const std::wstring parentName = wide(keyPath.substr(std::u16string(u"HKEY_CURRENT_USER\\").size()));
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, parentName.c_str(), 0, KEY_READ, &parent), ERROR_SUCCESS);
    wchar_t name[64] = L"";
    DWORD length = 64;
    EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    RegCloseKey(parent);
    EXPECT_EQ(std::wstring(name, length), wide(trail));
    EXPECT_EQ(deleteValue(env, cls, java(subKey), java(trail)), JNI_TRUE);
}

}  // namespace

namespace {

class MediaCodePage : public mediatest::MediaTest {};

TEST_F(MediaCodePage, TheEngineGetsFileNamesInTheCodePagesBytesAndTheBoxItsAccents) {
    ASSERT_EQ(GetACP(), expectedCodePage()) << "the locale did not take: Wine chose another ANSI code page";
    const Script* script = scriptOf(GetACP());
    ASSERT_NE(script, nullptr);
    const jlong handle = matrix();
    const std::u16string name = script->text + u".wav";
    KX_NATIVE(mediatest::library(), Java_kx_util_kxmedia_KXMediaNative_startInputMessageFile)
    (env(), cls(), handle, 0, host.string(name), 1);
    EXPECT_EQ(mediatest::textOf(35), ansiBytes(name));

    const std::vector<mediatest::DiagnosticWatch::Box> boxes = boxesOfAMissingValueConstructor(handle);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.substr(0, 8), "M\xC3\xA9thode");
}

}  // namespace
