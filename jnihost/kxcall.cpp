// kxcall <library> <Java method name> [args...] [-- <method> [args...]]...
// Calls native methods of KXWindows or KXMedia as a JVM would: the library is loaded by its
// full path, the method found by its JNI export name (overloads chosen by which arguments
// parse), the arguments converted by its signature, the export called through the JNI host,
// and the result printed, or "exception <class>: <message>" as the exception's toString()
// reads, with exit status 1. Calls joined by "--" share one process (a matrix handle lives
// only there), and "@N" stands for the result of the Nth. "kxcall <library> --list" prints
// the methods the library exports as their Java declarations read, and argument errors name
// the methods the same way. The exit statuses are those the usage text lists.
#include "jnihost/jnihost.h"
#include "jnihost/nativecall.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

using jnihost::Argument;
using jnihost::fromUtf8;
using jnihost::toUtf8;

namespace {

// Exit statuses. 3 is not one of them: it is the C runtime's abort, when the JNI host stops a
// library that misused JNI (stderr says how).
constexpr int kDone = 0;
constexpr int kRaised = 1;
constexpr int kUsage = 2;
constexpr int kNotLoaded = 4;

struct NativeMethod {
    const char* className;
    const char* name;
    const char* signature;
    const char* x64Name;
    const char* x86Name;
    int argumentBytes;
};

constexpr NativeMethod kMethods[] = {
#define KX_NATIVE_METHOD(cls, method, signature, x64, x86, bytes) {cls, method, signature, x64, x86, bytes},
#include "kx_native_methods.inc"
#undef KX_NATIVE_METHOD
};

const char* exportName(const NativeMethod& method) {
#if defined(_WIN32) && !defined(_WIN64)
    return method.x86Name;
#else
    return method.x64Name;
#endif
}

// Kinds of the parameters and of the result: I J F Z, S for String, L another object, V.
struct Shape {
    std::string parameters;
    char result = 'V';
};

Shape shapeOf(const std::string& signature) {
    Shape shape;
    bool parameters = true;
    for (size_t i = 1; i < signature.size(); ++i) {
        char kind = signature[i];
        if (kind == ')') {
            parameters = false;
            continue;
        }
        if (kind == 'L') {
            const size_t end = signature.find(';', i);
            kind = signature.compare(i, end - i + 1, "Ljava/lang/String;") == 0 ? 'S' : 'L';
            i = end;
        }
        if (parameters)
            shape.parameters += kind;
        else
            shape.result = kind;
    }
    return shape;
}

// A JNI type descriptor at `at` as a Java source names it ("I" int, "Ljava/lang/String;"
// String, "[J" long[]); `at` moves past it.
std::string javaType(const std::string& descriptor, size_t& at) {
    std::string suffix;
    while (at < descriptor.size() && descriptor[at] == '[') {
        suffix += "[]";
        ++at;
    }
    if (at >= descriptor.size()) return "?" + suffix;
    const char kind = descriptor[at++];
    switch (kind) {
        case 'Z': return "boolean" + suffix;
        case 'B': return "byte" + suffix;
        case 'C': return "char" + suffix;
        case 'S': return "short" + suffix;
        case 'I': return "int" + suffix;
        case 'J': return "long" + suffix;
        case 'F': return "float" + suffix;
        case 'D': return "double" + suffix;
        case 'V': return "void" + suffix;
        case 'L': {
            const size_t end = descriptor.find(';', at);
            const std::string path = descriptor.substr(at, end == std::string::npos ? end : end - at);
            at = end == std::string::npos ? descriptor.size() : end + 1;
            // The simple name, as the declaration's imports let it read.
            return path.substr(path.find_last_of('/') + 1) + suffix;
        }
        default: return std::string(1, kind) + suffix;
    }
}

// The method as its Java declaration reads: "boolean writeRegisterKeyValue(String, String, int)".
std::string javaDeclaration(const NativeMethod& method) {
    const std::string descriptor = method.signature;
    std::string parameters;
    size_t at = 1;
    while (at < descriptor.size() && descriptor[at] != ')') {
        if (!parameters.empty()) parameters += ", ";
        parameters += javaType(descriptor, at);
    }
    ++at;
    return javaType(descriptor, at) + " " + method.name + "(" + parameters + ")";
}

const char* javaTypeOfKind(char kind) {
    switch (kind) {
        case 'I': return "an int";
        case 'J': return "a long";
        case 'F': return "a float";
        case 'Z': return "true or false";
        default: return "a value of its type";
    }
}

bool parseInteger(const std::u16string& text, long long low, long long high, std::uint64_t& out) {
    for (char16_t u : text)
        if (u >= 0x80) return false;
    const std::string ascii = jnihost::narrow(text);
    if (ascii.empty()) return false;
    const bool hex = ascii.size() > 2 && (ascii.compare(0, 2, "0x") == 0 || ascii.compare(0, 2, "0X") == 0);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(ascii.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    out = static_cast<std::uint64_t>(value);
    return true;
}

// Converts one command-line argument for a parameter of the given kind.
bool parseArgument(char kind, const std::u16string& text, jnihost::Host& host, Argument& out) {
    out.kind = kind;
    out.bits = 0;
    switch (kind) {
        case 'I': return parseInteger(text, INT32_MIN, INT32_MAX, out.bits);
        case 'J': return parseInteger(text, INT64_MIN, INT64_MAX, out.bits);
        case 'Z': out.bits = text == u"true"; return text == u"true" || text == u"false";
        case 'F': {
            const std::string ascii = jnihost::narrow(text);
            char* end = nullptr;
            const float value = std::strtof(ascii.c_str(), &end);
            if (ascii.empty() || *end != '\0' || jnihost::widen(ascii) != text) return false;
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            out.bits = bits;
            return true;
        }
        case 'S': out.bits = text == u"null" ? 0 : reinterpret_cast<std::uintptr_t>(host.string(text)); return true;
        default: return false;
    }
}

std::string dotted(std::string name) {
    for (char& c : name)
        if (c == '/') c = '.';
    return name;
}

// A returned object, as Java's default toString would not show it: class and arguments.
std::string describe(jnihost::Host& host, jobject result) {
    if (result == nullptr) return "null";
    const jnihost::Object& object = host.object(result);
    if (object.kind == jnihost::Object::Kind::String) return toUtf8(object.text);
    std::string text = dotted(object.className) + "(";
    for (size_t i = 0; i < object.arguments.size(); ++i) {
        const jnihost::Value& v = object.arguments[i];
        if (i > 0) text += ", ";
        if (v.type == 'F' || v.type == 'D')
            text += std::to_string(v.real);
        else if (v.type == 'L')
            text += v.target == nullptr ? "null" : toUtf8(v.target->text);
        else
            text += std::to_string(v.integer);
    }
    return text + ")";
}

// The exception as its toString() reads in Java: the class, then ": " and the message. A
// KXMediaNativeException is built from the engine's status alone; its constructor makes the
// message "engine status <status>".
std::string exceptionText(const jnihost::PendingException& exception) {
    std::string text = "exception " + dotted(exception.className);
    const std::u16string message = exception.message();
    if (!message.empty())
        text += ": " + toUtf8(message);
    else if (exception.className == "kx/util/kxmedia/KXMediaNativeException")
        text += ": engine status " + std::to_string(exception.status());
    return text;
}

int usage() {
    std::fprintf(stderr,
                 "usage: kxcall <library> <Java method name> [args...] [-- <method> [args...]]...\n"
                 "       kxcall <library> --list\n"
                 "Arguments follow the method's signature: int, long (decimal or 0x hex), float,\n"
                 "true/false, or a string (the word null passes a Java null). Calls joined by --\n"
                 "run in one process, and @N stands for the result of the Nth, e.g.\n"
                 "  kxcall KXMedia.dll createMatrix 2 2 0 -- getMatrixNofInputs @1 0\n"
                 "Exit status: 0 every call returned; 1 a call raised (the calls after it did not run);\n"
                 "2 usage: no such method with that many arguments, or the arguments do not fit;\n"
                 "4 the library did not load (the reason follows); 3 is an abort: the JNI host\n"
                 "stopped a library that misused JNI.\n");
    return kUsage;
}

#if defined(_WIN32)
bool isFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
#else
bool isFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}
#endif

bool namesMedia(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "kxmedia.dll";
}

// Why the library did not load, in words. Windows answers 126 both for a missing file and for
// a DLL it depends on that is nowhere to be found: the file's presence tells them apart.
std::string loadFailureText(const std::string& path, const jnihost::Library::LoadFailure& failure) {
    std::string text = "kxcall: cannot load " + path + ": ";
    if (!isFile(path)) return text + "no such file";
    const std::string code =
        failure.code == 0 ? failure.text : "Windows error " + std::to_string(failure.code) + ": " + failure.text;
    const bool media = namesMedia(path);
    switch (failure.code) {
        case 126:  // ERROR_MOD_NOT_FOUND
            text += "a DLL it depends on was not found (" + code + ")";
            if (media)
                text +=
                    "\n  KXMedia.dll depends on Ondrix.dll, which Windows looks for as if it were named alone:"
                    "\n  in kxcall.exe's folder, the system folders, the current folder and PATH, never in"
                    "\n  KXMedia.dll's folder; put Ondrix.dll beside kxcall.exe or its folder on PATH";
            return text;
        case 127:  // ERROR_PROC_NOT_FOUND
            text += "a DLL it depends on lacks a function or ordinal it imports (" + code + ")";
            if (media) text += "\n  the Ondrix.dll found is not the engine KXMedia.dll is built for";
            return text;
        case 193:  // ERROR_BAD_EXE_FORMAT
            return text + "not a DLL this kxcall can load (" + code +
                   "): a DLL of the other bitness (use the kxcall.exe of its own build), one that depends on a"
                   " DLL of the other bitness, or not a DLL at all";
        // Named as the Java loader and the load check name them.
        case 4551:  // ERROR_SYSTEM_INTEGRITY_POLICY_VIOLATION
        case 1260:  // ERROR_ACCESS_DISABLED_BY_POLICY
            return text +
                   "an application control policy (Smart App Control, WDAC or AppLocker; Windows errors 4551 and 1260)"
                   " blocks the DLL (" +
                   code +
                   "): use a signed build of the DLLs (build.sh signs them when given a certificate), have an"
                   " administrator add an allow rule for them, or put them in a folder the policy allows";
        case 225:  // ERROR_VIRUS_INFECTED
            return text + "an antivirus refused the DLL (Windows error 225) (" + code +
                   "): use a signed build of the DLLs, have an administrator add an allow rule (an exclusion) for"
                   " them, or put them in a folder the antivirus allows";
        default: return text + code;
    }
}

// Edits (insert, delete or replace one letter, case aside) that turn one name into the other.
size_t editDistance(const std::string& from, const std::string& to) {
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    std::vector<size_t> row(to.size() + 1);
    for (size_t j = 0; j <= to.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= from.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= to.size(); ++j) {
            const size_t replaced = diagonal + (lower(from[i - 1]) == lower(to[j - 1]) ? 0 : 1);
            diagonal = row[j];
            row[j] = std::min({replaced, row[j] + 1, row[j - 1] + 1});
        }
    }
    return row[to.size()];
}

