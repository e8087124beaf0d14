// KXWindows and KXMedia in a process whose ANSI code page is UTF-8, as Windows makes it for a program
// whose manifest asks for it (this one's does) or for every program when the system-wide
// option is ticked: Java texts reach the "A" calls as UTF-8 and come back from them intact,
// and the messages' own letters reach Java as themselves.
#include <objbase.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/frame.h"
#include "tests/media/media_fixture.h"
#include "tests/windows/natives_fixture.h"

namespace {

constexpr wchar_t kParentKey[] = L"Software\\KXCodePageTests";
constexpr wchar_t kTestKey[] = L"Software\\KXCodePageTests\\cl\u00e9";
const std::u16string kKeyPath = u"HKEY_CURRENT_USER\\Software\\KXCodePageTests\\cl\u00e9";

// The system's texts in French, as a French Windows gives them.
DWORD WINAPI frenchSystemText(DWORD, LPCVOID, DWORD code, DWORD, LPWSTR buffer, DWORD, va_list*) {
    if (code != ERROR_FILE_NOT_FOUND) return 0;
    return kxtest::handOutSystemText(
        "Le fichier sp\xC3\xA9"
        "cifi\xC3\xA9 est introuvable.\r\n",
        buffer);
}

class Utf8CodePage : public nativestest::KXWindowsRegistryTextNatives {
protected:
    void SetUp() override {
        ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8))
            << "this program's manifest did not make UTF-8 the ANSI code page: nothing here would be tested";
        RegDeleteTreeW(HKEY_CURRENT_USER, kParentKey);
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kParentKey); }

    jstring java(const std::u16string& text) { return host.string(text); }
    // readRegisterKeyValue's text, or "(null)".
    std::u16string readText(const std::u16string& keyPath, const std::u16string& name) {
        const jstring text = read(env, cls, java(keyPath), java(name));
        return text == nullptr ? u"(null)" : host.text(text);
    }

    decltype(&Java_kx_util_windows_KXWindows_createLink) createLink =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_createLink);
};

// What the registry holds, read with the UTF-16 call.
std::wstring storedText(const wchar_t* name) {
    wchar_t data[64] = L"";
    DWORD type = REG_NONE, size = sizeof data - sizeof(wchar_t);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kTestKey, name, RRF_RT_ANY, &type, data, &size);
    if (status != ERROR_SUCCESS) return L"(error " + std::to_wstring(status) + L")";
    return type == REG_SZ ? std::wstring(data) : L"(type " + std::to_wstring(type) + L")";
}

TEST_F(Utf8CodePage, RegistryTextsAndNamesKeepTheirCharacters) {
    EXPECT_EQ(write(env, cls, java(kKeyPath), java(u"val\u00e9ur"), java(u"caf\u00e9")), JNI_TRUE);
    ASSERT_FALSE(host.pending()) << jnihost::narrow(host.exception().message());
    EXPECT_EQ(storedText(L"val\u00e9ur"), L"caf\u00e9") << "stored as U+00E9, under the key and name with U+00E9";
    EXPECT_EQ(readText(kKeyPath, u"val\u00e9ur"), u"caf\u00e9");

    // Three and four bytes a char, and a surrogate pair, stored by another program.
    const wchar_t wide[] = L"\u20ac \U0001F600 \u00ff";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kTestKey, L"wide", REG_SZ, wide, sizeof wide), ERROR_SUCCESS);
    EXPECT_EQ(readText(kKeyPath, u"wide"), u"\u20ac \U0001F600 \u00ff");
    EXPECT_FALSE(host.pending()) << jnihost::narrow(host.exception().message());
}

TEST_F(Utf8CodePage, MessagesKeepBothTheirOwnAccentsAndTheCallersText) {
    // "clé non-valide" is the library's own text; the key path is the caller's.
    EXPECT_EQ(deleteValue(env, cls, java(kKeyPath + u"\\absent\u00e9"), java(u"v")), JNI_FALSE);
    EXPECT_EQ(raised(), u"ERREUR : cl\u00e9 non-valide : " + kKeyPath + u"\\absent\u00e9");

    // A system text with accents, as a French Windows gives it.
    ASSERT_EQ(write(env, cls, java(kKeyPath), java(u"v"), java(u"x")), JNI_TRUE);
    KX_PATCH_IMPORT(french, module, "KERNEL32.dll", FormatMessageW, frenchSystemText);
    EXPECT_EQ(read(env, cls, java(kKeyPath), java(u"absent\u00e9")), nullptr);
    EXPECT_EQ(raised(),
              u"Error reading key value \"" + kKeyPath +
                  u"/absent\u00e9\" : Erreur Windows : Le fichier sp\u00e9cifi\u00e9 est introuvable. (2=0x2)");
}

TEST_F(Utf8CodePage, AShortcutIsSavedUnderThePathJavaGave) {
    CoInitialize(nullptr);
    wchar_t current[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, current), 0u);
    const std::wstring folder = std::wstring(current) + L"\\code-page-links";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring link = folder + L"\\caf\u00e9.lnk";
    DeleteFileW(link.c_str());

    std::u16string javaPath(link.begin(), link.end());
    EXPECT_EQ(createLink(env, cls, java(u"C:\\windows\\notepad.exe"), java(u""), java(u""), java(javaPath), java(u""),
                         java(u"")),
              JNI_TRUE);
    EXPECT_FALSE(host.pending());
    EXPECT_NE(GetFileAttributesW(link.c_str()), INVALID_FILE_ATTRIBUTES) << "saved as U+00E9";
    DeleteFileW(link.c_str());
}

}  // namespace

namespace {

// KXMedia's diagnostic box under the same code page: its accents reach the box as themselves.
class MediaUtf8CodePage : public mediatest::MediaTest {};

TEST_F(MediaUtf8CodePage, DiagnosticBoxesGetTheirAccentsInUtf8) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)) << "this program's manifest did not make UTF-8 the ANSI code page";
    const jlong handle = matrix();
    const std::vector<mediatest::DiagnosticWatch::Box> boxes = boxesOfAMissingValueConstructor(handle);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "M\xC3\xA9thode  <init> avec la signature (II)V de kx/util/kxmedia/KXMediaNativeParamMinMax non "
              "trouv\xC3\xA9"
              "e");
}

}  // namespace
