// The stand-in engine answers consistently and survives concurrent calls on one matrix.
#include "media/engine.h"
#include "standin/control.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test starts from standinReset() and gets one matrix from oxCreateMatrix(4, 2, 48000);
// TearDown expects the deletion to succeed, so every test must leave that matrix valid and
// undeleted.
class Standin : public ::testing::Test {
protected:
    void SetUp() override {
        standinReset();
        ASSERT_EQ(oxCreateMatrix(4, 2, 48000, &matrix), 0);
    }
    void TearDown() override { EXPECT_EQ(oxDeleteMatrix(matrix), 0); }
    MatrixRef matrix = 0;
};

// One integer setting with the calls that write and read it; std::function lets each lambda fix
// its own indices, so the loop below passes only the matrix and the value.
struct SetGetPair {
    const char* name;
    std::function<EngineStatus(MatrixRef, std::int32_t)> set;
    std::function<EngineStatus(MatrixRef, std::int32_t*)> get;
};

TEST_F(Standin, SetGetPairsRoundTrip) {
    ASSERT_EQ(oxInsertInputProcessor(matrix, 1, 0, 0), 0);  // Gain: -96 to 12
    ASSERT_EQ(oxInsertOutputProcessor(matrix, 1, 0, 0), 0);
    // The indices are fixed per pair; the two param-value pairs address the chain entries inserted
    // just above, at input 1 and output 1, position 0.
    const SetGetPair pairs[] = {
        {"connection", [](MatrixRef m, std::int32_t v) { return oxSetMatrixInputConnection(m, 3, 1, 1, 0, v); },
         [](MatrixRef m, std::int32_t* v) { return oxGetMatrixInputConnection(m, 3, 1, 1, 0, v); }},
        {"input state", [](MatrixRef m, std::int32_t v) { return oxSetInputState(m, 2, 5, v); },
         [](MatrixRef m, std::int32_t* v) { return oxGetInputState(m, 2, 5, v); }},
        {"input meter point", [](MatrixRef m, std::int32_t v) { return oxSetInputMeterPoint(m, 0, v); },
         [](MatrixRef m, std::int32_t* v) { return oxGetInputMeterPoint(m, 0, v); }},
        {"input param value", [](MatrixRef m, std::int32_t v) { return oxSetInputProcessorParamValue(m, 1, 0, 0, v); },
         [](MatrixRef m, std::int32_t* v) { return oxGetInputProcessorParamValue(m, 1, 0, 0, v); }},
        {"input live priority", [](MatrixRef m, std::int32_t v) { return oxSetInputLivePriority(m, 3, v); },
         [](MatrixRef m, std::int32_t* v) { return oxGetInputLivePriority(m, 3, v); }},
        {"input live mode", [](MatrixRef m, std::int32_t v) { return oxSetInputLiveMode(m, 3, v); },
         [](MatrixRef m, std::int32_t* v) { return oxGetInputLiveMode(m, 3, v); }},
        {"input osc frequency", [](MatrixRef m, std::int32_t v) { return oxSetInputOscFrequency(m, 2, v); },
         [](MatrixRef m, std::int32_t* v) { return oxGetInputOscFrequency(m, 2, v); }},
        {"input osc type", [](MatrixRef m, std::int32_t v) { return oxSetInputOscType(m, 2, v); },
         [](MatrixRef m, std::int32_t* v) { return oxGetInputOscType(m, 2, v); }},
        {"input stream priority", [](MatrixRef m, std::int32_t v) { return oxSetInputStreamPriority(m, 0, v); },
         [](MatrixRef m, std::int32_t* v) { return oxGetInputStreamPriority(m, 0, v); }},
        {"output state", [](MatrixRef m, std::int32_t v) { return oxSetOutputState(m, 1, 3, v); },
         [](MatrixRef m, std::int32_t* v) { return oxGetOutputState(m, 1, 3, v); }},
        {"output meter point", [](MatrixRef m, std::int32_t v) { return oxSetOutputMeterPoint(m, 1, v); },
         [](MatrixRef m, std::int32_t* v) { return oxGetOutputMeterPoint(m, 1, v); }},
        {"output param value",
         [](MatrixRef m, std::int32_t v) { return oxSetOutputProcessorParamValue(m, 1, 0, 0, v); },
         [](MatrixRef m, std::int32_t* v) { return oxGetOutputProcessorParamValue(m, 1, 0, 0, v); }},
    };
    for (const SetGetPair& pair : pairs) {
        SCOPED_TRACE(pair.name);
        // -7, 0 and 11 all lie inside the gain range noted above, so the param-value pairs must
        // accept them as the plain settings do.
        for (std::int32_t value : {-7, 0, 11}) {
            ASSERT_EQ(pair.set(matrix, value), 0);
            // 12345 is none of the written values, so a get that reports success without writing
            // anything fails the comparison.
            std::int32_t read = 12345;
            ASSERT_EQ(pair.get(matrix, &read), 0);
            EXPECT_EQ(read, value);
        }
    }
    // Volumes keep every bit: sign and fraction.
    for (float volume : {-0.0015f, 0.75f, -0.0f}) {
        float read = 1;
        ASSERT_EQ(oxSetInputVolume(matrix, 1, 1, volume), 0);
        ASSERT_EQ(oxGetInputVolume(matrix, 1, 1, &read), 0);
        // The bytes are compared, not the values: EXPECT_EQ would count -0.0f and 0.0f as equal
        // and miss a lost sign bit.
        EXPECT_EQ(std::memcmp(&read, &volume, sizeof volume), 0);
        ASSERT_EQ(oxSetOutputVolume(matrix, 0, 1, volume), 0);
        ASSERT_EQ(oxGetOutputVolume(matrix, 0, 1, &read), 0);
        EXPECT_EQ(std::memcmp(&read, &volume, sizeof volume), 0);
    }
}

