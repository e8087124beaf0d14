#include "media/matrix_cell.h"

#include <chrono>
#include <thread>

namespace kx {

namespace {

// Yields this many times before sleeping: a call in flight usually ends within a few.
constexpr int kYieldsBeforeSleeping = 16;

}  // namespace

// Polls rather than std::atomic::wait, whose implementation keeps a process-wide table of
// waiters behind a mutex; the calls end without telling anyone.
void awaitCallsEnded(MatrixCell& cell) {
    for (int round = 0; MatrixCell::callsIn(cell.word.load(std::memory_order_acquire)) != 0; ++round) {
        if (round < kYieldsBeforeSleeping)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace kx
