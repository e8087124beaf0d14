// The matrix handle and cell, creating and deleting a matrix, the codec format description,
// and the diagnostics shown when a Java class or constructor is missing.
#include "tests/media/media_fixture.h"

#include "media/frame.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <thread>

#include "tests/support/support.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace mediatest {

using namespace kx;

namespace {

// MEDIA(name) resolves the export Java_kx_util_kxmedia_KXMediaNative_<name> from the library the
// fixture loaded, so each test calls the bridge as the virtual machine would, with env() and cls()
// as its first two arguments.
#define MEDIA(method) KX_NATIVE(library(), Java_kx_util_kxmedia_KXMediaNative_##method)

// A handle is the cell's address read as a signed 64-bit number, and cellOfHandle reverses it, so
// the round trip through a cell on the stack must give back the same pointer.
TEST(MatrixHandle, IsTheCellAddressAsASignedNumber) {
    MatrixCell cell{};
    EXPECT_EQ(cellOfHandle(handleOfCell(&cell)), &cell);
    // Only a 32-bit build has addresses whose top bit turns the signed number negative: 0x80000010
    // read as a signed 32-bit value is 0x80000010 - 2^32 = -2147483632, and that number must map
    // back to the same address.
    if (sizeof(void*) == 4) {
        // An address at or above 2 GB widens with its sign and converts back to itself.
        auto* high = reinterpret_cast<MatrixCell*>(std::uintptr_t{0x80000010u});
        EXPECT_EQ(handleOfCell(high), -2147483632LL);
        EXPECT_EQ(cellOfHandle(-2147483632LL), high);
        // The highest aligned cell gives 0xFFFFFFF8 - 2^32 = -8.
        auto* top = reinterpret_cast<MatrixCell*>(std::uintptr_t{0xFFFFFFF8u});
        EXPECT_EQ(handleOfCell(top), -8);
        EXPECT_EQ(cellOfHandle(-8), top);
    }
}

using MatrixMethods = MediaTest;

#if defined(_WIN32) && !defined(_WIN64)
// A cell above 2 GB gives a negative handle, and the bridge must still reach the matrix whose
// reference that cell holds.
TEST_F(MatrixMethods, NegativeHandleDesignatesTheCellAboveTwoGigabytes) {
    // This program is linked large-address aware for this very case, so top-down memory lies
    // above 2 GB (on 64-bit Windows, Wine and qemu-user alike): memory below it means the
    // link option was lost, and the negative handle goes untested.
    void* page = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
    ASSERT_NE(page, nullptr);
    // The page is released before FAIL, which returns from the test, so a failing run keeps no
    // memory.
    if (reinterpret_cast<std::uintptr_t>(page) < 0x80000000u) {
        VirtualFree(page, 0, MEM_RELEASE);
        FAIL() << "top-down memory at " << page << ", below 2 GB: is the program still large-address aware?";
    }
    auto* cell = static_cast<MatrixCell*>(page);  // zeroed: a live cell
    // Copying a fixture matrix's reference into the page makes the page designate that matrix,
    // whose 4 inputs the getter must then report.
    cell->reference = referenceOf(matrix());
    const jlong handle = handleOfCell(cell);
    EXPECT_LT(handle, 0);
    EXPECT_EQ(MEDIA(getMatrixNofInputs)(env(), cls(), handle, -1), 4);
    // The getter's engine call received the reference read from the page, so the negative handle
    // was turned back into the page's address.
    EXPECT_EQ(standinLastArgument(3, 0), cell->reference);
    VirtualFree(page, 0, MEM_RELEASE);
}
#endif

// createMatrix passes the three integers through unchanged, INT_MIN included, and as a fourth
// argument the address of the reference field inside the new cell, which the engine fills.
TEST_F(MatrixMethods, CreateHandsTheEngineItsArgumentsAndTheCell) {
    const jlong handle = MEDIA(createMatrix)(env(), cls(), 3, 64, INT_MIN);
    ASSERT_EQ(takePending(), "");
    // Recording the handle in matrices lets the live count below be compared with matrices.size().
    matrices.push_back(handle);
    const std::vector<long long> received = argumentsOf(1);
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0], 3);
    EXPECT_EQ(received[1], 64);
    EXPECT_EQ(received[2], INT_MIN);
    EXPECT_EQ(reinterpret_cast<MatrixRef*>(static_cast<std::uintptr_t>(received[3])), &cellOfHandle(handle)->reference);
    EXPECT_EQ(standinLiveMatrices(), static_cast<int>(matrices.size()));
}

