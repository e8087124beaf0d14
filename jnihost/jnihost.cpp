/*
 * Stands in for a Java virtual machine in tests of native code. It builds a JNIEnv whose function
 * table aborts on every slot except the JNI functions listed in functionTable. Those functions
 * check how native code uses JNI: each local reference is its own record, so unknown or deleted
 * handles are caught. No call may be made while an exception is pending unless JNI allows it, and
 * every lent string buffer must come back. Host exposes that state to the test, which defines
 * classes, makes strings and reads pending exceptions and call counts. Library loads the native
 * module and finds its exports; the free helpers convert between UTF-16 and UTF-8 or bytes.
 */
#include "jnihost/jnihost.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace jnihost {
namespace {

// Slot indexes and names of the JNI function table, generated from the JDK's jni.h.
namespace slots {
// Each KX_JNI_SLOT(name) becomes an enumerator in table order, so an enumerator's value is its
// slot index and count is the number of slots.
enum : int {
#define KX_JNI_SLOT(name) name,
#include "jni_slots.inc"
#undef KX_JNI_SLOT
    count
};
}  // namespace slots

// The same list expanded to strings, so kSlotNames[i] is the name of slot i; both expansions must
// come from the one file for the indexes to agree.
constexpr const char* kSlotNames[] = {
#define KX_JNI_SLOT(name) #name,
#include "jni_slots.inc"
#undef KX_JNI_SLOT
};

// Every entry of the table is one function pointer, so the sizes agree only when the list has
// exactly one name per entry.
static_assert(slots::count * sizeof(void*) == sizeof(JNINativeInterface_),
              "the slot list generated from jni.h does not match struct JNINativeInterface_");

[[noreturn]] void die(const std::string& message) {
    // stdout is flushed first so test output already printed comes before the message. std::abort
    // does not flush stdio buffers.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

// Aborts with "jnihost: " and the formatted text: a fault of the code under test.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fail(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to the 1023 characters that fit, plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    die(std::string("jnihost: ") + text);
}

// The functions that JNI allows while an exception is pending (of those the host provides).
bool allowedWhilePending(int slot) {
    // enter consults this on every call. Any slot not listed aborts the test when called with an
    // exception pending.
    switch (slot) {
        case slots::ExceptionOccurred:
        case slots::ExceptionDescribe:
        case slots::ExceptionClear:
        case slots::ExceptionCheck:
        case slots::ReleaseStringChars:
        case slots::ReleaseStringUTFChars:
        case slots::DeleteLocalRef:
        case slots::PushLocalFrame:
        case slots::PopLocalFrame: return true;
        default: return false;
    }
}

// A local reference: a handle of its own per reference, so that a deleted or never-made
// one is recognised.
struct Reference {
    // Records stay in the map after deletion, so a later use reports "already deleted" rather than
    // "never made".
    Object* target;
    // Cleared by DeleteLocalRef and by PopLocalFrame.
    bool live = true;
    // While set, the reference counts toward localCount; handles the test side makes are never
    // counted.
    bool counted = false;  // made by a JNI function for native code
};

struct ClassInfo {
    // Made on first mention by classInfo and shared by every reference to the class.
    Object* object = nullptr;
    // Classes only touched through GetObjectClass or GetMethodID get an entry with this false, so
    // FindClass still raises NoClassDefFoundError for them.
    bool defined = false;  // FindClass finds it
    // The signatures GetMethodID accepts for "<init>"; any other method name is refused.
    std::set<std::string> constructors;
};

struct Method {
    // A method ID is this record's address; the record lives in State::methods, so the address
    // stays fixed.
    Object* cls;
    std::string name;
    std::string signature;
};

// A buffer lent by Get*Chars until its Release*.
struct Pin {
    const Object* string;
    bool utf;
    // The key in State::pins is bytes.data(). Moving the vector into the map keeps the same
    // buffer, so the address lent stays valid.
    std::vector<char> bytes;
};

// Set in the block the Host builds; enter aborts on any JNIEnv without it.
constexpr std::uint32_t kEnvMagic = 0x4A4E4948;  // "JNIH"

// Superclasses of the classes the host knows, for IsInstanceOf.
const char* superclass(const std::string& name) {
    static const std::map<std::string, const char*> parents = {
        {"java/lang/Throwable", "java/lang/Object"},
        {"java/lang/Exception", "java/lang/Throwable"},
        {"java/lang/Error", "java/lang/Throwable"},
        {"java/lang/RuntimeException", "java/lang/Exception"},
        {"java/lang/NullPointerException", "java/lang/RuntimeException"},
        {"java/lang/IllegalArgumentException", "java/lang/RuntimeException"},
        {"java/lang/IndexOutOfBoundsException", "java/lang/RuntimeException"},
        {"java/lang/StringIndexOutOfBoundsException", "java/lang/IndexOutOfBoundsException"},
        {"java/lang/VirtualMachineError", "java/lang/Error"},
        {"java/lang/OutOfMemoryError", "java/lang/VirtualMachineError"},
        {"java/lang/LinkageError", "java/lang/Error"},
        {"java/lang/NoClassDefFoundError", "java/lang/LinkageError"},
        {"java/lang/IncompatibleClassChangeError", "java/lang/LinkageError"},
        {"java/lang/NoSuchMethodError", "java/lang/IncompatibleClassChangeError"},
        {"kx/util/kxmedia/KXMediaNativeException", "java/lang/Exception"},
    };
    // Object has no parent, which ends the walk in IsInstanceOf.
    if (name == "java/lang/Object") return nullptr;
    auto found = parents.find(name);
    // Any class not listed is taken as a direct subclass of Object.
    return found == parents.end() ? "java/lang/Object" : found->second;
}

// The parameter type letters of a method signature, 'L' for every reference type.
std::vector<char> parameterTypes(const std::string& signature) {
    // Worked example: "(I[JLjava/lang/String;)V" gives {'I', 'L', 'L'}, since an array of any
    // element is a reference.
    std::vector<char> types;
    size_t i = 1;
    if (signature.empty() || signature[0] != '(') fail("malformed method signature \"%s\"", signature.c_str());
    while (i < signature.size() && signature[i] != ')') {
        const size_t start = i;
        while (signature[i] == '[') ++i;
        if (signature[i] == 'L') {
            // For an object type, i jumps to the ';' that ends the class name.
            i = signature.find(';', i);
            if (i == std::string::npos) fail("malformed method signature \"%s\"", signature.c_str());
        } else if (std::strchr("ZBCSIJFD", signature[i]) == nullptr) {
            fail("malformed method signature \"%s\"", signature.c_str());
        }
        // When i moved past '[' the parameter is an array and reads as 'L'; otherwise the letter
        // at start is the type.
        types.push_back(i > start && signature[start] == '[' ? 'L' : signature[start]);
        ++i;
    }
    return types;
}

}  // namespace

