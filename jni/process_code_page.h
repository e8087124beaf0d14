// The process's ANSI code page, the one every "A" call reads and writes 8-bit text in.
// Asked anew for each conversion (GetACP is cheap and the code page is fixed at start), so
// nothing is kept between calls.
#pragma once

#include "jni/ansi_encoding.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kx {

#if defined(_WIN32)
// The platform's own tables: MultiByteToWideChar, WideCharToMultiByte without best fit,
// IsDBCSLeadByteEx.
class ProcessCodePage final : public CodePage {
public:
    ProcessCodePage() : id_(GetACP()) {}
    UINT id() const { return id_; }
    bool isUtf8() const override { return id_ == CP_UTF8; }
    bool isLeadByte(unsigned char byte) const override { return IsDBCSLeadByteEx(id_, byte) != FALSE; }
    std::size_t toUnits(const char* bytes, std::size_t length, std::uint16_t* out) const override;
    std::size_t toBytes(const std::uint16_t* units, std::size_t count, char* out, std::size_t capacity) const override;

private:
    UINT id_;
};
#else
// Linux has no ANSI code page; the Linux build stands in Windows-1252, the code page of
// Western Europe and the Americas and Wine's default here.
class ProcessCodePage final : public CodePage {
public:
    bool isUtf8() const override { return false; }
    bool isLeadByte(unsigned char) const override { return false; }
    std::size_t toUnits(const char* bytes, std::size_t length, std::uint16_t* out) const override;
    std::size_t toBytes(const std::uint16_t* units, std::size_t count, char* out, std::size_t capacity) const override;
};
#endif

}  // namespace kx
