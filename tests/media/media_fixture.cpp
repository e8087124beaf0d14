/*
 * Supplies the media tests with the KXMedia library, loaded once, and with text forms of the
 * engine's call records and of Java results. It also provides diagnostic and heap watchers, plus
 * the MediaTest fixture's helpers. On Windows both watchers patch KXMedia's imports, of
 * MessageBoxW or of malloc and free, and route them to recorders through file-scope state that
 * each watcher's constructor sets. Elsewhere, diagnostics are lines captured from standard error
 * and heap ownership is asked of AddressSanitizer. The fixture clears the engine's records in
 * SetUp, and TearDown deletes every matrix that matrix() created, then checks that no Java strings
 * stay pinned.
 */
#include "tests/media/media_fixture.h"

#include "media/frame.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#if defined(_WIN32)
#include <windows.h>

#include "tests/support/support.h"
#elif defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator (gcc ships no header for it): nonzero while p is allocated.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
#endif

namespace mediatest {

using namespace kx;

// The static is built on the first call and kept for the program's life. Off Windows the "./"
// prefix makes the loader take the name as a path relative to the working directory rather than
// searching for it.
jnihost::Library& library() {
#if defined(_WIN32)
    static jnihost::Library media(KX_MEDIA_LIBRARY);
#else
    static jnihost::Library media(std::string("./") + KX_MEDIA_LIBRARY);
#endif
    return media;
}

std::vector<long long> argumentsOf(int ordinal) {
    std::vector<long long> arguments;
    // Arguments come back in index order; a count of zero or less gives an empty vector.
    for (int i = 0; i < standinLastArgumentCount(ordinal); ++i) arguments.push_back(standinLastArgument(ordinal, i));
    return arguments;
}

std::string textOf(int ordinal) {
    char text[1024];
    // A negative length means the engine kept no text for the call, so "(none)" is returned;
    // otherwise exactly length bytes are taken.
    const int length = standinLastText(ordinal, text, sizeof text);
    return length < 0 ? "(none)" : std::string(text, static_cast<size_t>(length));
}

std::string describe(jnihost::Host&, jint value) { return "int " + std::to_string(value); }

std::string describe(jnihost::Host&, jfloat value) {
    char text[64];
    std::snprintf(text, sizeof text, "float %.9g", static_cast<double>(value));
    return text;
}

std::string describe(jnihost::Host& host, jobject value) {
    if (value == nullptr) return "null";
    const jnihost::Object& object = host.object(value);
    if (object.kind == jnihost::Object::Kind::String) {
        std::string text = "string \"";
        for (char16_t unit : object.text) {
            char escaped[8];
            if (unit >= 0x20 && unit <= 0x7E) {
                text += static_cast<char>(unit);
            } else {
                std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
                text += escaped;
            }
        }
        return text + "\"";
    }
    // Only the part after the last '/' is kept: "kx/util/kxmedia/KXMediaNativeParamMinMax" with
    // integers -96 and 12 gives "KXMediaNativeParamMinMax(-96, 12)". A name without '/' makes
    // rfind return npos, and npos + 1 wraps to 0, so the whole name is kept.
    std::string text = object.className.substr(object.className.rfind('/') + 1) + "(";
    for (size_t i = 0; i < object.arguments.size(); ++i)
        text += (i ? ", " : "") + std::to_string(object.arguments[i].integer);
    return text + ")";
}

std::string describeVoid() { return "void"; }

// --- Diagnostics ---------------------------------------------------------------------------

#if defined(_WIN32)

namespace {
// recordBox has MessageBoxW's signature and no context argument, so it reaches the live watch's
// list only through this pointer. While the pointer is null, boxes are dropped.
std::vector<DiagnosticWatch::Box>* shownBoxes = nullptr;

std::string utf8Of(LPCWSTR text) {
    if (text == nullptr) return "(null)";
    char bytes[2048] = "";
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    return bytes;
}

// Stands in for MessageBoxW: the box is recorded and never shown, and IDOK is returned as though
// OK were pressed.
int WINAPI recordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT style) {
    if (shownBoxes != nullptr) shownBoxes->push_back({utf8Of(text), utf8Of(caption), style});
    return IDOK;
}
}  // namespace

struct DiagnosticWatch::Patches {
    std::vector<Box> boxes;
    kxtest::ImportPatch media{static_cast<HMODULE>(library().handle()), "USER32.dll", "MessageBoxW",
                              static_cast<decltype(&MessageBoxW)>(recordBox)};
};

// The pointer is set only after Patches exists. The destructor's body clears it before patches_ is
// destroyed, so a box arriving in between is ignored.
DiagnosticWatch::DiagnosticWatch() : patches_(new Patches) { shownBoxes = &patches_->boxes; }
DiagnosticWatch::~DiagnosticWatch() { shownBoxes = nullptr; }
// Returns a copy, so later boxes do not change a list already taken.
std::vector<DiagnosticWatch::Box> DiagnosticWatch::boxes() { return patches_->boxes; }

