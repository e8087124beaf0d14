// ctrl_break_probe <ready event name> <wait in ms>: shares its parent's console, counts the
// console breaks it receives, sets the named event once its handler is in place, and exits
// with the number of breaks seen up to 2 seconds after the first (0 when none came within
// the wait).
#include <windows.h>

#include <cstdlib>

namespace {

HANDLE g_breakSeen;
LONG g_breaks = 0;

BOOL WINAPI countBreak(DWORD event) {
    if (event != CTRL_BREAK_EVENT) return FALSE;
    InterlockedIncrement(&g_breaks);
    SetEvent(g_breakSeen);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 100;
    g_breakSeen = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
    if (g_breakSeen == nullptr || ready == nullptr || !SetConsoleCtrlHandler(countBreak, TRUE)) return 101;
    SetEvent(ready);
    if (WaitForSingleObject(g_breakSeen, static_cast<DWORD>(atoi(argv[2]))) != WAIT_OBJECT_0) return 0;
    // A second break, which must not come, would be counted meanwhile.
    Sleep(2000);
    return static_cast<int>(g_breaks);
}
