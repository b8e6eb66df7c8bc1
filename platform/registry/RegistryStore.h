#pragma once
// The registry's SQLite database: keys in a tree, typed values in keys.
// Every change is one immediate transaction and every wait for another
// process's lock goes through SQLite's busy time-out, so two programs writing
// at once both succeed. Names compare without regard to ASCII letter case.
// Failures raise RegistryStoreError; TRegistry turns them into its answers.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class RegistryStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using RegistryKeyId = int64_t;

struct RegistryValue {
    uint32_t type;
    std::vector<uint8_t> data;
};

class RegistryStore {
public:
    // Opens or creates the database, and the folders leading to it.
    explicit RegistryStore(const std::string& path);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // The top key of a root, made on first use.
    RegistryKeyId RootKey(const std::string& rootName);
    // The key at `path` below `base`; none when a part is missing.
    std::optional<RegistryKeyId> FindKey(RegistryKeyId base, const std::vector<std::string>& path);
    // As FindKey, making the missing parts; none when `base` is gone.
    std::optional<RegistryKeyId> CreateKey(RegistryKeyId base, const std::vector<std::string>& path);
    bool KeyExists(RegistryKeyId key);
    // Deletes the key with its subkeys and values; false when it was gone.
    bool DeleteKey(RegistryKeyId key);
    std::vector<std::string> SubkeyNames(RegistryKeyId key);  // in name order
    std::vector<std::string> ValueNames(RegistryKeyId key);   // in order of creation

    std::optional<RegistryValue> ReadValue(RegistryKeyId key, const std::string& name);
    // Raises when the key is gone.
    void WriteValue(RegistryKeyId key, const std::string& name, const RegistryValue& value);
    bool DeleteValue(RegistryKeyId key, const std::string& name);

private:
    class Statement;
    class Transaction;
    void Execute(const char* sql);
    void UseWriteAheadLog();
    std::optional<RegistryKeyId> FindChild(RegistryKeyId parent, const std::string& name);

    sqlite3* db_ = nullptr;
};