// One call: the method's name and its arguments as typed.
struct Call {
    std::string method;
    std::vector<std::u16string> texts;
};

class Caller {
public:
    Caller(const std::string& path, std::unique_ptr<jnihost::Library> library)
        : path_(path), library_(std::move(library)) {
        for (const NativeMethod& m : kMethods)
            if (library_->symbol(exportName(m)) != nullptr) exported_.push_back(&m);
    }

    void list() const {
        for (const NativeMethod* m : exported_) std::printf("%s\n", javaDeclaration(*m).c_str());
    }

    // Prints the result (appended to results) or the exception: kDone, kRaised, or kUsage
    // when no method fits.
    int call(const Call& call, std::vector<std::u16string>& results) {
        // Candidates by name and parameter count; the first whose arguments all parse wins,
        // those with fewer string parameters first, so "5" picks (I) over (String).
        std::vector<std::pair<const NativeMethod*, Shape>> candidates;
        for (const NativeMethod* m : exported_) {
            Shape shape = shapeOf(m->signature);
            if (call.method == m->name && shape.parameters.size() == call.texts.size())
                candidates.emplace_back(m, std::move(shape));
        }
        if (candidates.empty()) {
            std::fprintf(stderr, "kxcall: %s exports no method %s taking %zu argument%s\n", path_.c_str(),
                         call.method.c_str(), call.texts.size(), call.texts.size() == 1 ? "" : "s");
            // The forms it has under that name, with other counts; else the name nearest to it.
            bool named = false;
            for (const NativeMethod* m : exported_) {
                if (call.method != m->name) continue;
                std::fprintf(stderr, "  it exports %s\n", javaDeclaration(*m).c_str());
                named = true;
            }
            if (!named) suggestNearest(call.method);
            return kUsage;
        }
        auto strings = [](const Shape& s) { return std::count(s.parameters.begin(), s.parameters.end(), 'S'); };
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](const auto& a, const auto& b) { return strings(a.second) < strings(b.second); });

        size_t unparsed = 0;  // the first argument that did not parse, for a method of one form
        for (const auto& [method, shape] : candidates) {
            std::vector<Argument> arguments = {{'L', reinterpret_cast<std::uintptr_t>(host_.env())},
                                               {'L', reinterpret_cast<std::uintptr_t>(host_.receiver())}};
            bool parsed = true;
            for (size_t i = 0; i < call.texts.size() && parsed; ++i) {
                arguments.emplace_back();
                parsed = parseArgument(shape.parameters[i], resolve(call.texts[i], results), host_, arguments.back());
                if (!parsed) unparsed = i;
            }
            if (parsed) return invoke(*method, shape.result, arguments, results);
        }
        if (candidates.size() == 1) {
            const Shape& shape = candidates.front().second;
            std::fprintf(stderr, "kxcall: the arguments do not fit %s: argument %zu, \"%s\", is not %s\n",
                         javaDeclaration(*candidates.front().first).c_str(), unparsed + 1,
                         toUtf8(call.texts[unparsed]).c_str(), javaTypeOfKind(shape.parameters[unparsed]));
            return kUsage;
        }
        std::fprintf(stderr, "kxcall: the arguments do not fit %s in any of its forms:\n", call.method.c_str());
        for (const auto& candidate : candidates)
            std::fprintf(stderr, "  %s\n", javaDeclaration(*candidate.first).c_str());
        return kUsage;
    }

