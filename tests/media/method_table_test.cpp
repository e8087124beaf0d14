// Every native method of KXMedia but createMatrix and deleteMatrix, driven through one table:
// success, failed statuses, an engine that succeeds without writing, the operation called
// and the arguments it receives, the handles of no matrix (0, a deleted matrix's), and Java
// strings. The volumes' float bits are checked on their own below.
#include "tests/media/media_fixture.h"

#include "media/frame.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <type_traits>

namespace mediatest {

using namespace kx;

namespace {

using Ints = std::vector<jint>;
using Call = std::string (*)(jnihost::Host& host, jlong handle, const Ints& ints, jstring text);

// Reinterprets the 32 bits as a float without numeric conversion, so a row can name a volume by
// its exact bit pattern, NaN payloads and signed zeros included; memcpy does this without breaking
// the language's aliasing rules.
jfloat floatOf(std::int32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
// The reverse of floatOf, so returned volumes are compared bit for bit: a float == would count
// -0.0 equal to 0.0 and a NaN unequal to itself.
std::uint32_t bitsOf(jfloat value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Runs one call of an export and turns its result into the text the table rows compare against,
// such as "int 4" or "void".
template <class Invoke>
std::string describeResult(jnihost::Host& host, Invoke invoke) {
    // Chosen at compile time from the lambda's return type: a void export has nothing to describe,
    // so it is run for its effects and reported by describeVoid(), while any other result is
    // passed to describe with the host.
    if constexpr (std::is_void_v<decltype(invoke())>) {
        invoke();
        return describeVoid();
    } else {
        return describe(host, invoke());
    }
}

// Names the export Java_kx_util_kxmedia_KXMediaNative_<method> as KX_NATIVE obtains it from
// library(); the CALL macro and the Volumes test both call through it.
#define MEDIA(method) KX_NATIVE(library(), Java_kx_util_kxmedia_KXMediaNative_##method)
// A table's call of an exported method, its result described. The arguments name the handle
// m, the case's ints i and its Java string s.
#define CALL(method, ...)                                                                                        \
    [](jnihost::Host& h, [[maybe_unused]] jlong m, [[maybe_unused]] const Ints& i, [[maybe_unused]] jstring s) { \
        return describeResult(h, [&] { return MEDIA(method)(h.env(), h.receiver(), __VA_ARGS__); });             \
    }

// LLONG_MIN is outside the range of every jint, so it can never equal an integer argument the
// engine records; where it appears, ArgumentsReachTheEngineUnchangedAndInOrder only checks that
// the received value is non-zero.
constexpr long long kAddress = LLONG_MIN;  // expected argument: some non-null address
// The buffer capacity a text getter hands the engine, expected right after the buffer's address.
constexpr long long kText = kEngineTextCapacity;
// setOutputVolume's odd int INT_MIN becomes the float whose bits are 0x80000000, and the engine
// records those bits as the positive value 0x80000000 rather than as INT_MIN sign-extended, so the
// expected argument differs from the odd int.
constexpr long long kMinusZero = 0x80000000LL;  // float bits as the engine records them

// plain rows return the engine's result as it is and never raise; tested rows check the engine
// status, raise on a non-zero one and then return the failure result.
enum class Family { plain, tested };

// One row per exported method. valid drives the success, failure and silent tests; odd drives only
// the argument check.
struct Case {
    const char* name;
    int ordinal;
    Family family;
    Call call;
    Ints valid;                              // arguments the engine accepts on the prepared matrix
    Ints odd;                                // extreme arguments, to see them arrive unchanged
    std::vector<long long> engineArguments;  // for odd, after the matrix reference
    // Descriptions of the result after a success with valid arguments, after a failed status, and
    // after a success that wrote nothing.
    std::string success, failure, silent;
    const char16_t* javaText = nullptr;  // the Java string passed, if the method takes one
    const char* engineText = nullptr;    // the 8-bit text the engine then receives
    const char* textName = nullptr;      // the Java parameter's name
};

// A plain getter's row: the engine receives the odd ints as they are, and nothing raises.
Case plain(const char* name, int ordinal, Call call, Ints valid, Ints odd, std::string success, std::string silent) {
    // Each odd jint is widened to long long: a plain getter passes no output address, so the
    // engine receives exactly the odd ints.
    std::vector<long long> engineArguments(odd.begin(), odd.end());
    // failure stays empty because no test reads it for a plain row: the failed-status test
    // compares with describe(status) and the no-matrix test expects "int 0".
    return {name, ordinal, Family::plain, call, valid, odd, engineArguments, success, "", silent};
}
// A row of a method that tests the engine status.
Case tested(const char* name, int ordinal, Call call, Ints valid, Ints odd, std::vector<long long> engineArguments,
            std::string success, std::string failure, std::string silent, const char16_t* javaText = nullptr,
            const char* engineText = nullptr, const char* textName = nullptr) {
    // Unlike plain rows, engineArguments is given by hand, with kAddress for each output buffer
    // and kText for each capacity, placed where the engine receives them.
    return {name,    ordinal, Family::tested, call,     valid,      odd,     engineArguments,
            success, failure, silent,         javaText, engineText, textName};
}

// Rows are matched to engine operations by ordinal, not by position. For example,
// getMatrixCodecFormatDescription's odd {INT_MIN} must reach the engine as INT_MIN, then a
// non-null address, then kEngineTextCapacity, then another address. The silent results show the
// cells the wrappers preset before calling, such as -1 for getMatrixInputConnection and (-1, -1)
// for the pair getters.
const Case kCases[] = {
    // Topology and catalogues.
    plain("getMatrixNofInputs", 3, CALL(getMatrixNofInputs, m, i[0]), {-1}, {INT_MIN}, "int 4", "int 0"),
    plain("getMatrixNofOutputs", 4, CALL(getMatrixNofOutputs, m, i[0]), {-1}, {INT_MAX}, "int 2", "int 0"),
    plain("getMatrixInputType", 5, CALL(getMatrixInputType, m, i[0]), {2}, {-7}, "int 2", "int 0"),
    plain("getMatrixOutputType", 6, CALL(getMatrixOutputType, m, i[0]), {1}, {0x7FFF0001}, "int 1", "int 0"),
    tested("setMatrixInputConnection", 7, CALL(setMatrixInputConnection, m, i[0], i[1], i[2], i[3], i[4]),
           {3, 1, 0, 1, 80}, {-1, INT_MIN, 2, INT_MAX, -80}, {-1, INT_MIN, 2, INT_MAX, -80}, "void", "void", "void"),
    tested("getMatrixInputConnection", 8, CALL(getMatrixInputConnection, m, i[0], i[1], i[2], i[3]), {3, 1, 0, 1},
           {4, -3, INT_MAX, INT_MIN}, {4, -3, INT_MAX, INT_MIN, kAddress}, "int 0", "int 0", "int -1"),
    plain("getMatrixNofCodecFormats", 9, CALL(getMatrixNofCodecFormats, m), {}, {}, "int 4", "int 0"),
    tested("getMatrixCodecFormatDescription", 10, CALL(getMatrixCodecFormatDescription, m, i[0]), {1}, {INT_MIN},
           {INT_MIN, kAddress, kText, kAddress}, "string \"G.711 loi A (t\\u00E9l\\u00E9phonie),8000\"", "null",
           "string \",0\""),
    tested("getMatrixAudioFileDescription", 11, CALL(getMatrixAudioFileDescription, m, s), {}, {},
           {kAddress, kAddress, kAddress}, "KXMediaNativeAudioFileDesc(2, 48000)", "null",
           "KXMediaNativeAudioFileDesc(-1, -1)", u"caf\u00E9.wav", "caf\xE9.wav", "fileName"),
    plain("getMatrixNofProcessors", 12, CALL(getMatrixNofProcessors, m), {}, {}, "int 3", "int 0"),
    tested("getMatrixProcessorName", 13, CALL(getMatrixProcessorName, m, i[0]), {1}, {-2}, {-2, kAddress, kText},
           "string \"\\u00C9galiseur\"", "null", "string \"\""),
    tested("getMatrixProcessorNofParams", 14, CALL(getMatrixProcessorNofParams, m, i[0]), {2}, {INT_MAX},
           {INT_MAX, kAddress}, "int 3", "int 0", "int -1"),
    tested("getMatrixProcessorParamName", 15, CALL(getMatrixProcessorParamName, m, i[0], i[1]), {2, 2}, {-1, INT_MIN},
           {-1, INT_MIN, kAddress, kText}, "string \"Attaque\"", "null", "string \"\""),
    tested("getMatrixProcessorParamMinMax", 16, CALL(getMatrixProcessorParamMinMax, m, i[0], i[1]), {2, 1},
           {INT_MIN, INT_MAX}, {INT_MIN, INT_MAX, kAddress, kAddress}, "KXMediaNativeParamMinMax(1, 20)", "null",
           "KXMediaNativeParamMinMax(-1, -1)"),

    // Inputs: the prepared input 1 answers with values of its own.
    tested("setInputState", 17, CALL(setInputState, m, i[0], i[1], i[2]), {1, 0, 1}, {-1, INT_MIN, INT_MAX},
           {-1, INT_MIN, INT_MAX}, "void", "void", "void"),
    tested("getInputState", 18, CALL(getInputState, m, i[0], i[1]), {1, 0}, {INT_MAX, -2}, {INT_MAX, -2, kAddress},
           "int 1", "int 0", "int 0"),
    tested("setInputVolume", 19, CALL(setInputVolume, m, i[0], i[1], floatOf(i[2])), {1, 0, 0x3F400000},
           {-1, INT_MIN, 0x00000001}, {-1, INT_MIN, 0x00000001}, "void", "void", "void"),
    tested("getInputVolume", 20, CALL(getInputVolume, m, i[0], i[1]), {1, 0}, {INT_MIN, -1}, {INT_MIN, -1, kAddress},
           "float 0.5", "float 0", "float 0"),
    tested("setInputMeterPoint", 21, CALL(setInputMeterPoint, m, i[0], i[1]), {1, 3}, {-4, INT_MIN}, {-4, INT_MIN},
           "void", "void", "void"),
    tested("getInputMeterPoint", 22, CALL(getInputMeterPoint, m, i[0]), {1}, {-5}, {-5, kAddress}, "int 2", "int 0",
           "int 0"),
    tested("getInputMeterValue", 23, CALL(getInputMeterValue, m, i[0]), {1}, {INT_MIN}, {INT_MIN, kAddress, kAddress},
           "KXMediaNativeValueLeftRight(-21, -22)", "null", "KXMediaNativeValueLeftRight(-1, -1)"),
    tested("insertInputProcessor", 25, CALL(insertInputProcessor, m, i[0], i[1], i[2]), {1, 1, 0}, {-1, -2, -3},
           {-1, -2, -3}, "void", "void", "void"),
    tested("removeInputProcessor", 26, CALL(removeInputProcessor, m, i[0], i[1]), {1, 0}, {INT_MAX, -6}, {INT_MAX, -6},
           "void", "void", "void"),
    tested("getInputProcessorIndex", 24, CALL(getInputProcessorIndex, m, i[0], i[1]), {1, 0}, {-1, INT_MAX},
           {-1, INT_MAX, kAddress}, "int 2", "int 0", "int 0"),
    tested("setInputProcessorParamValue", 27, CALL(setInputProcessorParamValue, m, i[0], i[1], i[2], i[3]),
           {1, 0, 1, 8}, {-1, -2, INT_MIN, INT_MAX}, {-1, -2, INT_MIN, INT_MAX}, "void", "void", "void"),
    tested("getInputProcessorParamValue", 28, CALL(getInputProcessorParamValue, m, i[0], i[1], i[2]), {1, 0, 1},
           {-3, INT_MIN, -4}, {-3, INT_MIN, -4, kAddress}, "int 4", "int 0", "int 0"),
    tested("getInputProcessorParamValueText", 29, CALL(getInputProcessorParamValueText, m, i[0], i[1], i[2], i[3]),
           {1, 0, 2, 250}, {-1, -2, -3, INT_MIN}, {-1, -2, -3, INT_MIN, kAddress, kText}, "string \"250 ms\"", "null",
           "string \"\""),
    tested("setInputLivePriority", 30, CALL(setInputLivePriority, m, i[0], i[1]), {1, 7}, {INT_MIN, -7}, {INT_MIN, -7},
           "void", "void", "void"),
    tested("getInputLivePriority", 31, CALL(getInputLivePriority, m, i[0]), {1}, {-8}, {-8, kAddress}, "int 3", "int 0",
           "int 0"),
    tested("setInputLiveMode", 32, CALL(setInputLiveMode, m, i[0], i[1]), {1, 2}, {-9, INT_MAX}, {-9, INT_MAX}, "void",
           "void", "void"),
    tested("getInputLiveMode", 33, CALL(getInputLiveMode, m, i[0]), {1}, {INT_MAX}, {INT_MAX, kAddress}, "int 1",
           "int 0", "int 0"),
    tested("getInputLiveName", 34, CALL(getInputLiveName, m, i[0]), {1}, {-10}, {-10, kAddress, kText},
           "string \"Entr\\u00E9e 2\"", "null", "string \"\""),
    tested("startInputMessageFile", 35, CALL(startInputMessageFile, m, i[0], s, i[1]), {1, 3}, {INT_MIN, -11},
           {INT_MIN, kAddress, -11}, "void", "void", "void", u"annonce \u00E9\u20AC.wav", "annonce \xE9\x80.wav",
           "fileName"),
    tested("stopInputMessageFile", 36, CALL(stopInputMessageFile, m, i[0]), {1}, {-12}, {-12}, "void", "void", "void"),
    tested("getInputMessagePlaybackState", 37, CALL(getInputMessagePlaybackState, m, i[0]), {1}, {-13}, {-13, kAddress},
           "int 1", "int 0", "int 0"),
    tested("setInputOscFrequency", 39, CALL(setInputOscFrequency, m, i[0], i[1]), {1, 440}, {-14, INT_MIN},
           {-14, INT_MIN}, "void", "void", "void"),
    tested("getInputOscFrequency", 40, CALL(getInputOscFrequency, m, i[0]), {1}, {-15}, {-15, kAddress}, "int 1000",
           "int 0", "int 0"),
    tested("setInputOscType", 41, CALL(setInputOscType, m, i[0], i[1]), {1, 1}, {-16, -17}, {-16, -17}, "void", "void",
           "void"),
    tested("getInputOscType", 42, CALL(getInputOscType, m, i[0]), {1}, {-18}, {-18, kAddress}, "int 2", "int 0",
           "int 0"),
    tested("startInputStream", 43, CALL(startInputStream, m, i[0], s, i[1]), {1, 7}, {INT_MAX, INT_MIN},
           {INT_MAX, kAddress, INT_MIN}, "void", "void", "void", u"flux \u00E9\u20AC", "flux \xE9\x80", "s"),
    tested("stopInputStream", 44, CALL(stopInputStream, m, i[0]), {1}, {-19}, {-19}, "void", "void", "void"),
    tested("getInputStreamState", 45, CALL(getInputStreamState, m, i[0]), {1}, {-20}, {-20, kAddress}, "int 1", "int 0",
           "int 0"),
    tested("setInputStreamPriority", 46, CALL(setInputStreamPriority, m, i[0], i[1]), {1, 9}, {-21, INT_MAX},
           {-21, INT_MAX}, "void", "void", "void"),
    tested("getInputStreamPriority", 47, CALL(getInputStreamPriority, m, i[0]), {1}, {-22}, {-22, kAddress}, "int 5",
           "int 0", "int 0"),

    // Outputs: the prepared output 1 answers with values of its own.
    tested("setOutputState", 48, CALL(setOutputState, m, i[0], i[1], i[2]), {1, 0, 0}, {-1, INT_MAX, -2},
           {-1, INT_MAX, -2}, "void", "void", "void"),
    tested("getOutputState", 49, CALL(getOutputState, m, i[0], i[1]), {1, 0}, {-3, INT_MIN}, {-3, INT_MIN, kAddress},
           "int 1", "int 0", "int 0"),
    tested("setOutputVolume", 50, CALL(setOutputVolume, m, i[0], i[1], floatOf(i[2])), {1, 0, 0x40000000},
           {-4, INT_MAX, INT_MIN}, {-4, INT_MAX, kMinusZero}, "void", "void", "void"),
    tested("getOutputVolume", 51, CALL(getOutputVolume, m, i[0], i[1]), {1, 0}, {-5, -6}, {-5, -6, kAddress},
           "float -0.25", "float 0", "float 0"),
    tested("setOutputMeterPoint", 52, CALL(setOutputMeterPoint, m, i[0], i[1]), {1, 2}, {INT_MIN, -7}, {INT_MIN, -7},
           "void", "void", "void"),
    tested("getOutputMeterPoint", 53, CALL(getOutputMeterPoint, m, i[0]), {1}, {-8}, {-8, kAddress}, "int 1", "int 0",
           "int 0"),
    tested("getOutputMeterValue", 54, CALL(getOutputMeterValue, m, i[0]), {1}, {INT_MAX}, {INT_MAX, kAddress, kAddress},
           "KXMediaNativeValueLeftRight(-21, -22)", "null", "KXMediaNativeValueLeftRight(-1, -1)"),
    tested("insertOutputProcessor", 56, CALL(insertOutputProcessor, m, i[0], i[1], i[2]), {1, 0, 0}, {-9, -10, INT_MIN},
           {-9, -10, INT_MIN}, "void", "void", "void"),
    tested("removeOutputProcessor", 57, CALL(removeOutputProcessor, m, i[0], i[1]), {1, 0}, {-11, -12}, {-11, -12},
           "void", "void", "void"),
    tested("getOutputProcessorIndex", 55, CALL(getOutputProcessorIndex, m, i[0], i[1]), {1, 0}, {INT_MIN, -13},
           {INT_MIN, -13, kAddress}, "int 1", "int 0", "int 0"),
    tested("setOutputProcessorParamValue", 58, CALL(setOutputProcessorParamValue, m, i[0], i[1], i[2], i[3]),
           {1, 0, 0, -3}, {-14, -15, -16, INT_MIN}, {-14, -15, -16, INT_MIN}, "void", "void", "void"),
    tested("getOutputProcessorParamValue", 59, CALL(getOutputProcessorParamValue, m, i[0], i[1], i[2]), {1, 0, 1},
           {-17, INT_MAX, -18}, {-17, INT_MAX, -18, kAddress}, "int 6", "int 0", "int 0"),
    tested("getOutputProcessorParamValueText", 60, CALL(getOutputProcessorParamValueText, m, i[0], i[1], i[2], i[3]),
           {1, 0, 0, -3}, {-19, -20, INT_MIN, INT_MAX}, {-19, -20, INT_MIN, INT_MAX, kAddress, kText},
           "string \"-3 dB\"", "null", "string \"\""),
    tested("getOutputLiveName", 61, CALL(getOutputLiveName, m, i[0]), {1}, {-21}, {-21, kAddress, kText},
           "string \"Sortie 2\"", "null", "string \"\""),
    tested("startOutputRecordFile", 62, CALL(startOutputRecordFile, m, i[0], s, i[1]), {1, 2}, {-22, INT_MAX},
           {-22, kAddress, INT_MAX}, "void", "void", "void", u"prise \u00E9\u20AC.wav", "prise \xE9\x80.wav",
           "fileName"),
    tested("stopOutputRecordFile", 63, CALL(stopOutputRecordFile, m, i[0]), {1}, {INT_MIN}, {INT_MIN}, "void", "void",
           "void"),
    tested("getOutputRecordState", 64, CALL(getOutputRecordState, m, i[0]), {1}, {-23}, {-23, kAddress}, "int 1",
           "int 0", "int 0"),
    tested("startOutputStream", 65, CALL(startOutputStream, m, i[0], s, i[1]), {0, 5}, {-24, -25}, {-24, kAddress, -25},
           "void", "void", "void", u"diffusion \u00E9\u20AC", "diffusion \xE9\x80", "s"),
    tested("stopOutputStream", 66, CALL(stopOutputStream, m, i[0]), {1}, {-26}, {-26}, "void", "void", "void"),
    tested("getOutputStreamState", 67, CALL(getOutputStreamState, m, i[0]), {1}, {INT_MAX}, {INT_MAX, kAddress},
           "int 1", "int 0", "int 0"),
};

// Lets googletest print a parameter as its name instead of dumping its bytes; googletest finds it
// by argument-dependent lookup in Case's namespace.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The highest ordinal of media/engine.h: the table has a row for each of its operations.
int highestOrdinal() {
    // The highest ordinal in the table bounds the loops that check no other operation was called.
    int highest = 0;
    for (const Case& c : kCases) highest = std::max(highest, c.ordinal);
    return highest;
}

// Each test is run once per row. The fixture's matrix(), standin records and pending-exception
// helpers come from MediaTest.
class MethodTable : public MediaTest, public ::testing::WithParamInterface<Case> {
protected:
    // A new Java string is built from the row's UTF-16 text on each call; rows without text pass
    // null.
    jstring javaText() { return GetParam().javaText ? host.string(GetParam().javaText) : nullptr; }
    // Every test except the null-string one goes through here, so string methods always receive
    // the row's text.
    std::string call(jlong handle, const Ints& ints) { return GetParam().call(host, handle, ints, javaText()); }

    // A matrix whose input 1 and output 1 hold settings, a processor chain and running
    // activities of their own, so that no getter's answer is a default; the engine's records
    // start afresh after it.
    jlong preparedMatrix() {
        // The prepared settings are written through the engine functions directly on the matrix
        // reference, not through the exports, so none of them counts as a call of the method under
        // test.
        const jlong handle = matrix();
        const MatrixRef m = referenceOf(handle);
        // Elements of a braced list are evaluated in order, so each operation sees the state left
        // by the previous one; the processors must be inserted before their parameter values are
        // set.
        const EngineStatus statuses[] = {
            oxSetInputState(m, 1, 0, 1),
            oxSetInputVolume(m, 1, 0, 0.5f),
            oxSetInputMeterPoint(m, 1, 2),
            oxInsertInputProcessor(m, 1, 0, 2),  // Compresseur: Seuil, Taux, Attaque
            oxSetInputProcessorParamValue(m, 1, 0, 1, 4),
            oxSetInputLivePriority(m, 1, 3),
            oxSetInputLiveMode(m, 1, 1),
            oxSetInputOscType(m, 1, 2),
            oxSetInputStreamPriority(m, 1, 5),
            oxStartInputMessageFile(m, 1, "annonce.wav", 0),
            oxStartInputStream(m, 1, "flux", 0),
            oxSetOutputState(m, 1, 0, 1),
            oxSetOutputVolume(m, 1, 0, -0.25f),
            oxSetOutputMeterPoint(m, 1, 1),
            oxInsertOutputProcessor(m, 1, 0, 1),  // Égaliseur: Graves, Aigus
            oxSetOutputProcessorParamValue(m, 1, 0, 1, 6),
            oxStartOutputRecordFile(m, 1, "prise.wav", 0),
            oxStartOutputStream(m, 1, "diffusion", 0),
        };
        // A preparation step that fails would leave a getter answering its default, so each status
        // must be 0.
        for (EngineStatus status : statuses) EXPECT_EQ(status, 0);
        // Clears the engine's call records and injected outcomes, so the counts and arguments
        // checked afterwards come from the tested call alone.
        standinReset();
        return handle;
    }
};

// A success must return the answer of the row's own operation on the prepared matrix, raise
// nothing, and call that operation exactly once and no other.
TEST_P(MethodTable, SucceedsWithTheEngineAnswerFromItsOwnOperation) {
    const Case& c = GetParam();
    EXPECT_EQ(call(preparedMatrix(), c.valid), c.success);
    EXPECT_EQ(takePending(), "");
    for (int ordinal = 1; ordinal <= highestOrdinal(); ++ordinal)
        EXPECT_EQ(standinCallCount(ordinal), ordinal == c.ordinal ? 1 : 0) << "operation " << ordinal;
}

// Any non-zero status counts as a failure, positive ones and the int extremes included.
TEST_P(MethodTable, FailedStatusIsRaisedWithTheFailureResult) {
    const Case& c = GetParam();
    const jlong handle = preparedMatrix();
    // The statuses cover both signs and both limits of jint, so no sign or range test in the
    // wrapper can hide a failure.
    for (jint status : {1, -1, 4711, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(status);
        standinFailNext(c.ordinal, status);
        // A plain getter returns the injected status as its answer: status -1 must describe as
        // "int -1", and nothing is raised.
        if (c.family == Family::plain) {
            // The answer is the result, whatever its sign; nothing is raised.
            EXPECT_EQ(call(handle, c.valid), describe(host, status));
            EXPECT_EQ(takePending(), "");
        } else {
            // Counting the objects the host constructed shows that a pair getter builds no result
            // object on failure, only the exception.
            const size_t constructedBefore = host.constructed().size();
            EXPECT_EQ(call(handle, c.valid), c.failure);
            // The raised exception must carry the injected status unchanged.
            EXPECT_EQ(raisedStatus(), status);
            EXPECT_EQ(host.constructed().size(), constructedBefore + 1) << "only the exception is built";
        }
    }
}

// The engine reports success without writing its outputs, so the answer is whatever the wrapper
// put in its cells first, for example "int -1" for getMatrixInputConnection and "string \"\"" for
// the text getters.
TEST_P(MethodTable, EngineSucceedingWithoutWritingGivesThePresetCells) {
    const Case& c = GetParam();
    const jlong handle = preparedMatrix();
    standinSucceedSilentlyNext(c.ordinal);
    EXPECT_EQ(call(handle, c.valid), c.silent);
    EXPECT_EQ(takePending(), "");
}

// A fresh matrix is enough here, since only the recorded arguments matter; the engine may reject
// the odd values, so any pending exception is cleared before the records are read.
TEST_P(MethodTable, ArgumentsReachTheEngineUnchangedAndInOrder) {
    const Case& c = GetParam();
    const jlong handle = matrix();
    call(handle, c.odd);
    host.clearPending();
    const std::vector<long long> received = argumentsOf(c.ordinal);
    // The received list starts with the matrix reference, hence one more entry than
    // engineArguments lists.
    ASSERT_EQ(received.size(), c.engineArguments.size() + 1);
    EXPECT_EQ(received[0], referenceOf(handle)) << "the matrix reference comes first";
    for (size_t i = 0; i < c.engineArguments.size(); ++i) {
        // Buffer addresses change from run to run, so the only check is that one is present.
        if (c.engineArguments[i] == kAddress) {
            EXPECT_NE(received[i + 1], 0) << "argument " << i + 1 << " is an address";
        } else {
            EXPECT_EQ(received[i + 1], c.engineArguments[i]) << "argument " << i + 1;
        }
    }
    // For string methods, the engine must receive the row's 8-bit form of the Java text.
    if (c.engineText != nullptr) { EXPECT_EQ(textOf(c.ordinal), c.engineText); }
}

// Every number that designates no live matrix is refused before the engine, whatever it is,
// while matrices live on either side of the one the mistakes start from.
TEST_P(MethodTable, NumberOfNoMatrixRaisesIllegalArgumentBeforeTheEngine) {
    // A plain getter has no failure result and must still answer "int 0" when the handle names no
    // matrix.
    const Case& c = GetParam();
    const std::string failure = c.family == Family::plain ? "int 0" : c.failure;
    // A matrix created and deleted at once gives a handle that has existed but no longer names a
    // live matrix.
    const jlong deleted = MEDIA(createMatrix)(env(), cls(), 4, 2, 48000);
    MEDIA(deleteMatrix)(env(), cls(), deleted);
    ASSERT_EQ(takePending(), "");
    // Live matrices are created on either side of live, so a lookup that drifts to a neighbouring
    // matrix would be served instead of refused.
    matrix();
    const jlong live = matrix();
    matrix();
    // The three matrix() calls happen after the deletion; the reset keeps their engine calls out
    // of the counts below.
    standinReset();
    for (const auto& [name, number] : numbersOfNoMatrix(live, deleted)) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(number, c.valid), failure);
        // The IllegalArgumentException's message must match noMatrix for that very number.
        EXPECT_EQ(takePendingWithMessage(), noMatrix(number));
    }
    // A refused handle must stop before any engine operation, not just before the row's own.
    for (int ordinal = 1; ordinal <= highestOrdinal(); ++ordinal)
        EXPECT_EQ(standinCallCount(ordinal), 0) << "operation " << ordinal;
    // After all the refused numbers, the live matrix must still reach its operation exactly once.
    call(live, c.valid);
    EXPECT_EQ(standinCallCount(c.ordinal), 1) << "the live matrix still served";
    host.clearPending();
}

// The members that take a Java string.
using StringMethods = MethodTable;

// The null string is passed straight to the row's call, not through javaText().
TEST_P(StringMethods, NullStringRaisesNullPointerNamingTheParameterBeforeTheEngine) {
    const Case& c = GetParam();
    const jlong handle = matrix();
    EXPECT_EQ(c.call(host, handle, c.valid, nullptr), c.failure);
    ASSERT_TRUE(host.pending());
    EXPECT_EQ(host.exception().className, "java/lang/NullPointerException");
    const std::string message = jnihost::narrow(host.exception().message());
    // The message's first word must be the Java parameter's name; with no space, find gives npos
    // and the whole message is compared.
    EXPECT_EQ(message.substr(0, message.find(' ')), c.textName);
    host.clearPending();
    EXPECT_EQ(standinCallCount(c.ordinal), 0);
}

// The wrapper's 8-bit copy of the Java string must already be freed when the call returns, on
// success and on a failed status alike.
TEST_P(StringMethods, EightBitCopyIsReleasedOnBothPaths) {
    const Case& c = GetParam();
    // HeapWatch reports whether this build can track allocations; without it, the test is skipped
    // rather than passed.
    if (!HeapWatch::available()) GTEST_SKIP() << "no allocation tracking in this build";
    const jlong handle = matrix();
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failed status" : "success");
        HeapWatch heap;
        if (fail) standinFailNext(c.ordinal, -6);
        EXPECT_EQ(call(handle, c.valid), fail ? c.failure : c.success);
        if (fail) { EXPECT_EQ(raisedStatus(), -6); }
        const std::vector<long long> received = argumentsOf(c.ordinal);
        ASSERT_GE(received.size(), 2u);
        // Ordinal 11 takes the string right after the matrix reference; every other string method
        // takes an index first, for example startInputStream, which receives the reference, the
        // input, the copy's address and then its last int.
        const long long copy = c.ordinal == 11 ? received[1] : received[2];
        // The address the engine received must no longer be a live allocation once the call has
        // returned.
        EXPECT_FALSE(heap.allocated(copy)) << "the 8-bit copy outlived the call";
    }
}

// The volumes cross both ways as their exact float bits: the sign of a zero, a NaN's payload
// (a signalling NaN's too), denormals and infinities. On 32-bit x86 a float result travels on
// the x87 stack, whose load quiets a signalling NaN in any function that returns one: there a
// quiet NaN with a payload shows the bits that come back.
using Volumes = MediaTest;

// Each pattern is set on input or output 1, read back, and compared as bits.
TEST_F(Volumes, CrossBitForBitBothWaysAndReadZeroAfterAFailure) {
    const std::uint32_t patterns[] = {0x80000000u, 0x00000001u, 0x807FFFFFu, 0x7F800000u, 0xFF800000u,
                                      0x7FC0BEEFu, 0xFFC00001u, 0x3E99999Au, 0x7F800001u, 0xFFA00005u};
    using SetVolume = decltype(&Java_kx_util_kxmedia_KXMediaNative_setInputVolume);
    using GetVolume = decltype(&Java_kx_util_kxmedia_KXMediaNative_getInputVolume);
    // Input and output volumes have the same signatures, so one loop drives both through these
    // function pointers.
    const struct {
        const char* name;
        int setOrdinal, getOrdinal;
        SetVolume set;
        GetVolume get;
    } channels[] = {
        {"input", 19, 20, MEDIA(setInputVolume), MEDIA(getInputVolume)},
        {"output", 50, 51, MEDIA(setOutputVolume), MEDIA(getOutputVolume)},
    };
    const jlong handle = matrix();
    for (const auto& channel : channels) {
        SCOPED_TRACE(channel.name);
        for (std::uint32_t bits : patterns) {
            SCOPED_TRACE(testing::Message() << std::hex << bits);
            channel.set(env(), cls(), handle, 1, 0, floatOf(static_cast<std::int32_t>(bits)));
            EXPECT_EQ(takePending(), "");
            // Index 3 follows the reference, the channel and b. The unsigned bits widen to a
            // positive long long, the same way the engine records them.
            EXPECT_EQ(argumentsOf(channel.setOrdinal).at(3), static_cast<long long>(bits)) << "bits the engine got";
            std::uint32_t expected = bits;
#if defined(__i386__)
            // A NaN with the quiet bit clear and a non-zero payload counts as signalling. For
            // 0xFFA00005, masking with 0x7FC00000 gives 0x7F800000 and the payload is 0x200005, so
            // the expected bits become 0xFFE00005. The infinity 0x7F800000 has a zero payload and
            // is left as it is.
            const bool signalling = (bits & 0x7FC00000u) == 0x7F800000u && (bits & 0x003FFFFFu) != 0;
            if (signalling) expected |= 0x00400000u;  // quieted by the x87 return, payload kept
#endif
            EXPECT_EQ(bitsOf(channel.get(env(), cls(), handle, 1, 0)), expected) << "bits Java got back";
            EXPECT_EQ(takePending(), "");
        }
        // After a failed get, the float must be +0.0 (bits 0), since a bit-exact comparison tells
        // it apart from -0.0.
        standinFailNext(channel.getOrdinal, -3);
        EXPECT_EQ(bitsOf(channel.get(env(), cls(), handle, 1, 0)), 0u) << "0.0, not -0.0, after a failure";
        EXPECT_EQ(raisedStatus(), -3);
    }
}

// googletest accepts only letters, digits and underscores in parameter names, so every other
// character of the row name is dropped.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

// Picks the rows whose method takes a Java string, the only ones the StringMethods tests apply to.
std::vector<Case> stringCases() {
    std::vector<Case> cases;
    for (const Case& c : kCases)
        if (c.javaText != nullptr) cases.push_back(c);
    return cases;
}

// Both suites share the Media prefix, and caseName turns each row name into the test's name.
INSTANTIATE_TEST_SUITE_P(Media, MethodTable, ::testing::ValuesIn(kCases), caseName);
INSTANTIATE_TEST_SUITE_P(Media, StringMethods, ::testing::ValuesIn(stringCases()), caseName);

}  // namespace
}  // namespace mediatest
