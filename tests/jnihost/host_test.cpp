// The JNI host behaves as a strict JVM: what the libraries' tests conclude depends on it.
#include "jnihost/jnihost.h"
#include "tests/jnihost/probe.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstddef>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

using jnihost::Host;
using jnihost::Object;

namespace {

// Calls NewObjectV as the libraries do: through a variable argument list of their own.
jobject newObjectV(JNIEnv* env, jclass cls, jmethodID constructor, ...) {
    // va_start needs the last named parameter, constructor; the list is passed on to NewObjectV as
    // it is, and va_end must run before returning.
    va_list args;
    va_start(args, constructor);
    jobject object = env->NewObjectV(cls, constructor, args);
    va_end(args);
    return object;
}

TEST(JniHost, UnknownOrRemovedClassLeavesNoClassDefFoundError) {
    Host host;
    JNIEnv* env = host.env();
    // A class removed from the host fails in FindClass exactly as an unknown name does.
    host.removeClass("kx/util/kxmedia/KXMediaNativeException");
    // The dotted name is refused although java/lang/Exception exists, because FindClass takes
    // names with slashes.
    for (const char* name : {"no/such/Class", "kx/util/kxmedia/KXMediaNativeException", "java.lang.Exception"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(env->FindClass(name), nullptr);
        ASSERT_TRUE(host.pending());
        EXPECT_EQ(host.exception().className, "java/lang/NoClassDefFoundError");
        // The message is the name just as it was passed, widened to UTF-16.
        EXPECT_EQ(host.exception().message(), jnihost::widen(name));
        EXPECT_TRUE(env->ExceptionCheck());
        // Cleared before the next name, since the death tests show that any further JNI call made
        // with an exception pending aborts.
        env->ExceptionClear();
        EXPECT_FALSE(host.pending());
    }
    // The slashed form succeeds, so the dotted one failed because of its form.
    EXPECT_NE(env->FindClass("java/lang/Exception"), nullptr);
}

#if defined(_WIN32)
TEST(JniHost, FindClassOverwritesTheLastErrorFoundOrNot) {
    Host host;
    JNIEnv* env = host.env();
    // An unrelated error is set first, so the check proves FindClass writes its own value instead
    // of leaving the old one.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_NE(env->FindClass("java/lang/Exception"), nullptr);
    // Success and failure leave the same last error.
    EXPECT_EQ(GetLastError(), jnihost::kLastErrorLeftByFindClass);
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(env->FindClass("no/such/Class"), nullptr);
    EXPECT_EQ(GetLastError(), jnihost::kLastErrorLeftByFindClass);
    host.clearPending();
}
#endif

TEST(JniHost, MissingConstructorLeavesNoSuchMethodError) {
    Host host;
    JNIEnv* env = host.env();
    // Only the (II)V constructor is removed; the class itself can still be found.
    host.removeConstructor("kx/util/kxmedia/KXMediaNativeParamMinMax", "(II)V");
    jclass minMax = env->FindClass("kx/util/kxmedia/KXMediaNativeParamMinMax");
    ASSERT_NE(minMax, nullptr);
    EXPECT_EQ(env->GetMethodID(minMax, "<init>", "(II)V"), nullptr);
    ASSERT_TRUE(host.pending());
    EXPECT_EQ(host.exception().className, "java/lang/NoSuchMethodError");
    host.clearPending();

    jclass exception = env->FindClass("kx/util/kxmedia/KXMediaNativeException");
    // Only an (I)V constructor is found on this class: (J)V and getStatus both fail and leave an
    // error that must be cleared.
    EXPECT_EQ(env->GetMethodID(exception, "<init>", "(J)V"), nullptr);
    host.clearPending();
    EXPECT_EQ(env->GetMethodID(exception, "getStatus", "()I"), nullptr);
    host.clearPending();
    jmethodID constructor = env->GetMethodID(exception, "<init>", "(I)V");
    EXPECT_NE(constructor, nullptr);
    // Looking the same method up twice gives the same ID.
    EXPECT_EQ(env->GetMethodID(exception, "<init>", "(I)V"), constructor);
    EXPECT_FALSE(host.pending());
}

TEST(JniHost, RecordsConstructedObjectsWithTheirArguments) {
    Host host;
    JNIEnv* env = host.env();
    jclass pair = env->FindClass("kx/util/kxmedia/KXMediaNativeValueLeftRight");
    // Passes plain ints through "...", where no promotion changes them.
    jobject made = newObjectV(env, pair, env->GetMethodID(pair, "<init>", "(II)V"), 7, -1);
    jclass error = env->FindClass("kx/util/kxmedia/KXMediaNativeException");
    // INT_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
    newObjectV(env, error, env->GetMethodID(error, "<init>", "(I)V"), -2147483647 - 1);

    // Promotions through "...": float travels as double, boolean and short as int.
    host.defineClass("test/Mixed", {"(FJZSLjava/lang/String;D)V"});
    jclass mixed = env->FindClass("test/Mixed");
    jmethodID mixedConstructor = env->GetMethodID(mixed, "<init>", "(FJZSLjava/lang/String;D)V");
    jstring text = env->NewStringUTF("t");
    // The arguments follow the signature's order F, J, Z, S, L, D, and the host must read each in
    // its promoted width.
    newObjectV(env, mixed, mixedConstructor, 1.5f, jlong{1} << 40, JNI_TRUE, static_cast<jshort>(-3), text, 0.25);
    // In a jvalue array each member is stored in its own type, with no promotion.
    const jvalue array[] = {{.f = -2.5f}, {.j = -7}, {.z = JNI_FALSE}, {.s = 9}, {.l = nullptr}, {.d = 4.0}};
    env->NewObjectA(mixed, mixedConstructor, array);

    const auto objects = host.constructed();
    // Every constructed object is recorded in the order it was made, the exception object
    // included.
    ASSERT_EQ(objects.size(), 4u);
    // host.object maps a reference back to the host's record of that object.
    EXPECT_EQ(&host.object(made), objects[0]);
    EXPECT_EQ(objects[0]->className, "kx/util/kxmedia/KXMediaNativeValueLeftRight");
    EXPECT_EQ(objects[0]->constructorSignature, "(II)V");
    ASSERT_EQ(objects[0]->arguments.size(), 2u);
    EXPECT_EQ(objects[0]->arguments[0].integer, 7);
    EXPECT_EQ(objects[0]->arguments[1].integer, -1);
    ASSERT_EQ(objects[1]->arguments.size(), 1u);
    EXPECT_EQ(objects[1]->arguments[0].integer, -2147483647 - 1);

    const auto& viaList = objects[2]->arguments;
    ASSERT_EQ(viaList.size(), 6u);
    EXPECT_EQ(viaList[0].type, 'F');
    // The float is recorded as a double, which holds 1.5 exactly.
    EXPECT_EQ(viaList[0].real, 1.5);
    EXPECT_EQ(viaList[1].integer, jlong{1} << 40);
    EXPECT_EQ(viaList[2].integer, 1);
    EXPECT_EQ(viaList[3].integer, -3);
    ASSERT_NE(viaList[4].target, nullptr);
    EXPECT_EQ(viaList[4].target->text, u"t");
    EXPECT_EQ(viaList[5].real, 0.25);
    const auto& viaArray = objects[3]->arguments;
    EXPECT_EQ(viaArray[0].real, -2.5);
    EXPECT_EQ(viaArray[1].integer, -7);
    EXPECT_EQ(viaArray[3].integer, 9);
    // A null object argument is recorded with a null target.
    EXPECT_EQ(viaArray[4].target, nullptr);
    EXPECT_EQ(viaArray[5].real, 4.0);
}

TEST(JniHost, RecordsThrownExceptions) {
    Host host;
    JNIEnv* env = host.env();
    // Throw: the object's (String) or (int) argument.
    jclass exception = env->FindClass("java/lang/Exception");
    // Built directly from UTF-16, so the é needs no encoding.
    jstring message = host.string(u"Cl\u00E9 absente");
    env->Throw(static_cast<jthrowable>(
        env->NewObject(exception, env->GetMethodID(exception, "<init>", "(Ljava/lang/String;)V"), message)));
    ASSERT_TRUE(host.pending());
    EXPECT_EQ(host.exception().className, "java/lang/Exception");
    EXPECT_FALSE(host.exception().thrownWithThrowNew);
    EXPECT_EQ(host.exception().message(), u"Cl\u00E9 absente");
    jthrowable occurred = env->ExceptionOccurred();
    // ExceptionOccurred returns a reference to the very object Throw was given.
    EXPECT_EQ(&host.object(occurred), host.exception().object);
    env->ExceptionClear();

    jclass media = env->FindClass("kx/util/kxmedia/KXMediaNativeException");
    env->Throw(static_cast<jthrowable>(env->NewObject(media, env->GetMethodID(media, "<init>", "(I)V"), -42)));
    EXPECT_EQ(host.exception().className, "kx/util/kxmedia/KXMediaNativeException");
    // status() reads the int the exception was constructed with.
    EXPECT_EQ(host.exception().status(), -42);
    host.clearPending();

    // ThrowNew: the raw bytes, and each byte one char for message().
    EXPECT_EQ(env->ThrowNew(exception, "Cl\xE9 : Windows error : "), 0);
    // ThrowNew is recorded as such, unlike the Throw calls above.
    EXPECT_TRUE(host.exception().thrownWithThrowNew);
    // throwNewBytes keeps the bytes just as passed, the byte 0xE9 included.
    EXPECT_EQ(host.exception().throwNewBytes, "Cl\xE9 : Windows error : ");
    EXPECT_EQ(host.exception().message(), u"Cl\u00E9 : Windows error : ");
    host.clearPending();

    // A class without a (String) constructor cannot be raised by ThrowNew.
    EXPECT_LT(env->ThrowNew(media, "x"), 0);
    // A class with no (String) constructor makes ThrowNew return a negative value and leaves
    // NoSuchMethodError pending.
    EXPECT_EQ(host.exception().className, "java/lang/NoSuchMethodError");
}

TEST(JniHost, StringsRoundTripEveryUnit) {
    Host host;
    JNIEnv* env = host.env();
    // Six units: A, é, NUL, the euro sign and a surrogate pair; the explicit length keeps the NUL.
    const std::u16string units(u"A\u00E9\u0000\u20AC\U0001F600", 6);
    jstring string = host.string(units);
    ASSERT_EQ(env->GetStringLength(string), 6);

    jboolean isCopy = JNI_FALSE;
    const jchar* chars = env->GetStringChars(string, &isCopy);
    // The host always lends a copy, and counts it as pinned until it is released.
    EXPECT_TRUE(isCopy);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(chars), 6), units);
    EXPECT_EQ(host.pinnedStrings(), 1);
    // The modified UTF-8 form keeps every zero out of the text, so strlen covers all of it.
    const char* utf = env->GetStringUTFChars(string, nullptr);
    // Modified UTF-8: U+0000 as C0 80, each surrogate as three bytes of its own.
    EXPECT_STREQ(utf, "A\xC3\xA9\xC0\x80\xE2\x82\xAC\xED\xA0\xBD\xED\xB8\x80");
    // GetStringUTFLength counts bytes without the terminator, which equals strlen because no zero
    // byte occurs.
    EXPECT_EQ(env->GetStringUTFLength(string), static_cast<jsize>(std::strlen(utf)));
    // The UTF buffer is a second loan on the same string.
    EXPECT_EQ(host.pinnedStrings(), 2);
    // NewStringUTF decodes the modified form back into the same six units.
    EXPECT_EQ(host.text(env->NewStringUTF(utf)), units);
    env->ReleaseStringUTFChars(string, utf);
    env->ReleaseStringChars(string, chars);
    // Both loans are released, so nothing is left pinned.
    EXPECT_EQ(host.pinnedStrings(), 0);

