// Owner of one acquired value (a handle, a block, a key, a reference), released once by its
// kind when the owner goes out of scope, whatever path the code takes. Not copyable: one value,
// one release. A kind is a small type that names the value and releases it:
//
//     struct Kind { using Value = ...; void operator()(Value value) const; };
//
// The empty value is never released: Value{} (a null pointer), or what the kind names as
// `static Value empty()` where its acquiring call fails with another value (a file handle's
// INVALID_HANDLE_VALUE). A kind may carry what the release needs (the JNI environment, the
// key a value must not be).
#pragma once

#include <cstdlib>
#include <type_traits>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kx {

template <class Kind, class = void>
struct EmptyValue {
    static typename Kind::Value get() { return typename Kind::Value{}; }
};
template <class Kind>
struct EmptyValue<Kind, std::void_t<decltype(Kind::empty())>> {
    static typename Kind::Value get() { return Kind::empty(); }
};

template <class Kind>
class Owner {
public:
    using Value = typename Kind::Value;

    // The value that holds nothing.
    static Value empty() { return EmptyValue<Kind>::get(); }

    Owner() = default;
    explicit Owner(Value value, Kind kind = Kind()) : value_(value), kind_(kind) {}
    ~Owner() { releaseHeld(); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

    Value get() const { return value_; }
    explicit operator bool() const { return value_ != empty(); }
    // Releases the value held, if any, and holds value instead.
    void reset(Value value) {
        releaseHeld();
        value_ = value;
    }
    // Gives up the value held without releasing it (a call such as realloc took it over).
    Value disown() {
        const Value value = value_;
        value_ = empty();
        return value;
    }
    // Takes what an acquiring call writes through the pointer, kept only when the call succeeds
    // (in place of what was held).
    template <class Acquire>
    bool acquire(Acquire acquireInto) {
        Value value = empty();
        if (!acquireInto(&value)) return false;
        reset(value);
        return true;
    }

private:
    void releaseHeld() {
        if (value_ != empty()) kind_(value_);
    }

    Value value_ = empty();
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