// Each failure, the engine refusing zero inputs with -3 or an injected status, must return handle
// 0, raise that status and free the cell the engine was given, so the live count ends where it
// began.
TEST_F(MatrixMethods, FailedCreateRaisesAndLeavesNoCell) {
    HeapWatch heap;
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
        // standinFailNext(1, status) makes the next create call return that status; the case with
        // no injection relies on its zero inputs instead.
        if (attempt.injected != 0) standinFailNext(1, attempt.injected);
        EXPECT_EQ(MEDIA(createMatrix)(env(), cls(), attempt.inputs, 2, 0), 0);
        EXPECT_EQ(raisedStatus(), attempt.status);
        // HeapWatch can tell whether an address is still allocated only where available() says so;
        // elsewhere only the status and the live count are checked.
        if (HeapWatch::available()) {
            // The fourth argument (index 3) of the last create call is the cell address the bridge
            // handed the engine.
            EXPECT_FALSE(heap.allocated(standinLastArgument(1, 3))) << "the cell outlived the failure";
        }
    }
    EXPECT_EQ(standinLiveMatrices(), live);
}

// Deleting ends the matrix in the engine but keeps its cell allocated, and a second delete raises
// without reaching the engine.
TEST_F(MatrixMethods, DeleteEndsTheMatrixKeepsItsCellAndRefusesASecondDelete) {
    HeapWatch heap;
    const int live = standinLiveMatrices();
    const jlong handle = MEDIA(createMatrix)(env(), cls(), 1, 1, 8000);
    ASSERT_EQ(takePending(), "");
    const long long cell = standinLastArgument(1, 3);
    if (HeapWatch::available()) { EXPECT_TRUE(heap.allocated(cell)); }
    const MatrixRef reference = referenceOf(handle);

    MEDIA(deleteMatrix)(env(), cls(), handle);
    EXPECT_EQ(takePending(), "");
    // The engine's delete receives nothing but the reference written at creation.
    EXPECT_EQ(argumentsOf(2), std::vector<long long>{reference});
    EXPECT_EQ(standinLiveMatrices(), live);
    // The cell stays, so that no later allocation takes its address.
    if (HeapWatch::available()) { EXPECT_TRUE(heap.allocated(cell)); }

    // Deleting again, as a cleaner after an explicit close does, never reaches the engine.
    MEDIA(deleteMatrix)(env(), cls(), handle);
    EXPECT_EQ(takePendingWithMessage(), noMatrix(handle));
    EXPECT_EQ(standinCallCount(2), 1);
}

// A delete the engine refuses, with a negative or a positive status, raises that status and leaves
// the handle working; only a delete that succeeds ends it.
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
    // Once the delete succeeds, the getter returns 0 and raises the no-matrix exception rather
    // than calling the engine.
    EXPECT_EQ(MEDIA(getMatrixNofInputs)(env(), cls(), handle, -1), 0);
    EXPECT_EQ(takePendingWithMessage(), noMatrix(handle));
}

TEST_F(MatrixMethods, HandleOfADeletedMatrixNeverDesignatesANewerOne) {
    // Freed and taken again at once, the old cell would make the old handle drive the new matrix.
    const jlong old = MEDIA(createMatrix)(env(), cls(), 4, 2, 0);
    MEDIA(deleteMatrix)(env(), cls(), old);
    const jlong fresh = matrix();
    ASSERT_EQ(takePending(), "");
    EXPECT_NE(fresh, old);
    // Clearing the counts here makes the zeros below count only the calls made with the old
    // handle.
    standinReset();

    MEDIA(setMatrixInputConnection)(env(), cls(), old, 0, 0, 0, 0, 1);
    EXPECT_EQ(takePendingWithMessage(), noMatrix(old));
    MEDIA(deleteMatrix)(env(), cls(), old);
    EXPECT_EQ(takePendingWithMessage(), noMatrix(old));
    // Neither the setter (ordinal 7) nor the delete (ordinal 2) reached the engine.
    EXPECT_EQ(standinCallCount(7), 0);
    EXPECT_EQ(standinCallCount(2), 0);
    EXPECT_EQ(MEDIA(getMatrixInputConnection)(env(), cls(), fresh, 0, 0, 0, 0), 0) << "the new matrix untouched";
    EXPECT_EQ(takePending(), "");
}