// The JNIEnv handed to native code: the C++ JNIEnv_ (one pointer to the function table)
// followed by the way back to the host's state.
struct EnvBlock {
    // Must stay the first member: the JNIEnv* handed out is the block's address, and enter casts
    // it back.
    JNIEnv_ env;
    std::uint32_t magic;
    Host::State* state;
};

struct Host::State {
    EnvBlock block{};
    // Owns every object made; nothing is freed before the Host, so lookAt can still read the
    // target of a deleted reference.
    std::vector<std::unique_ptr<Object>> objects;
    // Objects made by NewObject, NewObjectV and NewObjectA, in order of creation.
    std::vector<const Object*> constructed;
    std::map<std::string, ClassInfo> classes;
    // Keyed by class, name and signature, so repeated GetMethodID calls return the same ID.
    std::map<std::tuple<const Object*, std::string, std::string>, std::unique_ptr<Method>> methods;
    // Lets construct check an ID before casting it back to a Method.
    std::set<const void*> methodIds;
    // Keyed by the handle value itself, which is the address of the owned Reference.
    std::unordered_map<const void*, std::unique_ptr<Reference>> references;
    std::vector<std::vector<Reference*>> frames{1};  // frames[0]: the native method's own
    // Counted references still live, over all frames.
    int localCount = 0;
    // Keyed by the address lent out.
    std::map<const void*, Pin> pins;
    std::optional<PendingException> pending;
    // Counted in enter before the pending check, so a call that aborts still counts.
    std::array<int, slots::count> calls{};
    // Made once by Host::receiver and reused.
    jclass receiver = nullptr;

    Object* make(Object::Kind kind, std::string className) {
        objects.push_back(std::make_unique<Object>());
        Object* object = objects.back().get();
        object->kind = kind;
        object->className = std::move(className);
        return object;
    }

    Object* makeString(std::u16string units) {
        Object* string = make(Object::Kind::String, "java/lang/String");
        string->text = std::move(units);
        return string;
    }

    // operator[] inserts an undefined entry for an unknown name, and the class object is made
    // once, then shared.
    ClassInfo& classInfo(const std::string& name) {
        ClassInfo& info = classes[name];
        if (info.object == nullptr) info.object = make(Object::Kind::Class, name);
        return info;
    }

    // Each call makes a fresh handle even for the same target, so two references to one object are
    // distinct handles. A counted one joins the innermost frame.
    jobject reference(Object* target, bool counted) {
        auto made = std::make_unique<Reference>(Reference{target, true, counted});
        Reference* ref = made.get();
        references.emplace(ref, std::move(made));
        if (counted) {
            frames.back().push_back(ref);
            ++localCount;
        }
        return reinterpret_cast<jobject>(ref);
    }
    // A new local reference returned to native code.
    jobject local(Object* target) { return target == nullptr ? nullptr : reference(target, true); }

    Reference* find(jobject ref) const {
        auto found = references.find(ref);
        return found == references.end() ? nullptr : found->second.get();
    }

    // A reference passed by native code to a JNI function: it must be one the host made
    // and still live.
    Object* resolve(jobject ref, int slot, const char* what = "a reference") const {
        // A null handle passes through as a null object; callers that must not get one use
        // require.
        if (ref == nullptr) return nullptr;
        Reference* r = find(ref);
        if (r == nullptr)
            fail("%s was passed %s the host never made (%p)", kSlotNames[slot], what, static_cast<void*>(ref));
        if (!r->live)
            fail("%s was passed %s that was already deleted (%p)", kSlotNames[slot], what, static_cast<void*>(ref));
        return r->target;
    }
    Object* require(jobject ref, Object::Kind kind, int slot, const char* what) const {
        if (ref == nullptr) fail("%s was passed a null %s", kSlotNames[slot], what);
        Object* target = resolve(ref, slot, what);
        if (target->kind != kind) fail("%s was passed a reference that is not %s", kSlotNames[slot], what);
        return target;
    }

    void kill(Reference* r) {
        r->live = false;
        // counted is cleared, so localCount drops once however the reference is later retired.
        if (r->counted) {
            r->counted = false;
            --localCount;
        }
    }

