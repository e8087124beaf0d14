// getServicesList through the JNI host as the number of services grows, under Wine: extra
// services (demand start, never started: this program's own path stands as their binary,
// they are only listed) are installed or removed to reach each step, and at each step
// getServicesList(false) and (true) are timed next to the manager calls that
// getServicesList(false) makes, made directly, and to the opening of the manager alone.
// Each is warmed up, then timed in rounds; the table gives the median round at each step and
// a straight line fitted through the steps, with how far they stray from it.
// Every extra service is removed when the program ends, whatever happened, and those an
// earlier run left (a run killed from outside) are removed before the first step;
// "services_bench --remove" only removes them.
// services_bench [passes] [rounds per pass] [calls per round] [extra services per step...]
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "jnihost/jnihost.h"
#include "kx_util_windows_KXWindows.h"
#include "bench/wine_timing.h"
#include "windows/owned.h"

using namespace kx;

namespace {

constexpr char kPrefix[] = "KXBenchSvc";

SC_HANDLE openManager() {
    const SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr)
        throw std::runtime_error("cannot open the service manager: " + std::to_string(GetLastError()));
    return manager;
}

// Key names of the Win32 services in the given state, as the manager lists them.
std::vector<std::string> keyNames(SC_HANDLE manager, DWORD state) {
    std::vector<BYTE> block;
    DWORD needed = 0, returned = 0;
    for (;;) {
        block.resize(block.size() + needed);
        auto* records = reinterpret_cast<ENUM_SERVICE_STATUSA*>(block.data());
        if (EnumServicesStatusA(manager, SERVICE_WIN32, state, block.empty() ? nullptr : records,
                                static_cast<DWORD>(block.size()), &needed, &returned, nullptr)) {
            std::vector<std::string> names;
            for (DWORD i = 0; i < returned; ++i) names.emplace_back(records[i].lpServiceName);
            return names;
        }
        if (GetLastError() != ERROR_MORE_DATA)
            throw std::runtime_error("cannot list the services: " + std::to_string(GetLastError()));
    }
}

std::string keyNameOf(int index) {
    char keyName[32];
    std::snprintf(keyName, sizeof keyName, "%s%04d", kPrefix, index);
    return keyName;
}

void removeBenchServices(SC_HANDLE manager) {
    for (const std::string& name : keyNames(manager, SERVICE_STATE_ALL)) {
        if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0) continue;
        const ServiceHandle service(OpenServiceA(manager, name.c_str(), DELETE));
        if (!service || !DeleteService(service.get()))
            std::fprintf(stderr, "services_bench: cannot remove %s: %lu\n", name.c_str(), GetLastError());
    }
}

// The benchmark's services: those of an earlier run removed on construction, all removed on
// destruction.
class BenchServices {
public:
    explicit BenchServices(SC_HANDLE manager) : manager_(manager) { removeBenchServices(manager_); }
    // Never throws: the script's own removal (services_bench --remove) follows anyway.
    ~BenchServices() {
        try {
            removeBenchServices(manager_);
        } catch (const std::exception& failure) { std::fprintf(stderr, "services_bench: %s\n", failure.what()); }
    }
    BenchServices(const BenchServices&) = delete;
    BenchServices& operator=(const BenchServices&) = delete;

    int count() const { return count_; }
    // Installs or removes the last ones until count are installed.
    void resize(int count) {
        char program[MAX_PATH];
        const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
        const std::string binary = "\"" + std::string(program, length) + "\" never-started";
        for (; count_ < count; ++count_) {
            const std::string keyName = keyNameOf(count_);
            char displayName[48];
            std::snprintf(displayName, sizeof displayName, "KX bench service %04d", count_);
            const ServiceHandle created(CreateServiceA(manager_, keyName.c_str(), displayName, SERVICE_ALL_ACCESS,
                                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                                       SERVICE_ERROR_IGNORE, binary.c_str(), nullptr, nullptr, nullptr,
                                                       nullptr, nullptr));
            if (!created) throw std::runtime_error("cannot install " + keyName + ": " + std::to_string(GetLastError()));
        }
        for (; count_ > count; --count_) {
            const std::string keyName = keyNameOf(count_ - 1);
            const ServiceHandle service(OpenServiceA(manager_, keyName.c_str(), DELETE));
            if (!service || !DeleteService(service.get()))
                throw std::runtime_error("cannot remove " + keyName + ": " + std::to_string(GetLastError()));
        }
    }

private:
    SC_HANDLE manager_;
    int count_ = 0;
};

using bench::median;
using bench::nowNanos;

// One way of listing, timed over rounds at each step.
struct Row {
    const char* name;
    std::function<void()> call;
    std::vector<double> medians;  // microseconds per call at each step
};

struct Step {
    int extra, listed, active;
};

// Least squares: microseconds = intercept + slope * services listed, and the step farthest
// from that line, relative to the line.
void printFit(const Row& row, const std::vector<Step>& steps) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const double x = steps[i].listed, y = row.medians[i];
        n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / n;
    double farthest = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const double line = intercept + slope * steps[i].listed;
        farthest = std::max(farthest, std::abs(row.medians[i] - line) / line);
    }
    std::printf("- %s: %.0f us + %.1f us per service listed; steps within %.0f %% of that line\n", row.name, intercept,
                slope, farthest * 100);
}