TEST_F(Standin, CataloguesDescribeFormatsProcessorsAndRanges) {
    char text[kEngineTextCapacity];
    std::int32_t value = 0;
    const std::int32_t formats = oxGetMatrixNofCodecFormats(matrix);
    ASSERT_GE(formats, 3);
    size_t longest = 0;
    for (std::int32_t format = 0; format < formats; ++format) {
        ASSERT_EQ(oxGetMatrixCodecFormatDescription(matrix, format, text, sizeof text, &value), 0);
        longest = std::max(longest, std::strlen(text));
    }
    // Some description must be exactly kEngineTextCapacity - 1 characters long, filling the buffer
    // with only the terminator left over.
    EXPECT_EQ(longest, kEngineTextCapacity - 1u) << "one text fills the buffer";
    // The index formats is one past the last description, so it must be refused.
    EXPECT_NE(oxGetMatrixCodecFormatDescription(matrix, formats, text, sizeof text, &value), 0);
    // Format 3 with a 100-byte buffer: its text is expected not to fit, and the call must fail
    // rather than truncate.
    EXPECT_NE(oxGetMatrixCodecFormatDescription(matrix, 3, text, 100, &value), 0)
        << "a text that does not fit is refused";

    const std::int32_t processors = oxGetMatrixNofProcessors(matrix);
    ASSERT_GE(processors, 2);
    for (std::int32_t processor = 0; processor < processors; ++processor) {
        std::int32_t params = -1;
        ASSERT_EQ(oxGetMatrixProcessorName(matrix, processor, text, sizeof text), 0);
        ASSERT_EQ(oxGetMatrixProcessorNofParams(matrix, processor, &params), 0);
        ASSERT_GE(params, 1);
        for (std::int32_t param = 0; param < params; ++param) {
            std::int32_t min = 0, max = 0;
            ASSERT_EQ(oxGetMatrixProcessorParamName(matrix, processor, param, text, sizeof text), 0);
            EXPECT_GT(std::strlen(text), 0u);
            ASSERT_EQ(oxGetMatrixProcessorParamMinMax(matrix, processor, param, &min, &max), 0);
            EXPECT_LT(min, max);
        }
        // params is one past the last parameter index, so the name lookup must fail.
        EXPECT_NE(oxGetMatrixProcessorParamName(matrix, processor, params, text, sizeof text), 0);
    }

    // A chain entry takes values within its parameter's range only, and names them.
    ASSERT_EQ(oxInsertInputProcessor(matrix, 0, 0, 0), 0);
    std::int32_t index = -1;
    ASSERT_EQ(oxGetInputProcessorIndex(matrix, 0, 0, &index), 0);
    EXPECT_EQ(index, 0);
    // 13 is one above the top of the gain range noted in the first test, so the set must fail.
    EXPECT_NE(oxSetInputProcessorParamValue(matrix, 0, 0, 0, 13), 0);
    // The value to describe is passed in (-6), not read from the entry, and its text is expected
    // to carry the unit.
    ASSERT_EQ(oxGetInputProcessorParamValueText(matrix, 0, 0, 0, -6, text, sizeof text), 0);
    EXPECT_STREQ(text, "-6 dB");
    ASSERT_EQ(oxRemoveInputProcessor(matrix, 0, 0), 0);
    // After the removal nothing is at position 0 of input 0's chain, so the index lookup fails.
    EXPECT_NE(oxGetInputProcessorIndex(matrix, 0, 0, &index), 0);
}

