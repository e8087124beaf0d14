#include "media/matrix_cell.h"

#include <chrono>
#include <mutex>
#include <new>
#include <thread>

namespace kx {

namespace matrix_table {

// The process-wide table (see the header for why it exists). Its chunks are never freed: a
// thread may still be reading one when the library is unloaded or the process ends.
std::atomic<MatrixSlot*> chunks[kMaxChunks];

namespace {

// What only creating and deleting change, under the lock.
std::mutex tableLock;
std::uint32_t slotsUsed = 0;  // slot numbers given out so far: 1 to slotsUsed
std::uint32_t firstFree = 0;  // the free list's first slot number, 0 when empty
std::uint64_t nextGeneration = kFirstGeneration;

MatrixSlot& slotNumbered(std::uint32_t number) {
    const std::uint32_t index = number - 1;
    return chunks[index >> kChunkBits].load(std::memory_order_relaxed)[index & (kChunkSlots - 1)];
}

// The slot number of a slot, from its handle's low bits (set for every slot ever reserved).
std::uint32_t numberOf(const MatrixSlot& slot) { return static_cast<std::uint32_t>(slot.handle & kSlotMask); }

// Takes a free slot's number, or a new one (allocating its chunk when it is the chunk's first);
// 0 when the table is full or a chunk cannot be had.
std::uint32_t takeSlot() {
    if (firstFree != 0) {
        const std::uint32_t number = firstFree;
        firstFree = slotNumbered(number).nextFree;
        return number;
    }
    if (slotsUsed == kMaxSlots) return 0;
    const std::uint32_t chunk = slotsUsed >> kChunkBits;
    if (chunks[chunk].load(std::memory_order_relaxed) == nullptr) {
        MatrixSlot* cells = new (std::nothrow) MatrixSlot[kChunkSlots];
        if (cells == nullptr) return 0;
        chunks[chunk].store(cells, std::memory_order_release);
    }
    return ++slotsUsed;
}

}  // namespace
}  // namespace matrix_table

using namespace matrix_table;

MatrixSlot* reserveSlot() {
    const std::lock_guard<std::mutex> held(tableLock);
    if (nextGeneration > kLastGeneration) return nullptr;
    const std::uint32_t number = takeSlot();
    if (number == 0) return nullptr;
    MatrixSlot& slot = slotNumbered(number);
    // Still marked deleted: a call with any number is refused here until publishMatrix.
    slot.handle = (nextGeneration++ << kSlotBits) | number;
    slot.reference = 0;
    return &slot;
}

jlong publishMatrix(MatrixSlot& slot) {
    slot.word.fetch_sub(MatrixCell::deleted, std::memory_order_release);
    return static_cast<jlong>(slot.handle);
}

void releaseSlot(MatrixSlot& slot) {
    const std::lock_guard<std::mutex> held(tableLock);
    slot.nextFree = firstFree;
    firstFree = numberOf(slot);
}

bool beginClose(MatrixCell& cell) {
    std::uint32_t word = cell.word.load(std::memory_order_relaxed);
    do {
        if (MatrixCell::stateOf(word) != MatrixCell::live) return false;
    } while (!cell.word.compare_exchange_weak(word, word + MatrixCell::closing, std::memory_order_acquire,
                                              std::memory_order_relaxed));
    return true;
}

namespace {
// Yields this many times before sleeping: a call in flight usually ends within a few.
constexpr int kYieldsBeforeSleeping = 16;
}  // namespace

// Polls rather than std::atomic::wait, whose implementation keeps a process-wide table of
// waiters behind a mutex; the calls end without telling anyone.
void awaitCallsEnded(MatrixCell& cell) {
    for (int round = 0; MatrixCell::callsIn(cell.word.load(std::memory_order_acquire)) != 1; ++round) {
        if (round < kYieldsBeforeSleeping)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void reopen(MatrixCell& cell) { cell.word.fetch_sub(MatrixCell::closing + 1, std::memory_order_release); }

void retire(MatrixSlot& slot) {
    // Marked deleted before the slot joins the free list, so that the slot's next matrix
    // starts from a deleted word, as a new chunk's slots do.
    slot.word.fetch_add(MatrixCell::deleted - MatrixCell::closing - 1, std::memory_order_release);
    releaseSlot(slot);
}

}  // namespace kx
