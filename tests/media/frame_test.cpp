// The matrix handle and its table, creating and deleting a matrix, the codec format description,
// and the diagnostics shown when a Java class or constructor is missing.
#include "tests/media/media_fixture.h"

#include "media/frame.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

#include "tests/support/support.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer's allocator (gcc ships no header for it): the bytes the program holds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace mediatest {

using namespace kx;

namespace {

#define MEDIA(method) KX_NATIVE(library(), Java_kx_util_kxmedia_KXMediaNative_##method)

using MatrixMethods = MediaTest;

// The memory the process holds, for the bound on what creating and deleting keep: the bytes the
// sanitizer's allocator holds for the program where there is one (its quarantine would hide
// any figure of the whole process), else the process's private bytes (Windows) or resident
// bytes (Linux).
long long heldBytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#elif defined(_WIN32)
    // The commit charge, private bytes by another name (Wine fills this field, not PrivateUsage).
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return static_cast<long long>(counters.PagefileUsage);
#else
    long long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2) resident = -1;
        std::fclose(statm);
    }
    return resident * 4096;
#endif
}

TEST_F(MatrixMethods, HandlesArePositiveAboveFourGigabytesNeverRepeatAndReuseTheCells) {
    std::set<jlong> handles;
    std::set<long long> cells;
    for (int i = 0; i < 2000; ++i) {
        const jlong handle = MEDIA(createMatrix)(env(), cls(), 1, 1, 0);
        ASSERT_EQ(takePending(), "");
        EXPECT_GT(handle, jlong{0xFFFFFFFF}) << "a handle narrowed to an int is no handle";
        EXPECT_TRUE(handles.insert(handle).second) << handle << " handed out twice";
        cells.insert(lastCell());
        if (i % 3 != 2) {
            MEDIA(deleteMatrix)(env(), cls(), handle);
            ASSERT_EQ(takePending(), "");
        } else {
            matrices.push_back(handle);
        }
    }
    // A third of the matrices stay live: the cells in use are those, plus the one reused.
    EXPECT_LE(cells.size(), matrices.size() + 1);
}

// A million matrices created and deleted one after the other keep no memory: the cell of each
// deleted matrix serves the next. 100,000 where each call is emulated or instrumented.
TEST_F(MatrixMethods, CreatingAndDeletingKeepsNoMemory) {
#if defined(__SANITIZE_THREAD__)
    constexpr bool slowCalls = true;
#else
    const bool slowCalls = std::getenv("KX_WINE_THROUGH_QEMU") != nullptr;  // scripts/wine-run sets it
#endif
    const int cycles = slowCalls ? 100000 : 1000000;
    const auto cycle = [&] {
        const jlong handle = MEDIA(createMatrix)(env(), cls(), 4, 2, 48000);
        MEDIA(deleteMatrix)(env(), cls(), handle);
    };
    for (int i = 0; i < 1000; ++i) cycle();  // the first chunk of cells, the engine's own structures
    ASSERT_EQ(takePending(), "");
    const long long cell = lastCell();
    const long long before = heldBytes();
    for (int i = 0; i < cycles; ++i) cycle();
    const long long after = heldBytes();
    ASSERT_EQ(takePending(), "");
    EXPECT_EQ(lastCell(), cell) << "the last matrix took another cell";
    ASSERT_GT(before, 0);
    // Generous: a kept cell of 64 bytes would be 6.4 MB per 100,000 matrices.
    EXPECT_LT(after - before, 2LL << 20) << cycles << " cycles: " << before << " -> " << after << " bytes";
    std::printf("%d create/delete cycles: %lld -> %lld bytes held (%+lld)\n", cycles, before, after, after - before);
}

TEST_F(MatrixMethods, CreateHandsTheEngineItsArgumentsAndTheCell) {
    const jlong handle = MEDIA(createMatrix)(env(), cls(), 3, 64, INT_MIN);
    ASSERT_EQ(takePending(), "");
    matrices.push_back(handle);
    const std::vector<long long> received = argumentsOf(1);
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0], 3);
    EXPECT_EQ(received[1], 64);
    EXPECT_EQ(received[2], INT_MIN);
    // The reference the engine wrote into the cell is the one every call hands it.
    EXPECT_EQ(*reinterpret_cast<MatrixRef*>(static_cast<std::uintptr_t>(received[3])), referenceOf(handle));
    EXPECT_EQ(standinLiveMatrices(), static_cast<int>(matrices.size()));
}

