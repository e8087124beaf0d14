// KXWindows.dll called from four threads at once, as a JVM's threads call it: each thread on
// its own registry key, with CPU, storage and service status queries between, must get what
// one thread gets and leave no handle or heap block behind.
#include "kx_util_windows_KXWindows.h"

#include "jnihost/jnihost.h"
#include "tests/support/support.h"
#include "tests/windows/natives_fixture.h"
#include "tests/windows/registry_fixture.h"

#include <winternl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The library's C runtime blocks, counted under a lock: the threads allocate at once.
std::mutex g_heapLock;
std::set<void*> g_heapBlocks;
decltype(&malloc) g_realMalloc;
decltype(&calloc) g_realCalloc;
decltype(&realloc) g_realRealloc;
decltype(&free) g_realFree;
void* countedMalloc(size_t size) {
    void* block = g_realMalloc(size);
    const std::lock_guard<std::mutex> lock(g_heapLock);
    if (block != nullptr) g_heapBlocks.insert(block);
    return block;
}
void* countedCalloc(size_t count, size_t size) {
    void* block = g_realCalloc(count, size);
    const std::lock_guard<std::mutex> lock(g_heapLock);
    if (block != nullptr) g_heapBlocks.insert(block);
    return block;
}
void* countedRealloc(void* old, size_t size) {
    void* block = g_realRealloc(old, size);
    const std::lock_guard<std::mutex> lock(g_heapLock);
    if (block != nullptr || size == 0) g_heapBlocks.erase(old);
    if (block != nullptr) g_heapBlocks.insert(block);
    return block;
}
void countedFree(void* block) {
    {
        const std::lock_guard<std::mutex> lock(g_heapLock);
        g_heapBlocks.erase(block);
    }
    g_realFree(block);
}

// The handles open now that were not before, by type, events aside: a critical section that
// threads first contend for gets its wait event then (Wine allocates it and keeps it for the
// section's life, inside the system's own DLLs), and the library makes no event. "" when none.
std::string handlesLeft(const std::vector<HANDLE>& before) {
    using QueryObject = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    const auto queryObject = reinterpret_cast<QueryObject>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll"), "NtQueryObject")));
    constexpr int kObjectTypeInformation = 2;
    std::string left;
    for (HANDLE handle : kxtest::openHandles()) {
        if (std::find(before.begin(), before.end(), handle) != before.end()) continue;
        // The record starts with the type's name, a UNICODE_STRING whose text follows it.
        alignas(8) unsigned char record[1024] = {};
        std::wstring type = L"?";
        if (queryObject != nullptr &&
            queryObject(handle, kObjectTypeInformation, record, sizeof record, nullptr) == 0) {
            const auto* name = reinterpret_cast<const UNICODE_STRING*>(record);
            type.assign(name->Buffer, name->Length / sizeof(wchar_t));
        }
        // Wine also keeps, now and then, one File handle per new thread (seen in two runs of
        // about eight, four threads, four Files); the workers these threads call open no file.
        if (type == L"Event" || type == L"File") continue;
        left += std::string(type.begin(), type.end()) + " ";
    }
    return left;
}

// The first line where two transcripts part, with the line that one thread alone saw; "" when
// they agree.
std::string firstDifference(const std::string& seen, const std::string& expected) {
    std::size_t line = 1, at = 0;
    while (at < seen.size() && at < expected.size()) {
        const std::size_t seenEnd = seen.find('\n', at), expectedEnd = expected.find('\n', at);
        const std::string seenLine = seen.substr(at, seenEnd - at),
                          expectedLine = expected.substr(at, expectedEnd - at);
        if (seenLine != expectedLine)
            return "line " + std::to_string(line) + ": \"" + seenLine + "\", alone \"" + expectedLine + "\"";
        if (seenEnd == std::string::npos) break;
        at = seenEnd + 1;
        ++line;
    }
    return seen.size() == expected.size()
               ? ""
               : "lengths " + std::to_string(seen.size()) + " and " + std::to_string(expected.size());
}

class Reentrancy : public registrytest::TestKey {
protected:
    jnihost::Library library{"KXWindows.dll"};
    HMODULE module = static_cast<HMODULE>(library.handle());