// Each round releases two threads onto one matrix, so their deletes race: exactly one must succeed
// and the other raise no-matrix, and the engine's delete count must rise by exactly kRounds.
TEST_F(MatrixMethods, OfTwoThreadsDeletingAtOnceExactlyOneSucceeds) {
    constexpr int kRounds = 200;
    const int deletesBefore = standinCallCount(2);
    // Stopping at the first failing round keeps one fault from being reported 200 times.
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        const jlong handle = MEDIA(createMatrix)(env(), cls(), 1, 1, 0);
        ASSERT_EQ(takePending(), "");
        std::atomic<int> ready{0};
        std::string outcome[2];
        auto remove = [&](int side) {
            // Each thread takes its own Host, since a JNI environment and its pending exception
            // belong to a single thread.
            jnihost::Host own;
            ++ready;
            // Spinning until both threads have arrived starts the two deletes as close together as
            // the scheduler allows.
            while (ready.load() < 2) {}
            MEDIA(deleteMatrix)(own.env(), own.receiver(), handle);
            if (own.pending())
                outcome[side] = own.exception().className + ": " + jnihost::narrow(own.exception().message());
            own.clearPending();
        };
        std::thread other(remove, 1);
        remove(0);
        other.join();
        const bool firstRaised = !outcome[0].empty();
        EXPECT_NE(firstRaised, !outcome[1].empty()) << "round " << round << ": exactly one delete succeeds";
        EXPECT_EQ(outcome[firstRaised ? 0 : 1], noMatrix(handle));
    }
    EXPECT_EQ(standinCallCount(2) - deletesBefore, kRounds) << "the engine deletes each matrix once";
}

// Handle 0, what a failed create returns, is refused with the no-matrix exception before any
// engine call.
TEST_F(MatrixMethods, DeleteOfHandleZeroRaisesBeforeTheEngine) {
    MEDIA(deleteMatrix)(env(), cls(), 0);
    EXPECT_EQ(takePendingWithMessage(), noMatrix(0));
    EXPECT_EQ(standinCallCount(2), 0);
}

// The description is the engine's text, a comma, then the cell's value in decimal: format 0 gives
// its text and 48000, format 2 an empty text and 0.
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
    // The part from index 499 is the comma and INT_MIN's 11 characters, 12 in all, so 499 + 12 =
    // 511.
    EXPECT_EQ(longest.substr(499), u",-2147483648");
    EXPECT_EQ(takePending(), "");
}

// --- Diagnostics -----------------------------------------------------------------------------

struct DiagnosticCase {
    const char* name;
    // Removes a Java class or constructor from the host before the call is made.
    std::function<void(jnihost::Host&)> breakClasses;
    int failingOrdinal;  // 0: the operation succeeds
    // Runs one bridge method on the fixture matrix and renders its return value as text, which is
    // compared with result.
    std::function<std::string(jnihost::Host&, jlong)> call;
    std::string result;
    // text is the only diagnostic the bridge must show; vmError names the error class that must be
    // pending afterwards.
    const char* text;
    const char* vmError;
};

// Shared by the three cases that remove the exception class.
const std::string kMissingException =
    "C_KX_MEDIA --  FindClass sur kx/util/kxmedia/KXMediaNativeException retourne null";

// A case with a nonzero failingOrdinal makes that engine call fail with -12, so the bridge must
// raise its own exception and finds its class or constructor gone; a case with 0 succeeds in the
// engine and fails only when building the result object.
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
         // The handle is narrowed to jint only so that it can be rendered; the case expects 0, the
         // handle of a failed create.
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

// Each case must show exactly one diagnostic with the expected text, leave the virtual machine's
// own lookup error pending rather than one the bridge raised, and construct no Java object.
TEST_P(Diagnostics, ShowTheirTextOnceAndRaiseNothingOfTheirOwn) {
    const DiagnosticCase& c = GetParam();
    const jlong handle = matrix();
    // Counting the objects built before any class is removed lets the last check show that the
    // bridge built nothing, not even a partial result.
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

// Test names keep only the letters and digits of each case name, so "exception class missing,
// setter" becomes "exceptionclassmissingsetter", a name gtest accepts.
INSTANTIATE_TEST_SUITE_P(Media, Diagnostics, ::testing::ValuesIn(kDiagnostics), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

}  // namespace
}  // namespace mediatest
