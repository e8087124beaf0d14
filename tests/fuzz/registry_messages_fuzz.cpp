// libFuzzer target: the registry's message composition with arbitrary texts, numbers and
// capacities, under models of the code pages 1252 (messages in the code page), 1251 and 932
// (messages in UTF-8). Each message goes into an exact-size heap block of the capacity drawn
// from the input, so the sanitizers see a byte written past it; each must be terminated,
// cut at the capacity, and decode to characters that begin with its fixed text whatever
// follows.
#include "windows/registry_messages.h"

#include "jni/message_text.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/code_page_model.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

using namespace kx;

namespace {

using fuzz::require;

// The input cut into texts at each 0xFF byte; numbers from the first bytes.
struct Input {
    std::vector<std::string> texts;
    std::size_t capacity = 0;
    long code = 0;
    int value = 0;
    unsigned long bytes = 0;

    const char* text(std::size_t i) const { return i < texts.size() ? texts[i].c_str() : ""; }
};

Input parse(const std::uint8_t* data, std::size_t size) {
    Input in;
    if (size < 8) return in;
    in.capacity = (static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1]) << 8) % 1200;
    std::int32_t number;
    std::memcpy(&number, data + 2, 4);
    in.code = number;
    in.value = number;
    in.bytes = static_cast<std::uint32_t>(number);
    in.texts = fuzz::textsFrom(data, size, 8);
    return in;
}

template <class Compose>
void check(const Input& in, const std::u16string& fixedStart, Compose compose) {
    static const kxtest::IconvCodePage pages[] = {kxtest::IconvCodePage("CP1252"), kxtest::IconvCodePage("CP1251"),
                                                  kxtest::IconvCodePage("CP932")};
    for (const CodePage& page : pages) {
        char* area = in.capacity == 0 ? nullptr : static_cast<char*>(std::malloc(in.capacity));
        char* written = compose(area, in.capacity, page);
        require(written == area);
        if (area != nullptr) {
            const std::size_t length = strnlen(area, in.capacity);
            require(length < in.capacity);
            std::vector<std::uint16_t> units(length);
            units.resize(decodeMessage(area, length, page, units.data()));
            const std::size_t compared = units.size() < fixedStart.size() ? units.size() : fixedStart.size();
            require(
                std::equal(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(compared), fixedStart.begin()));
            // The fixed text is whole whenever the area could hold it.
            require(units.size() >= fixedStart.size() || length + 3 >= in.capacity - 1);
        }
        std::free(area);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in = parse(data, size);
    using Area = char*;
    using Page = const CodePage&;
    check(in, u"ERREUR : cl\u00e9 non-valide : ",
          [&](Area a, std::size_t c, Page p) { return invalidKeyMessage(a, c, p, in.text(0)); });
    check(in, u"ERREUR : d\u00e9but de cl\u00e9 non-valide : ",
          [&](Area a, std::size_t c, Page p) { return invalidRootMessage(a, c, p, in.text(0)); });
    check(in, u"Erreur d'extraction de la cl\u00e9 racine de \"",
          [&](Area a, std::size_t c, Page p) { return rootExtractionMessage(a, c, p, in.text(0)); });
    check(in, u"Error reading key value \"", [&](Area a, std::size_t c, Page p) {
        return readFailedMessage(a, c, p, in.text(0), in.text(1), in.text(2));
    });
    check(in, u"ERREUR : Manque de place pour stocker la r\u00e9ponse, mimimum : ",
          [&](Area a, std::size_t c, Page p) { return noRoomMessage(a, c, p, in.bytes); });
    check(in, u"ERREUR : erreur de cr\u00e9ation : ",
          [&](Area a, std::size_t c, Page p) { return createFailedMessage(a, c, p, in.text(0), in.text(1)); });
    check(in, u"ERREUR : erreur d'\u00e9criture de : ", [&](Area a, std::size_t c, Page p) {
        return writeStringFailedMessage(a, c, p, in.text(0), in.text(1), in.text(2));
    });
    check(in, u"ERREUR : erreur ", [&](Area a, std::size_t c, Page p) {
        return writeNumberFailedMessage(a, c, p, in.code, in.text(3), in.text(0), in.text(1), in.value);
    });
    check(in, u"ERREUR : erreur de suppression de : ",
          [&](Area a, std::size_t c, Page p) { return deleteKeyFailedMessage(a, c, p, in.text(0), in.text(1)); });
    check(in, u"ERREUR : erreur ", [&](Area a, std::size_t c, Page p) {
        return deleteValueFailedMessage(a, c, p, in.code, in.text(3), in.text(0), in.text(1));
    });
    return 0;
}
