/*
 * Carries out registry reads, writes and deletions for the Java class's native methods. Each
 * worker splits its key path into a root key and a sub-key with resolveKeyPath, holds the opened
 * key in an OpenedKey that closes it when the worker returns, makes one registry call, and on
 * failure composes a message into the caller's RegistryError. The extern "C" exports convert their
 * Java strings to 8-bit text and run a worker only when requireAll accepts every text. When the
 * worker fails, the error area raises its message in Java. Reads land in a fixed stack area and
 * come back as a Java string, and deleting a value also deletes its key once that key is left
 * empty.
 */
#include "windows/registry.h"

#include <cstring>

#include "jni/errors.h"
#include "jni/process_code_page.h"
#include "jni/strings.h"
#include "kx_util_windows_KXWindows.h"
#include "windows/owned.h"
#include "windows/registry_messages.h"

namespace kx {

namespace {

// What the registry is told the read area holds.
constexpr DWORD kValueCapacity = 5000;

// Opens or creates (with any missing key above it) the sub-key of root into key; the
// registry's status.
LONG openKey(OpenedKey& key, HKEY root, const char* subKey, REGSAM access) {
    LONG status = ERROR_SUCCESS;
    // The lambda tells acquire whether the call succeeded, and it captures status so that the
    // caller gets the registry's own code rather than just that bool.
    key.acquire([&](HKEY* out) { return (status = RegOpenKeyExA(root, subKey, 0, access, out)) == ERROR_SUCCESS; });
    return status;
}
LONG createKey(OpenedKey& key, HKEY root, const char* subKey) {
    LONG status = ERROR_SUCCESS;
    // RegCreateKeyA opens the key when it exists, so writers reach old and new keys alike; the
    // status is captured as in openKey.
    key.acquire([&](HKEY* out) { return (status = RegCreateKeyA(root, subKey, out)) == ERROR_SUCCESS; });
    return status;
}

// True only when the key certainly has no sub-key and no value: a name too long for the
// probe's area, or any other answer, counts as something present.
bool isEmpty(HKEY key) {
    char name[80];
    DWORD capacity = sizeof name;
    // Index 0 answers ERROR_NO_MORE_ITEMS only when there is no sub-key at all. A sub-key whose
    // name needs 80 or more bytes gives ERROR_MORE_DATA, which also returns false.
    if (RegEnumKeyExA(key, 0, name, &capacity, nullptr, nullptr, nullptr, nullptr) != ERROR_NO_MORE_ITEMS) return false;
    // The first call may have rewritten capacity with a name's length, so it is reset before the
    // value probe.
    capacity = sizeof name;
    return RegEnumValueA(key, 0, name, &capacity, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
}

// Opens or creates the key of keyPath and hands it to store, which returns the status.
template <class Store>
int writeRegistryValue(const char* keyPath, RegistryError& error, Store store) {
    char rootName[kRootNameCapacity];
    ResolvedKeyPath path{};
    // resolveKeyPath has already written its message into error, so the worker returns without
    // adding one.
    if (resolveKeyPath(keyPath, rootName, &path, error.get(), error.capacity) != kSucceeded) return kRegistryFailed;
    OpenedKey key(nullptr, CloseOpenedKey{path.root});
    // Creating rather than opening lets a write reach a key path that does not exist yet.
    if (createKey(key, path.root, path.subKey) != ERROR_SUCCESS) {
        createFailedMessage(error.get(), error.capacity, ProcessCodePage(), keyPath, path.subKey);
        return kRegistryFailed;
    }
    // store gets the raw handle while key still owns it, so the key is closed only after store has
    // returned.
    return store(key.get());
}

}  // namespace

int readRegistryValue(const char* keyPath, const char* valueName, BYTE* value, DWORD* type, DWORD* size,
                      RegistryError& error) {
    char rootName[kRootNameCapacity];
    ResolvedKeyPath path{};
    if (resolveKeyPath(keyPath, rootName, &path, error.get(), error.capacity) != kSucceeded) return kRegistryFailed;
    OpenedKey key(nullptr, CloseOpenedKey{path.root});
    // Every read failure goes through windowsFailure with the registry's status, so the message
    // carries that code's system text after the key path and value name.
    const auto readFailed = [&](LONG status) {
        return windowsFailure(error, static_cast<DWORD>(status), readFailedMessage, ProcessCodePage(), keyPath,
                              valueName);
    };
    // Opening never creates, so a missing key fails here with readFailed's message instead of
    // being made.
    const LONG opened = openKey(key, path.root, path.subKey, KEY_READ);
    if (opened != ERROR_SUCCESS) return readFailed(opened);
    const LONG status = RegQueryValueExA(key.get(), valueName, nullptr, type, value, size);
    if (status == ERROR_SUCCESS) return kSucceeded;
    // ERROR_MORE_DATA means the value exists but exceeds *size, which the registry then sets to
    // the bytes needed. For example, a 6000-byte value read into 5000 bytes is reported as needing
    // 6000.
    if (status != ERROR_MORE_DATA) return readFailed(status);
    noRoomMessage(error.get(), error.capacity, ProcessCodePage(), *size);
    return kRegistryFailed;
}

int writeRegistryString(const char* keyPath, const char* valueName, const char* value, RegistryError& error) {
    return writeRegistryValue(keyPath, error, [&](HKEY key) {
        // The length stops before the terminator, so "abc" is stored as 3 bytes; value must not be
        // null.
        const auto length = static_cast<DWORD>(std::strlen(value));
        if (RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), length) == ERROR_SUCCESS)
            return kSucceeded;
        // The string write's message names the value text but carries no Windows code.
        writeStringFailedMessage(error.get(), error.capacity, ProcessCodePage(), keyPath, valueName, value);
        return kRegistryFailed;
    });
}

