// The matrix table: the cells of the matrices, one a slot, and the handles that designate them.
//
// A handle is a number that names a slot of the table and the creation that slot serves
// (a process-wide count, its generation): every Java long is checked against the table before
// any memory is read at it, so a number that never came from createMatrix, or that came for a
// matrix since deleted, designates no matrix instead of crashing the JVM. A deleted matrix's
// slot serves a later createMatrix under a new generation; the table grows in chunks that
// never move, so memory is bounded by the most matrices live at once and a call reads the
// table without a lock. Creating and deleting take the table's lock; they are rare.
//
// A cell holds the engine's reference to its matrix and, in one atomic word, whether the
// matrix is live and how many calls are in flight with it. A call is admitted only while the
// matrix is live, and counted until the engine answers; a delete marks the cell closing, which
// admits no further call, waits until the count falls to its own and only then hands the
// matrix to the engine. So the engine never deletes a matrix that a call is using, and never
// sees a matrix after it deleted it.
//
// The table is the one piece of process-wide state of KXMedia: a number must be checkable
// without reading memory at it, and only a record of the handles given out can tell it.
#pragma once

#include <jni.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "media/engine.h"

namespace kx {

struct MatrixCell {
    // The word: the state in its two top bits, the calls in flight below them. A free slot is
    // marked deleted; a refused call counts itself for a moment even there, so every change
    // of the state is an atomic add that leaves the count below it as it is.
    static constexpr std::uint32_t live = 0;
    static constexpr std::uint32_t closing = 1u << 30;
    static constexpr std::uint32_t deleted = 2u << 30;
    static constexpr std::uint32_t stateBits = 3u << 30;

    // A cell fills a cache line, so that threads calling on two matrices never contend for one
    // line.
    static constexpr std::size_t lineBytes = 64;

    std::atomic<std::uint32_t> word{deleted};
    MatrixRef reference = 0;  // written by the engine's create, read only by admitted calls
    // The handle the slot serves while live; written only while the slot is free, read only by
    // a call admitted on it (which the slot's reuse waits for), so a plain field.
    std::uint64_t handle = 0;
    std::uint32_t nextFree = 0;  // the free list's link, under the table's lock

    static std::uint32_t stateOf(std::uint32_t word) { return word & stateBits; }
    static std::uint32_t callsIn(std::uint32_t word) { return word & ~stateBits; }
};

// alignas on the type itself: a chunk of cells is one aligned block, each cell its own line.
struct alignas(MatrixCell::lineBytes) MatrixSlot : MatrixCell {};
static_assert(sizeof(MatrixSlot) == MatrixCell::lineBytes && std::atomic<std::uint32_t>::is_always_lock_free);

// The table's shape. A handle is generation * 2^kSlotBits + slot number; slot numbers run from 1
// to kMaxSlots, far below 2^kSlotBits, so a handle changed by less than 2^kSlotBits - kMaxSlots
// in either direction names another slot under the same generation, or no slot: never a live
// matrix, since each creation has a generation of its own. Generations start high enough that
// every handle is above 2^32 (a handle narrowed to an int and widened is no handle) and end
// before the sign bit (every handle is positive); once they run out createMatrix refuses.
namespace matrix_table {
constexpr unsigned kChunkBits = 10;
constexpr std::uint32_t kChunkSlots = 1u << kChunkBits;  // 64 KB of cells
constexpr std::uint32_t kMaxChunks = 4096;
constexpr std::uint32_t kMaxSlots = kChunkSlots * kMaxChunks;  // 4,194,304 matrices live at once
constexpr unsigned kSlotBits = 23;
constexpr std::uint64_t kSlotMask = (std::uint64_t{1} << kSlotBits) - 1;
constexpr std::uint64_t kFirstGeneration = std::uint64_t{1} << (32 - kSlotBits + 1);
constexpr std::uint64_t kLastGeneration = (std::uint64_t{1} << (63 - kSlotBits)) - 1;
static_assert(kMaxSlots < kSlotMask && (kFirstGeneration << kSlotBits) > 0xFFFFFFFFu &&
              kLastGeneration < (std::uint64_t{1} << (63 - kSlotBits)));

// The chunks, in slot order; null until the chunk is first needed. Written under the table's
// lock with release, read by calls with acquire. Each shared object that holds the table has
// its own (on Linux a visible symbol would be bound to the first library's copy, and reached
// through the global offset table on every call).
#if defined(_WIN32)
#define KX_MATRIX_TABLE_LOCAL
#else
#define KX_MATRIX_TABLE_LOCAL __attribute__((visibility("hidden")))
#endif
extern std::atomic<MatrixSlot*> chunks[kMaxChunks] KX_MATRIX_TABLE_LOCAL;
}  // namespace matrix_table

// The slot a handle names, whatever its state and generation; null for a number that names
// no slot of the table (0, negative numbers, a slot never allocated).
inline MatrixSlot* slotOfHandle(jlong handle) {
    using namespace matrix_table;
    const std::uint64_t index = (static_cast<std::uint64_t>(handle) & kSlotMask) - 1;  // slot 0 wraps high
    if (index >= kMaxSlots) return nullptr;
    MatrixSlot* chunk = chunks[index >> kChunkBits].load(std::memory_order_acquire);
    return chunk == nullptr ? nullptr : chunk + (index & (kChunkSlots - 1));
}

// Counts a call in flight on the matrix the handle designates; null, the count taken back,
// unless that matrix is live. One atomic add on the usual path (a compare-exchange costs
// more, and retries while another thread calls on the same matrix); the handle is compared
// after it, once the count keeps the slot from being reused.
inline MatrixSlot* admitCall(jlong handle) {
    MatrixSlot* slot = slotOfHandle(handle);
    if (slot == nullptr) return nullptr;
    const std::uint32_t word = slot->word.fetch_add(1, std::memory_order_acquire);
    if (MatrixCell::stateOf(word) == MatrixCell::live && slot->handle == static_cast<std::uint64_t>(handle))
        return slot;
    slot->word.fetch_sub(1, std::memory_order_relaxed);
    return nullptr;
}

// Ends an admitted call. Release: what the call did with the matrix happens before the delete
// that sees the count fall.
inline void endCall(MatrixCell& cell) { cell.word.fetch_sub(1, std::memory_order_release); }

// A new matrix's slot, reserved under the table's lock (its handle and generation assigned),
// or null when the table is full, its memory cannot be had, or the generations ran out. The
// engine writes the reference into slot->reference; then either publishMatrix or releaseSlot.
MatrixSlot* reserveSlot();
// Makes the reserved slot's matrix live, with release ordering, and gives its handle.
jlong publishMatrix(MatrixSlot& slot);
// Gives a reserved slot back unused, or the slot of a deleted matrix (whose count is then
// taken back too): free for a later createMatrix.
void releaseSlot(MatrixSlot& slot);

// Deleting: a call admitted on the slot marks it closing, so that no call is admitted any
// more; false when it is not live (another delete has begun), its count kept. Only the thread
// that marks the cell goes on, so of two deletes only one reaches the engine.
bool beginClose(MatrixCell& cell);
// Waits until no call but the deleting one is in flight: yields at first, then sleeps a
// millisecond at a time (a delete is rare; the calls it waits for are short).
void awaitCallsEnded(MatrixCell& cell);
// Ends a closing the engine refused: live again, the deleting call's count taken back.
void reopen(MatrixCell& cell);
// Ends a closing the engine accepted: the slot is free for a later createMatrix.
void retire(MatrixSlot& slot);

}  // namespace kx