    const jchar latin[] = {0x41, 0xE9, 0x80, 0xFF};
    jstring made = env->NewString(latin, 4);
    EXPECT_EQ(host.text(made), u"A\u00E9\u0080\u00FF");
    // narrow gives one byte per unit, so U+00E9 and U+0080 come back as 0xE9 and 0x80.
    EXPECT_EQ(jnihost::narrow(host.text(made)), "A\xE9\x80\xFF");
    // latin1 widens each byte to the unit of the same value, so 0x80 becomes U+0080 and not the
    // euro sign.
    EXPECT_EQ(host.text(host.latin1("\xE9\x80")), u"\u00E9\u0080");
    // A null buffer of length zero gives the empty string.
    EXPECT_EQ(host.text(env->NewString(nullptr, 0)), u"");

    jchar region[2] = {};
    // Start 1 and length 2 copy the second and third units.
    env->GetStringRegion(made, 1, 2, region);
    EXPECT_EQ(region[0], 0xE9);
    EXPECT_EQ(region[1], 0x80);
    // 3 + 2 runs past the length of 4, so the host raises StringIndexOutOfBoundsException.
    env->GetStringRegion(made, 3, 2, region);
    ASSERT_TRUE(host.pending());
    EXPECT_EQ(host.exception().className, "java/lang/StringIndexOutOfBoundsException");
}