TEST_F(MatrixMethods, FailedCreateRaisesAndGivesItsCellBack) {
    const int live = standinLiveMatrices();
    // A refusal of the model (no inputs) and injected statuses, negative included.
    struct Attempt {
        jint inputs;
        jint injected;
        jint status;
    };
    for (const Attempt& attempt :
         {Attempt{0, 0, -3}, Attempt{4, -1, -1}, Attempt{4, 99, 99}, Attempt{4, INT_MIN, INT_MIN}}) {
        SCOPED_TRACE(attempt.status);
        if (attempt.injected != 0) standinFailNext(1, attempt.injected);
        EXPECT_EQ(MEDIA(createMatrix)(env(), cls(), attempt.inputs, 2, 0), 0);
        EXPECT_EQ(raisedStatus(), attempt.status);
        const long long cell = lastCell();
        matrix();
        EXPECT_EQ(lastCell(), cell) << "the failed creation's cell serves the next matrix";
    }
    EXPECT_EQ(standinLiveMatrices(), live + 4);
}

TEST_F(MatrixMethods, DeleteEndsTheMatrixAndRefusesASecondDelete) {
    const int live = standinLiveMatrices();
    const jlong handle = MEDIA(createMatrix)(env(), cls(), 1, 1, 8000);
    ASSERT_EQ(takePending(), "");
    const MatrixRef reference = referenceOf(handle);

    MEDIA(deleteMatrix)(env(), cls(), handle);
    EXPECT_EQ(takePending(), "");
    EXPECT_EQ(argumentsOf(2), std::vector<long long>{reference});
    EXPECT_EQ(standinLiveMatrices(), live);

    // Deleting again, as a cleaner after an explicit close does, never reaches the engine.
    MEDIA(deleteMatrix)(env(), cls(), handle);
    EXPECT_EQ(takePendingWithMessage(), noMatrix(handle));
    EXPECT_EQ(standinCallCount(2), 1);
}

TEST_F(MatrixMethods, RefusedDeleteKeepsTheHandleUsable) {
    const jlong handle = MEDIA(createMatrix)(env(), cls(), 2, 2, 0);
    ASSERT_EQ(takePending(), "");
    for (jint status : {-9, 3}) {
        standinFailNext(2, status);
        MEDIA(deleteMatrix)(env(), cls(), handle);
        EXPECT_EQ(raisedStatus(), status);
        EXPECT_EQ(MEDIA(getMatrixNofInputs)(env(), cls(), handle, -1), 2) << "the handle still designates the matrix";
    }
    MEDIA(deleteMatrix)(env(), cls(), handle);
    EXPECT_EQ(takePending(), "");
    EXPECT_EQ(MEDIA(getMatrixNofInputs)(env(), cls(), handle, -1), 0);
    EXPECT_EQ(takePendingWithMessage(), noMatrix(handle));
}

TEST_F(MatrixMethods, HandleOfADeletedMatrixNeverDesignatesANewerOne) {
    // The new matrix takes the old one's cell: only the handle tells them apart.
    const jlong old = MEDIA(createMatrix)(env(), cls(), 4, 2, 0);
    const long long oldCell = lastCell();
    MEDIA(deleteMatrix)(env(), cls(), old);
    const jlong fresh = matrix();
    ASSERT_EQ(takePending(), "");
    EXPECT_EQ(lastCell(), oldCell);
    EXPECT_NE(fresh, old);
    standinReset();

    MEDIA(setMatrixInputConnection)(env(), cls(), old, 0, 0, 0, 0, 1);
    EXPECT_EQ(takePendingWithMessage(), noMatrix(old));
    MEDIA(deleteMatrix)(env(), cls(), old);
    EXPECT_EQ(takePendingWithMessage(), noMatrix(old));
    EXPECT_EQ(standinCallCount(7), 0);
    EXPECT_EQ(standinCallCount(2), 0);
    EXPECT_EQ(MEDIA(getMatrixInputConnection)(env(), cls(), fresh, 0, 0, 0, 0), 0) << "the new matrix untouched";
    EXPECT_EQ(takePending(), "");
}