    // Leaves a host-made <className>(String) pending, as the JVM does for its own errors
    // and for ThrowNew; a null message is a Java null.
    PendingException& raise(const std::string& className, const std::u16string* message) {
        // The object is built like one from NewObject with a String constructor: its one argument
        // is the message, or a null reference for a null message. PendingException::message reads
        // it back from there.
        Object* error = make(Object::Kind::Instance, className);
        error->constructorSignature = "(Ljava/lang/String;)V";
        Value text;
        text.type = 'L';
        if (message != nullptr) text.target = makeString(*message);
        error->arguments.push_back(text);
        PendingException exception;
        exception.className = className;
        exception.object = error;
        // Replaces any exception already pending.
        return pending.emplace(exception);
    }
    void raise(const std::string& className, const std::u16string& message) { raise(className, &message); }
};

namespace {

Host::State& enter(JNIEnv* env, int slot) {
    // Valid only because env is the first member of EnvBlock; the magic number rejects other
    // pointers.
    auto* block = reinterpret_cast<EnvBlock*>(env);
    if (block == nullptr || block->magic != kEnvMagic)
        fail("%s was called with a JNIEnv the host never made", kSlotNames[slot]);
    Host::State& state = *block->state;
    ++state.calls[slot];
    // The pending check comes after the count, so calls(...) includes the call that aborted.
    if (state.pending && !allowedWhilePending(slot))
        fail("JNI function %s called while an exception is pending (%s)", kSlotNames[slot],
             state.pending->className.c_str());
    return state;
}

template <class ReadArgument>
jobject construct(Host::State& s, int slot, jclass cls, jmethodID id, ReadArgument read) {
    // The class must be a live class reference. The ID must be one GetMethodID made for that same
    // class, not merely some constructor the host knows.
    Object* classObject = s.require(cls, Object::Kind::Class, slot, "a class");
    if (s.methodIds.count(id) == 0) fail("%s was passed a method ID the host never made", kSlotNames[slot]);
    const auto* method = reinterpret_cast<const Method*>(id);
    if (method->cls != classObject)
        fail("%s was passed a constructor of %s for the class %s", kSlotNames[slot], method->cls->className.c_str(),
             classObject->className.c_str());
    Object* object = s.make(Object::Kind::Instance, classObject->className);
    object->constructorSignature = method->signature;
    // One value is read per parameter, in signature order, and each value is tagged with its type
    // letter.
    for (char type : parameterTypes(method->signature)) {
        Value value = read(type);
        value.type = type;
        // Reference arguments are resolved now, so a dead handle aborts here, and the object keeps
        // the target rather than the handle.
        if (type == 'L') value.target = s.resolve(value.object, slot, "an argument reference");
        object->arguments.push_back(value);
    }
    // The object is also returned as a counted local reference in the current frame.
    s.constructed.push_back(object);
    return s.local(object);
}

// One constructor argument from a variable argument list: the C promotions apply.
Value fromList(char type, va_list& args) {
    Value v;
    switch (type) {
        case 'Z': v.integer = static_cast<jboolean>(va_arg(args, int)); break;
        case 'B': v.integer = static_cast<jbyte>(va_arg(args, int)); break;
        case 'C': v.integer = static_cast<jchar>(va_arg(args, int)); break;
        case 'S': v.integer = static_cast<jshort>(va_arg(args, int)); break;
        case 'I': v.integer = va_arg(args, int); break;
        // jlong and double are not promoted and are read as they are.
        case 'J': v.integer = va_arg(args, jlong); break;
        case 'F': v.real = static_cast<float>(va_arg(args, double)); break;
        case 'D': v.real = va_arg(args, double); break;
        default: v.object = va_arg(args, jobject); break;
    }
    return v;
}

// The type letter picks which member of the jvalue union was written.
Value fromArray(char type, const jvalue& a) {
    Value v;
    switch (type) {
        case 'Z': v.integer = a.z; break;
        case 'B': v.integer = a.b; break;
        case 'C': v.integer = a.c; break;
        case 'S': v.integer = a.s; break;
        case 'I': v.integer = a.i; break;
        case 'J': v.integer = a.j; break;
        case 'F': v.real = a.f; break;
        case 'D': v.real = a.d; break;
        default: v.object = a.l; break;
    }
    return v;
}

jobject newObjectFromList(JNIEnv* env, int slot, jclass cls, jmethodID id, va_list args) {
    Host::State& s = enter(env, slot);
    va_list copy;
    // A va_list parameter may be adjusted to a pointer on ABIs where va_list is an array type.
    // fromList's va_list& therefore binds to this local copy, which also receives the matching
    // va_end.
    va_copy(copy, args);
    jobject result = construct(s, slot, cls, id, [&](char type) { return fromList(type, copy); });
    va_end(copy);
    return result;
}

const Object* stringOf(Host::State& s, jstring string, int slot) {
    return s.require(string, Object::Kind::String, slot, "a string");
}

const void* pin(Host::State& s, const Object* string, bool utf, std::vector<char> bytes, jboolean* isCopy) {
    // Every buffer is a copy, so the host always reports one.
    if (isCopy != nullptr) *isCopy = JNI_TRUE;
    const void* address = bytes.data();
    s.pins.emplace(address, Pin{string, utf, std::move(bytes)});
    return address;
}

void unpin(Host::State& s, const Object* string, bool utf, const void* address, int slot) {
    // The address must be one that is lent out, from the same kind of call (UTF or not) and for
    // the same string object. A second release or a release with the wrong string aborts.
    auto found = s.pins.find(address);
    if (found == s.pins.end() || found->second.utf != utf || found->second.string != string)
        fail("%s was passed a buffer that was not lent for this string (%p)", kSlotNames[slot], address);
    s.pins.erase(found);
}

// The JNI functions the host provides, named after their slots.
namespace provided {

jint JNICALL GetVersion(JNIEnv* env) {
    enter(env, slots::GetVersion);
    return JNI_VERSION_1_8;
}

jclass JNICALL FindClass(JNIEnv* env, const char* name) {
    Host::State& s = enter(env, slots::FindClass);
#if defined(_WIN32)
    // Overwrites the thread's last-error value on every call, before any check, so a caller
    // reading GetLastError afterwards sees kLastErrorLeftByFindClass.
    SetLastError(kLastErrorLeftByFindClass);
#endif
    if (name == nullptr) fail("FindClass was passed a null name");
    auto found = s.classes.find(name);
    // A class never defined, or removed with removeClass, leaves NoClassDefFoundError pending with
    // the name as its message, and the call returns null.
    if (found == s.classes.end() || !found->second.defined) {
        s.raise("java/lang/NoClassDefFoundError", widen(name));
        return nullptr;
    }
    return static_cast<jclass>(s.local(found->second.object));
}

jmethodID JNICALL GetMethodID(JNIEnv* env, jclass cls, const char* name, const char* signature) {
    Host::State& s = enter(env, slots::GetMethodID);
    Object* classObject = s.require(cls, Object::Kind::Class, slots::GetMethodID, "a class");
    if (name == nullptr || signature == nullptr) fail("GetMethodID was passed a null name or signature");
    const ClassInfo& info = s.classInfo(classObject->className);
    // Only constructors exist here. Any other name, or a signature not in the class's set, leaves
    // NoSuchMethodError pending.
    if (std::strcmp(name, "<init>") != 0 || info.constructors.count(signature) == 0) {
        s.raise("java/lang/NoSuchMethodError", widen(name));
        return nullptr;
    }
    // The class's entry is looked up by name, so removeConstructor affects later lookups but not
    // IDs already handed out.
    auto& method = s.methods[{classObject, name, signature}];
    if (!method) {
        method = std::make_unique<Method>(Method{classObject, name, signature});
        s.methodIds.insert(method.get());
    }
    return reinterpret_cast<jmethodID>(method.get());
}

jobject JNICALL NewObject(JNIEnv* env, jclass cls, jmethodID id, ...) {
    va_list args;
    // The variadic arguments start after id; the list is handed on and ended here.
    va_start(args, id);
    jobject result = newObjectFromList(env, slots::NewObject, cls, id, args);
    va_end(args);
    return result;
}

jobject JNICALL NewObjectV(JNIEnv* env, jclass cls, jmethodID id, va_list args) {
    return newObjectFromList(env, slots::NewObjectV, cls, id, args);
}

jobject JNICALL NewObjectA(JNIEnv* env, jclass cls, jmethodID id, const jvalue* args) {
    Host::State& s = enter(env, slots::NewObjectA);
    size_t next = 0;
    // next moves one jvalue per parameter, so args must hold at least as many entries as the
    // signature has parameters.
    return construct(s, slots::NewObjectA, cls, id, [&](char type) { return fromArray(type, args[next++]); });
}

jint JNICALL Throw(JNIEnv* env, jthrowable throwable) {
    Host::State& s = enter(env, slots::Throw);
    // Any instance is accepted; class and string objects are refused.
    const Object* object = s.require(throwable, Object::Kind::Instance, slots::Throw, "an object");
    PendingException exception;
    exception.className = object->className;
    exception.object = object;
    // enter has already aborted if an exception was pending, so nothing is overwritten here.
    s.pending = exception;
    return 0;
}

jint JNICALL ThrowNew(JNIEnv* env, jclass cls, const char* message) {
    Host::State& s = enter(env, slots::ThrowNew);
    const Object* classObject = s.require(cls, Object::Kind::Class, slots::ThrowNew, "a class");
    // A class without a String constructor leaves NoSuchMethodError pending instead, and the call
    // returns -1.
    if (s.classInfo(classObject->className).constructors.count("(Ljava/lang/String;)V") == 0) {
        s.raise("java/lang/NoSuchMethodError", u"<init>");
        return -1;
    }
    // The JVM decodes the bytes as modified UTF-8 for the object it builds.
    const std::u16string text = message == nullptr ? u"" : fromUtf8(message);
    PendingException& exception = s.raise(classObject->className, message == nullptr ? nullptr : &text);
    // The bytes are kept as given, so message() returns them one unit per byte rather than as
    // decoded.
    exception.thrownWithThrowNew = true;
    exception.throwNewBytes = message == nullptr ? "" : message;
    return 0;
}

jthrowable JNICALL ExceptionOccurred(JNIEnv* env) {
    Host::State& s = enter(env, slots::ExceptionOccurred);
    if (!s.pending) return nullptr;
    // Each call makes a new counted local reference, which native code must delete like any other.
    return static_cast<jthrowable>(s.local(const_cast<Object*>(s.pending->object)));
}

void JNICALL ExceptionDescribe(JNIEnv* env) {
    Host::State& s = enter(env, slots::ExceptionDescribe);
    if (!s.pending) return;
    // Prints the class and the message narrowed to bytes, then clears the exception.
    std::fprintf(stderr, "jnihost: exception %s: %s\n", s.pending->className.c_str(),
                 narrow(s.pending->message()).c_str());
    s.pending.reset();
}

void JNICALL ExceptionClear(JNIEnv* env) { enter(env, slots::ExceptionClear).pending.reset(); }

jboolean JNICALL ExceptionCheck(JNIEnv* env) {
    return enter(env, slots::ExceptionCheck).pending ? JNI_TRUE : JNI_FALSE;
}

jstring JNICALL NewString(JNIEnv* env, const jchar* units, jsize length) {
    Host::State& s = enter(env, slots::NewString);
    // A null pointer is allowed only with a zero length, which gives an empty string.
    if (length < 0 || (units == nullptr && length > 0))
        fail("NewString was passed %ld units at %p", static_cast<long>(length), static_cast<const void*>(units));
    return static_cast<jstring>(
        s.local(s.makeString(std::u16string(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(length)))));
}

jsize JNICALL GetStringLength(JNIEnv* env, jstring string) {
    Host::State& s = enter(env, slots::GetStringLength);
    // The length in UTF-16 units, not characters; a surrogate pair counts as 2.
    return static_cast<jsize>(stringOf(s, string, slots::GetStringLength)->text.size());
}

const jchar* JNICALL GetStringChars(JNIEnv* env, jstring string, jboolean* isCopy) {
    Host::State& s = enter(env, slots::GetStringChars);
    const Object* o = stringOf(s, string, slots::GetStringChars);
    // One zero unit follows the text, though native code should rely on GetStringLength.
    std::vector<char> bytes((o->text.size() + 1) * sizeof(jchar), 0);
    std::memcpy(bytes.data(), o->text.data(), o->text.size() * sizeof(jchar));
    return static_cast<const jchar*>(pin(s, o, false, std::move(bytes), isCopy));
}

void JNICALL ReleaseStringChars(JNIEnv* env, jstring string, const jchar* chars) {
    Host::State& s = enter(env, slots::ReleaseStringChars);
    unpin(s, stringOf(s, string, slots::ReleaseStringChars), false, chars, slots::ReleaseStringChars);
}

jsize JNICALL GetStringUTFLength(JNIEnv* env, jstring string) {
    Host::State& s = enter(env, slots::GetStringUTFLength);
    // The byte count without the terminator. In modified UTF-8, U+0000 takes 2 bytes and a
    // surrogate pair takes 6.
    return static_cast<jsize>(toUtf8(stringOf(s, string, slots::GetStringUTFLength)->text, Utf8Form::modified).size());
}

const char* JNICALL GetStringUTFChars(JNIEnv* env, jstring string, jboolean* isCopy) {
    Host::State& s = enter(env, slots::GetStringUTFChars);
    const Object* o = stringOf(s, string, slots::GetStringUTFChars);
    const std::string utf = toUtf8(o->text, Utf8Form::modified);
    return static_cast<const char*>(
        pin(s, o, true, std::vector<char>(utf.c_str(), utf.c_str() + utf.size() + 1), isCopy));
}

void JNICALL ReleaseStringUTFChars(JNIEnv* env, jstring string, const char* chars) {
    Host::State& s = enter(env, slots::ReleaseStringUTFChars);
    unpin(s, stringOf(s, string, slots::ReleaseStringUTFChars), true, chars, slots::ReleaseStringUTFChars);
}

void JNICALL GetStringRegion(JNIEnv* env, jstring string, jsize start, jsize length, jchar* buffer) {
    Host::State& s = enter(env, slots::GetStringRegion);
    const std::u16string& text = stringOf(s, string, slots::GetStringRegion)->text;
    // Both values are checked for sign before the size_t sum, so the sum cannot wrap. Start 2 and
    // length 3 on a 4-unit string gives 5 > 4 and raises.
    if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > text.size()) {
        s.raise("java/lang/StringIndexOutOfBoundsException", u"GetStringRegion");
        return;
    }
    // With a zero length, buffer may be null and is not touched.
    if (length > 0) std::memcpy(buffer, text.data() + start, static_cast<size_t>(length) * sizeof(jchar));
}

jstring JNICALL NewStringUTF(JNIEnv* env, const char* bytes) {
    Host::State& s = enter(env, slots::NewStringUTF);
    // A null pointer returns null and leaves nothing pending.
    if (bytes == nullptr) return nullptr;
    return static_cast<jstring>(s.local(s.makeString(fromUtf8(bytes))));
}

void JNICALL DeleteLocalRef(JNIEnv* env, jobject ref) {
    Host::State& s = enter(env, slots::DeleteLocalRef);
    if (ref == nullptr) return;
    // resolve aborts for a handle never made or already deleted, so a second delete is caught.
    // Uncounted handles from the test side can be deleted too.
    s.resolve(ref, slots::DeleteLocalRef);
    s.kill(s.find(ref));
}

jobject JNICALL NewLocalRef(JNIEnv* env, jobject ref) {
    Host::State& s = enter(env, slots::NewLocalRef);
    // A null handle returns null without a record.
    return s.local(s.resolve(ref, slots::NewLocalRef));
}

jint JNICALL EnsureLocalCapacity(JNIEnv* env, jint capacity) {
    enter(env, slots::EnsureLocalCapacity);
    // No limit is kept; only a negative capacity fails.
    return capacity < 0 ? -1 : 0;
}

jint JNICALL PushLocalFrame(JNIEnv* env, jint capacity) {
    Host::State& s = enter(env, slots::PushLocalFrame);
    // The capacity is checked for sign only; references are not limited.
    if (capacity < 0) fail("PushLocalFrame was passed the capacity %ld", static_cast<long>(capacity));
    s.frames.emplace_back();
    return 0;
}

jobject JNICALL PopLocalFrame(JNIEnv* env, jobject result) {
    Host::State& s = enter(env, slots::PopLocalFrame);
    if (s.frames.size() < 2) fail("PopLocalFrame without a PushLocalFrame");
    // The result is resolved before the frame's references die, so a result made in the popped
    // frame is still accepted.
    Object* kept = s.resolve(result, slots::PopLocalFrame);
    for (Reference* r : s.frames.back())
        if (r->live) s.kill(r);
    s.frames.pop_back();
    // The new reference lands in the outer frame, because the popped frame is gone by then; a null
    // result returns null.
    return s.local(kept);
}

jclass JNICALL GetObjectClass(JNIEnv* env, jobject ref) {
    Host::State& s = enter(env, slots::GetObjectClass);
    if (ref == nullptr) fail("GetObjectClass was passed a null reference");
    const Object* o = s.resolve(ref, slots::GetObjectClass);
    return static_cast<jclass>(
        s.local(s.classInfo(o->kind == Object::Kind::Class ? "java/lang/Class" : o->className).object));
}

jboolean JNICALL IsInstanceOf(JNIEnv* env, jobject ref, jclass cls) {
    Host::State& s = enter(env, slots::IsInstanceOf);
    const Object* classObject = s.require(cls, Object::Kind::Class, slots::IsInstanceOf, "a class");
    const Object* o = s.resolve(ref, slots::IsInstanceOf);
    // A null reference is an instance of any class, as JNI defines.
    if (o == nullptr) return JNI_TRUE;
    std::string name = o->kind == Object::Kind::Class ? "java/lang/Class" : o->className;
    // Walks up through superclass. A NullPointerException tested against java/lang/Exception
    // passes through RuntimeException and matches; reaching Object's null parent answers false.
    for (;;) {
        if (classObject->className == name) return JNI_TRUE;
        const char* parent = superclass(name);
        if (parent == nullptr) return JNI_FALSE;
        name = parent;
    }
}

jboolean JNICALL IsSameObject(JNIEnv* env, jobject a, jobject b) {
    Host::State& s = enter(env, slots::IsSameObject);
    // Compares targets, so two handles to one object are the same, and null equals null.
    return s.resolve(a, slots::IsSameObject) == s.resolve(b, slots::IsSameObject) ? JNI_TRUE : JNI_FALSE;
}

}  // namespace provided

