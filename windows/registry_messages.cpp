/*
 * Builds each registry failure message by handing composeMessage its fixed text pieces and its
 * 8-bit parts, each part wrapped in ansiPart and given the caller's code page so that the two
 * kinds are converted apart. Numbers are passed bare and composed as numbers.
 */
#include "windows/registry_messages.h"

#include "jni/message_text.h"

namespace kx {

char* invalidKeyMessage(char* area, std::size_t capacity, const CodePage& page, const char* keyPath) {
    return composeMessage(area, capacity, page, "ERREUR : clé non-valide : ", ansiPart(keyPath));
}

char* invalidRootMessage(char* area, std::size_t capacity, const CodePage& page, const char* rootPart) {
    return composeMessage(area, capacity, page, "ERREUR : début de clé non-valide : ", ansiPart(rootPart));
}

char* rootExtractionMessage(char* area, std::size_t capacity, const CodePage& page, const char* keyPath) {
    // The key path is shown between double quotes, which are pieces of their own.
    return composeMessage(area, capacity, page, "Erreur d'extraction de la clé racine de \"", ansiPart(keyPath), "\"");
}

char* readFailedMessage(char* area, std::size_t capacity, const CodePage& page, const char* keyPath,
                        const char* valueName, const char* windowsErrorText) {
    // The Windows error text comes last, the one argument that readRegistryValue's call to
    // windowsFailure does not pass itself.
    return composeMessage(area, capacity, page, "Error reading key value \"", ansiPart(keyPath), "/",
                          ansiPart(valueName), "\" : Erreur Windows : ", ansiPart(windowsErrorText));
}

char* noRoomMessage(char* area, std::size_t capacity, const CodePage& page, unsigned long bytesNeeded) {
    // bytesNeeded is the size the registry reported, so a 6000-byte value gives "... mimimum :
    // 6000".
    return composeMessage(area, capacity, page,
                          "ERREUR : Manque de place pour stocker la réponse, mimimum : ", bytesNeeded);
}

char* createFailedMessage(char* area, std::size_t capacity, const CodePage& page, const char* keyPath,
                          const char* subKey) {
    // The whole key path is followed by the sub-key part, so "HKEY_CURRENT_USER\Software" gives
    // "HKEY_CURRENT_USER\Software/Software".
    return composeMessage(area, capacity, page, "ERREUR : erreur de création : ", ansiPart(keyPath), "/",
                          ansiPart(subKey));
}

char* writeStringFailedMessage(char* area, std::size_t capacity, const CodePage& page, const char* keyPath,
                               const char* valueName, const char* value) {
    return composeMessage(area, capacity, page, "ERREUR : erreur d'écriture de : ", ansiPart(keyPath), "/",
                          ansiPart(valueName), "=", ansiPart(value));
}

char* writeNumberFailedMessage(char* area, std::size_t capacity, const CodePage& page, long code,
                               const char* systemText, const char* keyPath, const char* valueName, int value) {
    // code and value are composed as numbers, the value as a signed int, so -1 appears as "=-1".
    return composeMessage(area, capacity, page, "ERREUR : erreur ", code, " (", ansiPart(systemText),
                          ") d'écriture de : ", ansiPart(keyPath), "/", ansiPart(valueName), "=", value);
}

char* deleteKeyFailedMessage(char* area, std::size_t capacity, const CodePage& page, const char* rootPart,
                             const char* subKey) {
    // rootPart is only the root name that resolveKeyPath copied, not the whole key path.
    return composeMessage(area, capacity, page, "ERREUR : erreur de suppression de : ", ansiPart(rootPart), "/",
                          ansiPart(subKey));
}

char* deleteValueFailedMessage(char* area, std::size_t capacity, const CodePage& page, long code,
                               const char* systemText, const char* keyPath, const char* valueName) {
    // Here a backslash joins the key path and the value name, where the other messages use "/".
    return composeMessage(area, capacity, page, "ERREUR : erreur ", code, " (", ansiPart(systemText),
                          ") de suppression de : ", ansiPart(keyPath), "\\", ansiPart(valueName));
}

}  // namespace kx
