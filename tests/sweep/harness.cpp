/*
 * Calls every declared native export of the KXWindows and KXMedia libraries through a simulated
 * JNI host, with valid and hostile arguments, and checks what each call leaves behind. Method
 * records are built once from two generated tables (kx_native_methods.inc,
 * kx_native_parameters.inc), each joined to its policy row. A Session sets up the guards: on
 * Windows that means replaced system calls, a scratch folder as the current folder, a cleared test
 * registry key and the tests' own service; on every target it makes one shared matrix.
 * validArguments and hostileCases build argument lists from the policy and the hostile values, and
 * call runs one export and checks pinned strings, local references, the result's type and the
 * exception against an Expect. HeapCount counts live heap blocks by patching the libraries'
 * allocation imports, and openHandles counts open handles or descriptors. A Session must exist
 * before cases are built, because expand reads scratch_ and valueOf reads matrix_.
 */
#include "tests/sweep/harness.h"

#include "jnihost/nativecall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#if defined(_WIN32)
#include <windows.h>

#include "tests/support/support.h"
#include "tests/windows/service_fixture.h"
#else
#include <dirent.h>
#include <unistd.h>
#endif

namespace sweep {
namespace {

// One row of kx_native_methods.inc: the Java class, the method name, its JNI descriptor, the
// export name for 64-bit and 32-bit builds, and the argument byte count.
struct Declared {
    const char* className;
    const char* name;
    const char* signature;
    const char* x64;
    const char* x86;
    int argumentBytes;
};
// Each KX_NATIVE_METHOD row in the included file becomes one Declared initializer, in the file's
// order.
constexpr Declared kDeclared[] = {
#define KX_NATIVE_METHOD(cls, method, signature, x64, x86, bytes) {cls, method, signature, x64, x86, bytes},
#include "kx_native_methods.inc"
#undef KX_NATIVE_METHOD
};

// One row of kx_native_parameters.inc: names holds the parameter names separated by commas, and
// throws becomes true for any nonzero value.
struct Parameters {
    const char* className;
    const char* name;
    const char* signature;
    const char* names;
    bool throws;
};
constexpr Parameters kParameters[] = {
#define KX_NATIVE_PARAMETERS(cls, method, signature, names, throws) {cls, method, signature, names, throws != 0},
#include "kx_native_parameters.inc"
#undef KX_NATIVE_PARAMETERS
};

// The key as a method's string argument spells it; policy texts reach it through the {testKey}
// token in expand.
constexpr char kTestKey[] = "HKEY_CURRENT_USER\\Software\\KXRegistryTests\\sweep";
// The same key below HKEY_CURRENT_USER, for RegDeleteTreeA, which clears it when the session
// starts and when it ends.
constexpr char kTestSubKey[] = "Software\\KXRegistryTests\\sweep";
constexpr char kNullPointerClass[] = "java/lang/NullPointerException";
constexpr char kIllegalArgumentClass[] = "java/lang/IllegalArgumentException";
// Longer than any fixed area of the libraries holds: a message past it was not cut.
constexpr size_t kLongestMessage = 1024;

// Walks a JNI descriptor and records one letter per parameter, then the result letter and, for an
// object result, its class. An object type "L...;" counts as a single letter: 'S' for
// java/lang/String and 'L' for anything else. Example: "(Ljava/lang/String;IZ)J" gives parameters
// "SIZ", result 'J' and an empty resultClass, while "()Lfoo/Bar;" gives result 'L' and resultClass
// "foo/Bar".
void parseSignature(Method& method) {
    bool parameters = true;
    const std::string& s = method.signature;
    // Starts at 1 to skip the opening '(', which the descriptor is taken to have.
    for (size_t i = 1; i < s.size(); ++i) {
        char kind = s[i];
        std::string cls;
        if (kind == ')') {
            parameters = false;
            continue;
        }
        if (kind == 'L') {
            // Moving i to the ';' lets the loop's ++i resume after the class name.
            const size_t end = s.find(';', i);
            cls = s.substr(i + 1, end - i - 1);
            kind = cls == "java/lang/String" ? 'S' : 'L';
            i = end;
        }
        if (parameters) {
            method.parameters += kind;
        } else {
            method.result = kind;
            method.resultClass = cls;
        }
    }
}

// Splits on commas. An empty text gives no parts, and a trailing comma adds no empty part: "a,,b"
// gives "a", "", "b", while "a,b," gives "a", "b".
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Decides which declared rows are swept on this target: on Windows all of them, elsewhere only the
// media classes.
bool builtHere(const std::string& className) {
#if defined(_WIN32)
    (void)className;
    return true;
#else
    return isMediaClass(className);  // KXWindows is a Windows library only
#endif
}

// Loaded as a JVM loads them, once, for the program's life.
jnihost::Library& libraryFor(bool media) {
#if defined(_WIN32)
    // Function-local statics are initialized as control first passes them, so the first call loads
    // both libraries and keeps them until the program exits.
    static jnihost::Library windows(KX_WINDOWS_LIBRARY);
    static jnihost::Library mediaLibrary(KX_MEDIA_LIBRARY);
    return media ? mediaLibrary : windows;
#else
    (void)media;
    // The path is relative to the current folder at the first call.
    static jnihost::Library mediaLibrary(std::string("./") + KX_MEDIA_LIBRARY);
    return mediaLibrary;
#endif
}
jnihost::Library& libraryOf(const Method& method) { return libraryFor(method.isMedia()); }

std::string printable(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text.substr(0, 200)) {
        if (unit >= 0x20 && unit < 0x7F) {
            out += static_cast<char>(unit);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
            out += escaped;
        }
    }
    return text.size() > 200 ? out + "..." : out;
}

// The float's bit pattern in the low 32 bits of a word: -0.0f gives 0x80000000. This is how float
// arguments travel, and how a float result is tested for the failure value.
std::uint64_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

Value number(char kind, std::uint64_t bits, const char* label) {
    Value v;
    v.kind = kind;
    v.bits = bits;
    v.label = label;
    return v;
}

// host.string makes the Java string, and its pointer becomes the argument word. text keeps the
// UTF-16 content for eightBit, stems and failure messages. The value is only meaningful while this
// host lives.
Value string(jnihost::Host& host, std::u16string text, const char* label) {
    Value v;
    v.kind = 'S';
    v.text = std::move(text);
    v.bits = reinterpret_cast<std::uintptr_t>(host.string(v.text));
    v.label = label;
    return v;
}

}  // namespace

