/*
 * Gives each test a registry key of its own under HKEY_CURRENT_USER, named after the running test,
 * plus plain registry calls to fill and inspect it. SetUp records the test's name first, since
 * every path helper builds on it. SetUp and TearDown both delete the whole tree, so leftovers from
 * an earlier run and this test's own writes are removed. The helpers that must succeed fail the
 * test through ASSERT, while keyExists and stored report absence as false or nullopt.
 */
#include "tests/windows/registry_fixture.h"

namespace registrytest {

namespace {

constexpr const char* kTestsKey = "Software\\KXRegistryTests";

}  // namespace

void TestKey::SetUp() {
    // name_ must be set before anything else, because subKey, and through it every other helper,
    // reads it.
    name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    RegDeleteTreeA(HKEY_CURRENT_USER, subKey().c_str());
}

void TestKey::TearDown() {
    RegDeleteTreeA(HKEY_CURRENT_USER, subKey().c_str());
    // keyExists("") opens the test key itself, so this checks that the tree deletion really
    // removed it.
    EXPECT_FALSE(keyExists(""));
    // Goes only once no other test key is left under it.
    RegDeleteKeyA(HKEY_CURRENT_USER, kTestsKey);
}

std::string TestKey::subKey(const std::string& below) const {
    // For a test named "Foo", subKey("a\\b") gives "Software\\KXRegistryTests\\Foo\\a\\b", and an
    // empty below gives the test key itself.
    return std::string(kTestsKey) + "\\" + name_ + (below.empty() ? "" : "\\" + below);
}

std::string TestKey::keyPath(const std::string& below) const { return "HKEY_CURRENT_USER\\" + subKey(below); }

void TestKey::set(const std::string& below, const char* name, DWORD type, const void* data, DWORD size) const {
    // A failed ASSERT returns only from this helper, so the calling test keeps running after it.
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, subKey(below).c_str(), name, type, data, size), ERROR_SUCCESS);
}

void TestKey::createKey(const std::string& below) const {
    HKEY key = nullptr;
    // Creates any missing keys along the path; the handle is opened only to be closed again.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, subKey(below).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

bool TestKey::keyExists(const std::string& below) const {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey(below).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::optional<Stored> TestKey::stored(const std::string& below, const char* name) const {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey(below).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    Stored value;
    DWORD size = 0;
    // The size query: Wine leaves a zero after a REG_SZ text in a read buffer, whatever was stored.
    LONG status = RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        // The two spare bytes take anything written past the counted data, and the resize after
        // the read drops them again.
        DWORD capacity = size + 2;
        value.bytes.resize(capacity);
        status = RegQueryValueExA(key, name, nullptr, &value.type, value.bytes.data(), &capacity);
        value.bytes.resize(size);
    }
    RegCloseKey(key);
    // A failure of either the size query or the read gives nullopt, the same as an absent key or
    // value.
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
}

// Each stored byte becomes one char, so tests can compare values with literals such as
// "\xFF\xFF\xFF\xFF".
std::string bytes(const Stored& stored) { return std::string(stored.bytes.begin(), stored.bytes.end()); }

}  // namespace registrytest