template <size_t Slot>
[[noreturn]] void JNICALL unprovided() {
    die(unprovidedMessage(Slot));
}

template <size_t... Slot>
std::array<void*, slots::count> unprovidedStubs(std::index_sequence<Slot...>) {
    // Expands to one stub address per slot index, in slot order.
    return {{reinterpret_cast<void*>(&unprovided<Slot>)...}};
}

const JNINativeInterface_* functionTable() {
    // Built once, on first use, by a static local. Every slot, reserved ones included, first gets
    // its stub; the memcpy works because the table is nothing but pointers. The provided functions
    // are then written over their slots.
    static const JNINativeInterface_ table = [] {
        JNINativeInterface_ t;
        const auto stubs = unprovidedStubs(std::make_index_sequence<slots::count>());
        std::memcpy(&t, stubs.data(), sizeof t);
// Assigning by member name makes the compiler check each provided function against the slot's
// declared type.
#define KX_PROVIDE(name) t.name = provided::name
        KX_PROVIDE(GetVersion);
        KX_PROVIDE(FindClass);
        KX_PROVIDE(GetMethodID);
        KX_PROVIDE(NewObject);
        KX_PROVIDE(NewObjectV);
        KX_PROVIDE(NewObjectA);
        KX_PROVIDE(Throw);
        KX_PROVIDE(ThrowNew);
        KX_PROVIDE(ExceptionOccurred);
        KX_PROVIDE(ExceptionDescribe);
        KX_PROVIDE(ExceptionClear);
        KX_PROVIDE(ExceptionCheck);
        KX_PROVIDE(NewString);
        KX_PROVIDE(GetStringLength);
        KX_PROVIDE(GetStringChars);
        KX_PROVIDE(ReleaseStringChars);
        KX_PROVIDE(GetStringUTFLength);
        KX_PROVIDE(GetStringUTFChars);
        KX_PROVIDE(ReleaseStringUTFChars);
        KX_PROVIDE(GetStringRegion);
        KX_PROVIDE(NewStringUTF);
        KX_PROVIDE(DeleteLocalRef);
        KX_PROVIDE(NewLocalRef);
        KX_PROVIDE(EnsureLocalCapacity);
        KX_PROVIDE(PushLocalFrame);
        KX_PROVIDE(PopLocalFrame);
        KX_PROVIDE(GetObjectClass);
        KX_PROVIDE(IsInstanceOf);
        KX_PROVIDE(IsSameObject);
#undef KX_PROVIDE
        return t;
    }();
    return &table;
}

}  // namespace