TEST(JniHost, CountsLocalReferencesAndCalls) {
    Host host;
    JNIEnv* env = host.env();
    // The host makes this for the caller, and it does not count toward localReferences.
    jstring argument = host.string(u"argument");  // made by the caller: not counted
    EXPECT_EQ(host.localReferences(), 0);
    EXPECT_NE(env->FindClass("java/lang/Exception"), nullptr);
    jstring made = env->NewStringUTF("x");
    // The class returned by FindClass and the new string make two.
    EXPECT_EQ(host.localReferences(), 2);
    EXPECT_TRUE(env->IsSameObject(env->NewLocalRef(made), made));
    // NewLocalRef adds one more.
    EXPECT_EQ(host.localReferences(), 3);
    env->DeleteLocalRef(made);
    env->DeleteLocalRef(argument);
    // Only the deletion of made lowers the count; deleting argument, which was never counted,
    // changes nothing.
    EXPECT_EQ(host.localReferences(), 2);

    ASSERT_EQ(env->PushLocalFrame(4), 0);
    // The frame's new string and its class bring the count from 2 to 4.
    jclass inner = env->GetObjectClass(env->NewStringUTF("y"));
    EXPECT_EQ(host.localReferences(), 4);
    // PopLocalFrame frees the frame's two references and returns one new reference to inner: 4 − 2
    // + 1 = 3.
    auto kept = static_cast<jclass>(env->PopLocalFrame(inner));
    EXPECT_EQ(host.localReferences(), 3);
    EXPECT_TRUE(env->IsSameObject(kept, env->FindClass("java/lang/String")));
    EXPECT_TRUE(env->IsInstanceOf(env->NewStringUTF("z"), kept));
    // A class object is not an instance of the class String.
    EXPECT_FALSE(env->IsInstanceOf(kept, kept));
    EXPECT_EQ(env->EnsureLocalCapacity(16), 0);

    host.resetLocalReferences();
    EXPECT_EQ(host.localReferences(), 0);
    // After the reset the count is zero, yet the objects stay readable.
    EXPECT_EQ(host.text(made), u"x");  // the test may still look at what native code had
    // FindClass was called twice on this host, once before and once during the IsSameObject check.
    EXPECT_EQ(host.calls("FindClass"), 2);
    EXPECT_EQ(host.calls("PopLocalFrame"), 1);
    EXPECT_EQ(host.calls("GetStaticFieldID"), 0);
    EXPECT_EQ(env->GetVersion(), JNI_VERSION_1_8);
}

