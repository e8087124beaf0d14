// When a class loader is collected, the JVM unloads KXMedia. The engine goes with it while no
// matrix was ever created, and stays, with whatever threads it runs, once one was. This
// program does not link the engine itself: only KXMedia's import brings it in. (On Linux the
// C library never unloads KXMedia, whose unique symbols keep it, so there is nothing to see.)
#include "jnihost/jnihost.h"
#include "kx_util_kxmedia_KXMediaNative.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

bool loaded(const char* module) { return GetModuleHandleA(module) != nullptr; }
const char* const kMedia = KX_MEDIA_LIBRARY;
const char* const kEngine = "Ondrix.dll";

// Loads KXMedia, creates a matrix of the given inputs (none: no call), and unloads KXMedia
// with the matrix left alive, as a collected class loader leaves it.
void loadCreateAndUnload(int inputs, bool created) {
    {
        jnihost::Library media(kMedia);
        EXPECT_TRUE(loaded(kEngine)) << "KXMedia brings the engine in";
        if (inputs >= 0) {
            jnihost::Host host;
            const jlong handle = KX_NATIVE(media, Java_kx_util_kxmedia_KXMediaNative_createMatrix)(
                host.env(), host.receiver(), inputs, 1, 0);
            EXPECT_EQ(handle != 0, created);
            EXPECT_EQ(host.pending(), !created);
            host.clearPending();
        }
    }
    ASSERT_FALSE(loaded(kMedia)) << "KXMedia was not unloaded: the test shows nothing";
}

TEST(EngineLifetime, StaysOnceAMatrixWasCreatedAndNotBefore) {
    ASSERT_FALSE(loaded(kEngine));
    loadCreateAndUnload(-1, false);
    EXPECT_FALSE(loaded(kEngine)) << "nothing keeps the engine at load time";
    loadCreateAndUnload(0, false);  // refused by the engine: no inputs
    EXPECT_FALSE(loaded(kEngine)) << "nothing keeps the engine after a failed creation";
    loadCreateAndUnload(2, true);
    EXPECT_TRUE(loaded(kEngine)) << "the engine stays under its matrix";
}

}  // namespace