TEST_F(Standin, StartsAndStopsFilesAndStreams) {
    struct Activity {
        const char* name;
        // Plain function pointers with the engine's calling convention, so the engine functions go
        // into the table directly.
        EngineStatus(KX_ENGINE_CALL* start)(MatrixRef, std::int32_t, const char*, std::int32_t);
        EngineStatus(KX_ENGINE_CALL* stop)(MatrixRef, std::int32_t);
        EngineStatus(KX_ENGINE_CALL* state)(MatrixRef, std::int32_t, std::int32_t*);
    };
    for (const Activity& activity :
         {Activity{"message file", oxStartInputMessageFile, oxStopInputMessageFile, oxGetInputMessagePlaybackState},
          Activity{"input stream", oxStartInputStream, oxStopInputStream, oxGetInputStreamState},
          Activity{"recording", oxStartOutputRecordFile, oxStopOutputRecordFile, oxGetOutputRecordState},
          Activity{"output stream", oxStartOutputStream, oxStopOutputStream, oxGetOutputStreamState}}) {
        SCOPED_TRACE(activity.name);
        std::int32_t state = -1;
        // The empty name is refused first, then a valid start on the same channel 1 must succeed.
        EXPECT_NE(activity.start(matrix, 1, "", 0), 0) << "nothing to start without a name";
        ASSERT_EQ(activity.start(matrix, 1, "annonce.wav", 2), 0);
        ASSERT_EQ(activity.state(matrix, 1, &state), 0);
        // 1 is expected while the activity runs and 0 after it has been stopped.
        EXPECT_EQ(state, 1);
        ASSERT_EQ(activity.stop(matrix, 1), 0);
        ASSERT_EQ(activity.state(matrix, 1, &state), 0);
        EXPECT_EQ(state, 0);
    }
}

TEST_F(Standin, ControlsApplyToTheNextCallOnly) {
    // Arms call kind 22 to return -42 once; the three oxGetInputMeterPoint calls below are
    // expected to be the ones counted under 22.
    standinFailNext(22, -42);
    std::int32_t value = 77;
    EXPECT_EQ(oxGetInputMeterPoint(matrix, 0, &value), -42);
    // A failed call leaves its output untouched.
    EXPECT_EQ(value, 77);
    standinSucceedSilentlyNext(22);
    EXPECT_EQ(oxGetInputMeterPoint(matrix, 0, &value), 0);
    // A silent success returns 0 but still writes nothing, so 77 remains.
    EXPECT_EQ(value, 77);
    EXPECT_EQ(oxGetInputMeterPoint(matrix, 0, &value), 0);
    // With nothing armed, the stored value is written, 0 since the reset.
    EXPECT_EQ(value, 0);
    EXPECT_EQ(standinCallCount(22), 3);
    standinFailNext(3, -8);
    // oxGetMatrixNofInputs returns its count directly, so the armed -8 replaces the count; the
    // next call gives 4, the inputs the matrix was created with.
    EXPECT_EQ(oxGetMatrixNofInputs(matrix, -1), -8);
    EXPECT_EQ(oxGetMatrixNofInputs(matrix, -1), 4);
}

// Eight threads share four inputs through t % 4, so threads t and t + 4 insert, connect and remove
// on the same input at the same time.
TEST_F(Standin, ConcurrentCallsOnOneMatrixKeepItConsistent) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 500;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::int32_t input = t % 4;
            for (int round = 0; round < kRounds; ++round) {
                std::int32_t value = 0;
                float volume = 0;
                // Each thread removes only after its own insertion, so a chain is never empty here.
                failures += oxInsertInputProcessor(matrix, input, 0, t % 3) != 0;
                failures += oxSetMatrixInputConnection(matrix, input, t % 2, 0, 1, round) != 0;
                failures += oxGetMatrixInputConnection(matrix, input, t % 2, 0, 1, &value) != 0;
                // The volume slot (input, t) belongs to a single thread, so it must read back this
                // round's value; the connection read is not compared, because threads t and t + 4
                // share it.
                failures += oxSetInputVolume(matrix, input, t, static_cast<float>(round)) != 0;
                failures += oxGetInputVolume(matrix, input, t, &volume) != 0 || volume != static_cast<float>(round);
                failures += oxRemoveInputProcessor(matrix, input, 0) != 0;
                MatrixRef other = 0;
                // Creating and deleting a separate matrix runs alongside the work on the shared
                // one.
                failures += oxCreateMatrix(1, 1, 0, &other) != 0 || oxDeleteMatrix(other) != 0;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    std::int32_t index = 0;
    // Every insert was matched by a remove, so each chain must end empty and position 0 must not
    // resolve.
    for (std::int32_t input = 0; input < 4; ++input)
        EXPECT_NE(oxGetInputProcessorIndex(matrix, input, 0, &index), 0) << "chain left empty";
    // Some call is expected exactly once per round per thread: 8 × 500 = 4000 calls counted under
    // 19.
    EXPECT_EQ(standinCallCount(19), kThreads * kRounds);
}

}  // namespace
