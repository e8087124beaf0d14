// createLink, sendCtrlBreak and changeStdStream through the JNI host under Wine: real
// shortcut files read back through the shell's own link object, a link object of the test's
// own (handed out by a replaced CoCreateInstance) for what Wine does not do on demand, the
// calling thread's COM apartment and error mode as createLink leaves them, and a console
// shared with a probe process that counts the break it receives.
#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "tests/windows/natives_fixture.h"

namespace {

// A link object that records what it is given and answers as told. Its references, the one
// handed out by CoCreateInstance and those QueryInterface adds, must all be released.
class RecordingLink : public IShellLinkA, public IPersistFile {
public:
    HRESULT persistFileAnswer = S_OK;  // of QueryInterface(IID_IPersistFile)
    HRESULT saveAnswer = S_OK;
    std::vector<std::string> calls;  // "SetPath(<text>)" ..., "Save(<path>, <remember>)"
    LONG references = 1;
    UINT errorModeAtSave = ~0u;  // the calling thread's

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (iid == IID_IPersistFile && persistFileAnswer == S_OK) {
            *out = static_cast<IPersistFile*>(this);
            ++references;
            return S_OK;
        }
        calls.push_back("QueryInterface refused");
        return persistFileAnswer == S_OK ? E_NOINTERFACE : persistFileAnswer;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    // The setters fail: the shortcut is saved all the same.
    HRESULT STDMETHODCALLTYPE SetPath(LPCSTR text) override { return record("SetPath", text); }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR text) override { return record("SetWorkingDirectory", text); }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR text) override { return record("SetArguments", text); }
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR text, int index) override {
        return record("SetIconLocation", std::string(text) + ", " + std::to_string(index));
    }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR text) override { return record("SetDescription", text); }
    HRESULT STDMETHODCALLTYPE GetPath(LPSTR, int, WIN32_FIND_DATAA*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(LPSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetArguments(LPSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHotkey(WORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetHotkey(WORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetShowCmd(int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetShowCmd(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR, int, int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override { return E_NOTIMPL; }

private:
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR, DWORD) override { return E_NOTIMPL; }
    // The path recorded in UTF-8, whatever units it holds.
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR path, BOOL remember) override {
        char utf8[4 * MAX_PATH] = "";
        WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8, sizeof utf8, nullptr, nullptr);
        calls.push_back(std::string("Save(") + utf8 + ", " + (remember ? "TRUE" : "FALSE") + ")");
        errorModeAtSave = GetThreadErrorMode();
        return saveAnswer;
    }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR*) override { return E_NOTIMPL; }

    HRESULT record(const char* setter, const std::string& text) {
        calls.push_back(std::string(setter) + "(" + text + ")");
        return E_FAIL;
    }
};

RecordingLink* g_link = nullptr;  // what CoCreateInstance hands out, when set
HRESULT g_createAnswer = S_OK;
int g_creations = 0;
int g_initializations = 0, g_uninitializations = 0;
decltype(&CoInitializeEx) g_realCoInitializeEx;
decltype(&CoUninitialize) g_realCoUninitialize;
decltype(&CoCreateInstance) g_realCreate;

// The shell's own object, unless a recording one is set.
HRESULT WINAPI createRecordingLink(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, void** out) {
    ++g_creations;
    if (g_link == nullptr && g_createAnswer == S_OK) return g_realCreate(clsid, outer, context, iid, out);
    *out = nullptr;
    if (g_createAnswer != S_OK) return g_createAnswer;
    if (iid != IID_IShellLinkA) return E_NOINTERFACE;
    *out = static_cast<IShellLinkA*>(g_link);
    return S_OK;
}
HRESULT WINAPI countInitialize(LPVOID reserved, DWORD model) {
    ++g_initializations;
    return g_realCoInitializeEx(reserved, model);
}
void WINAPI countUninitialize() {
    ++g_uninitializations;
    g_realCoUninitialize();
}

// The calling thread in the apartment of model for the guard's life, or left out of any for
// kNoApartment; what CoInitializeEx answered (kStayedOut for none).
constexpr DWORD kNoApartment = ~0u;
constexpr HRESULT kStayedOut = E_ABORT;
class ThreadInApartment {
public:
    explicit ThreadInApartment(DWORD model)
        : joined_(model == kNoApartment ? kStayedOut : CoInitializeEx(nullptr, model)) {}
    ~ThreadInApartment() {
        if (joined_ == S_OK || joined_ == S_FALSE) CoUninitialize();
    }
    ThreadInApartment(const ThreadInApartment&) = delete;
    ThreadInApartment& operator=(const ThreadInApartment&) = delete;
    HRESULT joined() const { return joined_; }

private:
    HRESULT joined_;
};

// Whether the calling thread is in no apartment: only then may it join the multithreaded one
// afresh (S_OK); S_FALSE says it is there already, RPC_E_CHANGED_MODE that it is in a
// single-threaded one.
HRESULT joinMultithreaded() {
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(joined)) CoUninitialize();
    return joined;
}

// What the shell's own link object reads back from a shortcut file.
struct SavedLink {
    std::string target, workingDirectory, arguments, iconFile, description;
    int iconIndex = -1;
};

bool readLink(const std::wstring& path, SavedLink& saved) {
    IShellLinkA* link = nullptr;
    IPersistFile* file = nullptr;
    bool read = false;
    if (CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                         reinterpret_cast<void**>(&link)) != S_OK)
        return false;
    if (link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)) == S_OK) {
        if (file->Load(path.c_str(), STGM_READ) == S_OK) {
            char text[5][MAX_PATH] = {};
            link->GetPath(text[0], MAX_PATH, nullptr, SLGP_RAWPATH);
            link->GetWorkingDirectory(text[1], MAX_PATH);
            link->GetArguments(text[2], MAX_PATH);
            link->GetIconLocation(text[3], MAX_PATH, &saved.iconIndex);
            link->GetDescription(text[4], MAX_PATH);
            saved = {text[0], text[1], text[2], text[3], text[4], saved.iconIndex};
            read = true;
        }
        file->Release();
    }
    link->Release();
    return read;
}

