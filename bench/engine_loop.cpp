// The engine operations' own cost: each called in a loop from C with the arguments the
// benchmark's Java side passes, so that the table can show a call's cost beyond the operation.
// engine_loop <operation> <milliseconds>: warms up, then prints the median nanoseconds of
// the thread's CPU time per call over several timed rounds.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "media/engine.h"
#include "media/matrix_cell.h"

using namespace kx;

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

// A call's counting on its matrix cell's word: added as it is admitted, taken back as it ends.
std::int32_t countOneCall(std::atomic<std::uint32_t>& word) {
    const std::uint32_t before = word.fetch_add(1, std::memory_order_acquire);
    word.fetch_sub(1, std::memory_order_release);
    return static_cast<std::int32_t>(before & 1);
}

// The counting on this thread while a second thread counts calls without pause on another
// word (or the same one): what two matrices' cells cost each other by where they lie.
int reportBeside(std::atomic<std::uint32_t>& measured, std::atomic<std::uint32_t>& other, double budgetNanos) {
    std::atomic<bool> stop{false};
    std::thread second([&] {
        while (!stop.load(std::memory_order_relaxed)) countOneCall(other);
    });
    const int status = report([&] { return countOneCall(measured); }, budgetNanos);
    stop = true;
    second.join();
    return status;
}

// The cells of two matrices created one after the other: blocks of the C heap allocated in
// turn, as createMatrix allocates them, of Cell each. Of small blocks several lie in one
// cache line (four in Windows' heap); the first two consecutive ones whose words share a line
// are measured, as two matrices created one after the other often were.
template <class Cell>
int reportNeighbours(double budgetNanos) {
    constexpr int kBlocks = 8;
    Cell* cells[kBlocks] = {};
    for (Cell*& cell : cells) {
        void* block = std::malloc(sizeof(Cell));
        if (block == nullptr) return 1;
        cell = new (block) Cell{};
    }
    const auto lineOf = [](Cell* cell) { return reinterpret_cast<std::uintptr_t>(&cell->word) / 64; };
    int first = 0;
    while (first + 2 < kBlocks && lineOf(cells[first]) != lineOf(cells[first + 1])) ++first;
    const int status = reportBeside(cells[first]->word, cells[first + 1]->word, budgetNanos);
    for (Cell* cell : cells) std::free(cell);
    return status;
}

// A cell as it was before it filled a cache line: the engine's reference and the word alone.
struct PackedCell {
    MatrixRef reference;
    std::atomic<std::uint32_t> word;
};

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
    // Not engine operations: the counting of KXMedia's calls in a matrix cell's word, alone,
    // beside a second thread counting on the same cell, on the next slot of the matrix table
    // (the slots of two matrices created one after the other), and on a cell of the former
    // 8-byte heap layout allocated next (whose word shares a line with the first's).
    if (name == "cells.one") {
        MatrixSlot slot;
        return report([&] { return countOneCall(slot.word); }, budget);
    }
    if (name == "cells.same") {
        MatrixSlot slot;
        return reportBeside(slot.word, slot.word, budget);
    }
    if (name == "cells.apart") {
        MatrixSlot slots[2];
        return reportBeside(slots[0].word, slots[1].word, budget);
    }
    if (name == "cells.packed") return reportNeighbours<PackedCell>(budget);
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