int slotCount() { return slots::count; }

// Out-of-range slots give null rather than reading past the table.
const char* slotName(int slot) { return slot >= 0 && slot < slots::count ? kSlotNames[slot] : nullptr; }

std::string unprovidedMessage(int slot) {
    const char* name = slotName(slot);
    return std::string("jnihost: JNI function ") + (name != nullptr ? name : "?") + " is not provided";
}

std::u16string PendingException::message() const {
    // A ThrowNew message comes back one unit per byte, as passed.
    if (thrownWithThrowNew) return widen(throwNewBytes);
    // Otherwise the first String argument of the exception object is the message, which is where
    // raise and a NewObject with a String constructor put it. A null message or no such argument
    // gives an empty text.
    if (object != nullptr)
        for (const Value& argument : object->arguments)
            if (argument.type == 'L' && argument.target != nullptr && argument.target->kind == Object::Kind::String)
                return argument.target->text;
    return {};
}

jint PendingException::status() const {
    if (object != nullptr)
        for (const Value& argument : object->arguments)
            if (argument.type == 'I') return static_cast<jint>(argument.integer);
    return 0;
}

Host::Host() : state_(std::make_unique<State>()) {
    // Fills the block so that env() returns a JNIEnv whose functions are this table and whose
    // state is this Host.
    state_->block.env.functions = functionTable();
    state_->block.magic = kEnvMagic;
    state_->block.state = state_.get();
    const std::vector<std::string> message = {"(Ljava/lang/String;)V"};
    // Object gets a no-argument constructor; the others get the String constructor that ThrowNew
    // and throwWithMessage need. The remaining classes get int constructors.
    defineClass("java/lang/Object", {"()V"});
    for (const char* name : {"java/lang/String", "java/lang/Exception", "java/lang/NullPointerException",
                             "java/lang/IllegalArgumentException", "java/lang/OutOfMemoryError"})
        defineClass(name, message);
    defineClass("kx/util/kxmedia/KXMediaNativeException", {"(I)V"});
    for (const char* name : {"kx/util/kxmedia/KXMediaNativeAudioFileDesc", "kx/util/kxmedia/KXMediaNativeParamMinMax",
                             "kx/util/kxmedia/KXMediaNativeValueLeftRight"})
        defineClass(name, {"(II)V"});
}