// Two threads released together delete each of many matrices: the engine deletes each exactly
// once (a check of the state and a mark made in two steps would let both through), and the
// other delete raises. The fixture checks that the engine never saw a deleted matrix.
TEST_F(MatrixMethods, OfTwoThreadsDeletingAtOnceExactlyOneSucceeds) {
    constexpr int kRounds = 500;
    std::vector<jlong> handles;
    for (int round = 0; round < kRounds; ++round) {
        handles.push_back(MEDIA(createMatrix)(env(), cls(), 1, 1, 0));
        ASSERT_EQ(takePending(), "");
    }
    standinReset();
    std::atomic<int> arrived[kRounds] = {};
    std::string outcome[2][kRounds];
    auto remove = [&](int side) {
        jnihost::Host own;
        for (int round = 0; round < kRounds; ++round) {
            // A barrier per matrix: both threads arrive, then both delete.
            arrived[round].fetch_add(1);
            while (arrived[round].load() < 2) {}
            MEDIA(deleteMatrix)(own.env(), own.receiver(), handles[static_cast<size_t>(round)]);
            if (own.pending())
                outcome[side][round] = own.exception().className + ": " + jnihost::narrow(own.exception().message());
            own.clearPending();
        }
    };
    std::thread other(remove, 1);
    remove(0);
    other.join();
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        const bool firstRaised = !outcome[0][round].empty();
        EXPECT_NE(firstRaised, !outcome[1][round].empty()) << "round " << round << ": exactly one delete succeeds";
        EXPECT_EQ(outcome[firstRaised ? 0 : 1][round], noMatrix(handles[static_cast<size_t>(round)]));
    }
    EXPECT_EQ(standinCallCount(2), kRounds) << "the engine deletes each matrix once";
}

TEST_F(MatrixMethods, DeleteOfANumberOfNoMatrixRaisesBeforeTheEngine) {
    const jlong deleted = MEDIA(createMatrix)(env(), cls(), 4, 2, 0);
    MEDIA(deleteMatrix)(env(), cls(), deleted);
    const jlong live = matrix();
    standinReset();
    for (const auto& [name, number] : numbersOfNoMatrix(live, deleted)) {
        SCOPED_TRACE(name);
        MEDIA(deleteMatrix)(env(), cls(), number);
        EXPECT_EQ(takePendingWithMessage(), noMatrix(number));
    }
    EXPECT_EQ(standinCallCount(2), 0);
    EXPECT_EQ(MEDIA(getMatrixNofInputs)(env(), cls(), live, -1), 4) << "the live matrix untouched";
}

TEST_F(MatrixMethods, CodecFormatDescriptionJoinsTextAndCellWhole) {
    const jlong handle = matrix();
    auto description = [&](jint format) {
        return host.text(MEDIA(getMatrixCodecFormatDescription)(env(), cls(), handle, format));
    };
    EXPECT_EQ(description(0), u"PCM 16 bits 48 kHz,48000");
    EXPECT_EQ(description(2), u",0") << "an empty text and the cell 0";
    // 499 characters of text and the longest number: 511 characters, nothing cut.
    const std::u16string longest = description(3);
    ASSERT_EQ(longest.size(), 511u);
    EXPECT_EQ(longest.substr(0, 14), u"Format de test");
    EXPECT_EQ(longest.substr(499), u",-2147483648");
    EXPECT_EQ(takePending(), "");
}

// --- Diagnostics -----------------------------------------------------------------------------

struct DiagnosticCase {
    const char* name;
    std::function<void(jnihost::Host&)> breakClasses;
    int failingOrdinal;  // 0: the operation succeeds
    std::function<std::string(jnihost::Host&, jlong)> call;
    std::string result;
    const char* text;
    const char* vmError;
};

const std::string kMissingException =
    "C_KX_MEDIA --  FindClass sur kx/util/kxmedia/KXMediaNativeException retourne null";

