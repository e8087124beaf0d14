// Messages that carry the library's own letters outside ASCII (the registry's French "é")
// beside 8-bit text from the caller or the system. Such a message is composed in the
// process's ANSI code page when that code page holds those letters (1252 and most other
// Latin ones, UTF-8), so that there it is byte for byte what the 8-bit text would be, cut at
// the same place; otherwise (1251, 932...) it is composed in UTF-8, with the letters as they
// are and the 8-bit parts recoded from the code page. Either way it decodes back to the
// characters it was made of (decodeMessage), whatever the code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "jni/ansi_encoding.h"

namespace kx {

// An 8-bit text in the process's ANSI code page, as a piece of a message.
struct AnsiPart {
    const char* text;
};
inline AnsiPart ansiPart(const char* text) { return AnsiPart{text}; }

// True when messages are composed in the code page itself rather than in UTF-8.
bool messagesInCodePage(const CodePage& page);

// Decodes a composed message of length bytes into out (room for length units); returns the
// number of units.
std::size_t decodeMessage(const char* bytes, std::size_t length, const CodePage& page, std::uint16_t* out);

// Appends the pieces of one message to an area, cut at its capacity between whole characters.
class MessageWriter {
public:
    MessageWriter(char* area, std::size_t capacity, const CodePage& page);
    MessageWriter(const MessageWriter&) = delete;
    MessageWriter& operator=(const MessageWriter&) = delete;
    // The library's own text, in UTF-8 (a string literal of this source).
    void add(const char* literal);
    void add(AnsiPart part);
    void add(long long number);
    void add(unsigned long long number);
    template <class Piece>
    void put(const Piece& piece) {
        if constexpr (std::is_integral_v<Piece> && std::is_signed_v<Piece>)
            add(static_cast<long long>(piece));
        else if constexpr (std::is_integral_v<Piece>)
            add(static_cast<unsigned long long>(piece));
        else
            add(piece);
    }

private:
    // Appends bytes of the message's coding, as many whole characters as fit.
    void append(const char* bytes, std::size_t length);
    // Recodes bytes of one code page into the message's coding and appends them.
    void recode(const char* bytes, std::size_t length, const CodePage& from);

    char* area_;
    std::size_t capacity_;
    std::size_t length_ = 0;
    bool full_ = false;
    const CodePage& page_;
    const Utf8CodePage utf8_;
    const CodePage& coding_;
};

// Composes a message from its pieces in order: string literals are the library's text
// (UTF-8 in this source), ansiPart(...) the 8-bit texts, integers in decimal. Writes at most
// capacity - 1 bytes and the terminator into area and returns it; a null area or a capacity
// of 0 is left as it is.
template <class... Pieces>
char* composeMessage(char* area, std::size_t capacity, const CodePage& page, const Pieces&... pieces) {
    if (area == nullptr || capacity == 0) return area;
    MessageWriter writer(area, capacity, page);
    (writer.put(pieces), ...);
    return area;
}

}  // namespace kx
