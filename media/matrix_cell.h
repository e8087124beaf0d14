// A matrix's cell, which the matrix handle designates: the engine's reference to the matrix,
// and in one atomic word whether the matrix is live and how many calls are in flight with it.
//
// A call is admitted only while the matrix is live, and counted until it ends; a delete marks
// the cell closing, which admits no further call, waits until the count falls to zero and only
// then hands the matrix to the engine. So the engine never deletes a matrix that a call is
// using, and never sees a matrix after it deleted it. Everything lives in the cell itself: no
// lock, no table shared between matrices, no thread of the library's own.
//
// A cell is never freed once its matrix was created: after the delete it stays, marked
// deleted, for the life of the process (64 bytes, one heap block), so that its address is never
// handed out again and the old handle is recognised and refused instead of designating freed
// memory or a newer matrix.
#pragma once

#include <jni.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "media/engine.h"

namespace kx {

struct MatrixCell {
    // The word: the state in its two top bits, the calls in flight below them. The live state
    // is 0, so that a zeroed cell is a live one with no call in flight.
    static constexpr std::uint32_t live = 0;
    static constexpr std::uint32_t closing = 1u << 30;
    static constexpr std::uint32_t deleted = 2u << 30;
    static constexpr std::uint32_t stateBits = 3u << 30;

    // A cell fills a block of a cache line's size: the words of two cells then lie at least a
    // line apart, so that threads calling on two matrices never contend for one line.
    static constexpr std::size_t lineBytes = 64;

    MatrixRef reference;  // first, so that the cell's address is the reference's
    std::atomic<std::uint32_t> word;
    unsigned char spacing[lineBytes - sizeof(MatrixRef) - sizeof(std::atomic<std::uint32_t>)];

    static std::uint32_t stateOf(std::uint32_t word) { return word & stateBits; }
    static std::uint32_t callsIn(std::uint32_t word) { return word & ~stateBits; }
};
static_assert(sizeof(MatrixCell) == MatrixCell::lineBytes && std::atomic<std::uint32_t>::is_always_lock_free);

// The handle that Java holds is the address of the matrix cell as a signed number: on a
// 32-bit build an address at or above 2 GB gives a negative handle, which converts back to
// the same address. 0 is no matrix.
inline jlong handleOfCell(MatrixCell* cell) { return static_cast<jlong>(reinterpret_cast<std::intptr_t>(cell)); }
inline MatrixCell* cellOfHandle(jlong handle) {
    return reinterpret_cast<MatrixCell*>(static_cast<std::intptr_t>(handle));
}

// Counts a call in flight if the matrix is live; false once a delete has begun, the count
// taken back. One atomic add on the usual path: a compare-exchange costs more, and retries
// while another thread calls on the same matrix. A refused call counts itself for a moment, so
// everything that changes the state does so by atomic operations too, never by a store.
inline bool admitCall(MatrixCell& cell) {
    if (MatrixCell::stateOf(cell.word.fetch_add(1, std::memory_order_acquire)) == MatrixCell::live) return true;
    cell.word.fetch_sub(1, std::memory_order_relaxed);
    return false;
}

// Ends an admitted call. Release: what the call did with the matrix happens before the delete
// that sees the count fall to zero.
inline void endCall(MatrixCell& cell) { cell.word.fetch_sub(1, std::memory_order_release); }

// Marks a live matrix closing, so that no call is admitted any more; false when it is not
// live (deleted, or another delete has begun), so that of two deletes only one goes on.
inline bool beginClose(MatrixCell& cell) {
    std::uint32_t word = cell.word.load(std::memory_order_relaxed);
    do {
        if (MatrixCell::stateOf(word) != MatrixCell::live) return false;
    } while (!cell.word.compare_exchange_weak(word, word | MatrixCell::closing, std::memory_order_acquire,
                                              std::memory_order_relaxed));
    return true;
}

// Waits until no call is in flight on a closing matrix: the thread yields at first, then sleeps
// a millisecond at a time (a delete is rare; the calls it waits for are short).
void awaitCallsEnded(MatrixCell& cell);

// Ends the closing once the engine answered: deleted for good, or live again when the engine
// refused the delete. The calls refused meanwhile may still be taking their counts back, so the
// state bits change by an add, which leaves the count below them as it is.
inline void endClose(MatrixCell& cell, bool engineDeleted) {
    if (engineDeleted)
        cell.word.fetch_add(MatrixCell::deleted - MatrixCell::closing, std::memory_order_release);
    else
        cell.word.fetch_sub(MatrixCell::closing, std::memory_order_release);
}

}  // namespace kx
