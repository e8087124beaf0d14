// The owner template: one release per value acquired, none of the kind's empty value.
#include <gtest/gtest.h>

#include <vector>

#include "jni/owner.h"

#if defined(_WIN32)
#include "windows/owned.h"
#endif

using namespace kx;

namespace {

// Each release functor appends here, so a case can clear it, run, and compare which values were
// released and in what order.
std::vector<int> g_released;

// A descriptor-like value: 0 is a value like any other, -1 holds nothing.
struct ReleaseDescriptor {
    using Value = int;
    // Owner takes -1 as holding nothing: the cases show it is never released, and the conversion
    // to bool at the end gives false for it.
    static int empty() { return -1; }
    // Records the value instead of closing anything.
    void operator()(int value) const { g_released.push_back(value); }
};
using Descriptor = Owner<ReleaseDescriptor>;

// A pointer-like value, whose empty value is Value{}.
struct ReleaseNumber {
    using Value = long;
    // No empty() here, so Owner falls back to Value{}, that is 0L, and the last case shows holding
    // 0 then releases nothing; the cast narrows to int only to share g_released.
    void operator()(long value) const { g_released.push_back(static_cast<int>(value)); }
};

// Each case runs inside its own function, so every owner it makes is destroyed, and releases,
// before g_released is compared.
TEST(Owner, TheKindsEmptyValueIsNeverReleasedAndEveryOtherOnce) {
    struct Case {
        const char* what;
        // A lambda without captures converts to this plain function pointer, which lets one array
        // hold them all.
        void (*run)();
        std::vector<int> released;
    };
    const Case cases[] = {
        {"nothing held", [] { const Descriptor held; }, {}},
        {"the empty value held", [] { const Descriptor held(-1); }, {}},
        {"0 is a value", [] { const Descriptor held(0); }, {0}},
        {"reset releases the value held first",
         [] {
             Descriptor held(3);
             // reset releases 3 before taking 4, and 4 is released when held goes out of scope,
             // giving {3, 4}.
             held.reset(4);
         },
         {3, 4}},
        {"reset to the empty value",
         [] {
             Descriptor held(3);
             // The empty value is taken in but not released later, so only 3 is recorded.
             held.reset(Descriptor::empty());
         },
         {3}},
        {"a value disowned is not released, and leaves the owner empty",
         [] {
             Descriptor held(5);
             // disown returns the value without releasing it, so nothing is recorded, and the
             // owner is left holding -1.
             EXPECT_EQ(held.disown(), 5);
             EXPECT_EQ(held.get(), -1);
         },
         {}},
        {"a failed acquire keeps what was held",
         [] {
             Descriptor held(6);
             // The comma operator writes 7 into the slot and then returns false: the failed
             // acquire leaves 6 held, and only 6 is released.
             EXPECT_FALSE(held.acquire([](int* out) { return *out = 7, false; }));
             EXPECT_EQ(held.get(), 6);
         },
         {6}},
        {"an acquire starts from the empty value",
         [] {
             Descriptor held;
             // The callback succeeds only if it finds -1 in its slot, so this shows acquire hands
             // it the empty value and not what the owner held.
             EXPECT_TRUE(held.acquire([](int* out) { return *out == -1 ? (*out = 0, true) : false; }));
         },
         {0}},
        {"Value{} is the default empty value", [] { const Owner<ReleaseNumber> held(0L); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_released.clear();
        c.run();
        EXPECT_EQ(g_released, c.released);
    }
    // Conversion to bool follows the kind's empty value: -1 tests false and 0 tests true.
    EXPECT_FALSE(Descriptor(-1));
    EXPECT_TRUE(Descriptor(0));
}

#if defined(_WIN32)
TEST(Owner, AFileHandleOfAFailedOpenIsEmpty) {
    const FileHandle missing(
        CreateFileA("C:\\KXNoSuchFolder\\file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(missing);
    // CreateFileA returns INVALID_HANDLE_VALUE on failure, and FileHandle takes that as its empty
    // value, so the handle tests false.
    EXPECT_EQ(missing.get(), INVALID_HANDLE_VALUE);
}
#endif

}  // namespace