#else

struct DiagnosticWatch::Patches {
    bool capturing = true;
    std::vector<Box> boxes;
};

// Capture of stderr starts here and ends at the first boxes() call. The destructor calls boxes()
// so the capture ends even when the test never asks.
DiagnosticWatch::DiagnosticWatch() : patches_(new Patches) { testing::internal::CaptureStderr(); }
DiagnosticWatch::~DiagnosticWatch() { boxes(); }

std::vector<DiagnosticWatch::Box> DiagnosticWatch::boxes() {
    if (patches_->capturing) {
        patches_->capturing = false;
        const std::string written = testing::internal::GetCapturedStderr();
        // Each newline-separated line becomes a box with an empty caption and style 0. "a\nb\n"
        // gives "a" and "b", with no empty box after the final newline, and "a\n\nb" keeps an
        // empty middle line.
        for (size_t start = 0; start < written.size();) {
            const size_t end = written.find('\n', start);
            patches_->boxes.push_back({written.substr(start, end - start), "", 0});
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return patches_->boxes;
}

#endif

// --- Heap ------------------------------------------------------------------------------------

#if defined(_WIN32)

namespace {
// Fixed storage: the replacements must not allocate.
struct TrackedBlock {
    void* address;
    bool live;
};
// Once 4096 allocations are recorded, later blocks go unrecorded, and allocated() then fails the
// test for them.
TrackedBlock trackedBlocks[4096];
size_t trackedCount = 0;
void* (*realMalloc)(size_t) = nullptr;
void (*realFree)(void*) = nullptr;

void* __cdecl trackedMalloc(size_t size) {
    void* block = realMalloc(size);
    if (block != nullptr && trackedCount < std::size(trackedBlocks)) trackedBlocks[trackedCount++] = {block, true};
    return block;
}

void __cdecl trackedFree(void* block) {
    // The search runs newest first, so an address that realloc reused marks its latest live record
    // as freed.
    for (size_t i = trackedCount; i-- > 0;) {
        if (trackedBlocks[i].address == block && trackedBlocks[i].live) {
            trackedBlocks[i].live = false;
            break;
        }
    }
    realFree(block);
}
}  // namespace

struct HeapWatch::Patches {
    kxtest::ImportPatch malloc{static_cast<HMODULE>(library().handle()), "msvcrt.dll", "malloc", &trackedMalloc};
    kxtest::ImportPatch free{static_cast<HMODULE>(library().handle()), "msvcrt.dll", "free", &trackedFree};
};

// Resetting the count makes a watch see only blocks allocated during its own life. The real
// functions are taken from the patches so the replacements can call through to them.
HeapWatch::HeapWatch() : patches_(new Patches) {
    trackedCount = 0;
    realMalloc = patches_->malloc.original<void* (*)(size_t)>();
    realFree = patches_->free.original<void (*)(void*)>();
}
HeapWatch::~HeapWatch() = default;
bool HeapWatch::available() { return true; }

bool HeapWatch::allocated(long long address) {
    // The newest record for the address decides. An address never recorded adds a failure and
    // answers true, so no second expectation fails on it.
    for (size_t i = trackedCount; i-- > 0;) {
        if (reinterpret_cast<std::uintptr_t>(trackedBlocks[i].address) == static_cast<std::uintptr_t>(address))
            return trackedBlocks[i].live;
    }
    ADD_FAILURE() << "the block at " << address << " was not allocated by KXMedia while watched";
    return true;
}

#else

struct HeapWatch::Patches {};
HeapWatch::HeapWatch() = default;
HeapWatch::~HeapWatch() = default;

bool HeapWatch::available() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    // Without AddressSanitizer, available() is false so tests can skip, and allocated() always
    // answers false.
    return false;
#endif
}

bool HeapWatch::allocated(long long address) {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_ownership(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address))) != 0;
#else
    (void)address;
    return false;
#endif
}

#endif

// --- Fixture ---------------------------------------------------------------------------------

void MediaTest::SetUp() { standinReset(); }

void MediaTest::TearDown() {
    host.clearPending();
    // This is checked before standinReset, which clears the count.
    EXPECT_EQ(standinCallsOnDeletedMatrices(), 0) << "the engine was handed a deleted matrix";
    standinReset();
    for (jlong handle : matrices) {
        KX_NATIVE(library(), Java_kx_util_kxmedia_KXMediaNative_deleteMatrix)(env(), cls(), handle);
        EXPECT_EQ(takePending(), "") << "deleting a test matrix";
    }
    EXPECT_EQ(host.pinnedStrings(), 0) << "Java strings left pinned";
}