Host::~Host() = default;

JNIEnv* Host::env() { return &state_->block.env; }

jclass Host::receiver() {
    if (state_->receiver == nullptr)
        state_->receiver =
            static_cast<jclass>(state_->reference(state_->classInfo("jnihost/NativeMethods").object, false));
    return state_->receiver;
}

jstring Host::string(std::u16string_view units) {
    // Uncounted like receiver, so strings the test passes in do not count as native code's locals.
    return static_cast<jstring>(state_->reference(state_->makeString(std::u16string(units)), false));
}

// Each byte becomes one unit of the same value.
jstring Host::latin1(std::string_view bytes) { return string(widen(bytes)); }

namespace {
// The test side may look at references that native code has deleted since.
const Object& lookAt(const Host::State& s, jobject reference, const char* what) {
    // Unlike resolve, a deleted reference is still readable here.
    if (reference == nullptr) fail("%s of a null reference", what);
    auto found = s.references.find(reference);
    if (found == s.references.end())
        fail("%s of a reference the host never made (%p)", what, static_cast<void*>(reference));
    return *found->second->target;
}
}  // namespace

std::u16string Host::text(jobject string) const {
    const Object& o = lookAt(*state_, string, "text()");
    if (o.kind != Object::Kind::String) fail("text() of a %s, not a string", o.className.c_str());
    return o.text;
}

