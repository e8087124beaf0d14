// The calling thread's error mode holding SEM_FAILCRITICALERRORS for the guard's life: a drive
// without its medium (a card reader, a DVD drive) then fails the call that meets it with
// ERROR_NOT_READY instead of showing a "No disk" box that blocks the thread until someone
// answers it. The thread's previous mode is put back when the guard goes out of scope.
#pragma once

#include <windows.h>

namespace kx {

class CriticalErrorsFail {
public:
    CriticalErrorsFail() : set_(SetThreadErrorMode(GetThreadErrorMode() | SEM_FAILCRITICALERRORS, &previous_) != 0) {}
    ~CriticalErrorsFail() {
        if (set_) SetThreadErrorMode(previous_, nullptr);
    }
    CriticalErrorsFail(const CriticalErrorsFail&) = delete;
    CriticalErrorsFail& operator=(const CriticalErrorsFail&) = delete;

private:
    DWORD previous_ = 0;
    bool set_;
};

}  // namespace kx
