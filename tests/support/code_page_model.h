// A code page as glibc's iconv knows it, for tests on Linux: a model of Windows' tables
// built another way. Lead bytes are the bytes iconv finds incomplete alone; a character the
// code page lacks encodes as '?' (iconv without transliteration never picks a look-alike);
// a byte or pair iconv cannot decode gives the replacement below.
#pragma once

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "jni/ansi_encoding.h"

namespace kxtest {

class IconvCodePage final : public kx::CodePage {
public:
    explicit IconvCodePage(const char* name)
        : toUnicode_(iconv_open("UTF-16LE", name)), fromUnicode_(iconv_open(name, "UTF-16LE")) {
        for (int byte = 0; byte < 256; ++byte) {
            const char one = static_cast<char>(byte);
            std::vector<std::uint16_t> units;
            const int refused = decodeOne(&one, 1, &units);
            lead_[byte] = refused == EINVAL;
            undefined_[byte] = refused == EILSEQ;
            single_[byte] = units.size() == 1 ? units[0] : static_cast<std::uint16_t>(byte);
        }
    }
    ~IconvCodePage() {
        iconv_close(toUnicode_);
        iconv_close(fromUnicode_);
    }
    IconvCodePage(const IconvCodePage&) = delete;
    IconvCodePage& operator=(const IconvCodePage&) = delete;

    bool isUtf8() const override { return false; }
    bool isLeadByte(unsigned char byte) const override { return lead_[byte]; }

    std::size_t toUnits(const char* bytes, std::size_t length, std::uint16_t* out) const override {
        std::size_t o = 0;
        for (std::size_t i = 0; i < length;) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (lead_[byte] && i + 1 < length) {
                std::vector<std::uint16_t> units;
                out[o++] = decodeOne(bytes + i, 2, &units) == 0 && units.size() == 1 ? units[0] : 0x30FB;
                i += 2;
            } else {
                out[o++] = single_[byte];
                ++i;
            }
        }
        return o;
    }

    std::size_t toBytes(const std::uint16_t* units, std::size_t count, char* out, std::size_t capacity) const override {
        // Unit by unit: a surrogate, paired or not, is no character of these code pages.
        std::string bytes;
        for (std::size_t i = 0; i < count; ++i) bytes += encodeOne(units[i]);
        if (out == nullptr) return bytes.size();
        const std::size_t length = bytes.size() < capacity ? bytes.size() : capacity;
        bytes.copy(out, length);
        return length;
    }

    // The code page's bytes for a text, as the model encodes it.
    std::string bytesOf(const std::u16string& text) const {
        const auto* units = reinterpret_cast<const std::uint16_t*>(text.data());
        std::string bytes(toBytes(units, text.size(), nullptr, 0), '\0');
        toBytes(units, text.size(), bytes.data(), bytes.size());
        return bytes;
    }

private:
    // 0, or the errno of iconv's refusal.
    int decodeOne(const char* bytes, std::size_t length, std::vector<std::uint16_t>* units) const {
        iconv(toUnicode_, nullptr, nullptr, nullptr, nullptr);
        char wide[16];
        char* in = const_cast<char*>(bytes);
        char* outAt = wide;
        std::size_t inLeft = length, outLeft = sizeof wide;
        if (iconv(toUnicode_, &in, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1)) return errno;
        for (char* p = wide; p < outAt; p += 2)
            units->push_back(
                static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8));
        return 0;
    }

    std::string encodeOne(std::uint16_t unit) const {
        const auto known = encoded_.find(unit);
        if (known != encoded_.end()) return known->second;
        iconv(fromUnicode_, nullptr, nullptr, nullptr, nullptr);
        char wide[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        char narrow[16];
        char* in = wide;
        char* outAt = narrow;
        std::size_t inLeft = sizeof wide, outLeft = sizeof narrow;
        const bool converted = iconv(fromUnicode_, &in, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1);
        std::string bytes = converted ? std::string(narrow, outAt) : std::string("?");
        // The bytes a code page leaves undefined decode to themselves and encode back, on
        // Windows as in this model.
        for (int byte = 0x80; !converted && byte < 256; ++byte)
            if (undefined_[byte] && single_[byte] == unit) bytes = std::string(1, static_cast<char>(byte));
        encoded_[unit] = bytes;
        return bytes;
    }

    iconv_t toUnicode_;
    iconv_t fromUnicode_;
    bool lead_[256];
    bool undefined_[256];
    std::uint16_t single_[256];
    mutable std::map<std::uint16_t, std::string> encoded_;
};

}  // namespace kxtest