const Object& Host::object(jobject reference) const { return lookAt(*state_, reference, "object()"); }

void Host::defineClass(const std::string& name, std::vector<std::string> constructorSignatures) {
    ClassInfo& info = state_->classInfo(name);
    info.defined = true;
    // Replaces the whole constructor set and marks the class found by FindClass again.
    info.constructors = std::set<std::string>(constructorSignatures.begin(), constructorSignatures.end());
}

// The class object and its constructors remain; only FindClass stops finding it.
void Host::removeClass(const std::string& name) { state_->classInfo(name).defined = false; }

void Host::removeConstructor(const std::string& className, const std::string& signature) {
    state_->classInfo(className).constructors.erase(signature);
}

bool Host::pending() const { return state_->pending.has_value(); }

const PendingException& Host::exception() const {
    if (!state_->pending) fail("exception() while no exception is pending");
    return *state_->pending;
}

void Host::clearPending() { state_->pending.reset(); }

std::vector<const Object*> Host::constructed() const { return state_->constructed; }

int Host::pinnedStrings() const { return static_cast<int>(state_->pins.size()); }

int Host::localReferences() const { return state_->localCount; }

void Host::resetLocalReferences() {
    // Live references stay usable but stop being counted, and the frames collapse back to the
    // native method's own.
    for (auto& frame : state_->frames)
        for (Reference* r : frame) r->counted = false;
    state_->frames.assign(1, {});
    state_->localCount = 0;
}

int Host::calls(const std::string& slot) const {
    // A linear search by name; an unknown name aborts.
    for (int i = 0; i < slots::count; ++i)
        if (slot == kSlotNames[i]) return state_->calls[i];
    fail("calls(\"%s\"): no JNI function has that name", slot.c_str());
}

std::u16string widen(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size());
    // Each byte becomes one unit of the same value, the reverse of narrow.
    for (char b : bytes) units += static_cast<char16_t>(static_cast<unsigned char>(b));
    return units;
}