// --- Declared methods ------------------------------------------------------------------------

std::string Method::exportName() const {
#if defined(_WIN32) && !defined(_WIN64)
    // 32-bit Windows builds look up the x86 column of the table; every other build uses the x64
    // column.
    return x86Name;
#else
    return x64Name;
#endif
}

// Built once on first use and shared afterwards. Rows not built on this target are dropped. Every
// parameters row that matches on class, name and signature is applied, so a later match replaces
// an earlier one. A method with no matching row keeps empty parameterNames.
const std::vector<Method>& declaredMethods() {
    static const std::vector<Method> methods = [] {
        std::vector<Method> all;
        for (const Declared& d : kDeclared) {
            if (!builtHere(d.className)) continue;
            Method m;
            m.className = d.className;
            m.name = d.name;
            m.signature = d.signature;
            m.x64Name = d.x64;
            m.x86Name = d.x86;
            m.argumentBytes = d.argumentBytes;
            parseSignature(m);
            for (const Parameters& p : kParameters)
                if (m.className == p.className && m.name == p.name && m.signature == p.signature) {
                    m.parameterNames = split(p.names);
                    m.declaresException = p.throws;
                }
            m.policy = policyFor(m.className, m.name, m.signature);
            all.push_back(std::move(m));
        }
        return all;
    }();
    return methods;
}

// Callers treat a null result as an export that the library lacks.
void* exportOf(const Method& method) { return libraryOf(method).symbol(method.exportName()); }

bool allExportsRequired(const Method& method) {
    return method.isMedia() ? KX_REQUIRE_ALL_KXMEDIA != 0 : KX_REQUIRE_ALL_KXWINDOWS != 0;
}

// --- Hostile values ----------------------------------------------------------------------------

std::vector<Value> hostileValues(jnihost::Host& host, char kind, bool matrixHandle) {
    // Each kind gets its own set of hostile values: six for strings, four for ints and floats,
    // five for a matrix handle or three for any other long, and two for booleans. Any other kind,
    // object references included, gets none, so its position produces no hostile case.
    switch (kind) {
        case 'S': {
            // A null string carries no pointer; call passes 0 for any isNull value.
            Value null;
            null.kind = 'S';
            null.isNull = true;
            null.label = "null";
            return {null,
                    string(host, u"", "empty"),
                    string(host, std::u16string(10000, u'x'), "10,000 chars"),
                    string(host, u"\uFFFF", "U+FFFF"),
                    string(host, std::u16string(u"a\0b", 3), "embedded U+0000"),
                    string(host, u"\u20AC", "U+20AC")};
        }
        case 'I':
            // Ints are passed as their 32-bit patterns, zero-extended into the word: -1 becomes
            // 0xFFFFFFFF.
            return {number('I', static_cast<std::uint32_t>(INT_MIN), "INT_MIN"),
                    number('I', static_cast<std::uint32_t>(-1), "-1"), number('I', 0, "0"),
                    number('I', static_cast<std::uint32_t>(INT_MAX), "INT_MAX")};
        case 'F':
            return {number('F', bitsOf(std::numeric_limits<float>::quiet_NaN()), "NaN"),
                    number('F', bitsOf(std::numeric_limits<float>::infinity()), "+infinity"),
                    number('F', bitsOf(-std::numeric_limits<float>::infinity()), "-infinity"),
                    number('F', bitsOf(-0.0f), "-0.0")};
        case 'J':
            // Any number is a safe matrix handle: those that designate no matrix are refused.
            if (matrixHandle)
                return {number('J', 0, "handle 0"), number('J', ~std::uint64_t{0}, "handle -1"),
                        number('J', std::uint64_t{1} << 63, "handle Long.MIN_VALUE"),
                        number('J', ~std::uint64_t{0} >> 1, "handle Long.MAX_VALUE"),
                        number('J', 12345, "handle 12345")};
            // Plain longs leave out Long.MAX_VALUE and 12345, which are kept for matrix handles.
            return {number('J', 0, "0"), number('J', ~std::uint64_t{0}, "-1"),
                    number('J', std::uint64_t{1} << 63, "Long.MIN_VALUE")};
        case 'Z': return {number('Z', 0, "false"), number('Z', 1, "true")};
        default: return {};
    }
}

