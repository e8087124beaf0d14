// When a class loader is collected, the JVM unloads KXMedia. The engine goes with it while no
// matrix was ever created, and stays, with whatever threads it runs, once one was. This
// program does not link the engine itself: only KXMedia's import brings it in.
#include "jnihost/jnihost.h"
#include "kx_util_kxmedia_KXMediaNative.h"

#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#if defined(_WIN32)
const std::string kMedia = KX_MEDIA_LIBRARY;
bool loaded(const char* name) { return GetModuleHandleA(name) != nullptr; }
const char* const kMediaModule = KX_MEDIA_LIBRARY;
const char* const kEngineModule = "Ondrix.dll";
#else
const std::string kMedia = std::string("./") + KX_MEDIA_LIBRARY;
bool loaded(const char* name) {
    void* module = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (module != nullptr) dlclose(module);
    return module != nullptr;
}
const char* const kMediaModule = kMedia.c_str();
const char* const kEngineModule = "libOndrix.so";
#endif

// Loads KXMedia, creates a matrix of the given inputs (none: no call), and unloads KXMedia
// with the matrix left alive, as a collected class loader leaves it.
void loadCreateAndUnload(int inputs, bool created) {
    {
        jnihost::Library media(kMedia);
        EXPECT_TRUE(loaded(kEngineModule)) << "KXMedia brings the engine in";
        if (inputs >= 0) {
            jnihost::Host host;
            const jlong handle = KX_NATIVE(media, Java_kx_util_kxmedia_KXMediaNative_createMatrix)(
                host.env(), host.receiver(), inputs, 1, 0);
            EXPECT_EQ(handle != 0, created);
            EXPECT_EQ(host.pending(), !created);
            host.clearPending();
        }
    }
    ASSERT_FALSE(loaded(kMediaModule)) << "KXMedia was not unloaded: the test shows nothing";
}

TEST(EngineLifetime, StaysOnceAMatrixWasCreatedAndNotBefore) {
    ASSERT_FALSE(loaded(kEngineModule));
    loadCreateAndUnload(-1, false);
    EXPECT_FALSE(loaded(kEngineModule)) << "nothing keeps the engine at load time";
    loadCreateAndUnload(0, false);  // refused by the engine: no inputs
    EXPECT_FALSE(loaded(kEngineModule)) << "nothing keeps the engine after a failed creation";
    loadCreateAndUnload(2, true);
    EXPECT_TRUE(loaded(kEngineModule)) << "the engine stays under its matrix";
}

}  // namespace
