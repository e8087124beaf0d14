// Calls any declared native method through the JNI host, by the shape the Java declarations
// give it, and checks what every call must leave behind: no pinned string, no local
// reference but the result, a pending exception only with the failure result and of the
// class the method may raise, and the failure result only with an exception where the
// method has no successful result of that value.
#pragma once

#include "jnihost/jnihost.h"
#include "tests/sweep/policy.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sweep {

// One declared native method, from the table generated from the Java declarations.
struct Method {
    std::string className;  // as in the JNI name: "kx_util_windows_KXWindows"
    std::string name, signature, x64Name, x86Name;
    int argumentBytes = 0;
    std::string parameters;   // kinds: I J F Z, S for String, L another object
    char result = 'V';        // the same kinds, V for void
    std::string resultClass;  // for L: "kx/util/kxmedia/KXMediaNativeParamMinMax"
    std::vector<std::string> parameterNames;
    bool declaresException = false;  // a throws clause: may raise its library's exception
    Policy policy;

    std::string exportName() const;
    bool isMedia() const { return isMediaClass(className); }
    bool takesMatrix() const { return isMedia() && !parameters.empty() && parameters[0] == 'J'; }
};

// The declared methods whose library this target builds.
const std::vector<Method>& declaredMethods();
// The method's export in its library; nullptr when it is not exported yet.
void* exportOf(const Method& method);
// Whether the lead requires every declared method of the method's library to be exported.
bool allExportsRequired(const Method& method);

// One Java argument: a number's bits, or a string's text (null when isNull).
struct Value {
    char kind = 'I';
    std::uint64_t bits = 0;
    std::u16string text;
    bool isNull = false;
    std::string label;  // for reports: "INT_MIN", "10,000 chars", "null" ...
};

// What a call gave.
struct Outcome {
    std::uint64_t word = 0;  // the integer, boolean or reference result, masked to its width
    float real = 0;          // a float result
    bool raised = false;
    std::string exceptionClass;
    std::u16string message;
};

// What the sweep expects of one call.
enum class Expect {
    policy,           // what the method's policy says
    nullPointer,      // NullPointerException naming the parameter
    illegalArgument,  // the handle 0
};

// The world the calls run in: the tests' registry key, the scratch folder, a live matrix,
// the replaced system calls that guard the machine. Removed when it ends.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The valid arguments of the method (a fresh matrix for a method that consumes one).
    std::vector<Value> validArguments(jnihost::Host& host, const Method& method);
    // Each argument position with each hostile value of its kind, the others valid.
    struct Case {
        std::vector<Value> arguments;
        size_t position;
        Expect expect;
    };
    std::vector<Case> hostileCases(jnihost::Host& host, const Method& method);

    // Why the method must not run here (a guard that cannot be put in place), or "".
    std::string refusal(const Method& method);
    // Why these arguments must not reach the method (a service that is not the tests'), or "".
    std::string refusal(const Method& method, const std::vector<Value>& arguments);

    // Calls the method and checks the call (gtest failures name the method and the case).
    Outcome call(jnihost::Host& host, const Method& method, const std::vector<Value>& arguments, Expect expect,
                 const std::string& caseName);

    // Brings the tests' own service into the state the method's policy asks for when the
    // arguments name it; whether they did.
    bool prepare(const Method& method, const std::vector<Value>& arguments);
    // The state of the tests' own service: stopped, running, or any other (or unknown).
    ServiceState ownServiceState() const;

    jlong matrix() const { return matrix_; }

    struct Guards;

private:
    jlong newMatrix();
    void deleteMatrix(jlong handle);
    std::u16string expand(const char* text) const;
    Value valueOf(jnihost::Host& host, char kind, const char* text);

    jlong matrix_ = 0;
    // Whether one of the arguments is the display name of the tests' own service.
    bool namesOwnService(const std::vector<Value>& arguments) const;

    std::string scratch_;
    bool ownService_ = false;  // installed for the session
    std::unique_ptr<Guards> guards_;
};

// The hostile values of a kind: strings null, empty, 10,000 chars, U+FFFF, an embedded
// U+0000, U+20AC; ints INT_MIN, -1, 0, INT_MAX; floats NaN, infinities, -0.0; longs 0, -1,
// Long.MIN_VALUE (a matrix handle only 0); booleans both.
std::vector<Value> hostileValues(jnihost::Host& host, char kind, bool matrixHandle);

// Live heap blocks that the libraries allocated (malloc and the like, LocalAlloc,
// GlobalAlloc, FormatMessageW's buffers, SIDs) while a watch lives, through their imports; -1 where it cannot be
// counted.
class HeapCount {
public:
    HeapCount();
    ~HeapCount();
    long long live() const;
    // Whether each library has at least one allocating import watched; the libraries that
    // have none, named.
    bool watchesEveryLibrary() const { return unwatched().empty(); }
    std::string unwatched() const;

private:
    struct Patches;
    std::unique_ptr<Patches> patches_;
};

// Open handles of the process (Windows), open file descriptors (Linux).
int openHandles();

}  // namespace sweep