const DiagnosticCase kDiagnostics[] = {
    {"exception class missing, setter", [](jnihost::Host& h) { h.removeClass(kExceptionClass); }, 7,
     [](jnihost::Host& h, jlong m) {
         MEDIA(setMatrixInputConnection)(h.env(), h.receiver(), m, 0, 0, 0, 0, 1);
         return describeVoid();
     },
     "void", kMissingException.c_str(), "java/lang/NoClassDefFoundError"},
    {"exception class missing, text getter", [](jnihost::Host& h) { h.removeClass(kExceptionClass); }, 13,
     [](jnihost::Host& h, jlong m) { return describe(h, MEDIA(getMatrixProcessorName)(h.env(), h.receiver(), m, 0)); },
     "null", kMissingException.c_str(), "java/lang/NoClassDefFoundError"},
    {"exception constructor missing", [](jnihost::Host& h) { h.removeConstructor(kExceptionClass, "(I)V"); }, 14,
     [](jnihost::Host& h, jlong m) {
         return describe(h, MEDIA(getMatrixProcessorNofParams)(h.env(), h.receiver(), m, 0));
     },
     "int 0",
     "C_KX_MEDIA --  GetMethodID sur constructeur de kx/util/kxmedia/KXMediaNativeException avec la signature '(I)V' "
     "retourne 0",
     "java/lang/NoSuchMethodError"},
    {"exception class missing, failed create", [](jnihost::Host& h) { h.removeClass(kExceptionClass); }, 1,
     [](jnihost::Host& h, jlong) {
         return describe(h, static_cast<jint>(MEDIA(createMatrix)(h.env(), h.receiver(), 1, 1, 0)));
     },
     "int 0", kMissingException.c_str(), "java/lang/NoClassDefFoundError"},
    {"ParamMinMax class missing", [](jnihost::Host& h) { h.removeClass(kParamMinMaxClass); }, 0,
     [](jnihost::Host& h, jlong m) {
         return describe(h, MEDIA(getMatrixProcessorParamMinMax)(h.env(), h.receiver(), m, 0, 0));
     },
     "null", "C_KX_MEDIA --  FindClass sur kx/util/kxmedia/KXMediaNativeParamMinMax retourne null",
     "java/lang/NoClassDefFoundError"},
    {"AudioFileDesc class missing", [](jnihost::Host& h) { h.removeClass(kAudioFileDescClass); }, 0,
     [](jnihost::Host& h, jlong m) {
         return describe(h, MEDIA(getMatrixAudioFileDescription)(h.env(), h.receiver(), m, h.latin1("a.wav")));
     },
     "null", "C_KX_MEDIA --  FindClass sur kx/util/kxmedia/KXMediaNativeAudioFileDesc retourne null",
     "java/lang/NoClassDefFoundError"},
    {"ValueLeftRight class missing", [](jnihost::Host& h) { h.removeClass(kValueLeftRightClass); }, 0,
     [](jnihost::Host& h, jlong m) { return describe(h, MEDIA(getInputMeterValue)(h.env(), h.receiver(), m, 0)); },
     "null", "C_KX_MEDIA --  FindClass sur kx/util/kxmedia/KXMediaNativeValueLeftRight retourne null",
     "java/lang/NoClassDefFoundError"},
    {"ParamMinMax constructor missing", [](jnihost::Host& h) { h.removeConstructor(kParamMinMaxClass, "(II)V"); }, 0,
     [](jnihost::Host& h, jlong m) {
         return describe(h, MEDIA(getMatrixProcessorParamMinMax)(h.env(), h.receiver(), m, 0, 0));
     },
     "null",
     "M\xC3\xA9thode  <init> avec la signature (II)V de kx/util/kxmedia/KXMediaNativeParamMinMax non trouv\xC3\xA9"
     "e",
     "java/lang/NoSuchMethodError"},
    {"AudioFileDesc constructor missing", [](jnihost::Host& h) { h.removeConstructor(kAudioFileDescClass, "(II)V"); },
     0,
     [](jnihost::Host& h, jlong m) {
         return describe(h, MEDIA(getMatrixAudioFileDescription)(h.env(), h.receiver(), m, h.latin1("a.au")));
     },
     "null",
     "M\xC3\xA9thode  <init> avec la signature (II)V de kx/util/kxmedia/KXMediaNativeAudioFileDesc non trouv\xC3\xA9"
     "e",
     "java/lang/NoSuchMethodError"},
    {"ValueLeftRight constructor missing", [](jnihost::Host& h) { h.removeConstructor(kValueLeftRightClass, "(II)V"); },
     0, [](jnihost::Host& h, jlong m) { return describe(h, MEDIA(getOutputMeterValue)(h.env(), h.receiver(), m, 1)); },
     "null",
     "M\xC3\xA9thode  <init> avec la signature (II)V de kx/util/kxmedia/KXMediaNativeValueLeftRight non trouv\xC3\xA9"
     "e",
     "java/lang/NoSuchMethodError"},
};

class Diagnostics : public MediaTest, public ::testing::WithParamInterface<DiagnosticCase> {};

TEST_P(Diagnostics, ShowTheirTextOnceAndRaiseNothingOfTheirOwn) {
    const DiagnosticCase& c = GetParam();
    const jlong handle = matrix();
    const size_t constructedBefore = host.constructed().size();
    c.breakClasses(host);
    if (c.failingOrdinal != 0) standinFailNext(c.failingOrdinal, -12);
    DiagnosticWatch watch;
    EXPECT_EQ(c.call(host, handle), c.result);
    const std::vector<DiagnosticWatch::Box> boxes = watch.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
#if defined(_WIN32)
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].style, 0x40u);
#endif
    EXPECT_EQ(takePending(), c.vmError) << "the virtual machine's own error is what Java sees";
    EXPECT_EQ(host.constructed().size(), constructedBefore) << "nothing built by the bridge";
}

INSTANTIATE_TEST_SUITE_P(Media, Diagnostics, ::testing::ValuesIn(kDiagnostics), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

}  // namespace
}  // namespace mediatest
