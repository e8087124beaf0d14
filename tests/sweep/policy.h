// What the sweep may pass to each native method, and what it expects back. One row per
// method (or per overload); a declared method without a row gets its library's default
// row, so a new method is swept the day it is exported. Adjust a row in policy.cpp when a method's
// needs change: nothing else in the sweep names a method. Whether a method may raise its
// library's exception comes from its declaration (a throws clause), not from here.
#pragma once

#include <string>
#include <vector>

namespace sweep {

// What must be in place before the method may run at all; without it the sweep refuses to
// call the method (reported as a failure, never run on the real machine).
enum class Guard {
    none,
    clockCalls,     // SetSystemTime replaced: the real clock is never set
    sleepCalls,     // Sleep replaced: no sampling interval is really waited
    consoleEvents,  // GenerateConsoleCtrlEvent replaced: no break reaches the console
    ownServices,    // only the tests' own services, or display names that no service has
    scratchFolder,  // run with the current folder in a scratch folder under the build folder
};

// The state the tests' own service must be in before a call that names it.
enum class ServiceState { any, stopped, running };

// The tests' own service that the service methods drive, installed for the sweep's run: the
// only service a start or a stop may reach.
inline constexpr char kOwnServiceKey[] = "KXTestSvcSweep";
inline constexpr char kOwnServiceName[] = "KX test service, swept";
// Key names of the tests' services begin so.
inline constexpr char kTestServicePrefix[] = "KXTestSvc";

struct Policy {
    const char* method;
    const char* signature;  // nullptr: every overload
    // One valid value per Java parameter, as text: an int, a long, a float, true/false, a
    // string (UTF-8; "{testKey}" and "{scratch}" are replaced), "{matrix}" for a live matrix
    // handle. Missing entries: 0, 0.0, false, "sweep".
    std::vector<const char*> valid;
    // A zero (or false/null) result comes only with an exception: the method has no
    // successful result of that value.
    bool failureValueMeansRaised = false;
    Guard guard = Guard::none;
    // Per Java parameter: a prefix that each hostile string is also tried behind, so that it
    // reaches further than the first check (a key under the tests' own key, a file in the
    // scratch folder). nullptr or missing: none.
    std::vector<const char*> stems = {};
    // java.lang.Exception messages of the method start with one of these (empty: any text).
    std::vector<std::string> messagePrefixes = {};
    // The call ends the matrix it is given (each call gets a fresh one), or makes one (the
    // sweep deletes what it returns).
    bool consumesMatrix = false;
    bool createsMatrix = false;
    // A call that names the tests' own service is made with the service in this state, and
    // must succeed.
    ServiceState ownServiceBefore = ServiceState::any;
};

// The row for a declared method: its own, or its library's default.
// className is the class as in the JNI name ("kx_util_windows_KXWindows").
Policy policyFor(const std::string& className, const std::string& method, const std::string& signature);

// Exceptions the libraries raise.
inline constexpr char kWindowsExceptionClass[] = "java/lang/Exception";
inline constexpr char kMediaExceptionClass[] = "kx/util/kxmedia/KXMediaNativeException";
bool isMediaClass(const std::string& className);

}  // namespace sweep