std::wstring widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

class ShellNatives : public nativestest::KXWindowsNatives {
protected:
    ShellNatives() {
        g_link = nullptr;
        g_createAnswer = S_OK;
        g_creations = g_initializations = g_uninitializations = 0;
        g_realCoInitializeEx = initialize_.original<decltype(CoInitializeEx)>();
        g_realCoUninitialize = uninitialize_.original<decltype(CoUninitialize)>();
        g_realCreate = create_.original<decltype(CoCreateInstance)>();
        char current[MAX_PATH];
        GetCurrentDirectoryA(sizeof current, current);
        folder = std::string(current) + "\\shell-links";
        CreateDirectoryA(folder.c_str(), nullptr);
    }

    decltype(&Java_kx_util_windows_KXWindows_createLink) createLinkNative =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_createLink);
    decltype(&Java_kx_util_windows_KXWindows_sendCtrlBreak) sendCtrlBreakNative =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_sendCtrlBreak);
    decltype(&Java_kx_util_windows_KXWindows_changeStdStream) changeStdStreamNative =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_changeStdStream);

    std::string folder;  // under the build folder
    kxtest::HeapBlocks heap{module};

    std::string linkPath(const std::string& name) const { return folder + "\\" + name + ".lnk"; }

    // createLink with 8-bit texts; raises nothing, leaves no copy behind.
    bool createLink(const std::string& target, const std::string& directory, const std::string& arguments,
                    const std::string& linkFile, const std::string& icon, const std::string& description) {
        return createLinkOf(host.latin1(target), host.latin1(directory), host.latin1(arguments), host.latin1(linkFile),
                            host.latin1(icon), host.latin1(description));
    }
    bool createLinkOf(jstring target, jstring directory, jstring arguments, jstring linkFile, jstring icon,
                      jstring description) {
        const jboolean result = createLinkNative(env, cls, target, directory, arguments, linkFile, icon, description);
        EXPECT_TRUE(result == JNI_TRUE || result == JNI_FALSE);
        EXPECT_FALSE(host.pending());
        EXPECT_EQ(host.pinnedStrings(), 0);
        EXPECT_EQ(heap.live(), 0u) << "an 8-bit copy left allocated";
        return result == JNI_TRUE;
    }

private:
    ::kxtest::ImportPatch create_{module, "ole32.dll", "CoCreateInstance",
                                  static_cast<decltype(&CoCreateInstance)>(createRecordingLink)};
    ::kxtest::ImportPatch initialize_{module, "ole32.dll", "CoInitializeEx",
                                      static_cast<decltype(&CoInitializeEx)>(countInitialize)};
    ::kxtest::ImportPatch uninitialize_{module, "ole32.dll", "CoUninitialize",
                                        static_cast<decltype(&CoUninitialize)>(countUninitialize)};
};

