/*
 * Decides whether messages are written in the code page itself or in UTF-8, then writes them piece
 * by piece. MessageWriter fixes coding_ once, in its constructor. Each add converts its piece into
 * that coding, and append copies it, cutting at a whole character and dropping every later piece.
 */
#include "jni/message_text.h"

#include <cstdio>
#include <cstring>

namespace kx {

namespace {

// Every letter outside ASCII in the library's own messages.
constexpr std::uint16_t kOwnLetters[] = {0x00E9};

}  // namespace

bool messagesInCodePage(const CodePage& page) {
    return page.isUtf8() || holdsText(kOwnLetters, sizeof kOwnLetters / sizeof kOwnLetters[0], page);
}

std::size_t decodeMessage(const char* bytes, std::size_t length, const CodePage& page, std::uint16_t* out) {
    if (messagesInCodePage(page)) return decodeAnsi(bytes, length, page, out);
    return decodeAnsi(bytes, length, Utf8CodePage(), out);
}

MessageWriter::MessageWriter(char* area, std::size_t capacity, const CodePage& page)
    : area_(area), capacity_(capacity), page_(page), coding_(messagesInCodePage(page) ? page : utf8_) {
    area_[0] = '\0';
}

// Literals are UTF-8, so they are copied as they are when the message is UTF-8, and recoded from
// UTF-8 otherwise.
void MessageWriter::add(const char* literal) {
    if (&coding_ == &utf8_ || page_.isUtf8())
        append(literal, std::strlen(literal));
    else
        recode(literal, std::strlen(literal), utf8_);
}

// An 8-bit part is in page_. It is copied when the message uses page_ and recoded into UTF-8
// otherwise.
void MessageWriter::add(AnsiPart part) {
    if (&coding_ == &page_)
        append(part.text, std::strlen(part.text));
    else
        recode(part.text, std::strlen(part.text), page_);
}

void MessageWriter::add(long long number) {
    char digits[24];
    append(digits, static_cast<std::size_t>(std::snprintf(digits, sizeof digits, "%lld", number)));
}

void MessageWriter::add(unsigned long long number) {
    char digits[24];
    append(digits, static_cast<std::size_t>(std::snprintf(digits, sizeof digits, "%llu", number)));
}

// room leaves space for the terminator. For capacity 10 and length_ 6, room is 3, so a 5-byte
// piece keeps at most 3 whole-character bytes.
void MessageWriter::append(const char* bytes, std::size_t length) {
    if (full_) return;
    const std::size_t room = capacity_ - 1 - length_;
    if (length > room) {
        length = wholeCharacters(bytes, room, coding_);
        full_ = true;
    }
    std::memcpy(area_ + length_, bytes, length);
    length_ += length;
    area_[length_] = '\0';
}

void MessageWriter::recode(const char* bytes, std::size_t length, const CodePage& from) {
    // A piece at a time through fixed areas; each piece ends at a whole character of from.
    constexpr std::size_t kPiece = 128;
    std::uint16_t units[kPiece];
    char recoded[4 * kPiece];
    while (length > 0 && !full_) {
        std::size_t take = length <= kPiece ? length : wholeCharacters(bytes, kPiece, from);
        // A take of 0 becomes 1, so the loop always advances.
        if (take == 0) take = 1;
        const std::size_t count = decodeAnsi(bytes, take, from, units);
        const std::size_t size = ansiLength(units, count, coding_);
        // recoded holds 4 bytes per unit, and decodeAnsi gives at most take units; a larger or
        // uncountable size stops the recoding.
        if (size > sizeof recoded) return;
        encodeAnsi(units, count, coding_, recoded, size);
        append(recoded, size);
        bytes += take;
        length -= take;
    }
}

}  // namespace kx
