// Under Wine's null display driver the diagnostic is a real modal box: it appears with its
// text and caption, has a single OK button, and the bridge goes on once it is closed.
//
// The box is found and closed from a thread timer, whose procedure the box's own modal loop
// runs, as an application's own code would run there; a box that cannot be found is ended by
// WM_QUIT after a time limit, so the test cannot hang.
//
// The box is shown only in a visible window station outside session 0: the station's flags
// and the process's session, as KXMedia asks for them, are replaced to stand for a service's
// station and session 0 (Wine itself runs its programs in session 1).
#include "tests/media/media_fixture.h"

#include "media/frame.h"
#include "tests/support/support.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace mediatest {

using namespace kx;

namespace {

constexpr UINT kTickMilliseconds = 50;
constexpr int kMaxTicks = 30000 / kTickMilliseconds;

struct SeenBox {
    bool found = false;
    bool timedOut = false;
    int ticks = 0;
    std::string caption, text;
    bool okButton = false, cancelButton = false;
};
SeenBox seen;
// Run by the box's own message loop once the box is found, before OK is pressed: Java code an
// SWT or JavaFX UI thread runs there.
void (*g_whileShown)() = nullptr;

BOOL CALLBACK findDialog(HWND window, LPARAM found) {
    char name[16] = "";
    GetClassNameA(window, name, sizeof name);
    if (std::string(name) != "#32770") return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

void CALLBACK closeBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findDialog, reinterpret_cast<LPARAM>(&box));
    if (box == nullptr) {
        if (++seen.ticks < kMaxTicks) return;
        KillTimer(nullptr, timer);
        seen.timedOut = true;
        PostQuitMessage(0);  // ends whatever modal loop is running
        return;
    }
    KillTimer(nullptr, timer);
    char caption[64] = "";
    char text[512] = "";
    GetWindowTextA(box, caption, sizeof caption);
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    seen.found = true;
    seen.caption = caption;
    seen.text = text;
    HWND ok = GetDlgItem(box, IDOK);
    seen.okButton = ok != nullptr;
    seen.cancelButton = GetDlgItem(box, IDCANCEL) != nullptr;
    if (g_whileShown != nullptr) g_whileShown();
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
}

using MessageBoxOnWine = MediaTest;

TEST_F(MessageBoxOnWine, AppearsWithTextAndCaptionAndClosesWithOk) {
    const jlong handle = matrix();
    host.removeClass(kExceptionClass);
    standinFailNext(7, -1);
    seen = SeenBox{};
    const UINT_PTR timer = SetTimer(nullptr, 0, kTickMilliseconds, closeBox);
    ASSERT_NE(timer, 0u);

    KX_NATIVE(library(), Java_kx_util_kxmedia_KXMediaNative_setMatrixInputConnection)
    (env(), cls(), handle, 0, 0, 0, 0, 1);

    KillTimer(nullptr, timer);
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    ASSERT_TRUE(seen.found) << (seen.timedOut
                                    ? "a modal loop ran without a box to close"
                                    : "no message box appeared (is the prefix's display driver the null driver?)");
    EXPECT_EQ(seen.caption, "Error");
    EXPECT_EQ(seen.text, "C_KX_MEDIA --  FindClass sur kx/util/kxmedia/KXMediaNativeException retourne null");
    EXPECT_TRUE(seen.okButton);
    EXPECT_FALSE(seen.cancelButton) << "a single OK button";
    EXPECT_EQ(takePending(), "java/lang/NoClassDefFoundError") << "the bridge went on after OK";
}

// The message loop of the box, which a UI toolkit's thread runs Java code in, deletes the
// matrix the call was made on: the delete goes on at once (the call gave its count back when
// the engine answered) and the call then returns as it would have.
jlong g_deletedWhileShown = 0;
std::string g_deleteOutcome;

void deleteWhileShown() {
    jnihost::Host own;
    KX_NATIVE(library(), Java_kx_util_kxmedia_KXMediaNative_deleteMatrix)
    (own.env(), own.receiver(), g_deletedWhileShown);
    g_deleteOutcome = own.pending() ? own.exception().className : "";
    own.clearPending();
}