TEST(JniHost, ExceptionObjectsAreInstancesOfTheirSuperclasses) {
    Host host;
    JNIEnv* env = host.env();
    jclass media = env->FindClass("kx/util/kxmedia/KXMediaNativeException");
    jobject thrown = env->NewObject(media, env->GetMethodID(media, "<init>", "(I)V"), 1);
    // IsInstanceOf follows the superclass chain up to java/lang/Object.
    EXPECT_TRUE(env->IsInstanceOf(thrown, env->FindClass("java/lang/Exception")));
    EXPECT_TRUE(env->IsInstanceOf(thrown, env->FindClass("java/lang/Object")));
    EXPECT_FALSE(env->IsInstanceOf(thrown, env->FindClass("java/lang/NullPointerException")));
    // null counts as an instance of any class, as JNI defines it.
    EXPECT_TRUE(env->IsInstanceOf(nullptr, media));
}

TEST(JniHost, NamesEverySlotFromJniH) {
    // One name per slot: the slot count times the pointer size must equal the size of the JNI
    // function table.
    EXPECT_EQ(jnihost::slotCount() * sizeof(void*), sizeof(JNINativeInterface_));
    EXPECT_STREQ(jnihost::slotName(0), "reserved0");
    EXPECT_STREQ(jnihost::slotName(4), "GetVersion");
    EXPECT_STREQ(jnihost::slotName(6), "FindClass");
    // An index past the last slot has no name and gives null.
    EXPECT_EQ(jnihost::slotName(jnihost::slotCount()), nullptr);
    // The slot's index is derived from its offset in the table.
    const int getStaticFieldID = static_cast<int>(offsetof(JNINativeInterface_, GetStaticFieldID) / sizeof(void*));
    EXPECT_EQ(jnihost::unprovidedMessage(getStaticFieldID), "jnihost: JNI function GetStaticFieldID is not provided");
}

