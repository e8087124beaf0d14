// The engine by full path: Windows looks for KXMedia.dll's Ondrix.dll as if it were named alone,
// never in KXMedia.dll's folder, but takes a module of that name already loaded. This program
// lives in a folder without Ondrix.dll, runs from it, and does not import the engine itself.
#include "jnihost/jnihost.h"
#include "kx_util_kxmedia_KXMediaNative.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string programFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\'));
}

// A copy of a built file in a folder of its own under this program's folder.
std::string placed(const std::string& built, const std::string& folder, const std::string& name) {
    const std::string target = programFolder() + "\\" + folder;
    CreateDirectoryA(target.c_str(), nullptr);
    const std::string copy = target + "\\" + name;
    EXPECT_TRUE(CopyFileA(built.c_str(), copy.c_str(), FALSE)) << built << " -> " << copy << ": " << GetLastError();
    return copy;
}

std::string pendingClass(const jnihost::Host& host) { return host.pending() ? host.exception().className : ""; }

TEST(EnginePreload, KXMediaLoadsFromAFolderOffTheSearchOnceTheEngineIsLoadedByFullPath) {
    const std::string built = programFolder() + "\\..\\";
    const std::string engine = placed(built + "Ondrix.dll", "engine", "Ondrix.dll");
    const std::string media = placed(built + KX_MEDIA_LIBRARY, "media", KX_MEDIA_LIBRARY);
    ASSERT_EQ(nullptr, GetModuleHandleA("Ondrix.dll"));

    // Without the engine loaded: "a DLL it depends on was not found", as the JVM reports it.
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryA(media.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());

    // The engine by full path first, then KXMedia.dll, both as the JVM loads them.
    const HMODULE loadedEngine = LoadLibraryA(engine.c_str());
    ASSERT_NE(nullptr, loadedEngine) << GetLastError();
    jnihost::Library library(media);
    jnihost::Host host;
    const jlong matrix =
        KX_NATIVE(library, Java_kx_util_kxmedia_KXMediaNative_createMatrix)(host.env(), host.receiver(), 4, 2, 48000);
    EXPECT_EQ("", pendingClass(host));
    EXPECT_NE(0, matrix);
    KX_NATIVE(library, Java_kx_util_kxmedia_KXMediaNative_deleteMatrix)(host.env(), host.receiver(), matrix);
    EXPECT_EQ("", pendingClass(host));

    // The engine KXMedia.dll bound is the one loaded by full path.
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(GetModuleHandleA("Ondrix.dll"), path, sizeof path);
    EXPECT_STREQ(engine.c_str(), std::string(path, length).c_str());
}

}  // namespace