// --- Guards ---------------------------------------------------------------------------------------

#if defined(_WIN32)
namespace {

// The 8-bit text the library will make of a Java string: its bytes in the ANSI code page, a
// char the code page lacks as '?', up to the first zero byte.
std::string eightBit(const std::u16string& text) {
    // An empty string needs no conversion, so it returns at once.
    if (text.empty()) return "";
    // The buffer leaves three bytes of room for each UTF-16 unit.
    std::string bytes(3 * text.size(), '\0');
    const int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, reinterpret_cast<const WCHAR*>(text.data()),
                            static_cast<int>(text.size()), bytes.data(), static_cast<int>(bytes.size()), "?", nullptr);
    // A failed conversion returns 0, which leaves the text empty.
    bytes.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    // Cut at the first zero byte, as the library's 8-bit text would be: "a\0b" becomes "a".
    return bytes.substr(0, bytes.find('\0'));
}

// The three replacements below report success and do nothing: the clock keeps its time, a pause
// returns at once, and no console event is sent.
BOOL WINAPI keepClock(const SYSTEMTIME*) { return TRUE; }
void WINAPI noPause(DWORD) {}
BOOL WINAPI noConsoleEvent(DWORD, DWORD) { return TRUE; }

// Ties a policy Guard to the one system import that must be replaced for methods under that guard
// to run.
struct Replacement {
    Guard guard;
    const char* dll;
    const char* function;
    const void* replacement;
};
const Replacement kReplacements[] = {
    {Guard::clockCalls, "KERNEL32.dll", "SetSystemTime", reinterpret_cast<const void*>(&keepClock)},
    {Guard::sleepCalls, "KERNEL32.dll", "Sleep", reinterpret_cast<const void*>(&noPause)},
    {Guard::consoleEvents, "KERNEL32.dll", "GenerateConsoleCtrlEvent", reinterpret_cast<const void*>(&noConsoleEvent)},
};

}  // namespace

// The replaced system calls, in place for the session's life wherever KXWindows imports them.
struct Session::Guards {
    // Each patch stays in place until the Session and its Guards go away.
    std::vector<std::unique_ptr<kxtest::ImportPatch>> patches;
    // The guards whose replacement was actually installed. refusal checks it.
    std::vector<Guard> inPlace;
    // The current folder before the session switched to the scratch folder; the destructor goes
    // back to it.
    std::string previousFolder;
};
#else
struct Session::Guards {};
#endif

// Returns why a method must not run, or "" when it may. A KXWindows method without a policy row is
// always refused; a media method is not. On Windows, a method whose guard depends on a replacement
// that was not installed is refused as well. Guards with no entry in kReplacements never cause a
// refusal.
std::string Session::refusal(const Method& method) {
    if (method.policy.method == nullptr && !method.isMedia())
        return "no policy row: what this method changes is not known, so it is not run (add a row in "
               "tests/sweep/policy.cpp)";
#if defined(_WIN32)
    const Guard guard = method.policy.guard;
    for (const Replacement& r : kReplacements) {
        if (r.guard != guard) continue;
        bool inPlace = false;
        for (Guard g : guards_->inPlace) inPlace = inPlace || g == guard;
        if (!inPlace)
            return std::string("its guard needs ") + r.function + " replaced, and " + KX_WINDOWS_LIBRARY +
                   " does not import it from " + r.dll + ": adjust the method's policy row";
    }
#endif
    return "";
}

// Applies only to methods under the ownServices guard. Each non-null string argument is converted
// as the library would convert it and asked about as a service display name. If it resolves to a
// key name that does not start with kTestServicePrefix, the call is refused. Names that resolve to
// no service pass, and when several arguments match, the last one's reason is returned.
std::string Session::refusal(const Method& method, const std::vector<Value>& arguments) {
#if defined(_WIN32)
    if (method.policy.guard != Guard::ownServices) return "";
    // A start or stop only of the tests' own services, or of a name that designates none.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    // If the service manager cannot be reached, the method is refused rather than risk touching a
    // real service.
    if (manager == nullptr) return "the service manager cannot be asked which services exist";
    std::string why;
    for (const Value& v : arguments) {
        if (v.kind != 'S' || v.isNull) continue;
        const std::string name = eightBit(v.text);
        // Room for a key name of up to 256 characters plus its terminator.
        char key[257];
        DWORD capacity = sizeof key;
        if (GetServiceKeyNameA(manager, name.c_str(), key, &capacity) &&
            std::strncmp(key, kTestServicePrefix, std::strlen(kTestServicePrefix)) != 0)
            why = "\"" + name + "\" is the display name of the machine's service " + key;
    }
    CloseServiceHandle(manager);
    return why;
#else
    (void)method;
    (void)arguments;
    return "";
#endif
}