// Each fault aborts the test program naming what went wrong (run in a child process).
TEST(JniHostDeathTest, UnprovidedSlotAbortsNamingIt) {
    // The threadsafe style runs the test afresh in the child process before the fault is made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Host host;
    JNIEnv* env = host.env();
    // The second argument is a regular expression matched against what the child writes before
    // aborting.
    EXPECT_DEATH(env->GetStaticFieldID(env->FindClass("java/lang/Exception"), "x", "I"),
                 "jnihost: JNI function GetStaticFieldID is not provided");
}

// Not on 32-bit Windows: the same host code as on 64-bit, and each death test costs a
// program start there (slow under qemu).
#if !defined(_WIN32) || defined(_WIN64)
TEST(JniHostDeathTest, FaultsAbortNamingTheSlot) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Host host;
    JNIEnv* env = host.env();
    // MonitorEnter is another slot the host does not provide.
    EXPECT_DEATH(env->MonitorEnter(nullptr), "jnihost: JNI function MonitorEnter is not provided");
    EXPECT_DEATH(
        {
            env->FindClass("missing/Class");
            env->NewStringUTF("x");
        },
        "jnihost: JNI function NewStringUTF called while an exception is pending \\(java/lang/NoClassDefFoundError\\)");
    // The parentheses in the expected text are escaped because the pattern is a regular
    // expression.
    EXPECT_DEATH(
        {
            jstring s = env->NewStringUTF("x");
            env->DeleteLocalRef(s);
            env->GetStringLength(s);
        },
        "GetStringLength was passed a string that was already deleted");
    // A reference used after DeleteLocalRef is told apart from one the host never made.
    int notAReference = 0;
    EXPECT_DEATH(env->GetStringLength(reinterpret_cast<jstring>(&notAReference)),
                 "GetStringLength was passed a string the host never made");
    // A buffer from GetStringUTFChars handed to ReleaseStringChars is rejected, even for the same
    // string.
    EXPECT_DEATH(
        {
            jstring s = env->NewStringUTF("x");
            const char* utf = env->GetStringUTFChars(s, nullptr);
            env->ReleaseStringChars(s, reinterpret_cast<const jchar*>(utf));
        },
        "ReleaseStringChars was passed a buffer that was not lent for this string");
}
#endif