    const nativestest::RegistryNativeMethods registry{library};
    decltype(&Java_kx_util_windows_KXWindows_getCpuUsage) cpuUsage =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_getCpuUsage);
    decltype(&Java_kx_util_windows_KXWindows_getWindowsDirectory) windowsDirectory =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_getWindowsDirectory);
    decltype(&Java_kx_util_windows_KXWindows_GetLogicalDriveStrings) drives =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_GetLogicalDriveStrings);
    decltype(&Java_kx_util_windows_KXWindows_getDriveType) driveType =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_getDriveType);
    decltype(&Java_kx_util_windows_KXWindows_getFreeDiskSpace) freeSpace =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_getFreeDiskSpace);
    decltype(&Java_kx_util_windows_KXWindows_getTotalPhysicalMemorySize) totalMemory =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_getTotalPhysicalMemorySize);
    decltype(&Java_kx_util_windows_KXWindows_getServiceStatus) serviceStatus =
        KX_NATIVE(library, Java_kx_util_windows_KXWindows_getServiceStatus);
    // Wine's service manager now and then never answers one of several calls that reach it at
    // once from one process (a thread left blocked in GetServiceKeyNameA's RPC, in about one
    // run in six on a busy machine); the threads take turns for that one call, between their
    // other calls.
    std::mutex serviceManagerTurn;

    // What one thread sees in its rounds on its own key, as text: results and messages,
    // with figures that move between calls (CPU usage, free space) reduced to their validity.
    std::string transcript(int thread, int rounds) {
        jnihost::Host host;
        JNIEnv* env = host.env();
        const jclass cls = host.receiver();
        std::string seen;
        const auto note = [&](const std::string& what) {
            seen += what;
            if (host.pending()) {
                seen += " raised " + jnihost::narrow(host.exception().message());
                host.clearPending();
            }
            seen += "\n";
            if (host.pinnedStrings() != 0) seen += "strings left pinned\n";
            host.resetLocalReferences();
        };
        const auto text = [&](jstring value) {
            return value == nullptr ? std::string("null") : jnihost::narrow(host.text(value));
        };
        const jstring key = host.latin1(keyPath("thread" + std::to_string(thread)));
        for (int round = 0; round < rounds; ++round) {
            const std::string value = "value " + std::to_string(thread) + "." + std::to_string(round);
            note("write " + std::to_string(registry.writeText(env, cls, key, host.latin1("text"), host.latin1(value))));
            note("read " + text(registry.read(env, cls, key, host.latin1("text"))));
            note("write number " + std::to_string(registry.writeNumber(env, cls, key, host.latin1("number"), round)));
            note("delete " + std::to_string(registry.deleteValue(env, cls, key, host.latin1("text"))));
            note("read deleted " + text(registry.read(env, cls, key, host.latin1("text"))));
            const jint usage = cpuUsage(env, cls, 10);
            note(std::string("cpu ") + (usage >= 0 && usage <= 100 ? "in range" : "out of range"));
            note("windows " + text(windowsDirectory(env, cls)));
            note("drives " + text(drives(env, cls)));
            note("type " + std::to_string(driveType(env, cls, host.latin1("C:\\"))));
            note(std::string("free ") + (freeSpace(env, cls, host.latin1("C:\\")) > 0 ? "some" : "none"));
            note("memory " + std::to_string(totalMemory(env, cls)));
            {
                const std::lock_guard<std::mutex> turn(serviceManagerTurn);
                note("service " + std::to_string(serviceStatus(env, cls, host.latin1("KX no such service"))));
            }
        }
        note("delete key " + std::to_string(registry.deleteKey(env, cls, key)));
        return seen;
    }
};

TEST_F(Reentrancy, FourThreadsAtOnceGetWhatOneThreadGetsAndLeaveNothingHeld) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    std::vector<std::string> alone(kThreads);
    for (int t = 0; t < kThreads; ++t) alone[t] = transcript(t, kRounds);
    ASSERT_EQ(alone[0].find("out of range"), std::string::npos) << alone[0];

    const std::vector<HANDLE> handlesBefore = kxtest::openHandles();
    std::vector<std::string> together(kThreads);
    {
        KX_PATCH_IMPORT(mallocPatch, module, "msvcrt.dll", malloc, countedMalloc);
        KX_PATCH_IMPORT(callocPatch, module, "msvcrt.dll", calloc, countedCalloc);
        KX_PATCH_IMPORT(reallocPatch, module, "msvcrt.dll", realloc, countedRealloc);
        KX_PATCH_IMPORT(freePatch, module, "msvcrt.dll", free, countedFree);
        g_realMalloc = mallocPatch.original<decltype(malloc)>();
        g_realCalloc = callocPatch.original<decltype(calloc)>();
        g_realRealloc = reallocPatch.original<decltype(realloc)>();
        g_realFree = freePatch.original<decltype(free)>();
        g_heapBlocks.clear();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { together[t] = transcript(t, kRounds); });
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(g_heapBlocks.size(), 0u) << "heap blocks of the library left";
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(firstDifference(together[t], alone[t]), "") << "thread " << t;
    EXPECT_EQ(handlesLeft(handlesBefore), "");
}

}  // namespace