TEST_F(ShellNatives, ShortcutsAreSavedAndReadBackThroughTheShell) {
    const struct {
        const char* name;
        SavedLink link;
    } cases[] = {
        {"full",
         {"C:\\windows\\notepad.exe", "C:\\windows", "/a \"b c\"", "C:\\windows\\system32\\shell32.dll",
          "Notepad, from the test"}},
        {"empties", {"C:\\windows\\notepad.exe", "", "", "", ""}},
    };
    // The thread in no apartment, in a single-threaded one and in the multithreaded one: the
    // shortcut is saved in each, and COM left as it was (the multithreaded one's count untouched).
    const struct {
        const char* name;
        DWORD model;
        int uninitializations;
    } apartments[] = {
        {"none", kNoApartment, 1}, {"STA", COINIT_APARTMENTTHREADED, 1}, {"MTA", COINIT_MULTITHREADED, 0}};
    for (const auto& apartment : apartments) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + apartment.name);
            const std::string path = linkPath(c.name);
            DeleteFileA(path.c_str());
            g_initializations = g_uninitializations = 0;
            {
                const ThreadInApartment caller(apartment.model);
                EXPECT_TRUE(createLink(c.link.target, c.link.workingDirectory, c.link.arguments, path, c.link.iconFile,
                                       c.link.description));
            }
            EXPECT_EQ(g_initializations, 1);
            EXPECT_EQ(g_uninitializations, apartment.uninitializations);
            EXPECT_EQ(joinMultithreaded(), S_OK) << "no apartment left behind";
            const ThreadInApartment reader(COINIT_APARTMENTTHREADED);
            SavedLink saved;
            ASSERT_TRUE(readLink(widened(path), saved));
            EXPECT_EQ(saved.target, c.link.target);
            EXPECT_EQ(saved.workingDirectory, c.link.workingDirectory);
            EXPECT_EQ(saved.arguments, c.link.arguments);
            EXPECT_EQ(saved.iconFile, c.link.iconFile);
            EXPECT_EQ(saved.iconIndex, 0);
            EXPECT_EQ(saved.description, c.link.description);
        }
    }
}

// A thread's apartment belongs to its code: a pool thread that createLink left a
// single-threaded apartment (with no message loop) could never join the multithreaded one.
TEST_F(ShellNatives, TheThreadsApartmentIsLeftAsFound) {
    ASSERT_EQ(joinMultithreaded(), S_OK) << "the test starts on a thread in no apartment";
    const struct {
        const char* name;
        DWORD model;
    } cases[] = {{"none", kNoApartment}, {"MTA", COINIT_MULTITHREADED}, {"STA", COINIT_APARTMENTTHREADED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const ThreadInApartment caller(c.model);
            ASSERT_EQ(caller.joined(), c.model == kNoApartment ? kStayedOut : S_OK);
            RecordingLink link;
            g_link = &link;
            EXPECT_TRUE(createLink("t", "", "", "C:\\x.lnk", "", ""));
            EXPECT_EQ(link.calls.back(), "Save(C:\\x.lnk, TRUE)") << "saved in the caller's apartment";
            if (c.model != kNoApartment) {
                // Still there (RPC_E_CHANGED_MODE would say createLink moved it to another).
                const ThreadInApartment again(c.model);
                EXPECT_EQ(again.joined(), S_FALSE);
            }
        }
        EXPECT_EQ(joinMultithreaded(), S_OK) << "no apartment, and no count, left behind";
    }
}

// Critical errors (a drive without its medium) fail the save instead of showing a box that
// blocks the thread; the caller's own error mode is back afterwards, saved or not.
TEST_F(ShellNatives, TheSaveRunsWithCriticalErrorsFailingAndTheThreadsModeIsPutBack) {
    for (const UINT callersMode : {0u, static_cast<UINT>(SEM_NOOPENFILEERRORBOX)}) {
        for (const HRESULT save : {S_OK, HRESULT_FROM_WIN32(ERROR_NOT_READY)}) {
            SCOPED_TRACE("caller's mode " + std::to_string(callersMode) + ", save " + std::to_string(save));
            ASSERT_TRUE(SetThreadErrorMode(callersMode, nullptr));
            RecordingLink link;
            link.saveAnswer = save;
            g_link = &link;
            EXPECT_EQ(createLink("t", "", "", "E:\\x.lnk", "", ""), save == S_OK);
            EXPECT_EQ(link.errorModeAtSave, callersMode | SEM_FAILCRITICALERRORS);
            EXPECT_EQ(GetThreadErrorMode(), callersMode);
        }
    }
    SetThreadErrorMode(0, nullptr);
}

