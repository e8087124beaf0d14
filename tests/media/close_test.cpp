// Deleting a matrix while other threads call with it: the delete waits for the calls in flight,
// later calls are refused before the engine, and the engine never sees a deleted matrix. The
// stand-in holds a call inside the engine on request and counts every call on a deleted matrix.
#include "tests/media/media_fixture.h"

#include "media/frame.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/support.h"

namespace mediatest {

using namespace kx;

namespace {

#define MEDIA(method) KX_NATIVE(library(), Java_kx_util_kxmedia_KXMediaNative_##method)

constexpr int kMeterValue = 23;  // oxGetInputMeterValue
constexpr int kMeterPoint = 22;  // oxGetInputMeterPoint
constexpr int kDelete = 2;       // oxDeleteMatrix

// What a call on its own thread left pending: "", the exception's class and message, or for
// a KXMediaNativeException its status.
std::string pendingOf(jnihost::Host& own) {
    if (!own.pending()) return "";
    const jnihost::PendingException& pending = own.exception();
    std::string text = pending.className + ": " +
                       (pending.className == kExceptionClass ? "status " + std::to_string(pending.status())
                                                             : jnihost::narrow(pending.message()));
    own.clearPending();
    return text;
}

// Waits (up to 10 s) until a delete has marked the matrix closing: calls on it are refused
// from then on.
bool awaitClosing(jlong handle) {
    jnihost::Host own;
    for (int i = 0; i < 10000; ++i) {
        KX_NATIVE(library(), Java_kx_util_kxmedia_KXMediaNative_getMatrixNofOutputs)
        (own.env(), own.receiver(), handle, -1);
        if (own.pending())
            return pendingOf(own) == "java/lang/IllegalArgumentException: matrix handle " + std::to_string(handle) +
                                         " designates no matrix";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

using MatrixClose = MediaTest;

// A meter read held inside the engine, as a timer thread's is when the application closes the
// matrix: the delete waits for it, calls begun meanwhile are refused before the engine (a
// second delete too), and the engine deletes only after the read returned. Once with an engine
// that refuses the delete (the matrix is live and usable again), then with one that deletes.
TEST_F(MatrixClose, DeleteWaitsForTheCallInsideTheEngineAndRefusesCallsBegunMeanwhile) {
    const int live = standinLiveMatrices();
    const jlong handle = MEDIA(createMatrix)(env(), cls(), 4, 2, 0);
    ASSERT_EQ(takePending(), "");
    for (const jint engineAnswer : {-9, 0}) {
        SCOPED_TRACE(engineAnswer);
        standinReset();
        if (engineAnswer != 0) standinFailNext(kDelete, engineAnswer);
        standinHoldNext(kMeterValue);
        std::string readOutcome, deleteOutcome;
        bool readGaveAValue = false;
        std::thread reader([&] {
            jnihost::Host own;
            readGaveAValue = MEDIA(getInputMeterValue)(own.env(), own.receiver(), handle, 0) != nullptr;
            readOutcome = pendingOf(own);
        });
        ASSERT_EQ(standinAwaitHeld(10000), 1) << "the read never reached the engine";
        std::thread deleter([&] {
            jnihost::Host own;
            MEDIA(deleteMatrix)(own.env(), own.receiver(), handle);
            deleteOutcome = pendingOf(own);
        });
        const bool closing = awaitClosing(handle);
        EXPECT_TRUE(closing) << "the delete never began";
        if (closing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(standinCallCount(kDelete), 0) << "the engine was handed the matrix under the read";
            // Begun while the delete waits: refused before the engine, whatever the engine
            // answers the delete afterwards.
            EXPECT_EQ(MEDIA(getInputMeterPoint)(env(), cls(), handle, 0), 0);
            EXPECT_EQ(takePendingWithMessage(), noMatrix(handle));
            MEDIA(deleteMatrix)(env(), cls(), handle);
            EXPECT_EQ(takePendingWithMessage(), noMatrix(handle)) << "a second delete";
            EXPECT_EQ(standinCallCount(kMeterPoint), 0);
            EXPECT_EQ(standinCallCount(kDelete), 0);
        }
        standinRelease();
        reader.join();
        deleter.join();

        EXPECT_TRUE(readGaveAValue);
        EXPECT_EQ(readOutcome, "");
        EXPECT_EQ(standinCallCount(kDelete), 1);
        EXPECT_LT(standinLastReturned(kMeterValue), standinLastEntered(kDelete)) << "the read returns, then the delete";
        EXPECT_EQ(standinCallsOnDeletedMatrices(), 0);
        if (engineAnswer != 0) {
            EXPECT_EQ(deleteOutcome, std::string(kExceptionClass) + ": status " + std::to_string(engineAnswer));
            EXPECT_EQ(MEDIA(getMatrixNofInputs)(env(), cls(), handle, -1), 4) << "refused: the matrix stays usable";
            EXPECT_EQ(takePending(), "");
        } else {
            EXPECT_EQ(deleteOutcome, "");
            EXPECT_EQ(standinLiveMatrices(), live);
            EXPECT_EQ(MEDIA(getMatrixNofInputs)(env(), cls(), handle, -1), 0);
            EXPECT_EQ(takePendingWithMessage(), noMatrix(handle));
        }
    }
}

// A delete the engine refuses, racing a second delete: the second, begun while the first waits
// on the engine, raises "designates no matrix" although the matrix is live again afterwards;
// the first raises the engine's status, and the handle serves calls and a later delete.
TEST_F(MatrixClose, SecondDeleteDuringARefusedOneRaisesAndTheMatrixStaysLive) {
    const jlong handle = MEDIA(createMatrix)(env(), cls(), 4, 2, 0);
    ASSERT_EQ(takePending(), "");
    standinFailNext(kDelete, -9);
    standinHoldNext(kDelete);
    std::string firstOutcome;
    std::thread first([&] {
        jnihost::Host own;
        MEDIA(deleteMatrix)(own.env(), own.receiver(), handle);
        firstOutcome = pendingOf(own);
    });
    ASSERT_EQ(standinAwaitHeld(10000), 1) << "the first delete never reached the engine";
    MEDIA(deleteMatrix)(env(), cls(), handle);
    EXPECT_EQ(takePendingWithMessage(), noMatrix(handle)) << "the second delete";
    standinRelease();
    first.join();
    EXPECT_EQ(firstOutcome, std::string(kExceptionClass) + ": status -9");
    EXPECT_EQ(standinCallCount(kDelete), 1);
    EXPECT_EQ(MEDIA(getMatrixNofInputs)(env(), cls(), handle, -1), 4) << "live again";
    MEDIA(deleteMatrix)(env(), cls(), handle);
    EXPECT_EQ(takePending(), "");
    EXPECT_EQ(standinCallCount(kDelete), 2);
}

// The shutdown of an audio application many times over: one thread deletes matrix after matrix
// while others call on the very matrix being deleted, a method of each family in turn. Every
// call either is served or raises "designates no matrix"; the engine never receives a deleted
// matrix, and every delete succeeds.
TEST_F(MatrixClose, OneDeleterAgainstSeveralCallersNeverHandsTheEngineADeletedMatrix) {
    constexpr int kMatrices = 300;
    constexpr int kCallers = 3;
    const int live = standinLiveMatrices();
    std::vector<jlong> handles;
    for (int i = 0; i < kMatrices; ++i) {
        handles.push_back(MEDIA(createMatrix)(env(), cls(), 4, 2, 0));
        ASSERT_EQ(takePending(), "");
    }
    standinReset();
    std::atomic<int> current{0};  // the matrix being deleted
    std::atomic<bool> done{false};
    std::atomic<int> served{0}, refused{0};
    std::vector<std::string> faults[kCallers];
    auto callOn = [&](int caller) {
        jnihost::Host own;
        JNIEnv* e = own.env();
        jclass c = own.receiver();
        jstring name = own.latin1("annonce.wav");
        for (unsigned turn = 0; !done.load(); ++turn) {
            const int index = current.load();
            if (index >= kMatrices) break;
            const jlong handle = handles[static_cast<size_t>(index)];
            std::string result;
            switch (turn % 6) {
                case 0: result = describe(own, MEDIA(getMatrixNofInputs)(e, c, handle, -1)); break;
                case 1: result = describe(own, MEDIA(getInputMeterPoint)(e, c, handle, 0)); break;
                case 2: MEDIA(setInputVolume)(e, c, handle, 1, 0, 0.5f); break;
                case 3: result = describe(own, MEDIA(getMatrixProcessorName)(e, c, handle, 0)); break;
                case 4: result = describe(own, MEDIA(getInputMeterValue)(e, c, handle, 0)); break;
                case 5: MEDIA(startInputMessageFile)(e, c, handle, 1, name, 0); break;
            }
            const std::string outcome = pendingOf(own);
            if (outcome.empty()) {
                ++served;
                if (turn % 6 == 0 && result != "int 4") faults[caller].push_back("plain getter gave " + result);
            } else if (outcome == noMatrix(handle)) {
                ++refused;
            } else if (faults[caller].size() < 5) {
                faults[caller].push_back(outcome);
            }
        }
    };
    std::vector<std::thread> callers;
    for (int caller = 0; caller < kCallers; ++caller) callers.emplace_back(callOn, caller);
    std::vector<std::string> deleteFaults;
    for (int index = 0; index < kMatrices; ++index) {
        // Give the callers a moment on this matrix before deleting it.
        for (int i = 0; i < 4; ++i) std::this_thread::yield();
        MEDIA(deleteMatrix)(env(), cls(), handles[static_cast<size_t>(index)]);
        const std::string outcome = takePendingWithMessage();
        if (!outcome.empty()) deleteFaults.push_back(outcome);
        current.store(index + 1);
    }
    done.store(true);
    for (std::thread& caller : callers) caller.join();

    EXPECT_EQ(standinCallsOnDeletedMatrices(), 0);
    EXPECT_TRUE(deleteFaults.empty()) << deleteFaults.size() << " deletes failed, first: " << deleteFaults[0];
    for (int caller = 0; caller < kCallers; ++caller)
        EXPECT_TRUE(faults[caller].empty()) << "caller " << caller << ": " << faults[caller][0];
    EXPECT_EQ(standinCallCount(kDelete), kMatrices);
    EXPECT_EQ(standinLiveMatrices(), live);
    EXPECT_GT(served.load(), 0) << "no call was served: the callers never met a live matrix";
    std::printf("calls served %d, refused %d\n", served.load(), refused.load());
}

}  // namespace
}  // namespace mediatest