jlong MediaTest::matrix() {
    const jlong handle =
        KX_NATIVE(library(), Java_kx_util_kxmedia_KXMediaNative_createMatrix)(env(), cls(), 4, 2, 48000);
    EXPECT_EQ(takePending(), "");
    EXPECT_NE(handle, 0);
    if (handle != 0) matrices.push_back(handle);
    return handle;
}

MatrixRef MediaTest::referenceOf(jlong handle) {
    // The -1 argument and the result do not matter here. The helper then reads argument 0 of the
    // engine's record 3, taking it to be the reference this call handed over.
    KX_NATIVE(library(), Java_kx_util_kxmedia_KXMediaNative_getMatrixNofInputs)(env(), cls(), handle, -1);
    EXPECT_EQ(takePending(), "") << "not a live matrix";
    return static_cast<MatrixRef>(standinLastArgument(3, 0));
}

jint MediaTest::raisedStatus() {
    if (!host.pending()) {
        ADD_FAILURE() << "no exception pending";
        // With nothing pending the test fails and 0 is returned, so callers comparing statuses see
        // a mismatch.
        return 0;
    }
    const jnihost::PendingException& pending = host.exception();
    EXPECT_EQ(pending.className, kExceptionClass);
    EXPECT_FALSE(pending.thrownWithThrowNew);
    const jint status = pending.status();
    host.clearPending();
    return status;
}

std::string MediaTest::takePending() {
    if (!host.pending()) return "";
    const std::string name = host.exception().className;
    host.clearPending();
    return name;
}

std::string MediaTest::takePendingWithMessage() {
    if (!host.pending()) return "";
    // The Java message is narrowed before it is joined to the class name.
    const std::string text = host.exception().className + ": " + jnihost::narrow(host.exception().message());
    host.clearPending();
    return text;
}

std::string MediaTest::noMatrix(jlong handle) {
    return "java/lang/IllegalArgumentException: matrix handle " + std::to_string(handle) + " designates no matrix";
}

std::vector<std::pair<std::string, jlong>> MediaTest::numbersOfNoMatrix(jlong live, jlong deleted) {
    // Bit changes are done on an unsigned copy so that setting bit 63 or inverting the high half
    // stays defined. For live 0x00007F0012345678, "high half all ones" gives 0xFFFFFFFF12345678, a
    // negative jlong, and "narrowed to int" gives 0x12345678.
    const auto bits = static_cast<std::uint64_t>(live);
    const auto number = [](std::uint64_t value) { return static_cast<jlong>(value); };
    return {
        {"0", 0},
        {"1", 1},
        {"12345", 12345},
        {"-1", -1},
        {"Long.MIN_VALUE", INT64_MIN},
        {"Long.MAX_VALUE", INT64_MAX},
        {"0x7f0000000000", 0x7f0000000000},
        {"live + 1", live + 1},
        {"live - 1", live - 1},
        {"live + 8", live + 8},
        {"live - 8", live - 8},
        {"live + 64", live + 64},
        {"live - 64", live - 64},
        {"live + 2^23", live + (jlong{1} << 23)},
        {"live - 2^23", live - (jlong{1} << 23)},
        {"live narrowed to int", static_cast<jint>(live)},
        {"live narrowed to unsigned int", static_cast<jlong>(static_cast<std::uint32_t>(live))},
        {"live, bit 32 flipped", number(bits ^ (std::uint64_t{1} << 32))},
        {"live, bit 47 flipped", number(bits ^ (std::uint64_t{1} << 47))},
        {"live, bit 62 flipped", number(bits ^ (std::uint64_t{1} << 62))},
        {"live, sign bit set", number(bits | (std::uint64_t{1} << 63))},
        {"live, high half inverted", number(bits ^ 0xFFFFFFFF00000000u)},
        {"live, high half zero", number(bits & 0xFFFFFFFFu)},
        {"live, high half all ones", number(bits | 0xFFFFFFFF00000000u)},
        {"deleted", deleted},
    };
}

std::vector<DiagnosticWatch::Box> MediaTest::boxesOfAMissingValueConstructor(jlong handle) {
    // Without the (int, int) constructor, getMatrixProcessorParamMinMax cannot build its result.
    // The watch starts after the removal, so it catches only this call's diagnostics.
    host.removeConstructor(kParamMinMaxClass, "(II)V");
    DiagnosticWatch watch;
    EXPECT_EQ(KX_NATIVE(library(), Java_kx_util_kxmedia_KXMediaNative_getMatrixProcessorParamMinMax)(env(), cls(),
                                                                                                     handle, 0, 0),
              nullptr);
    EXPECT_EQ(takePending(), "java/lang/NoSuchMethodError");
    return watch.boxes();
}

}  // namespace mediatest