// True only once the own service is installed and some non-null string argument converts to
// exactly kOwnServiceName.
bool Session::namesOwnService(const std::vector<Value>& arguments) const {
#if defined(_WIN32)
    if (!ownService_) return false;
    for (const Value& v : arguments)
        if (v.kind == 'S' && !v.isNull && eightBit(v.text) == kOwnServiceName) return true;
#else
    (void)arguments;
#endif
    return false;
}

#if defined(_WIN32)
namespace {
const servicetest::TestService kOwnService{kOwnServiceKey, kOwnServiceName, "run"};
}  // namespace
#endif

// Puts the own service into the state the policy requires, and returns true only when there was
// one to set. A stopped state is reached by stopping the service. Any other required state is
// reached by stopping and then starting it, unless it is already running. On other targets it
// returns true without doing anything.
bool Session::prepare(const Method& method, const std::vector<Value>& arguments) {
    if (method.policy.ownServiceBefore == ServiceState::any || !namesOwnService(arguments)) return false;
#if defined(_WIN32)
    if (method.policy.ownServiceBefore == ServiceState::stopped) {
        servicetest::stop(kOwnService);
    } else if (servicetest::stateOf(kOwnService) != SERVICE_RUNNING) {
        servicetest::stop(kOwnService);
        servicetest::start(kOwnService);
    }
#endif
    return true;
}

// Only the stopped and running states map to a value; pending, paused and every other state, and
// every non-Windows target, give any.
ServiceState Session::ownServiceState() const {
#if defined(_WIN32)
    switch (servicetest::stateOf(kOwnService)) {
        case SERVICE_STOPPED: return ServiceState::stopped;
        case SERVICE_RUNNING: return ServiceState::running;
        default: break;
    }
#endif
    return ServiceState::any;
}

// --- Session ----------------------------------------------------------------------------------------

Session::Session() : guards_(new Guards) {
#if defined(_WIN32)
    // On Windows, libraryFor(false) is KXWindows. Only its imports are replaced, and a function it
    // does not import is skipped here and refused later by refusal.
    const auto module = static_cast<HMODULE>(libraryFor(false).handle());
    for (const Replacement& r : kReplacements) {
        if (!kxtest::ImportPatch::imports(module, r.dll, r.function)) continue;
        guards_->patches.push_back(std::make_unique<kxtest::ImportPatch>(module, r.dll, r.function, r.replacement));
        guards_->inPlace.push_back(r.guard);
    }
    // The scratch folder under the build folder: shortcuts, and whatever a relative name
    // reaches, land there.
    CreateDirectoryA("sweep-scratch", nullptr);
    char full[MAX_PATH];
    // Resolved against the current folder as it is at this point, before the switch below.
    GetFullPathNameA("sweep-scratch", sizeof full, full, nullptr);
    scratch_ = full;
    char previous[MAX_PATH];
    GetCurrentDirectoryA(sizeof previous, previous);
    guards_->previousFolder = previous;
    // From here on, relative names used by the libraries resolve inside the scratch folder; the
    // destructor restores the previous folder.
    SetCurrentDirectoryA(scratch_.c_str());
    // Leftovers of an earlier run are cleared so that they cannot change what this run's calls
    // find.
    RegDeleteTreeA(HKEY_CURRENT_USER, kTestSubKey);
    servicetest::install(kOwnService);
    ownService_ = true;
#endif
    // 0 when there is no createMatrix export or the call raised.
    matrix_ = newMatrix();
}

// Deletes the shared matrix first, then clears the key, restores the folder and removes the own
// service.
Session::~Session() {
    if (matrix_ != 0) deleteMatrix(matrix_);
#if defined(_WIN32)
    RegDeleteTreeA(HKEY_CURRENT_USER, kTestSubKey);
    SetCurrentDirectoryA(guards_->previousFolder.c_str());
    if (ownService_) servicetest::uninstall(kOwnService);
#endif
}

// Calls the first declared createMatrix that has an export, in a host of its own, with env,
// receiver, 4, 2 and 48000. A pending exception is recorded as a test failure and gives 0. With no
// such export, the result is also 0.
jlong Session::newMatrix() {
    for (const Method& m : declaredMethods()) {
        if (m.name != "createMatrix" || exportOf(m) == nullptr) continue;
        jnihost::Host host;
        const jlong handle = static_cast<jlong>(
            jnihost::callNative<std::uint64_t>(exportOf(m), {{'L', reinterpret_cast<std::uintptr_t>(host.env())},
                                                             {'L', reinterpret_cast<std::uintptr_t>(host.receiver())},
                                                             {'I', 4},
                                                             {'I', 2},
                                                             {'I', 48000}}));
        EXPECT_FALSE(host.pending()) << "createMatrix(4, 2, 48000) failed";
        return host.pending() ? 0 : handle;
    }
    return 0;
}

