// Owner of one acquired value (a handle, a block, a key, a reference), released once by its
// kind when the owner goes out of scope, whatever path the code takes. Not copyable: one value,
// one release. A kind is a small type that names the value and releases it:
//
//     struct Kind { using Value = ...; void operator()(Value value) const; };
//
// The empty value (Value{}, a null pointer) is never released. A kind may carry what the
// release needs (the JNI environment, the key a value must not be).
#pragma once

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kx {

template <class Kind>
class Owner {
public:
    using Value = typename Kind::Value;

    Owner() = default;
    explicit Owner(Value value, Kind kind = Kind()) : value_(value), kind_(kind) {}
    ~Owner() { releaseHeld(); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

    Value get() const { return value_; }
    explicit operator bool() const { return value_ != Value{}; }
    // Releases the value held, if any, and holds value instead.
    void reset(Value value) {
        releaseHeld();
        value_ = value;
    }
    // Gives up the value held without releasing it (a call such as realloc took it over).
    Value disown() {
        const Value value = value_;
        value_ = Value{};
        return value;
    }
    // Takes what an acquiring call writes through the pointer, kept only when the call succeeds
    // (in place of what was held).
    template <class Acquire>
    bool acquire(Acquire acquireInto) {
        Value value{};
        if (!acquireInto(&value)) return false;
        reset(value);
        return true;
    }

private:
    void releaseHeld() {
        if (value_ != Value{}) kind_(value_);
    }

    Value value_{};
    Kind kind_{};
};

// A block of the C heap (malloc, realloc).
template <class Pointer>
struct FreeHeapBlock {
    using Value = Pointer;
    void operator()(Pointer block) const { std::free(const_cast<void*>(static_cast<const void*>(block))); }
};
template <class T>
using HeapBlock = Owner<FreeHeapBlock<T*>>;

#if defined(_WIN32)
// A block that the system allocated for the caller (FORMAT_MESSAGE_ALLOCATE_BUFFER, LocalAlloc).
template <class Pointer>
struct FreeLocalBlock {
    using Value = Pointer;
    void operator()(Pointer block) const { LocalFree(reinterpret_cast<HLOCAL>(block)); }
};
using LocalBlock = Owner<FreeLocalBlock<HLOCAL>>;
#endif

}  // namespace kx