int writeRegistryDword(const char* keyPath, const char* valueName, int value, RegistryError& error) {
    return writeRegistryValue(keyPath, error, [&](HKEY key) {
        // The int's own bytes, least significant first.
        const LONG status =
            RegSetValueExA(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        if (status == ERROR_SUCCESS) return kSucceeded;
        // Unlike the string write, this message carries the status and its system text as well as
        // the number.
        writeNumberFailedMessage(error.get(), error.capacity, ProcessCodePage(), status, SystemText(status).get(),
                                 keyPath, valueName, value);
        return kRegistryFailed;
    });
}

int deleteRegistryValue(const char* keyPath, const char* valueName, RegistryError& error) {
    char rootName[kRootNameCapacity];
    ResolvedKeyPath path{};
    if (resolveKeyPath(keyPath, rootName, &path, error.get(), error.capacity) != kSucceeded) return kRegistryFailed;
    OpenedKey key(nullptr, CloseOpenedKey{path.root});
    // One handle both deletes the value and is enumerated by isEmpty; opening does not create, so
    // a missing key is reported as an invalid key.
    if (openKey(key, path.root, path.subKey, KEY_ALL_ACCESS) != ERROR_SUCCESS) {
        invalidKeyMessage(error.get(), error.capacity, ProcessCodePage(), keyPath);
        return kRegistryFailed;
    }
    const LONG status = RegDeleteValueA(key.get(), valueName);
    if (status != ERROR_SUCCESS) {
        deleteValueFailedMessage(error.get(), error.capacity, ProcessCodePage(), status, SystemText(status).get(),
                                 keyPath, valueName);
        return kRegistryFailed;
    }
    // A key emptied by the deletion goes with its value; whether that succeeds does not
    // change the outcome of the value's deletion.
    if (isEmpty(key.get())) {
        // A separate area keeps the key deletion's message out of the caller's area, whose outcome
        // is already decided.
        RegistryError unused;
        // deleteRegistryKey resolves the path again and deletes by root and sub-key while key
        // still holds its own open handle.
        deleteRegistryKey(keyPath, unused);
    }
    return kSucceeded;
}

int deleteRegistryKey(const char* keyPath, RegistryError& error) {
    char rootName[kRootNameCapacity];
    ResolvedKeyPath path{};
    if (resolveKeyPath(keyPath, rootName, &path, error.get(), error.capacity) != kSucceeded) return kRegistryFailed;
    // RegDeleteKeyA removes only a key without sub-keys; any other answer falls through to the
    // message.
    if (RegDeleteKeyA(path.root, path.subKey) == ERROR_SUCCESS) return kSucceeded;
    // The message names the root part and the sub-key, not the whole key path.
    deleteKeyFailedMessage(error.get(), error.capacity, ProcessCodePage(), rootName, path.subKey);
    return kRegistryFailed;
}

}  // namespace kx

