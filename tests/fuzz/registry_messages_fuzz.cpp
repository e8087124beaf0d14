// libFuzzer target: the registry's message composition with arbitrary texts, numbers and
// capacities. Each message goes into an exact-size heap block of the capacity drawn from
// the input, so the sanitizers see a byte written past it; each must be terminated, cut at
// the capacity, and begin with its fixed text whatever follows.
#include "windows/registry_messages.h"

#include "tests/fuzz/fuzz_input.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
void check(const Input& in, const char* fixedStart, Compose compose) {
    char* area = in.capacity == 0 ? nullptr : static_cast<char*>(std::malloc(in.capacity));
    char* written = compose(area, in.capacity);
    require(written == area);
    if (area != nullptr) {
        const std::size_t length = strnlen(area, in.capacity);
        require(length < in.capacity);
        const std::size_t fixed = std::strlen(fixedStart);
        const std::size_t compared = length < fixed ? length : fixed;
        require(std::memcmp(area, fixedStart, compared) == 0);
    }
    std::free(area);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in = parse(data, size);
    check(in,
          "ERREUR : cl\xE9 non-valide : ", [&](char* a, std::size_t c) { return invalidKeyMessage(a, c, in.text(0)); });
    check(in,
          "ERREUR : d\xE9"
          "but de cl\xE9 non-valide : ",
          [&](char* a, std::size_t c) { return invalidRootMessage(a, c, in.text(0)); });
    check(in, "Erreur d'extraction de la cl\xE9 racine de \"",
          [&](char* a, std::size_t c) { return rootExtractionMessage(a, c, in.text(0)); });
    check(in, "Error reading key value \"",
          [&](char* a, std::size_t c) { return readFailedMessage(a, c, in.text(0), in.text(1), in.text(2)); });
    check(in, "ERREUR : Manque de place pour stocker la r\xE9ponse, mimimum : ", [&](char* a, std::size_t c) {
        return noRoomMessage(a, c, in.bytes);
    });
    check(in,
          "ERREUR : erreur de cr\xE9"
          "ation : ",
          [&](char* a, std::size_t c) { return createFailedMessage(a, c, in.text(0), in.text(1)); });
    check(in,
          "ERREUR : erreur d'\xE9"
          "criture de : ",
          [&](char* a, std::size_t c) { return writeStringFailedMessage(a, c, in.text(0), in.text(1), in.text(2)); });
    check(in, "ERREUR : erreur ", [&](char* a, std::size_t c) {
        return writeNumberFailedMessage(a, c, in.code, in.text(3), in.text(0), in.text(1), in.value);
    });
    check(in, "ERREUR : erreur de suppression de : ", [&](char* a, std::size_t c) {
        return deleteKeyFailedMessage(a, c, in.text(0), in.text(1));
    });
    check(in, "ERREUR : erreur ", [&](char* a, std::size_t c) {
        return deleteValueFailedMessage(a, c, in.code, in.text(3), in.text(0), in.text(1));
    });
    return 0;
}