TEST_F(MessageBoxOnWine, ItsMessageLoopMayDeleteTheMatrixOfTheCall) {
    g_deletedWhileShown = KX_NATIVE(library(), Java_kx_util_kxmedia_KXMediaNative_createMatrix)(env(), cls(), 4, 2, 0);
    ASSERT_EQ(takePending(), "");
    host.removeConstructor(kParamMinMaxClass, "(II)V");
    seen = SeenBox{};
    g_deleteOutcome = "(not called)";
    g_whileShown = deleteWhileShown;
    const UINT_PTR timer = SetTimer(nullptr, 0, kTickMilliseconds, closeBox);
    ASSERT_NE(timer, 0u);

    const jobject minMax = KX_NATIVE(library(), Java_kx_util_kxmedia_KXMediaNative_getMatrixProcessorParamMinMax)(
        env(), cls(), g_deletedWhileShown, 1, 0);

    g_whileShown = nullptr;
    KillTimer(nullptr, timer);
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    ASSERT_TRUE(seen.found) << (seen.timedOut ? "a modal loop ran without a box to close" : "no message box appeared");
    EXPECT_EQ(minMax, nullptr);
    EXPECT_EQ(takePending(), "java/lang/NoSuchMethodError") << "the call went on after OK";
    EXPECT_EQ(g_deleteOutcome, "") << "the delete inside the box's loop";
    EXPECT_EQ(standinCallCount(2), 1);
    KX_NATIVE(library(), Java_kx_util_kxmedia_KXMediaNative_getMatrixNofInputs)(env(), cls(), g_deletedWhileShown, -1);
    EXPECT_EQ(takePendingWithMessage(), noMatrix(g_deletedWhileShown));
}

// What KXMedia's question about its window station is answered.
enum class Station { visible, notVisible, noAnswer };
Station g_station = Station::visible;
HANDLE g_askedAbout = nullptr;
int g_asked = 0;

BOOL WINAPI answerStationFlags(HANDLE object, int index, PVOID info, DWORD size, LPDWORD needed) {
    ++g_asked;
    g_askedAbout = object;
    if (g_station == Station::noAnswer) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (index != UOI_FLAGS || size < sizeof(USEROBJECTFLAGS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const USEROBJECTFLAGS flags{FALSE, FALSE, g_station == Station::visible ? static_cast<DWORD>(WSF_VISIBLE) : 0u};
    std::memcpy(info, &flags, sizeof flags);
    if (needed != nullptr) *needed = sizeof flags;
    return TRUE;
}

// What KXMedia's question about its session is answered: a session number, or no answer.
constexpr DWORD kNoSession = ~DWORD{0};
DWORD g_session = 1;
DWORD g_sessionAskedFor = 0;

BOOL WINAPI answerSession(DWORD processId, DWORD* session) {
    g_sessionAskedFor = processId;
    if (g_session == kNoSession) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *session = g_session;
    return TRUE;
}

TEST_F(MessageBoxOnWine, ShownOnlyInAVisibleWindowStationOutsideSessionZero) {
    const jlong handle = matrix();
    KX_NATIVE(library(), Java_kx_util_kxmedia_KXMediaNative_setInputVolume)(env(), cls(), handle, 0, 0, 0.75f);
    ASSERT_EQ(takePending(), "");
    host.removeClass(kExceptionClass);
    const HMODULE media = static_cast<HMODULE>(library().handle());
    KX_PATCH_IMPORT(flags, media, "USER32.dll", GetUserObjectInformationA, answerStationFlags);
    KX_PATCH_IMPORT(session, media, "KERNEL32.dll", ProcessIdToSessionId, answerSession);
    const struct {
        const char* name;
        Station station;
        DWORD session;
        bool shown;
    } cases[] = {
        {"visible, as an interactive session's", Station::visible, 1, true},
        {"visible, a later session", Station::visible, 7, true},
        {"visible, but session 0, as an interactive service's", Station::visible, 0, false},
        {"visible, the session unknown", Station::visible, kNoSession, false},
        {"not visible, as a service's", Station::notVisible, 1, false},
        {"the question unanswered", Station::noAnswer, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_station = c.station;
        g_session = c.session;
        g_askedAbout = nullptr;
        g_asked = 0;
        g_sessionAskedFor = 0;
        seen = SeenBox{};
        standinFailNext(20, -1);  // getInputVolume's operation
        // Without a box no modal loop runs the timer: it never fires.
        const UINT_PTR timer = SetTimer(nullptr, 0, kTickMilliseconds, closeBox);
        ASSERT_NE(timer, 0u);

        const jfloat volume =
            KX_NATIVE(library(), Java_kx_util_kxmedia_KXMediaNative_getInputVolume)(env(), cls(), handle, 0, 0);

        KillTimer(nullptr, timer);
        MSG quit;
        PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        EXPECT_FALSE(seen.timedOut);
        EXPECT_EQ(seen.found, c.shown);
        if (c.shown) {
            EXPECT_EQ(seen.text, "C_KX_MEDIA --  FindClass sur kx/util/kxmedia/KXMediaNativeException retourne null");
        }
        EXPECT_EQ(g_asked, 1);
        EXPECT_EQ(g_askedAbout, GetProcessWindowStation()) << "the process's own window station";
        if (c.station == Station::visible) {
            EXPECT_EQ(g_sessionAskedFor, GetCurrentProcessId()) << "the session of the process itself";
        }
        EXPECT_EQ(volume, 0.0f) << "the failure value, not the volume set";
        EXPECT_EQ(takePending(), "java/lang/NoClassDefFoundError") << "the virtual machine's own error";
    }
}

}  // namespace
}  // namespace mediatest