private:
    // "did you mean <name>?" for the exported name fewest edits away, when a third of the
    // name's letters at most would have to change.
    void suggestNearest(const std::string& name) const {
        const NativeMethod* nearest = nullptr;
        size_t fewest = std::max<size_t>(1, name.size() / 3) + 1;
        for (const NativeMethod* m : exported_) {
            const size_t distance = editDistance(name, m->name);
            if (distance < fewest) {
                fewest = distance;
                nearest = m;
            }
        }
        if (nearest != nullptr) std::fprintf(stderr, "  did you mean %s?\n", nearest->name);
    }

    // "@N": the result of the Nth call.
    static const std::u16string& resolve(const std::u16string& text, const std::vector<std::u16string>& results) {
        if (text.size() >= 2 && text[0] == u'@') {
            size_t n = 0;
            for (size_t i = 1; i < text.size(); ++i)
                n = text[i] >= u'0' && text[i] <= u'9' ? n * 10 + (text[i] - u'0') : 0;
            if (n >= 1 && n <= results.size()) return results[n - 1];
        }
        return text;
    }

    int invoke(const NativeMethod& method, char result, const std::vector<Argument>& arguments,
               std::vector<std::u16string>& results) {
        void* function = library_->symbol(exportName(method));
        float real = 0;
        std::uint64_t word = 0;
        if (result == 'F')
            real = jnihost::callNative<float>(function, arguments);
        else
            word = jnihost::callNative<std::uint64_t>(function, arguments);

        if (host_.pinnedStrings() != 0)
            std::fprintf(stderr, "kxcall: warning: %d string(s) still pinned after %s\n", host_.pinnedStrings(),
                         method.name);
        host_.resetLocalReferences();  // as a JVM does when the native method returns
        if (host_.pending()) {
            std::printf("%s\n", exceptionText(host_.exception()).c_str());
            std::fflush(stdout);
            return kRaised;
        }
        std::string text;
        switch (result) {
            case 'V': break;
            case 'I': text = std::to_string(static_cast<std::int32_t>(word)); break;
            case 'J': text = std::to_string(static_cast<std::int64_t>(word)); break;
            case 'Z': text = (word & 0xFF) != 0 ? "true" : "false"; break;
            case 'F': {
                char number[32];
                std::snprintf(number, sizeof number, "%.9g", static_cast<double>(real));
                text = number;
                break;
            }
            default: text = describe(host_, reinterpret_cast<jobject>(static_cast<std::uintptr_t>(word)));
        }
        if (result != 'V') std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        results.push_back(result == 'S' && word != 0
                              ? host_.text(reinterpret_cast<jobject>(static_cast<std::uintptr_t>(word)))
                              : jnihost::widen(text));
        return kDone;
    }

    std::string path_;
    std::unique_ptr<jnihost::Library> library_;
    std::vector<const NativeMethod*> exported_;  // the methods the library exports, in declaration order
    jnihost::Host host_;
};