// The exports stay global and unmangled; the workers they call live in kx.
using namespace kx;

// Native methods of kx.util.windows.KXWindows.

namespace {

// Runs a worker with a fresh error area and raises its message when it fails.
template <class Worker, class... Arguments>
jboolean succeedOrRaise(JNIEnv* env, Worker worker, const Arguments&... arguments) {
    RegistryError error;
    // The error area is appended as the worker's last argument; succeededOrRaise judges the
    // worker's status and raises the message in Java when it failed.
    return error.succeededOrRaise(worker(arguments..., error), env) ? JNI_TRUE : JNI_FALSE;
}

jstring readOrRaise(JNIEnv* env, const char* keyPath, const char* valueName) {
    // One byte past the registry's capacity terminates a value that fills it.
    BYTE value[kValueCapacity + 1];
    DWORD type = 0;
    // The registry is told 5000, not 5001, so the extra byte is always left free for the
    // terminator.
    DWORD size = kValueCapacity;
    RegistryError error;
    if (!error.succeededOrRaise(readRegistryValue(keyPath, valueName, value, &type, &size, error), env)) return nullptr;
    // On success size is the bytes read, so a 12-byte value is ended at value[12] and a full
    // 5000-byte one at value[5000]; the bound keeps the index inside the area.
    value[size < kValueCapacity ? size : kValueCapacity] = 0;
    // type is never consulted, so whatever bytes the value holds are read as 8-bit text up to the
    // first zero byte.
    return ansiToJava(env, reinterpret_cast<const char*>(value));
}

}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_kx_util_windows_KXWindows_readRegisterKeyValue(JNIEnv* env, jclass, jstring keyPath,
                                                                              jstring valueName) {
    const AnsiText key(env, keyPath, "keyPath"), name(env, valueName, "valueName");
    // When requireAll rejects either text, null is returned without any registry call.
    return requireAll(key, name) ? readOrRaise(env, key, name) : nullptr;
}

JNIEXPORT jboolean JNICALL
Java_kx_util_windows_KXWindows_writeRegisterKeyValue__Ljava_lang_String_2Ljava_lang_String_2Ljava_lang_String_2(
    JNIEnv* env, jclass, jstring keyPath, jstring valueName, jstring value) {
    const AnsiText key(env, keyPath, "keyPath"), name(env, valueName, "valueName"), text(env, value, "value");
    // The && stops before the worker, so a rejected text yields false without touching the
    // registry.
    return requireAll(key, name, text) && succeedOrRaise(env, writeRegistryString, key.get(), name.get(), text.get());
}

JNIEXPORT jboolean JNICALL
Java_kx_util_windows_KXWindows_writeRegisterKeyValue__Ljava_lang_String_2Ljava_lang_String_2I(JNIEnv* env, jclass,
                                                                                              jstring keyPath,
                                                                                              jstring valueName,
                                                                                              jint value) {
    const AnsiText key(env, keyPath, "keyPath"), name(env, valueName, "valueName");
    // The jint reaches writeRegistryDword unchanged as an int.
    return requireAll(key, name) && succeedOrRaise(env, writeRegistryDword, key.get(), name.get(), value);
}

JNIEXPORT jboolean JNICALL Java_kx_util_windows_KXWindows_deleteRegisterKey(JNIEnv* env, jclass, jstring keyPath) {
    const AnsiText key(env, keyPath, "keyPath");
    return requireAll(key) && succeedOrRaise(env, deleteRegistryKey, key.get());
}

JNIEXPORT jboolean JNICALL Java_kx_util_windows_KXWindows_deleteRegisterKeyValue(JNIEnv* env, jclass, jstring keyPath,
                                                                                 jstring valueName) {
    const AnsiText key(env, keyPath, "keyPath"), name(env, valueName, "valueName");
    // Deleting the value may also remove its key, as deleteRegistryValue does once the key is
    // empty.
    return requireAll(key, name) && succeedOrRaise(env, deleteRegistryValue, key.get(), name.get());
}

}  // extern "C"