// Calls each declared deleteMatrix that has an export, each in a host of its own. A pending
// exception is recorded as a test failure.
void Session::deleteMatrix(jlong handle) {
    for (const Method& m : declaredMethods()) {
        if (m.name != "deleteMatrix" || exportOf(m) == nullptr) continue;
        jnihost::Host host;
        jnihost::callNative<std::uint64_t>(exportOf(m), {{'L', reinterpret_cast<std::uintptr_t>(host.env())},
                                                         {'L', reinterpret_cast<std::uintptr_t>(host.receiver())},
                                                         {'J', static_cast<std::uint64_t>(handle)}});
        EXPECT_FALSE(host.pending()) << "deleteMatrix of a matrix the sweep made failed";
    }
}

// Replaces every {testKey} and {scratch} token, then converts the text from UTF-8 to UTF-16. The
// next search starts after the inserted value, so a value that contains a token is not expanded
// again. Example: "{scratch}\\a.lnk" becomes the full scratch path followed by "\\a.lnk".
std::u16string Session::expand(const char* text) const {
    std::string s = text;
    for (const auto& [token, value] :
         {std::pair<std::string, std::string>{"{testKey}", kTestKey}, {"{scratch}", scratch_}}) {
        for (size_t at = s.find(token); at != std::string::npos; at = s.find(token, at + value.size()))
            s.replace(at, token.size(), value);
    }
    return jnihost::fromUtf8(s);
}

// Turns a policy text into an argument of the given kind. For a long, "{matrix}" means the
// session's matrix and any other text is parsed as decimal. For a boolean, only "true" is true.
// Ints and every other kind go through strtol and are stored as 32 bits. Text that does not parse
// gives 0.
Value Session::valueOf(jnihost::Host& host, char kind, const char* text) {
    switch (kind) {
        case 'S': return string(host, expand(text), "valid");
        case 'J':
            if (std::strcmp(text, "{matrix}") == 0) return number('J', static_cast<std::uint64_t>(matrix_), "matrix");
            return number('J', static_cast<std::uint64_t>(std::strtoll(text, nullptr, 10)), "valid");
        case 'F': return number('F', bitsOf(std::strtof(text, nullptr)), "valid");
        case 'Z': return number('Z', std::strcmp(text, "true") == 0, "valid");
        default: return number(kind, static_cast<std::uint32_t>(std::strtol(text, nullptr, 10)), "valid");
    }
}

// One value per parameter, taken from the policy's valid texts. Positions without one default to
// "sweep", "false" or "0". A matrix-taking method's first position defaults to the session's
// matrix instead. Under consumesMatrix, every "matrix" argument is swapped for a new one, so a
// call that ends its matrix never ends the shared one.
std::vector<Value> Session::validArguments(jnihost::Host& host, const Method& method) {
    std::vector<Value> arguments;
    for (size_t i = 0; i < method.parameters.size(); ++i) {
        const char kind = method.parameters[i];
        const char* text = i < method.policy.valid.size() ? method.policy.valid[i]
                           : kind == 'S'                  ? "sweep"
                           : kind == 'Z'                  ? "false"
                                                          : "0";
        if (i == 0 && method.takesMatrix() && i >= method.policy.valid.size()) text = "{matrix}";
        arguments.push_back(valueOf(host, kind, text));
        if (method.policy.consumesMatrix && arguments.back().label == "matrix") {
            arguments.back().bits = static_cast<std::uint64_t>(newMatrix());
            arguments.back().label = "fresh matrix";
        }
    }
    return arguments;
}

// For each position and each hostile value, builds one case: valid arguments with that position
// replaced. A null value expects a NullPointerException, a hostile handle at position 0 of a
// matrix method expects an IllegalArgumentException, and everything else follows the policy. Where
// the policy gives a stem, a non-null value also yields a case with the expanded stem followed by
// its text. Example: a method with signature (SI) and no stems gives 6 + 4 = 10 cases.
std::vector<Session::Case> Session::hostileCases(jnihost::Host& host, const Method& method) {
    std::vector<Case> cases;
    for (size_t position = 0; position < method.parameters.size(); ++position) {
        const char kind = method.parameters[position];
        const bool handle = position == 0 && method.takesMatrix();
        const char* stem = position < method.policy.stems.size() ? method.policy.stems[position] : nullptr;
        for (const Value& hostile : hostileValues(host, kind, handle)) {
            const Expect expect = hostile.isNull ? Expect::nullPointer
                                  : handle       ? Expect::illegalArgument
                                                 : Expect::policy;
            // Every case gets its own validArguments, so under consumesMatrix each case holds a
            // matrix of its own.
            cases.push_back({validArguments(host, method), position, expect});
            // A fresh matrix that the hostile value displaces is never handed over: end it.
            if (cases.back().arguments[position].label == "fresh matrix")
                deleteMatrix(static_cast<jlong>(cases.back().arguments[position].bits));
            cases.back().arguments[position] = hostile;
            if (stem != nullptr && !hostile.isNull) {
                cases.push_back({validArguments(host, method), position, Expect::policy});
                // string() takes a C string label, so the combined label is set afterwards.
                cases.back().arguments[position] = string(host, expand(stem) + hostile.text, "");
                cases.back().arguments[position].label = "stem + " + hostile.label;
            }
        }
    }
    return cases;
}

// --- One call and its checks ------------------------------------------------------------------------

