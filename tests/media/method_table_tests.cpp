// Every method of the matrix's topology and catalogues, and each family of the frame over
// input operations (instantiated here as the input and output methods will instantiate
// them), driven through one table: success, failed statuses, an engine that succeeds
// without writing, the arguments the engine receives, the handle 0, and Java strings.
#include "tests/media/media_fixture.h"

#include "media/frame.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace mediatest {
namespace {

using Ints = std::vector<jint>;
using Call = std::string (*)(jnihost::Host& host, jlong handle, const Ints& ints, jstring text);

// Families instantiated here over operations that no exported method reaches yet.
jfloat getInputVolume(JNIEnv* env, jlong handle, jint input, jint b) {
    // Instantiates the cell getter over a float operation; the extra int b is passed to the engine
    // as it is, after the input.
    return cellGetter<oxGetInputVolume>(env, handle, input, b);
}
void setInputVolume(JNIEnv* env, jlong handle, jint input, jint b, jfloat value) {
    // Passes the float through the setter family so the table can check its bits at the engine,
    // the signalling NaN included.
    setter<oxSetInputVolume>(env, handle, input, b, value);
}
jint getInputOscFrequency(JNIEnv* env, jlong handle, jint input) {
    // Covers a cell that no earlier call has set, so the success result is the engine's own answer
    // rather than a preset.
    return cellGetter<oxGetInputOscFrequency>(env, handle, input);
}
jstring getInputLiveName(JNIEnv* env, jlong handle, jint input) {
    // Instantiates the text getter, which hands the engine a buffer address and
    // kEngineTextCapacity after the input.
    return textGetter<oxGetInputLiveName>(env, handle, input);
}
jobject getInputMeterValue(JNIEnv* env, jlong handle, jint input) {
    // kValueLeftRightClass names the Java class the pair getter builds from the two cells the
    // engine writes.
    return pairGetter<oxGetInputMeterValue, kValueLeftRightClass>(env, handle, input);
}
void startInputStream(JNIEnv* env, jlong handle, jint input, jstring s, jint c) {
    // "s" is the parameter name the family puts in its NullPointerException message;
    // NullPointerException's test expects it for every string row except ordinal 11.
    startOperation<oxStartInputStream>(env, handle, input, s, "s", c);
}

// Builds a float from exact bits without numeric conversion, so a row can name a NaN by its
// payload.
jfloat floatOf(jint bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

#define MEDIA(method) KX_NATIVE(library(), Java_kx_util_kxmedia_KXMediaNative_##method)

// No jint can equal LLONG_MIN, so this value never collides with an expected integer argument and
// only asks for a non-zero address.
constexpr long long kAddress = LLONG_MIN;  // expected argument: some non-null address

enum class Family { plain, tested };

struct Case {
    const char* name;
    int ordinal;
    Family family;
    // On Windows, the heap test skips non-exported rows, whose code is built into this program
    // rather than into KXMedia.dll.
    bool exported;  // an export of KXMedia; else a family instantiated in this program
    Call call;
    Ints valid;                              // arguments the engine accepts
    Ints odd;                                // extreme arguments, to see them arrive unchanged
    std::vector<long long> engineArguments;  // for odd, after the matrix reference
    // Rows without a string leave both text fields null, which keeps them out of stringCases() and
    // skips the 8-bit text check.
    const char16_t* javaText;                // the Java string passed, if the method takes one
    const char* engineText;                  // the 8-bit text the engine then receives
    // The failure result is empty for plain rows, which the failed-status and handle-zero tests
    // never compare against.
    std::string success, failure, silent;
};

// clang-format off
const Case kCases[] = {
    {"getMatrixNofInputs", 3, Family::plain, true,
     [](jnihost::Host& h, jlong m, const Ints& i, jstring) { return describe(h, MEDIA(getMatrixNofInputs)(h.env(), h.receiver(), m, i[0])); },
     {-1}, {INT_MIN}, {INT_MIN}, nullptr, nullptr, "int 4", "", "int 0"},
    {"getMatrixNofOutputs", 4, Family::plain, true,
     [](jnihost::Host& h, jlong m, const Ints& i, jstring) { return describe(h, MEDIA(getMatrixNofOutputs)(h.env(), h.receiver(), m, i[0])); },
     {-1}, {INT_MAX}, {INT_MAX}, nullptr, nullptr, "int 2", "", "int 0"},
    {"getMatrixInputType", 5, Family::plain, true,
     [](jnihost::Host& h, jlong m, const Ints& i, jstring) { return describe(h, MEDIA(getMatrixInputType)(h.env(), h.receiver(), m, i[0])); },
     {2}, {-7}, {-7}, nullptr, nullptr, "int 2", "", "int 0"},
    {"getMatrixOutputType", 6, Family::plain, true,
     [](jnihost::Host& h, jlong m, const Ints& i, jstring) { return describe(h, MEDIA(getMatrixOutputType)(h.env(), h.receiver(), m, i[0])); },
     {1}, {0x7FFF0001}, {0x7FFF0001}, nullptr, nullptr, "int 1", "", "int 0"},
    {"setMatrixInputConnection", 7, Family::tested, true,
     [](jnihost::Host& h, jlong m, const Ints& i, jstring) {
         // setMatrixInputConnection returns nothing, so the lambda runs it and reports "void"
         // itself.
         MEDIA(setMatrixInputConnection)(h.env(), h.receiver(), m, i[0], i[1], i[2], i[3], i[4]);
         return describeVoid();
     },
     {3, 1, 0, 1, 80}, {-1, INT_MIN, 2, INT_MAX, -80}, {-1, INT_MIN, 2, INT_MAX, -80}, nullptr, nullptr, "void", "void", "void"},
    {"getMatrixInputConnection", 8, Family::tested, true,
     [](jnihost::Host& h, jlong m, const Ints& i, jstring) {
         // Four ints go in; the engine also receives one output address, which the wrapper turns
         // into the returned int.
         return describe(h, MEDIA(getMatrixInputConnection)(h.env(), h.receiver(), m, i[0], i[1], i[2], i[3]));
     },
     {3, 1, 0, 1}, {4, -3, INT_MAX, INT_MIN}, {4, -3, INT_MAX, INT_MIN, kAddress}, nullptr, nullptr, "int 0", "int 0", "int -1"},
    {"getMatrixNofCodecFormats", 9, Family::plain, true,
     [](jnihost::Host& h, jlong m, const Ints&, jstring) { return describe(h, MEDIA(getMatrixNofCodecFormats)(h.env(), h.receiver(), m)); },
     {}, {}, {}, nullptr, nullptr, "int 4", "", "int 0"},
    {"getMatrixCodecFormatDescription", 10, Family::tested, true,
     [](jnihost::Host& h, jlong m, const Ints& i, jstring) {
         // On success the engine fills a text buffer and a second cell, which the wrapper joins
         // into one Java string.
         return describe(h, MEDIA(getMatrixCodecFormatDescription)(h.env(), h.receiver(), m, i[0]));
     },
     {1}, {INT_MIN}, {INT_MIN, kAddress, kEngineTextCapacity, kAddress}, nullptr, nullptr,
     "string \"G.711 loi A (t\\u00E9l\\u00E9phonie),8000\"", "null", "string \",0\""},
    {"getMatrixAudioFileDescription", 11, Family::tested, true,
     [](jnihost::Host& h, jlong m, const Ints&, jstring text) {
         // The Java string is passed as given, so the null-string test can pass null here.
         return describe(h, MEDIA(getMatrixAudioFileDescription)(h.env(), h.receiver(), m, text));
     },
     {}, {}, {kAddress, kAddress, kAddress}, u"caf\u00E9.wav", "caf\xE9.wav",
     "KXMediaNativeAudioFileDesc(2, 48000)", "null", "KXMediaNativeAudioFileDesc(-1, -1)"},
    {"getMatrixNofProcessors", 12, Family::plain, true,
     [](jnihost::Host& h, jlong m, const Ints&, jstring) { return describe(h, MEDIA(getMatrixNofProcessors)(h.env(), h.receiver(), m)); },
     {}, {}, {}, nullptr, nullptr, "int 3", "", "int 0"},
    {"getMatrixProcessorName", 13, Family::tested, true,
     [](jnihost::Host& h, jlong m, const Ints& i, jstring) { return describe(h, MEDIA(getMatrixProcessorName)(h.env(), h.receiver(), m, i[0])); },
     {1}, {-2}, {-2, kAddress, kEngineTextCapacity}, nullptr, nullptr, "string \"\\u00C9galiseur\"", "null", "string \"\""},
    {"getMatrixProcessorNofParams", 14, Family::tested, true,
     [](jnihost::Host& h, jlong m, const Ints& i, jstring) { return describe(h, MEDIA(getMatrixProcessorNofParams)(h.env(), h.receiver(), m, i[0])); },
     {2}, {INT_MAX}, {INT_MAX, kAddress}, nullptr, nullptr, "int 3", "int 0", "int -1"},
    {"getMatrixProcessorParamName", 15, Family::tested, true,
     [](jnihost::Host& h, jlong m, const Ints& i, jstring) {
         // Processor 2 and parameter 2 of valid are expected to answer "Attaque".
         return describe(h, MEDIA(getMatrixProcessorParamName)(h.env(), h.receiver(), m, i[0], i[1]));
     },
     {2, 2}, {-1, INT_MIN}, {-1, INT_MIN, kAddress, kEngineTextCapacity}, nullptr, nullptr, "string \"Attaque\"", "null", "string \"\""},
    {"getMatrixProcessorParamMinMax", 16, Family::tested, true,
     [](jnihost::Host& h, jlong m, const Ints& i, jstring) {
         // The two output cells become the Java pair object, preset to -1 when the engine writes
         // neither.
         return describe(h, MEDIA(getMatrixProcessorParamMinMax)(h.env(), h.receiver(), m, i[0], i[1]));
     },
     {2, 1}, {INT_MIN, INT_MAX}, {INT_MIN, INT_MAX, kAddress, kAddress}, nullptr, nullptr,
     "KXMediaNativeParamMinMax(1, 20)", "null", "KXMediaNativeParamMinMax(-1, -1)"},

    // The families over input operations: float cells and values, a cell not preset, the
    // third value class and the start operation.
    {"cell getter of a float (20)", 20, Family::tested, false,
     [](jnihost::Host& h, jlong m, const Ints& i, jstring) { return describe(h, getInputVolume(h.env(), m, i[0], i[1])); },
     {0, 0}, {INT_MIN, INT_MAX}, {INT_MIN, INT_MAX, kAddress}, nullptr, nullptr, "float 1", "float 0", "float 0"},
    {"setter of a float (19)", 19, Family::tested, false,
     [](jnihost::Host& h, jlong m, const Ints& i, jstring) {
         // The third int is reinterpreted as float bits, not converted, so the engine receives
         // exactly the listed pattern.
         setInputVolume(h.env(), m, i[0], i[1], floatOf(i[2]));
         return describeVoid();
     },
     // The odd float is a signalling NaN: its bits arrive untouched, not quietened.
     {0, 0, 0x3F000000}, {-1, 0, 0x7F800001}, {-1, 0, 0x7F800001}, nullptr, nullptr, "void", "void", "void"},
    {"cell getter not preset (40)", 40, Family::tested, false,
     [](jnihost::Host& h, jlong m, const Ints& i, jstring) { return describe(h, getInputOscFrequency(h.env(), m, i[0])); },
     {3}, {-4}, {-4, kAddress}, nullptr, nullptr, "int 1000", "int 0", "int 0"},
    {"text getter (34)", 34, Family::tested, false,
     [](jnihost::Host& h, jlong m, const Ints& i, jstring) { return describe(h, getInputLiveName(h.env(), m, i[0])); },
     {0}, {INT_MAX}, {INT_MAX, kAddress, kEngineTextCapacity}, nullptr, nullptr, "string \"Entr\\u00E9e 1\"", "null", "string \"\""},
    {"pair getter (23)", 23, Family::tested, false,
     [](jnihost::Host& h, jlong m, const Ints& i, jstring) { return describe(h, getInputMeterValue(h.env(), m, i[0])); },
     {1}, {-1}, {-1, kAddress, kAddress}, nullptr, nullptr,
     "KXMediaNativeValueLeftRight(-96, -96)", "null", "KXMediaNativeValueLeftRight(-1, -1)"},
    {"start operation (43)", 43, Family::tested, false,
     [](jnihost::Host& h, jlong m, const Ints& i, jstring text) {
         // The Java string sits between the two ints, which is why the engine's arguments list the
         // copy's address second.
         startInputStream(h.env(), m, i[0], text, i[1]);
         return describeVoid();
     },
     {0, 7}, {INT_MIN, -7}, {INT_MIN, kAddress, -7}, u"flux \u00E9\u20AC", "flux \xE9\xAC", "void", "void", "void"},
};
// clang-format on

class MethodTable : public MediaTest, public ::testing::WithParamInterface<Case> {
protected:
    // A fresh Java string is built per call, or null for rows with no text.
    jstring javaText() { return GetParam().javaText ? host.string(GetParam().javaText) : nullptr; }
    std::string call(jlong handle, const Ints& ints) { return GetParam().call(host, handle, ints, javaText()); }
};

// Unlike the preparation-based check, only the row's own operation's count is checked, on a fresh
// matrix.
TEST_P(MethodTable, SucceedsWithTheEngineAnswer) {
    const Case& c = GetParam();
    EXPECT_EQ(call(matrix(), c.valid), c.success);
    EXPECT_EQ(takePending(), "");
    EXPECT_EQ(standinCallCount(c.ordinal), 1);
}

TEST_P(MethodTable, FailedStatusIsRaisedWithTheFailureResult) {
    const Case& c = GetParam();
    const jlong handle = matrix();
    // Positive statuses and both int limits must all count as failures for tested rows.
    for (jint status : {1, -1, 4711, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(status);
        standinFailNext(c.ordinal, status);
        // A plain getter passes the status through as its answer and raises nothing.
        if (c.family == Family::plain) {
            // The answer is the result, whatever its sign; nothing is raised.
            EXPECT_EQ(call(handle, c.valid), describe(host, status));
            EXPECT_EQ(takePending(), "");
        } else {
            // Only the exception may be constructed; no result object appears on the failure path.
            const size_t constructedBefore = host.constructed().size();
            EXPECT_EQ(call(handle, c.valid), c.failure);
            EXPECT_EQ(raisedStatus(), status);
            EXPECT_EQ(host.constructed().size(), constructedBefore + 1) << "only the exception is built";
        }
    }
}

TEST_P(MethodTable, EngineSucceedingWithoutWritingGivesThePresetCells) {
    const Case& c = GetParam();
    const jlong handle = matrix();
    // The answer must come from the cells the wrapper preset, since the engine writes none.
    standinSucceedSilentlyNext(c.ordinal);
    EXPECT_EQ(call(handle, c.valid), c.silent);
    EXPECT_EQ(takePending(), "");
}

TEST_P(MethodTable, ArgumentsReachTheEngineUnchangedAndInOrder) {
    const Case& c = GetParam();
    const jlong handle = matrix();
    // The engine may reject these odd values; the pending exception is cleared so the recorded
    // arguments can be read.
    call(handle, c.odd);
    host.clearPending();
    const std::vector<long long> received = argumentsOf(c.ordinal);
    ASSERT_EQ(received.size(), c.engineArguments.size() + 1);
    EXPECT_EQ(received[0], referenceOf(handle)) << "the matrix reference comes first";
    for (size_t i = 0; i < c.engineArguments.size(); ++i) {
        // Buffer addresses vary between runs, so they are only required to be non-zero.
        if (c.engineArguments[i] == kAddress) {
            EXPECT_NE(received[i + 1], 0) << "argument " << i + 1 << " is an address";
        } else {
            EXPECT_EQ(received[i + 1], c.engineArguments[i]) << "argument " << i + 1;
        }
    }
    if (c.engineText != nullptr) { EXPECT_EQ(textOf(c.ordinal), c.engineText); }
}

// Handle 0 must be refused with IllegalArgumentException before the engine is called.
TEST_P(MethodTable, HandleZeroRaisesIllegalArgumentBeforeTheEngine) {
    const Case& c = GetParam();
    // A plain getter has no failure row and must answer "int 0".
    const std::string failure = c.family == Family::plain ? "int 0" : c.failure;
    EXPECT_EQ(call(0, c.valid), failure);
    EXPECT_EQ(takePending(), "java/lang/IllegalArgumentException");
    EXPECT_EQ(standinCallCount(c.ordinal), 0);
}

// The members that take a Java string.
using StringMethods = MethodTable;

TEST_P(StringMethods, NullStringRaisesNullPointerNamingTheParameterBeforeTheEngine) {
    const Case& c = GetParam();
    const jlong handle = matrix();
    EXPECT_EQ(c.call(host, handle, c.valid, nullptr), c.failure);
    ASSERT_TRUE(host.pending());
    EXPECT_EQ(host.exception().className, "java/lang/NullPointerException");
    const std::string message = jnihost::narrow(host.exception().message());
    // Ordinal 11 names its parameter fileName, while this table's only other string method uses s.
    EXPECT_EQ(message.substr(0, message.find(' ')), c.ordinal == 11 ? "fileName" : "s");
    host.clearPending();
    EXPECT_EQ(standinCallCount(c.ordinal), 0);
}

TEST_P(StringMethods, EightBitCopyIsReleasedOnBothPaths) {
    const Case& c = GetParam();
    if (!HeapWatch::available()) GTEST_SKIP() << "no allocation tracking in this build";
#if defined(_WIN32)
    // Skipped there because the allocations HeapWatch checks are those of KXMedia.dll, and a
    // non-exported family's code is built into this program.
    if (!c.exported) GTEST_SKIP() << "the blocks of KXMedia.dll are the ones watched";
#endif
    const jlong handle = matrix();
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failed status" : "success");
        HeapWatch heap;
        if (fail) standinFailNext(c.ordinal, -6);
        EXPECT_EQ(call(handle, c.valid), fail ? c.failure : c.success);
        if (fail) { EXPECT_EQ(raisedStatus(), -6); }
        const std::vector<long long> received = argumentsOf(c.ordinal);
        ASSERT_GE(received.size(), 2u);
        // Ordinal 11 passes the copy as its first argument after the reference, while the start
        // operation passes an index first.
        const long long copy = c.ordinal == 11 ? received[1] : received[2];
        EXPECT_FALSE(heap.allocated(copy)) << "the 8-bit copy outlived the call";
    }
}

// Row names such as "cell getter of a float (20)" contain spaces and brackets that googletest
// rejects, so only the letters and digits are kept, giving "cellgetterofafloat20".
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

// Keeps only the rows with a Java string, which feed the StringMethods suite.
std::vector<Case> stringCases() {
    std::vector<Case> cases;
    for (const Case& c : kCases)
        if (c.javaText != nullptr) cases.push_back(c);
    return cases;
}

// Each row runs every MethodTable test, and each string row also runs the StringMethods tests.
INSTANTIATE_TEST_SUITE_P(Media, MethodTable, ::testing::ValuesIn(kCases), caseName);
INSTANTIATE_TEST_SUITE_P(Media, StringMethods, ::testing::ValuesIn(stringCases()), caseName);

}  // namespace
}  // namespace mediatest
