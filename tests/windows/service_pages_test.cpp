// getServicesList against the made-up manager with a long list, which it hands out as Windows
// does: at most 256 KB of records per call, the rest through the resume handle. No real
// service is involved; the handles and blocks the method takes are counted.
#include "kx_util_windows_KXWindows.h"

#include "jni/errors.h"
#include "jnihost/jnihost.h"
#include "tests/support/support.h"
#include "tests/windows/fake_service_manager.h"
#include "tests/windows/natives_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using servicefake::kMostBytesPerCall;
using servicefake::Service;

// Listing blocks the method holds.
std::set<HGLOBAL> g_blocks;
decltype(&GlobalAlloc) g_realGlobalAlloc;
decltype(&GlobalFree) g_realGlobalFree;
HGLOBAL WINAPI countGlobalAlloc(UINT flags, SIZE_T bytes) {
    const HGLOBAL block = g_realGlobalAlloc(flags, bytes);
    if (block != nullptr) g_blocks.insert(block);
    return block;
}
HGLOBAL WINAPI countGlobalFree(HGLOBAL block) {
    g_blocks.erase(block);
    return g_realGlobalFree(block);
}

// Per-user services of a remote desktop host: key names of 40 characters, display names of
// 107, so that 3,000 of them take three calls in both builds.
std::vector<Service> perUserServices(int count) {
    std::vector<Service> services;
    for (int i = 0; i < count; ++i) {
        char key[64], display[160];
        std::snprintf(key, sizeof key, "PerUserCdpService_%05d_%08x%08x", i, 0x1a2b3c4du * i, 0x5e6f7081u ^ i);
        std::snprintf(display, sizeof display,
                      "Connected devices platform user service %05d for session %04d, started for each signed-in user "
                      "of the host",
                      i, i % 997);
        services.push_back({key, display});
    }
    return services;
}

std::string joined(const std::vector<Service>& services) {
    std::string text;
    for (std::size_t i = 0; i < services.size(); ++i) text += (i > 0 ? "," : "") + services[i].displayName;
    return text;
}

using nativestest::describedError;

class PagedServiceList : public nativestest::KXWindowsServiceNatives {
protected:
    PagedServiceList() {
        g_blocks.clear();
        g_realGlobalAlloc = globalAlloc_.original<decltype(GlobalAlloc)>();
        g_realGlobalFree = globalFree_.original<decltype(GlobalFree)>();
    }

    // The list, or nothing when the method raised; whatever the path, the manager is closed
    // as often as it was opened and no block or heap memory is left.
    std::optional<std::string> list(bool activeOnly) {
        const std::size_t opens = manager.opened.size(), closes = manager.closed.size();
        const jstring names = listNative(env, cls, activeOnly ? JNI_TRUE : JNI_FALSE);
        EXPECT_EQ(names == nullptr, host.pending());
        EXPECT_EQ(manager.opened.size() - opens, 1u);
        EXPECT_EQ(manager.closed.size() - closes, 1u);
        EXPECT_FALSE(manager.foreignHandle);
        EXPECT_TRUE(g_blocks.empty()) << "listing block left allocated";
        EXPECT_EQ(heap.live(), 0u);
        EXPECT_EQ(host.pinnedStrings(), 0);
        std::optional<std::string> text;
        if (names != nullptr) text = jnihost::narrow(host.text(names));
        host.resetLocalReferences();
        return text;
    }

    servicefake::FakeServiceManager fake_{module};
    servicefake::Manager& manager = servicefake::manager();

private:
    kxtest::ImportPatch globalAlloc_{module, "KERNEL32.dll", "GlobalAlloc",
                                     static_cast<decltype(&GlobalAlloc)>(countGlobalAlloc)};
    kxtest::ImportPatch globalFree_{module, "KERNEL32.dll", "GlobalFree",
                                    static_cast<decltype(&GlobalFree)>(countGlobalFree)};

protected:
    kxtest::HeapBlocks heap{module};
};

TEST_F(PagedServiceList, ALongListComesBackWholeAndInOrderPageByPage) {
    manager.services = perUserServices(3000);
    ASSERT_GT(manager.bytesFrom(0), 2 * kMostBytesPerCall) << "three pages at least";
    for (const bool activeOnly : {false, true}) {
        SCOPED_TRACE(activeOnly ? "active only" : "every state");
        manager.listings = 0;
        manager.states.clear();
        manager.blockSizes.clear();
        const std::optional<std::string> names = list(activeOnly);
        ASSERT_TRUE(names.has_value());
        EXPECT_EQ(*names, joined(manager.services));
        EXPECT_GE(manager.listings, 3);
        EXPECT_EQ(manager.states,
                  std::vector<DWORD>(manager.listings, activeOnly ? SERVICE_ACTIVE : SERVICE_STATE_ALL));
        for (const DWORD size : manager.blockSizes) EXPECT_LE(size, kMostBytesPerCall);
    }
}

TEST_F(PagedServiceList, AFailingPageRaisesTheListMessageWithItsError) {
    manager.services = perUserServices(3000);
    ASSERT_TRUE(list(false).has_value());
    const int pages = manager.listings;
    ASSERT_GE(pages, 3);
    const struct {
        int page;
        DWORD error;
        const char* which;
    } cases[] = {
        {0, ERROR_ACCESS_DENIED, "first"},
        {pages / 2, ERROR_INVALID_HANDLE, "middle"},
        {pages - 1, ERROR_NOT_ENOUGH_MEMORY, "last"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        manager.listings = 0;
        manager.failingPage = c.page;
        manager.pageError = c.error;
        EXPECT_EQ(list(false), std::nullopt);
        EXPECT_EQ(manager.listings, c.page + 1) << "nothing after the failing page";
        expectRaised("Unable to get services list : Windows error : " + describedError(c.error));
    }
}

}  // namespace