Outcome Session::call(jnihost::Host& host, const Method& method, const std::vector<Value>& arguments, Expect expect,
                      const std::string& caseName) {
    // Every check failure inside this call reports the method, its descriptor and the case name.
    SCOPED_TRACE(method.name + method.signature + " " + caseName);
    // Every JNI export takes env and the receiver before the declared parameters.
    std::vector<jnihost::Argument> words = {{'L', reinterpret_cast<std::uintptr_t>(host.env())},
                                            {'L', reinterpret_cast<std::uintptr_t>(host.receiver())}};
    for (const Value& v : arguments) words.push_back({v.kind, v.isNull ? 0 : v.bits});

    // Clearing the references first lets the count afterwards reflect only this call.
    host.resetLocalReferences();
    void* function = exportOf(method);
    Outcome outcome;
    // A float result is read as a float call, because it does not come back in the integer word.
    if (method.result == 'F')
        outcome.real = jnihost::callNative<float>(function, words);
    else
        outcome.word = jnihost::callNative<std::uint64_t>(function, words);
    // Keeps only the bits the result type defines. Example: a boolean word of 0x12340001 becomes
    // 1, and a void result becomes 0.
    switch (method.result) {
        case 'Z': outcome.word &= 0xFF; break;
        case 'I': outcome.word &= 0xFFFFFFFF; break;
        case 'V': outcome.word = 0; break;
        // A reference is as wide as a pointer (on 32-bit the upper half of the word is EDX's).
        case 'S':
        case 'L': outcome.word = static_cast<std::uintptr_t>(outcome.word); break;
        default: break;
    }
    const bool objectResult = method.result == 'S' || method.result == 'L';
    // The failure value is all-zero bits, so a float result of -0.0 (0x80000000) is not one.
    const bool failureValue = method.result == 'F' ? bitsOf(outcome.real) == 0 : outcome.word == 0;

    // What stays behind.
    EXPECT_EQ(host.pinnedStrings(), 0) << "Java strings left pinned";
    // A non-null object result is the one local reference a call may leave.
    EXPECT_EQ(host.localReferences() - (objectResult && outcome.word != 0 ? 1 : 0), 0)
        << "local references left besides the result";
    if (objectResult && outcome.word != 0) {
        const jnihost::Object& result = host.object(reinterpret_cast<jobject>(outcome.word));
        if (method.result == 'S') {
            EXPECT_EQ(result.kind, jnihost::Object::Kind::String) << "the result is not a String";
        } else {
            EXPECT_EQ(result.className, method.resultClass) << "the result is not of the declared class";
        }
    }

    // The exception's class and message are copied now, because clearPending at the end removes
    // them.
    outcome.raised = host.pending();
    if (outcome.raised) {
        const jnihost::PendingException& e = host.exception();
        outcome.exceptionClass = e.className;
        outcome.message = e.message();
        if (method.result != 'V') {
            EXPECT_TRUE(failureValue) << "an exception is pending, yet the result is not the failure value";
        }
    }
    // Either "class: message" or "nothing", so that each expectation below compares and prints a
    // single string.
    const std::string got = outcome.raised ? outcome.exceptionClass + ": " + printable(outcome.message) : "nothing";

    switch (expect) {
        case Expect::nullPointer: {
            // The first null argument is the one named in the message. Example: names
            // {"path","value"} with null at position 1 expect "java/lang/NullPointerException:
            // value is null".
            size_t position = 0;
            while (position < arguments.size() && !arguments[position].isNull) ++position;
            const std::string name =
                position < method.parameterNames.size() ? method.parameterNames[position] : "the parameter";
            EXPECT_EQ(got, std::string(kNullPointerClass) + ": " + name + " is null");
            break;
        }
        case Expect::illegalArgument:
            // The handle is printed as a signed long: ~0 becomes "-1", and 1<<63 becomes
            // "-9223372036854775808".
            EXPECT_EQ(got, std::string(kIllegalArgumentClass) + ": matrix handle " +
                               std::to_string(static_cast<jlong>(arguments[0].bits)) + " designates no matrix");
            break;
        case Expect::policy:
            // A method that declares no exception must not raise one for any argument.
            if (!method.declaresException) {
                EXPECT_FALSE(outcome.raised) << "declares no exception, yet raised " << got;
                break;
            }
            if (!outcome.raised) {
                // Under failureValueMeansRaised, a zero result counts as failure, so it must come
                // with an exception.
                if (method.policy.failureValueMeansRaised && method.result != 'V') {
                    EXPECT_FALSE(failureValue) << "the failure result without an exception";
                }
                break;
            }
            // Media methods raise the media class with a nonzero status; none of the message
            // checks below apply to them.
            if (method.isMedia()) {
                EXPECT_EQ(outcome.exceptionClass, kMediaExceptionClass) << got;
                EXPECT_NE(host.exception().status(), 0) << "KXMediaNativeException with the status 0";
                break;
            }
            EXPECT_EQ(outcome.exceptionClass, kWindowsExceptionClass) << got;
            EXPECT_FALSE(outcome.message.empty()) << "an exception without a message";
            EXPECT_LT(outcome.message.size(), kLongestMessage) << "a message longer than any area: " << got;
            // Decoded from 8-bit text, which a zero byte ends.
            for (char16_t unit : outcome.message)
                if (unit == 0) {
                    ADD_FAILURE() << "the message holds U+0000: " << got;
                    break;
                }
            // When the policy lists message forms, the message's bytes must begin with one of
            // them.
            if (!method.policy.messagePrefixes.empty()) {
                const std::string bytes = jnihost::narrow(outcome.message);
                bool known = false;
                for (const std::string& prefix : method.policy.messagePrefixes)
                    known = known || bytes.compare(0, prefix.size(), prefix) == 0;
                EXPECT_TRUE(known) << "a message of none of the method's forms: " << got;
            }
            break;
    }
    // Leaves the host empty so it can serve the next call.
    host.resetLocalReferences();
    if (outcome.raised) host.clearPending();

    // Matrices: one the call made is deleted; one the call was to end and did not is too.
    if (method.policy.createsMatrix && !outcome.raised && outcome.word != 0)
        deleteMatrix(static_cast<jlong>(outcome.word));
    // A fresh matrix is deleted here only when the call raised, since a call that returned
    // normally is taken to have ended it.
    if (method.policy.consumesMatrix && !arguments.empty() && arguments[0].label == "fresh matrix" && outcome.raised)
        deleteMatrix(static_cast<jlong>(arguments[0].bits));
    return outcome;
}