TEST(JniHost, CallsALibraryExportAsTheJvmDoes) {
#if defined(_WIN32)
    // Windows resolves the bare name itself; on other systems the "./" makes dlopen take it as a
    // path instead of searching.
    jnihost::Library library(KX_PROBE_LIBRARY);
#else
    jnihost::Library library(std::string("./") + KX_PROBE_LIBRARY);
#endif
    auto scale = KX_NATIVE(library, Java_test_Probe_scale);
    Host host;
    // With a first int of 0 the call returns 4.5 and leaves nothing pending; with -7 it returns 0
    // and leaves a KXMediaNativeException whose status is -7.
    EXPECT_EQ(scale(host.env(), host.receiver(), 0, 3, 1.5f), 4.5f);
    EXPECT_FALSE(host.pending());
    EXPECT_EQ(scale(host.env(), host.receiver(), -7, 3, 1.5f), 0.0f);
    ASSERT_TRUE(host.pending());
    EXPECT_EQ(host.exception().className, "kx/util/kxmedia/KXMediaNativeException");
    EXPECT_EQ(host.exception().status(), -7);
    EXPECT_EQ(host.localReferences(), 2);  // the class and the exception object
    // A name the library does not export gives null.
    EXPECT_EQ(library.nativeMethod("Java_test_Probe_missing", 8), nullptr);
}

// The test tools' one converter, both ways, for every length of sequence and each rule for
// what is not well formed.
TEST(Utf8Converter, EveryCodePointBothWaysAndOtherBytesOneUnitEach) {
    using jnihost::Utf8Form;
    // One byte sequence and the UTF-16 units that go with it.
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string units;
    };
    // Each of these converts both ways unchanged, a lone surrogate included, which is written as
    // three bytes.
    const Case both[] = {
        {"ASCII", "abc", u"abc"},
        {"two bytes", "caf\xC3\xA9", u"caf\u00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"four bytes, a pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"the last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"a surrogate alone", "a\xED\xA0\x80z", std::u16string{u'a', 0xD800, u'z'}},
    };
    for (const Case& c : both) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(jnihost::fromUtf8(c.bytes), c.units);
        EXPECT_EQ(jnihost::toUtf8(c.units), c.bytes);
    }
    // Bytes that are not well formed decode one unit each, with the value of the byte, so
    // converting back would not restore them.
    const Case decodedOnly[] = {
        {"a lone continuation byte", "a\x80z", u"a\u0080z"},
        {"a sequence cut short", "\xE2\x82", u"\u00E2\u0082"},
        {"an overlong form", "\xE0\x80\x80", u"\u00E0\u0080\u0080"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},
        {"modified UTF-8's zero", std::string("\xC0\x80", 2), std::u16string(1, u'\0')},
        {"modified UTF-8's pair", "\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},
    };
    for (const Case& c : decodedOnly) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(jnihost::fromUtf8(c.bytes), c.units);
    }
    // Utf8Form::modified writes NUL as C0 80 and each surrogate separately; the explicit length 3
    // keeps the leading NUL.
    EXPECT_EQ(jnihost::toUtf8(std::u16string(u"\0\U0001F600", 3), Utf8Form::modified),
              std::string("\xC0\x80\xED\xA0\xBD\xED\xB8\x80", 8));
}

}  // namespace