// args: everything after the library: the calls, joined by "--".
int run(const std::string& path, const std::vector<std::u16string>& args) {
    if (args.empty()) return usage();
    jnihost::Library::LoadFailure failure;
    std::unique_ptr<jnihost::Library> library = jnihost::Library::tryLoad(path, failure);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", loadFailureText(path, failure).c_str());
        return kNotLoaded;
    }
    Caller caller(path, std::move(library));
    if (args.size() == 1 && args[0] == u"--list") {
        caller.list();
        return kDone;
    }
    std::vector<Call> calls(1);
    for (const std::u16string& arg : args) {
        if (arg == u"--")
            calls.emplace_back();
        else if (calls.back().method.empty())
            calls.back().method = jnihost::narrow(arg);
        else
            calls.back().texts.push_back(arg);
    }
    for (const Call& call : calls)
        if (call.method.empty()) return usage();
    std::vector<std::u16string> results;
    for (size_t i = 0; i < calls.size(); ++i) {
        const int status = caller.call(calls[i], results);
        if (status == kDone) continue;
        // A chain stops at the first call that raises or cannot be made: say which, and what did not run.
        if (i + 1 < calls.size()) {
            const std::string rest = i + 2 == calls.size()
                                         ? "call " + std::to_string(calls.size())
                                         : "calls " + std::to_string(i + 2) + " to " + std::to_string(calls.size());
            std::fprintf(stderr, "kxcall: stopped at call %zu of %zu (%s), which %s; %s did not run\n", i + 1,
                         calls.size(), calls[i].method.c_str(), status == kRaised ? "raised" : "could not be made",
                         rest.c_str());
        }
        return status;
    }
    return kDone;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// A matrix that one run creates outlives it by design (its handle is printed, not kept).
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

#if defined(_WIN32)
// wmain: the arguments as the UTF-16 the Java strings are made of.
int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
    if (argc < 2) return usage();
    std::vector<std::u16string> args;
    for (int i = 2; i < argc; ++i) args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    // A JVM loads a library by its full path, never through the search for a bare name.
    wchar_t full[MAX_PATH * 2];
    const DWORD length = GetFullPathNameW(argv[1], MAX_PATH * 2, full, nullptr);
    if (length == 0 || length >= MAX_PATH * 2) return usage();
    char path[MAX_PATH * 6];
    if (WideCharToMultiByte(CP_ACP, 0, full, -1, path, sizeof path, nullptr, nullptr) == 0) return usage();
    return run(path, args);
}
#else
int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::vector<std::u16string> args;
    for (int i = 2; i < argc; ++i) args.push_back(fromUtf8(argv[i]));
    // dlopen searches the library path for a bare name; a JVM's loadLibrary is given a path.
    std::string path = argv[1];
    if (path.find('/') == std::string::npos) path = "./" + path;
    return run(path, args);
}
#endif