// --- Heap blocks and handles ---------------------------------------------------------------------

#if defined(_WIN32)
namespace {

// Allocations minus releases across every patched function in both libraries. HeapCount's
// constructor resets it to 0.
std::atomic<long long> liveBlocks{0};
// These pointers receive each patch's original address; the counted functions call through them.
void* (*realMalloc)(size_t) = nullptr;
void* (*realCalloc)(size_t, size_t) = nullptr;
void* (*realRealloc)(void*, size_t) = nullptr;
char* (*realStrdup)(const char*) = nullptr;
void (*realFree)(void*) = nullptr;
HLOCAL(WINAPI* realLocalAlloc)(UINT, SIZE_T) = nullptr;
HLOCAL(WINAPI* realLocalFree)(HLOCAL) = nullptr;
HGLOBAL(WINAPI* realGlobalAlloc)(UINT, SIZE_T) = nullptr;
HGLOBAL(WINAPI* realGlobalFree)(HGLOBAL) = nullptr;

void* __cdecl countedMalloc(size_t size) {
    void* block = realMalloc(size);
    if (block != nullptr) ++liveBlocks;
    return block;
}
void* __cdecl countedCalloc(size_t count, size_t size) {
    void* block = realCalloc(count, size);
    if (block != nullptr) ++liveBlocks;
    return block;
}
// A realloc from null counts as a new block, and a realloc to size 0 counts as a release. A block
// that moves or grows leaves the count unchanged.
void* __cdecl countedRealloc(void* block, size_t size) {
    void* moved = realRealloc(block, size);
    if (block == nullptr && moved != nullptr) ++liveBlocks;
    if (block != nullptr && size == 0) --liveBlocks;
    return moved;
}
char* __cdecl countedStrdup(const char* text) {
    char* copy = realStrdup(text);
    if (copy != nullptr) ++liveBlocks;
    return copy;
}
// Releasing null is not counted.
void __cdecl countedFree(void* block) {
    if (block != nullptr) --liveBlocks;
    realFree(block);
}
HLOCAL WINAPI countedLocalAlloc(UINT flags, SIZE_T size) {
    HLOCAL block = realLocalAlloc(flags, size);
    if (block != nullptr) ++liveBlocks;
    return block;
}
HLOCAL WINAPI countedLocalFree(HLOCAL block) {
    if (block != nullptr) --liveBlocks;
    return realLocalFree(block);
}
HGLOBAL WINAPI countedGlobalAlloc(UINT flags, SIZE_T size) {
    HGLOBAL block = realGlobalAlloc(flags, size);
    if (block != nullptr) ++liveBlocks;
    return block;
}
HGLOBAL WINAPI countedGlobalFree(HGLOBAL block) {
    if (block != nullptr) --liveBlocks;
    return realGlobalFree(block);
}

// Blocks that a system call allocates for the library, which the library frees with LocalFree
// or FreeSid.
DWORD(WINAPI* realFormatMessageW)(DWORD, LPCVOID, DWORD, DWORD, LPWSTR, DWORD, va_list*) = nullptr;
BOOL(WINAPI* realAllocateAndInitializeSid)
(PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, PSID*) = nullptr;
PVOID(WINAPI* realFreeSid)(PSID) = nullptr;

// Only a block handed out through FORMAT_MESSAGE_ALLOCATE_BUFFER, with a nonzero length, is
// counted.
DWORD WINAPI countedFormatMessageW(DWORD flags, LPCVOID source, DWORD id, DWORD language, LPWSTR buffer, DWORD size,
                                   va_list* arguments) {
    const DWORD length = realFormatMessageW(flags, source, id, language, buffer, size, arguments);
    if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0 && length != 0) ++liveBlocks;
    return length;
}
// A successful call counts one SID, which FreeSid later releases.
BOOL WINAPI countedAllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD a0, DWORD a1,
                                            DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7, PSID* sid) {
    const BOOL made = realAllocateAndInitializeSid(authority, count, a0, a1, a2, a3, a4, a5, a6, a7, sid);
    if (made) ++liveBlocks;
    return made;
}
PVOID WINAPI countedFreeSid(PSID sid) {
    if (sid != nullptr) --liveBlocks;
    return realFreeSid(sid);
}

