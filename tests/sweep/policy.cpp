#include "tests/sweep/policy.h"

#include <cstring>

namespace sweep {
namespace {

// The registry's messages (French in Windows-1252, one English).
const std::vector<std::string> kRegistryMessages = {"ERREUR : ", "Error reading key value \"",
                                                    "Erreur d'extraction de la cl\xE9 racine de \""};
// Every other message of KXWindows ends its context with the Windows error text, or is one
// of these fixed texts.
const std::vector<std::string> kServiceMessages = {"Unable to ", "Service '"};

// clang-format off
const Policy kPolicies[] = {
    // Registry: everything under the tests' own key, which the sweep removes.
    {"readRegisterKeyValue", nullptr, {"{testKey}", "text"}, true, Guard::none,
     {"{testKey}\\", nullptr}, kRegistryMessages},
    {"writeRegisterKeyValue", nullptr, {"{testKey}", "text", "value"}, true, Guard::none,
     {"{testKey}\\", nullptr, nullptr}, kRegistryMessages},
    {"deleteRegisterKey", nullptr, {"{testKey}\\doomed"}, true, Guard::none,
     {"{testKey}\\"}, kRegistryMessages},
    {"deleteRegisterKeyValue", nullptr, {"{testKey}", "text"}, true, Guard::none,
     {"{testKey}\\", nullptr}, kRegistryMessages},

    // Clock: only against a replaced SetSystemTime.
    {"setSystemTime", nullptr, {"1700000000000"}, false, Guard::clockCalls},
    {"adjustSystemTime", nullptr, {"0"}, false, Guard::clockCalls, {},
     {"Error converting SystemTime to FileTime : Windows error : ",
      "Error converting FileTime to SystemTime : Windows error : ", "Error setting new SystemTime : Windows error : "}},

    // CPU: the interval is never really waited. (A negative interval raises a message of its
    // own, so the messages' forms are not listed.)
    {"getCpuUsage", nullptr, {"1"}, false, Guard::sleepCalls},

    // Storage and memory: read only.
    {"getWindowsDirectory", nullptr, {}, true, Guard::none, {}, {"Error getting windows directory"}},
    {"getSystemDirectory", nullptr, {}, true, Guard::none, {}, {"Error getting system directory"}},
    {"GetLogicalDriveStrings", nullptr, {}, true, Guard::none, {}, {"Error getting drives strings list"}},
    {"getDriveType", nullptr, {"C:\\"}},
    {"getFreeDiskSpace", nullptr, {"C:\\"}, false, Guard::none, {},
     {"Could not get the system version", "Platform not supported", "Could not load Kernel32.dll",
      "Could not get the address for '", "Error calling '"}},
    {"getTotalPhysicalMemorySize", nullptr, {}},
    {"getAvailablePhysicalMemorySize", nullptr, {}},

    // Services: only the tests' own service, started from stopped and stopped from running;
    // a hostile name that turns out to be another service's is not called.
    {"startService", nullptr, {kOwnServiceName}, false, Guard::ownServices, {}, kServiceMessages, false, false,
     ServiceState::stopped},
    {"stopService", nullptr, {kOwnServiceName}, false, Guard::ownServices, {}, kServiceMessages, false, false,
     ServiceState::running},
    {"getServiceStatus", nullptr, {kOwnServiceName}, true, Guard::none, {}, kServiceMessages},
    {"getServicesList", nullptr, {"false"}, true, Guard::none, {}, kServiceMessages},

    {"isAdministratorNT", nullptr, {}},

    // Shortcuts only in the scratch folder (relative names land there too).
    {"createLink", nullptr,
     {"C:\\windows\\notepad.exe", "C:\\windows", "-n", "{scratch}\\sweep.lnk", "C:\\windows\\notepad.exe", "sweep"},
     false, Guard::scratchFolder, {nullptr, nullptr, nullptr, "{scratch}\\", nullptr, nullptr}},
    {"sendCtrlBreak", nullptr, {}, false, Guard::consoleEvents},
    {"changeStdStream", nullptr, {"1", "1"}, false, Guard::none, {},
     {"changeStdStream not implemented"}},

    // Media: the matrix, and texts the engine may take for file names.
    {"createMatrix", nullptr, {"4", "2", "48000"}, true, Guard::none, {}, {}, false, true},
    {"deleteMatrix", nullptr, {"{matrix}"}, false, Guard::none, {}, {}, true},
    {"getMatrixAudioFileDescription", nullptr, {"{matrix}", "sweep.wav"}},
    {"startInputMessageFile", nullptr, {"{matrix}", "0", "sweep.wav", "0"}},
    {"startOutputRecordFile", nullptr, {"{matrix}", "0", "sweep.wav", "0"}},
    {"setInputVolume", nullptr, {"{matrix}", "0", "0", "0.5"}},
    {"setOutputVolume", nullptr, {"{matrix}", "0", "0", "0.5"}},
};
// clang-format on

// A media method without a row of its own: the matrix, then zeros (the engine decides what
// an int means).
const Policy kMediaDefault = {nullptr, nullptr, {"{matrix}"}};
// A KXWindows method without a row is not known to be harmless: it is not run.
const Policy kWindowsDefault = {nullptr, nullptr, {}};

}  // namespace

bool isMediaClass(const std::string& className) { return className == "kx_util_kxmedia_KXMediaNative"; }

Policy policyFor(const std::string& className, const std::string& method, const std::string& signature) {
    for (const Policy& p : kPolicies)
        if (method == p.method && (p.signature == nullptr || signature == p.signature)) return p;
    Policy fallback = isMediaClass(className) ? kMediaDefault : kWindowsDefault;
    fallback.method = nullptr;  // tells the sweep that the row is a default
    return fallback;
}

}  // namespace sweep
