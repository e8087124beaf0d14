// callNative reaches natives of every shape our methods have, on each calling convention.
#include "jnihost/nativecall.h"

#include <jni.h>

#include <gtest/gtest.h>

#include <cstring>

using jnihost::Argument;
using jnihost::callNative;

namespace {

// The natives below fill this in, so the test can check what reached the native side.
struct Seen {
    JNIEnv* env;
    jclass receiver;
    jlong handle;
    jint ints[5];
    jfloat real;
    jobject object;
    jboolean flag;
} seen;

// Shapes of the libraries' methods, the float last as in setInputVolume.
extern "C" {
// A float after a long and two ints, so the float has to reach the callee in its own place even on
// conventions that pass floats apart from integers.
void JNICALL setVolume(JNIEnv* env, jclass receiver, jlong handle, jint a, jint b, jfloat value) {
    // Zeroes the fields this native does not use, so values left by an earlier call cannot satisfy
    // the checks.
    seen = {env, receiver, handle, {a, b, 0, 0, 0}, value, nullptr, 0};
}
jfloat JNICALL getVolume(JNIEnv*, jclass, jlong handle, jint a, jint b) {
    // Returns a float: for a handle of 7 and the ints 1 and 4 this gives 7 + 0.25 = 7.25.
    return static_cast<jfloat>(handle) + static_cast<jfloat>(a) / static_cast<jfloat>(b);
}
jlong JNICALL create(JNIEnv*, jclass, jint a, jint b, jint c) {
    // The result has bits above 32: for (-3, 5, 9) it is -3·2^40 − 5·2^20 + 9, so a 32-bit result
    // would not compare equal.
    return jlong{a} * (jlong{1} << 40) - jlong{b} * (jlong{1} << 20) + c;
}
jint JNICALL connection(JNIEnv*, jclass, jlong handle, jint a, jint b, jint c, jint d, jint e) {
    seen.handle = handle;
    seen.ints[0] = a, seen.ints[1] = b, seen.ints[2] = c, seen.ints[3] = d, seen.ints[4] = e;
    // For 1, 2, 3, 4, -50 this returns -(1+2+3+4-50) = 40.
    return -a - b - c - d - e;
}
jboolean JNICALL flagged(JNIEnv*, jclass, jobject text, jboolean flag) {
    seen.object = text;
    seen.flag = flag;
    // Inverts the flag, so a result that merely echoed the argument would fail the check.
    return flag ? JNI_FALSE : JNI_TRUE;
}
jobject JNICALL same(JNIEnv*, jclass, jobject object) { return object; }
}

template <class F>
void* address(F* function) {
    // Natives of every signature reach callNative as one untyped address.
    return reinterpret_cast<void*>(function);
}

// The type letters follow JNI signatures, and the value travels as the bits of a 64-bit word.
Argument pointer(const void* p) { return {'L', reinterpret_cast<std::uintptr_t>(p)}; }
// Sign-extends through int64_t, so -1 fills all 64 bits.
Argument integer(jint v) { return {'I', static_cast<std::uint64_t>(static_cast<std::int64_t>(v))}; }
Argument longValue(jlong v) { return {'J', static_cast<std::uint64_t>(v)}; }
Argument real(float v) {
    std::uint32_t bits;
    // Copies the float's bit pattern; a value conversion would turn 0.75f into 0.
    std::memcpy(&bits, &v, sizeof bits);
    return {'F', bits};
}

TEST(CallNative, PassesEveryKindOfArgumentAndResult) {
    int envStandIn = 0, receiverStandIn = 0;
    const Argument env = pointer(&envStandIn), receiver = pointer(&receiverStandIn);
    // -(2^35) - 3 is negative and has bits above bit 31, so a handle that was truncated or split
    // wrongly would not compare equal.
    const jlong handle = -(jlong{1} << 35) - 3;

    callNative<std::uint64_t>(address(setVolume),
                              {env, receiver, longValue(handle), integer(-1), integer(2), real(0.75f)});
    EXPECT_EQ(seen.env, reinterpret_cast<JNIEnv*>(&envStandIn));
    EXPECT_EQ(seen.receiver, reinterpret_cast<jclass>(&receiverStandIn));
    EXPECT_EQ(seen.handle, handle);
    EXPECT_EQ(seen.ints[0], -1);
    EXPECT_EQ(seen.ints[1], 2);
    EXPECT_EQ(seen.real, 0.75f);

    // A float result has to be read as a float, not from the integer result register.
    EXPECT_EQ(callNative<float>(address(getVolume), {env, receiver, longValue(7), integer(1), integer(4)}), 7.25f);
    EXPECT_EQ(static_cast<jlong>(
                  callNative<std::uint64_t>(address(create), {env, receiver, integer(-3), integer(5), integer(9)})),
              create(nullptr, nullptr, -3, 5, 9));

    // Eight arguments: the last ones on the stack everywhere.
    const auto sum = callNative<std::uint64_t>(address(connection), {env, receiver, longValue(handle), integer(1),
                                                                     integer(2), integer(3), integer(4), integer(-50)});
    // Only the low 32 bits carry the jint, so the upper half of the word is cast away and not
    // relied on.
    EXPECT_EQ(static_cast<jint>(sum), 40);
    EXPECT_EQ(seen.handle, handle);
    EXPECT_EQ(seen.ints[3], 4);
    EXPECT_EQ(seen.ints[4], -50);

    const auto flag = callNative<std::uint64_t>(address(flagged), {env, receiver, pointer(&seen), {'Z', 1}});
    // jboolean is one byte, so only the low 8 bits count: flagged received true and returns
    // JNI_FALSE.
    EXPECT_EQ(flag & 0xFF, JNI_FALSE);
    EXPECT_EQ(seen.object, reinterpret_cast<jobject>(&seen));
    EXPECT_EQ(seen.flag, JNI_TRUE);
    // A returned object pointer has to come back with all its bits.
    EXPECT_EQ(static_cast<std::uintptr_t>(callNative<std::uint64_t>(address(same), {env, receiver, pointer(&seen)})),
              reinterpret_cast<std::uintptr_t>(&seen));
}

}  // namespace
