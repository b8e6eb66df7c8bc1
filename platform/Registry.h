#pragma once
// The registry: keys and typed values kept in an SQLite database in the
// user's configuration folder, $XDG_CONFIG_HOME/tavrelin/registry.db, or
// ~/.config/tavrelin/registry.db when XDG_CONFIG_HOME is unset or not an
// absolute path. Each change is one transaction, so two running copies of
// the program never lose or corrupt each other's values. Key and value names
// compare without regard to letter case; subkeys list in name order, values
// in the order they were first written.
//
// Key paths use "\": one that starts with it is absolute below the root key,
// others are relative to the current key (to the root when none is open).
//
// A key deleted while a TRegistry has it open stays dead for that object,
// as on the original platform: reads find nothing and writes raise the write
// error; reopening the path (which may create it anew) gets the live key.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"

namespace platform_messages {
inline constexpr const char* RegSetDataFailed = "Echec à la définition des données pour '%s'";
inline constexpr const char* RegGetDataFailed = "Echec à l'obtention des données pour '%s'";
inline constexpr const char* InvalidRegType = "Type de données incorrect pour '%s'";
}  // namespace platform_messages

using HKEY = uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006u;

// The stored value types, with the original platform's numbers.
enum : uint32_t { REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4, REG_MULTI_SZ = 7 };

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
    TRegDataType RegData = TRegDataType::rdUnknown;
    int DataSize = 0;
};

class RegistryStore;

class TRegistry : public TObject {
public:
    explicit TRegistry(HKEY rootKey = HKEY_CURRENT_USER);
    ~TRegistry() override;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;
    std::string ClassName() const override { return "TRegistry"; }

    // Where the database lives, from the environment at the time of the call.
    static std::string DatabasePath();

    HKEY RootKey() const { return rootKey_; }
    // Closes the current key.
    void SetRootKey(HKEY rootKey);
    // The current key's path below the root, without a leading "\".
    const std::string& CurrentPath() const { return currentPath_; }
    bool HasCurrentKey() const { return currentKey_ != 0; }

    // Makes the key current; false when it is missing and not to be created,
    // or cannot be made.
    bool OpenKey(const std::string& key, bool canCreate);
    // As OpenKey without creating; writes through this key then fail.
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    bool CreateKey(const std::string& key);
    // Deletes the key with all its subkeys and values.
    bool DeleteKey(const std::string& key);
    bool KeyExists(const std::string& key);
    bool HasSubKeys();
    // The current key's subkeys, in name order; its values, in order of creation.
    void GetKeyNames(TStrings& strings);
    void GetValueNames(TStrings& strings);

    bool ValueExists(const std::string& name);
    bool DeleteValue(const std::string& name);
    bool GetDataInfo(const std::string& name, TRegDataInfo& info);
    TRegDataType GetDataType(const std::string& name);
    // The value's size in bytes, -1 when there is none.
    int GetDataSize(const std::string& name);

    // A string or expandable string (never expanded), up to its first NUL;
    // "" when the value is missing. Other types raise ERegistryException.
    std::string ReadString(const std::string& name);
    void WriteString(const std::string& name, const std::string& value);
    void WriteExpandString(const std::string& name, const std::string& value);
    // A 32-bit number; a missing value or another type raises.
    int ReadInteger(const std::string& name);
    void WriteInteger(const std::string& name, int value);
    // Copies a binary value into `buffer` and returns its size; 0 when the
    // value is missing; another type or a buffer too small raises.
    int ReadBinaryData(const std::string& name, void* buffer, int bufferSize);
    void WriteBinaryData(const std::string& name, const void* buffer, int bufferSize);

private:
    struct ResolvedPath;
    RegistryStore* Store();
    ResolvedPath Resolve(const std::string& key);
    bool Open(const std::string& key, bool canCreate, bool readOnly);
    void WriteValue(const std::string& name, uint32_t type, std::vector<uint8_t> data);
    [[noreturn]] void RaiseTypeError(const std::string& name) const;

    std::unique_ptr<RegistryStore> store_;
    HKEY rootKey_;
    int64_t currentKey_ = 0;
    std::string currentPath_;
    bool readOnly_ = false;
};