// real is the address of the pointer variable that receives the original function.
struct Counted {
    const char* dll;
    const char* function;
    const void* replacement;
    void** real;
};
const Counted kCounted[] = {
    {"msvcrt.dll", "malloc", reinterpret_cast<const void*>(&countedMalloc), reinterpret_cast<void**>(&realMalloc)},
    {"msvcrt.dll", "calloc", reinterpret_cast<const void*>(&countedCalloc), reinterpret_cast<void**>(&realCalloc)},
    {"msvcrt.dll", "realloc", reinterpret_cast<const void*>(&countedRealloc), reinterpret_cast<void**>(&realRealloc)},
    {"msvcrt.dll", "_strdup", reinterpret_cast<const void*>(&countedStrdup), reinterpret_cast<void**>(&realStrdup)},
    {"msvcrt.dll", "free", reinterpret_cast<const void*>(&countedFree), reinterpret_cast<void**>(&realFree)},
    {"KERNEL32.dll", "LocalAlloc", reinterpret_cast<const void*>(&countedLocalAlloc),
     reinterpret_cast<void**>(&realLocalAlloc)},
    {"KERNEL32.dll", "LocalFree", reinterpret_cast<const void*>(&countedLocalFree),
     reinterpret_cast<void**>(&realLocalFree)},
    {"KERNEL32.dll", "GlobalAlloc", reinterpret_cast<const void*>(&countedGlobalAlloc),
     reinterpret_cast<void**>(&realGlobalAlloc)},
    {"KERNEL32.dll", "GlobalFree", reinterpret_cast<const void*>(&countedGlobalFree),
     reinterpret_cast<void**>(&realGlobalFree)},
    {"KERNEL32.dll", "FormatMessageW", reinterpret_cast<const void*>(&countedFormatMessageW),
     reinterpret_cast<void**>(&realFormatMessageW)},
    {"ADVAPI32.dll", "AllocateAndInitializeSid", reinterpret_cast<const void*>(&countedAllocateAndInitializeSid),
     reinterpret_cast<void**>(&realAllocateAndInitializeSid)},
    {"ADVAPI32.dll", "FreeSid", reinterpret_cast<const void*>(&countedFreeSid), reinterpret_cast<void**>(&realFreeSid)},
};

// The four release functions. A library that imports only these has no watched allocator.
bool releases(const Counted& c) {
    for (const char* name : {"free", "LocalFree", "GlobalFree", "FreeSid"})
        if (std::strcmp(c.function, name) == 0) return true;
    return false;
}

}  // namespace

// unwatched names, separated by spaces, the libraries where none of the allocating functions could
// be patched.
struct HeapCount::Patches {
    std::vector<std::unique_ptr<kxtest::ImportPatch>> patches;
    std::string unwatched;
};

// Resets the count, then patches every listed function that each library imports and stores its
// original address. A library where nothing but release functions was patched is added to
// unwatched, since a count of 0 for it proves nothing.
HeapCount::HeapCount() : patches_(new Patches) {
    liveBlocks = 0;
    for (bool media : {false, true}) {
        const auto module = static_cast<HMODULE>(libraryFor(media).handle());
        bool allocatorWatched = false;
        for (const Counted& c : kCounted) {
            if (!kxtest::ImportPatch::imports(module, c.dll, c.function)) continue;
            patches_->patches.push_back(
                std::make_unique<kxtest::ImportPatch>(module, c.dll, c.function, c.replacement));
            *c.real = patches_->patches.back()->original<void*>();
            allocatorWatched = allocatorWatched || !releases(c);
        }
        if (!allocatorWatched) patches_->unwatched += std::string(media ? KX_MEDIA_LIBRARY : KX_WINDOWS_LIBRARY) + " ";
    }
}
HeapCount::~HeapCount() = default;
// Can go below 0 when a library releases blocks allocated before the count began.
long long HeapCount::live() const { return liveBlocks; }
std::string HeapCount::unwatched() const { return patches_->unwatched; }

// On Windows, the handle count from the support helpers.
int openHandles() { return kxtest::countOpenHandles(); }

#else

struct HeapCount::Patches {};
HeapCount::HeapCount() = default;
HeapCount::~HeapCount() = default;
// -1 means no count is kept on this target.
long long HeapCount::live() const { return -1; }
std::string HeapCount::unwatched() const { return "no import patching on this target"; }

// Counts the entries of /proc/self/fd, including "." and "..", and gives 0 when the folder cannot
// be opened. Only a comparison of two counts means anything.
int openHandles() {
    int count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (readdir(folder) != nullptr) ++count;
        closedir(folder);
    }
    return count;
}

#endif

}  // namespace sweep