TEST_F(ShellNatives, TheLinkObjectGetsEachTextInOrderAndIsReleased) {
    RecordingLink link;
    g_link = &link;
    EXPECT_TRUE(createLink("C:\\target.exe", "", "", "C:\\links\\x.lnk", "", ""));
    const std::vector<std::string> expected = {"SetPath(C:\\target.exe)", "SetWorkingDirectory()",
                                               "SetArguments()",          "SetIconLocation(, 0)",
                                               "SetDescription()",        "Save(C:\\links\\x.lnk, TRUE)"};
    EXPECT_EQ(link.calls, expected);
    EXPECT_EQ(link.references, 0);
}

// Java text reaches the setters in the ANSI code page's bytes (1252 in the test prefix), and
// the link file's path is widened back through it: the euro sign is 0x80 on the way.
TEST_F(ShellNatives, TheLinkFilePathIsWidenedThroughTheAnsiCodePage) {
    ASSERT_EQ(GetACP(), 1252u) << "the test prefix's ANSI code page (scripts/wine-run fixes the locale)";
    RecordingLink link;
    g_link = &link;
    EXPECT_TRUE(createLinkOf(host.string(u"t\u20ac"), host.string(u""), host.string(u""),
                             host.string(u"C:\\links\\\u20ac caf\u00e9.lnk"), host.string(u""), host.string(u"")));
    ASSERT_FALSE(link.calls.empty());
    EXPECT_EQ(link.calls.front(), "SetPath(t\x80)") << "the setters get the bytes as they are";
    EXPECT_EQ(link.calls.back(), "Save(C:\\links\\\xE2\x82\xAC caf\xC3\xA9.lnk, TRUE)") << "U+20AC and U+00E9";
    EXPECT_EQ(link.references, 0);
}

TEST_F(ShellNatives, ALinkNotMadeOrNotSavedGivesFalseWithoutException) {
    const struct {
        const char* name;
        HRESULT create, persistFile, save;
        bool saveReached;
    } cases[] = {
        {"class not registered", REGDB_E_CLASSNOTREG, S_OK, S_OK, false},
        {"creation answering S_FALSE", S_FALSE, S_OK, S_OK, false},
        {"no IPersistFile", S_OK, E_NOINTERFACE, S_OK, false},
        {"save failing", S_OK, S_OK, E_ACCESSDENIED, true},
        {"save answering S_FALSE", S_OK, S_OK, S_FALSE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLink link;
        link.persistFileAnswer = c.persistFile;
        link.saveAnswer = c.save;
        g_link = &link;
        g_createAnswer = c.create;
        EXPECT_FALSE(createLink("t", "d", "a", "C:\\x.lnk", "i", "n"));
        EXPECT_EQ(!link.calls.empty() && link.calls.back().rfind("Save(", 0) == 0, c.saveReached);
        if (c.create == S_OK) { EXPECT_EQ(link.references, 0); }
    }
}

TEST_F(ShellNatives, APathBeyondMaxPathNeverReachesSave) {
    const std::string fits = "C:\\" + std::string(MAX_PATH - 1 - 3, 'p');  // 259 units and the terminator
    const struct {
        std::string path;
        bool saved;
    } cases[] = {{fits, true}, {fits + "p", false}, {fits + std::string(5000, 'p'), false}};
    for (const auto& c : cases) {
        RecordingLink link;
        g_link = &link;
        EXPECT_EQ(createLink("t", "", "", c.path, "", ""), c.saved) << c.path.size();
        EXPECT_EQ(link.calls.back(), c.saved ? "Save(" + c.path + ", TRUE)" : "SetDescription()") << c.path.size();
        EXPECT_EQ(link.references, 0);
    }
}

TEST_F(ShellNatives, ANullArgumentRaisesNullPointerExceptionNamingItBeforeAnyShellCall) {
    const char* names[] = {"target", "workingDirectory", "arguments", "linkFile", "iconFile", "description"};
    for (int position = 0; position < 6; ++position) {
        jstring texts[6];
        for (int i = 0; i < 6; ++i) texts[i] = i == position ? nullptr : host.latin1("text");
        EXPECT_EQ(createLinkNative(env, cls, texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]), JNI_FALSE);
        expectRaised(std::string(names[position]) + " is null", "java/lang/NullPointerException");
        EXPECT_EQ(host.pinnedStrings(), 0);
        EXPECT_EQ(heap.live(), 0u) << "the other copies released";
    }
    EXPECT_EQ(g_initializations + g_creations, 0);
}

