/*
 * Converts between 8-bit text and UTF-16 units in the process's ANSI code page. On Windows it goes
 * through MultiByteToWideChar and WideCharToMultiByte with the code page id read when the object
 * is built; elsewhere it uses a fixed Windows-1252 table. toUnits writes at most one unit per
 * byte. toBytes either counts the bytes needed (when out is null) or writes up to capacity bytes.
 */
#include "jni/process_code_page.h"

#include <climits>

namespace kx {

#if defined(_WIN32)

std::size_t ProcessCodePage::toUnits(const char* bytes, std::size_t length, std::uint16_t* out) const {
    // A zero length returns 0 before the call, since MultiByteToWideChar fails on a zero byte
    // count. Lengths above INT_MAX cannot be passed as int.
    if (length == 0 || length > INT_MAX) return 0;
    // The output room is given as length units, which holds the caller's one-unit-per-byte buffer.
    // A failed call (0) comes back as 0 units.
    const int count = MultiByteToWideChar(id_, 0, bytes, static_cast<int>(length), reinterpret_cast<WCHAR*>(out),
                                          static_cast<int>(length));
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

std::size_t ProcessCodePage::toBytes(const std::uint16_t* units, std::size_t count, char* out,
                                     std::size_t capacity) const {
    if (count == 0) return 0;
    // SIZE_MAX is this method's failure result, while an empty input is simply 0 bytes.
    if (count > INT_MAX) return SIZE_MAX;
    // A capacity beyond int's range is clamped to INT_MAX rather than truncated by the cast.
    const int room = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
    // UTF-8 takes neither flag nor default character (and never reaches here from the
    // routines, which encode it themselves).
    const bool utf8 = id_ == CP_UTF8;
    // With out null the room passed is 0, so the system returns the byte count needed instead of
    // writing. For other code pages, WC_NO_BEST_FIT_CHARS with the "?" default turns each
    // unmappable unit into '?'.
    const int length =
        WideCharToMultiByte(id_, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, reinterpret_cast<const WCHAR*>(units),
                            static_cast<int>(count), out, out == nullptr ? 0 : room, utf8 ? nullptr : "?", nullptr);
    // Both a failed call and a zero result from a non-empty input report SIZE_MAX.
    return length > 0 ? static_cast<std::size_t>(length) : SIZE_MAX;
}

#else

namespace {

// Windows-1252's characters for the bytes 0x80 to 0x9F; the five it leaves undefined stand
// for themselves, as Windows decodes them. Every other byte is its own Latin-1 character.
constexpr std::uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// ASCII and 0xA0 to 0xFF map to the same byte (U+00E9 gives 0xE9). Other units are searched in the
// table, and their index is added to 0x80. A unit found nowhere becomes '?'.
char windows1252Byte(std::uint16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
    for (unsigned i = 0; i < 32; ++i)
        if (kWindows1252High[i] == unit) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

std::size_t ProcessCodePage::toUnits(const char* bytes, std::size_t length, std::uint16_t* out) const {
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // Only bytes 0x80 to 0x9F go through the table; a byte such as 0x41 gives the unit 0x41.
        out[i] = byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte;
    }
    return length;
}

std::size_t ProcessCodePage::toBytes(const std::uint16_t* units, std::size_t count, char* out,
                                     std::size_t capacity) const {
    // One byte per unit, so a null out is asked for the size and gets count back.
    if (out == nullptr) return count;
    // Output past capacity is cut off, and the count written is returned.
    const std::size_t length = count < capacity ? count : capacity;
    for (std::size_t i = 0; i < length; ++i) out[i] = windows1252Byte(units[i]);
    return length;
}

#endif

}  // namespace kx
