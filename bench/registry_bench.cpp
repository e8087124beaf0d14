// readRegisterKeyValue through the JNI host next to the registry calls it makes, made by hand
// (RegOpenKeyExA + RegQueryValueExA + RegCloseKey on the same key and value), under Wine,
// with the method's worker called directly and its string conversions alone, to show where a
// difference lies.
// Rounds of the three alternate in one process (a 32-bit program takes ~45 s to start under
// qemu-user), their order turning each round so that a drift in the machine's load favours
// none; the table gives each row's median and spread over the rounds, and the ratio to the
// raw sequence as the median of the rounds' own ratios.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "jnihost/jnihost.h"
#include "jni/errors.h"
#include "jni/strings.h"
#include "kx_util_windows_KXWindows.h"
#include "windows/registry.h"
#include "bench/wine_timing.h"

using namespace kx;

namespace {

constexpr char kSubKey[] = "Software\\KXBench\\Registry";
constexpr char kKeyPath[] = "HKEY_CURRENT_USER\\Software\\KXBench\\Registry";
constexpr char kValueName[] = "Greeting";
constexpr char kValue[] = "Bonjour, \xE9t\xE9 comme hiver";
constexpr DWORD kValueCapacity = 5000;  // the native method's own read area

using bench::median;
using bench::nowNanos;

struct Row {
    const char* name;
    std::function<void()> call;
    std::vector<double> rounds;  // nanoseconds per call

    void time(int calls) {
        const double start = nowNanos();
        for (int i = 0; i < calls; ++i) call();
        rounds.push_back((nowNanos() - start) / calls);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int roundCount = argc > 1 ? std::atoi(argv[1]) : 30;
    const int calls = argc > 2 ? std::atoi(argv[2]) : 50;

    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSubKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0 ||
        RegSetValueExA(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(kValue), sizeof kValue) != 0) {
        std::fprintf(stderr, "registry_bench: cannot write the benchmark's key\n");
        return 1;
    }
    RegCloseKey(key);

    jnihost::Host host;
    JNIEnv* env = host.env();
    jclass cls = host.receiver();
    jnihost::Library library{"KXWindows.dll"};
    auto read = KX_NATIVE(library, Java_kx_util_windows_KXWindows_readRegisterKeyValue);
    const jstring keyPath = host.latin1(kKeyPath);
    const jstring valueName = host.latin1(kValueName);

    std::vector<Row> rows = {
        {"readRegisterKeyValue through the JNI host",
         [&] {
             if (read(env, cls, keyPath, valueName) == nullptr) std::abort();
             host.resetLocalReferences();
         },
         {}},
        {"its worker, called directly (8-bit texts, no JNI)",
         [&] {
             BYTE value[kValueCapacity + 1];
             DWORD type = 0;
             DWORD size = kValueCapacity;
             RegistryError error;
             if (readRegistryValue(kKeyPath, kValueName, value, &type, &size, error) != 0) std::abort();
         },
         {}},
        {"its strings alone: 2 javaToAnsi + 1 ansiToJava through the JNI host",
         [&] {
             for (jstring argument : {keyPath, valueName}) freeAnsi(env, javaToAnsi(env, argument));
             if (ansiToJava(env, kValue) == nullptr) std::abort();
             host.resetLocalReferences();
         },
         {}},
        {"RegOpenKeyExA + RegQueryValueExA + RegCloseKey",
         [&] {
             HKEY opened = nullptr;
             if (RegOpenKeyExA(HKEY_CURRENT_USER, kSubKey, 0, KEY_READ, &opened) != 0) std::abort();
             BYTE value[kValueCapacity + 1];
             DWORD type = 0;
             DWORD size = kValueCapacity;
             if (RegQueryValueExA(opened, kValueName, nullptr, &type, value, &size) != 0) std::abort();
             RegCloseKey(opened);
         },
         {}},
    };

    for (Row& row : rows) row.time(calls);  // warm-up
    for (Row& row : rows) row.rounds.clear();
    for (int round = 0; round < roundCount; ++round)
        for (size_t i = 0; i < rows.size(); ++i) rows[(i + round) % rows.size()].time(calls);

    const Row& raw = rows.back();
    std::printf("| row | us/call (median) | spread (rounds) | vs raw sequence |\n| --- | --- | --- | --- |\n");
    std::vector<double> nativeRatios;
    for (const Row& row : rows) {
        std::vector<double> ratios;
        for (int round = 0; round < roundCount; ++round) ratios.push_back(row.rounds[round] / raw.rounds[round]);
        if (&row == &rows.front()) nativeRatios = ratios;
        std::printf("| %s | %.1f | %.1f-%.1f | %.2fx |\n", row.name, median(row.rounds) / 1000,
                    *std::min_element(row.rounds.begin(), row.rounds.end()) / 1000,
                    *std::max_element(row.rounds.begin(), row.rounds.end()) / 1000, median(ratios));
    }
    const double ratio = median(nativeRatios);
    std::printf("\nGoal: readRegisterKeyValue within 1.1x the raw sequence: %.2fx -> %s\n", ratio,
                ratio <= 1.1 ? "met" : "MISSED");
    RegDeleteKeyA(HKEY_CURRENT_USER, kSubKey);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\KXBench");
    return 0;
}