TEST_F(ShellNatives, ChangeStdStreamAlwaysRaises) {
    for (const auto& [stream, handle] : {std::pair{0, 0}, std::pair{1, 2}, std::pair{-1, 0x7FFFFFFF}}) {
        changeStdStreamNative(env, cls, stream, handle);
        expectRaised("changeStdStream not implemented");
    }
}

// GenerateConsoleCtrlEvent as the library sees it: what it was asked, and the answer given.
struct ConsoleEvent {
    DWORD event = ~0u, group = ~0u;
};
ConsoleEvent g_consoleEvent;
BOOL g_consoleAnswer = TRUE;
BOOL WINAPI answerConsoleEvent(DWORD event, DWORD group) {
    g_consoleEvent = {event, group};
    return g_consoleAnswer ? TRUE : (SetLastError(ERROR_INVALID_HANDLE), FALSE);
}

TEST_F(ShellNatives, SendCtrlBreakPassesBackWhetherTheBreakWasSent) {
    KX_PATCH_IMPORT(patch, module, "KERNEL32.dll", GenerateConsoleCtrlEvent, answerConsoleEvent);
    for (const BOOL sent : {TRUE, FALSE}) {
        g_consoleAnswer = sent;
        g_consoleEvent = {};
        EXPECT_EQ(sendCtrlBreakNative(env, cls), sent ? JNI_TRUE : JNI_FALSE);
        EXPECT_FALSE(host.pending());
        EXPECT_EQ(g_consoleEvent.event, static_cast<DWORD>(CTRL_BREAK_EVENT));
        EXPECT_EQ(g_consoleEvent.group, 0u) << "every process of the console";
    }
}

// Counts the breaks this process receives, so that the one sendCtrlBreak sends to its own
// console does not end the test program.
volatile LONG g_ownBreaks = 0;
BOOL WINAPI countOwnBreak(DWORD event) {
    if (event != CTRL_BREAK_EVENT) return FALSE;
    InterlockedIncrement(&g_ownBreaks);
    return TRUE;
}

// The break reaches a probe process that shares this process's console, and this process.
// Wine's console server sends Ctrl+C only: there the break is refused, reaches no one, and
// sendCtrlBreak says so.
TEST_F(ShellNatives, ABreakReachesEveryProcessOfTheConsoleOrFalseSaysItWasNotSent) {
    FreeConsole();
    EXPECT_EQ(sendCtrlBreakNative(env, cls), JNI_FALSE) << "no console";
    EXPECT_FALSE(host.pending());

    const bool breaksSent = !nativestest::underWine();
    ASSERT_TRUE(AllocConsole());
    ASSERT_TRUE(SetConsoleCtrlHandler(countOwnBreak, TRUE));
    g_ownBreaks = 0;
    const std::string readyName = "KXCtrlBreakProbeReady-" + std::to_string(GetCurrentProcessId());
    const HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
    ASSERT_NE(ready, nullptr);
    std::string commandLine = "ctrl_break_probe.exe " + readyName + (breaksSent ? " 60000" : " 3000");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION probe{};
    ASSERT_TRUE(
        CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &probe))
        << GetLastError();
    // A 32-bit program takes long to start under qemu-user.
    const HANDLE waitFor[] = {ready, probe.hProcess};
    EXPECT_EQ(WaitForMultipleObjects(2, waitFor, FALSE, 300000), WAIT_OBJECT_0) << "the probe is listening";

    EXPECT_EQ(sendCtrlBreakNative(env, cls), breaksSent ? JNI_TRUE : JNI_FALSE);
    EXPECT_FALSE(host.pending());
    EXPECT_EQ(WaitForSingleObject(probe.hProcess, 120000), WAIT_OBJECT_0);
    DWORD probeBreaks = ~0u;
    GetExitCodeProcess(probe.hProcess, &probeBreaks);
    EXPECT_EQ(probeBreaks, breaksSent ? 1u : 0u) << "breaks the probe sharing the console counted";
    if (breaksSent)
        for (int i = 0; i < 100 && g_ownBreaks == 0; ++i) Sleep(100);
    EXPECT_EQ(g_ownBreaks, breaksSent ? 1 : 0) << "breaks the calling process counted";

    CloseHandle(probe.hThread);
    CloseHandle(probe.hProcess);
    CloseHandle(ready);
    SetConsoleCtrlHandler(countOwnBreak, FALSE);
    FreeConsole();
}

}  // namespace
