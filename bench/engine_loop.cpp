// The engine operations' own cost: each called in a loop from C with the arguments the
// benchmark's Java side passes, so that the table can show a call's cost beyond the operation.
// engine_loop <operation> <milliseconds>: warms up, then prints the median nanoseconds of
// the thread's CPU time per call over several timed rounds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "media/engine.h"

namespace {

// The calling thread's own CPU time, as on the Java side: on a shared machine the time others
// take from this thread would otherwise count as the operation's.
double threadNanos() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

template <class Operation>
double nanosPerCall(Operation operation, long calls) {
    std::int32_t sink = 0;
    const double start = threadNanos();
    for (long i = 0; i < calls; ++i) sink += operation();
    const double elapsed = threadNanos() - start;
    if (sink == 42) std::puts("");
    return elapsed / static_cast<double>(calls);
}

// Warm-up of a third of the budget, which also sizes the rounds; then the median round.
template <class Operation>
int report(Operation operation, double budgetNanos) {
    long calls = 1000;
    double perCall = nanosPerCall(operation, calls);
    while (calls * perCall < budgetNanos / 3) {
        calls *= 2;
        perCall = nanosPerCall(operation, calls);
    }
    constexpr int kRounds = 5;
    const long roundCalls = std::max(1L, static_cast<long>(budgetNanos / kRounds / perCall));
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round) rounds.push_back(nanosPerCall(operation, roundCalls));
    std::sort(rounds.begin(), rounds.end());
    std::printf("%.2f\n", rounds[kRounds / 2]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: engine_loop <operation> <milliseconds>\n");
        return 2;
    }
    MatrixRef matrix = 0;
    if (oxCreateMatrix(4, 2, 0, &matrix) != 0) return 1;
    const std::string fileName(1000, 'm');
    char text[kEngineTextCapacity];
    std::int32_t first = 0;
    std::int32_t second = 0;
    const std::string name = argv[1];
    const double budget = std::atof(argv[2]) * 1e6;
    // The arguments are those of the Java side's rows (bench/kx/bench/Bench.java).
    if (name == "plain") return report([&] { return oxGetMatrixNofInputs(matrix, 0); }, budget);
    if (name == "cell") return report([&] { return oxGetMatrixProcessorNofParams(matrix, 2, &first); }, budget);
    if (name == "float") return report([&] { return oxSetInputVolume(matrix, 1, 0, 0.5f); }, budget);
    if (name == "text")
        return report([&] { return oxGetMatrixProcessorName(matrix, 2, text, kEngineTextCapacity); }, budget);
    if (name == "pair")
        return report([&] { return oxGetMatrixProcessorParamMinMax(matrix, 2, 1, &first, &second); }, budget);
    if (name == "start") return report([&] { return oxStartInputMessageFile(matrix, 1, fileName.c_str(), 0); }, budget);
    if (name == "failure") return report([&] { return oxGetMatrixProcessorNofParams(matrix, 99, &first); }, budget);
    // Not an engine operation: a mutex taken and released, as the engine does for each.
    if (name == "lock")
        return report(
            [] {
                std::mutex mutex;
                const std::lock_guard<std::mutex> held(mutex);
                return 0;
            },
            budget);
    std::fprintf(stderr, "engine_loop: no operation %s\n", argv[1]);
    return 2;
}