// What getServicesList(false) asks of the manager, made directly: open, size, list, close.
void rawListing() {
    const ServiceHandle manager(openManager());
    DWORD needed = 0, returned = 0;
    EnumServicesStatusA(manager.get(), SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed, &returned, nullptr);
    std::vector<BYTE> block(needed);
    if (!EnumServicesStatusA(manager.get(), SERVICE_WIN32, SERVICE_STATE_ALL,
                             reinterpret_cast<ENUM_SERVICE_STATUSA*>(block.data()), needed, &needed, &returned,
                             nullptr))
        throw std::runtime_error("cannot list the services: " + std::to_string(GetLastError()));
}

int run(int argc, char** argv) {
    const ServiceHandle manager(openManager());
    if (argc > 1 && std::strcmp(argv[1], "--remove") == 0) {
        removeBenchServices(manager.get());
        return 0;
    }
    const int passes = argc > 1 ? std::atoi(argv[1]) : 5;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 4;
    const int calls = argc > 3 ? std::atoi(argv[3]) : 5;
    std::vector<int> counts;
    for (int i = 4; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {0, 100, 200, 400};

    jnihost::Host host;
    JNIEnv* env = host.env();
    jclass cls = host.receiver();
    jnihost::Library library{"KXWindows.dll"};
    auto list = KX_NATIVE(library, Java_kx_util_windows_KXWindows_getServicesList);
    auto listThroughHost = [&](jboolean activeOnly) {
        if (list(env, cls, activeOnly) == nullptr) throw std::runtime_error("getServicesList raised");
        host.resetLocalReferences();
    };
    std::vector<Row> rows = {
        {"getServicesList(false)", [&] { listThroughHost(JNI_FALSE); }, {}},
        {"getServicesList(true)", [&] { listThroughHost(JNI_TRUE); }, {}},
        {"raw: OpenSCManagerA + 2 EnumServicesStatusA (all) + CloseServiceHandle", rawListing, {}},
        {"OpenSCManagerA + CloseServiceHandle alone", [] { const ServiceHandle opened(openManager()); }, {}},
    };
    // Microseconds per call over one round.
    auto time = [&](Row& row) {
        const double start = nowNanos();
        for (int i = 0; i < calls; ++i) row.call();
        return (nowNanos() - start) / calls / 1000;
    };

    BenchServices services(manager.get());
    // Rounds of every row at every step, the steps gone through upwards and downwards in
    // turn: a spell of load on the machine then falls on several steps, not on one.
    std::vector<std::vector<std::vector<double>>> perRound(counts.size(),
                                                           std::vector<std::vector<double>>(rows.size()));
    std::vector<Step> steps(counts.size());
    for (int pass = 0; pass < passes; ++pass)
        for (size_t at = 0; at < counts.size(); ++at) {
            const size_t step = pass % 2 == 0 ? at : counts.size() - 1 - at;
            services.resize(counts[step]);
            for (Row& row : rows) time(row);  // warm-up
            // The rows' order turns each round, so that a drift in the load favours none.
            for (int round = 0; round < rounds; ++round)
                for (size_t i = 0; i < rows.size(); ++i) {
                    const size_t turned = (i + round) % rows.size();
                    perRound[step][turned].push_back(time(rows[turned]));
                }
            steps[step] = {services.count(), static_cast<int>(keyNames(manager.get(), SERVICE_STATE_ALL).size()),
                           static_cast<int>(keyNames(manager.get(), SERVICE_ACTIVE).size())};
        }
    for (size_t step = 0; step < counts.size(); ++step)
        for (size_t i = 0; i < rows.size(); ++i) rows[i].medians.push_back(median(perRound[step][i]));

    std::printf(
        "| extra services | services listed (active) | getServicesList(false) us | us per service |"
        " us per service added | getServicesList(true) us | us per service | raw listing us |"
        " (false) vs raw | opening the manager alone us |\n"
        "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |\n");
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const double all = rows[0].medians[i], activeOnly = rows[1].medians[i], raw = rows[2].medians[i];
        char added[16] = "";
        if (i > 0)
            std::snprintf(added, sizeof added, "%.1f",
                          (all - rows[0].medians[i - 1]) / (step.listed - steps[i - 1].listed));
        std::printf("| %d | %d (%d) | %.0f | %.1f | %s | %.0f | %.1f | %.0f | %.2fx | %.0f |\n", step.extra,
                    step.listed, step.active, all, all / step.listed, added, activeOnly, activeOnly / step.listed, raw,
                    all / raw, rows[3].medians[i]);
    }
    std::printf(
        "\nMedian of %d rounds of %d calls each per step (%d passes over the steps), wall time.\n"
        "A straight line through the steps:\n",
        passes * rounds, calls, passes);
    for (const Row& row : rows) printFit(row, steps);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "services_bench: %s\n", failure.what());
        return 1;
    }
}