std::u16string fromUtf8(std::string_view bytes) {
    // Past the end it gives 0, so a sequence cut short fails the continuation check.
    const auto byte = [&](size_t k) -> char32_t { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0; };
    // The least code point of each length; modified UTF-8's C0 80 stands below it.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    std::u16string units;
    for (size_t i = 0; i < bytes.size();) {
        const char32_t lead = byte(i);
        // A continuation byte as lead, or a byte from F5 up, gives length 0 and so is invalid.
        const size_t length = lead < 0x80   ? 1
                              : lead < 0xC0 ? 0
                              : lead < 0xE0 ? 2
                              : lead < 0xF0 ? 3
                              : lead < 0xF5 ? 4
                                            : 0;
        // The mask keeps the lead's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = length != 0;
        for (size_t k = 1; k < length && valid; ++k) {
            // For E2 82 AC: c starts at 0x2, then becomes 0x82, then 0x20AC.
            valid = (byte(i + k) & 0xC0) == 0x80;
            c = (c << 6) | (byte(i + k) & 0x3F);
        }
        // Overlong forms are refused, except the two-byte zero of modified UTF-8, and so are
        // values above 0x10FFFF.
        valid = valid && (c >= kLeast[length] || (length == 2 && c == 0)) && c <= 0x10FFFF;
        if (!valid) {
            // An invalid lead becomes the unit of its own byte value, and decoding resumes at the
            // next byte.
            units += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            // Split into a surrogate pair: 0x1F600 gives 0xD83D and 0xDE00. Separately encoded
            // surrogates from modified UTF-8 are under 0x10000 and come back unit by unit.
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
        i += length;
    }
    return units;
}

std::string toUtf8(std::u16string_view units, Utf8Form form) {
    std::string bytes;
    const auto put = [&](char32_t c) {
        // In the modified form, U+0000 falls to the two-byte branch and becomes C0 80, so the
        // output has no zero byte.
        if (c < 0x80 && !(c == 0 && form == Utf8Form::modified)) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (c >> 18));
            bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        const bool paired =
            unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000;
        // Only the standard form joins a pair into one four-byte code point, and ++i consumes the
        // low half. The modified form, and any unpaired surrogate, gives three bytes per unit.
        if (paired && form == Utf8Form::standard)
            put(0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00));
        else
            put(unit);
    }
    return bytes;
}

std::string narrow(std::u16string_view units) {
    std::string bytes;
    bytes.reserve(units.size());
    // Keeps the low byte of each unit, so U+20AC becomes 0xAC.
    for (char16_t u : units) bytes += static_cast<char>(u & 0xFF);
    return bytes;
}

#if defined(_WIN32)
namespace {

// A system text read with its inserts left as they are ("%1 is not a valid Win32
// application."), filled as the loader would fill it: %1 is the file, any other insert (the
// loader's texts have none) goes.
std::string withInsertsFilled(const std::string& text, const std::string& file) {
    std::string filled;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' not followed by a digit 1 to 9 is copied as it is.
        if (text[i] != '%' || i + 1 >= text.size() || text[i + 1] < '1' || text[i + 1] > '9') {
            filled += text[i];
            continue;
        }
        size_t end = i + 2;
        // Inserts run to two digits, %1 to %99.
        if (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        // Only exactly %1 takes the file; %12 is dropped like the other inserts.
        const bool first = end == i + 2 && text[i + 1] == '1';
        // A printf form, "%1!s!", belongs to the insert.
        if (end < text.size() && text[end] == '!') {
            const size_t close = text.find('!', end + 1);
            if (close != std::string::npos) end = close + 1;
        }
        if (first) filled += file;
        // i moves to the insert's last character; the loop's ++i then moves past it.
        i = end - 1;
    }
    return filled;
}

}  // namespace
#endif

Library::Library(const std::string& path) : handle_(nullptr) {
    LoadFailure failure;
    // Loading goes through tryLoad, so both constructors share one load path.
    std::unique_ptr<Library> loaded = tryLoad(path, failure);
    if (loaded == nullptr) fail("cannot load %s (error %lu: %s)", path.c_str(), failure.code, failure.text.c_str());
    // The swap leaves loaded holding null, so its destructor frees nothing and the module stays
    // loaded once, owned here.
    std::swap(handle_, loaded->handle_);
}

std::unique_ptr<Library> Library::tryLoad(const std::string& path, LoadFailure& failure) {
#if defined(_WIN32)
    void* handle = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    if (handle == nullptr) {
        failure.code = GetLastError();
        char text[512] = "";
        // The text is asked for in US English with inserts left as they are. If FormatMessageA
        // fails, text stays empty.
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(failure.code), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text,
                       sizeof text, nullptr);
        failure.text = withInsertsFilled(text, path);
        // System texts end in CR LF, which are trimmed so the text fits on one line.
        while (!failure.text.empty() && (failure.text.back() == '\n' || failure.text.back() == '\r'))
            failure.text.pop_back();
    }
#else
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here and not at a first
    // call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) failure.text = dlerror();
#endif
    return handle == nullptr ? nullptr : std::unique_ptr<Library>(new Library(handle));
}

Library::~Library() {
    // A null handle is the one that a swap has already taken over.
    if (handle_ == nullptr) return;  // given to another Library
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

void* Library::symbol(const std::string& name) const {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()));
#else
    return dlsym(handle_, name.c_str());
#endif
}

void* Library::nativeMethod(const std::string& jniName, int argumentBytes) const {
#if defined(_WIN32) && !defined(_WIN64)
    // 32-bit Windows exports stdcall functions decorated with their argument bytes: a method
    // taking env, class and one int is "_Java_..._f@12".
    return symbol("_" + jniName + "@" + std::to_string(argumentBytes));
#else
    (void)argumentBytes;
    // Other targets export the plain JNI name, and argumentBytes is not used.
    return symbol(jniName);
#endif
}

void* Library::required(const std::string& jniName, int argumentBytes) const {
    void* function = nativeMethod(jniName, argumentBytes);
    // A missing export aborts the test, naming the function and the byte count tried.
    if (function == nullptr) fail("the library does not export %s (%d argument bytes)", jniName.c_str(), argumentBytes);
    return function;
}

}  // namespace jnihost
