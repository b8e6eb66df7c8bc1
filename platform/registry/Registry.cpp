/*
 * Keeps a tree of registry keys and typed values in a database file and gives it the open-key
 * interface of the Windows registry. The store is opened at first use; Open then resolves a path
 * against the root or the current key and remembers the id, path and read-only flag. The value
 * methods work on that current key, so a key must be opened first, and id 0 stands for none. Store
 * failures become false or an empty list in key operations, listings and deletions, and
 * ERegistryException when values are read or written.
 */
#include "Registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include "RegistryStore.h"

namespace {

std::string RootName(HKEY rootKey) {
    switch (rootKey) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return "HKEY_USERS";
    case HKEY_CURRENT_CONFIG: return "HKEY_CURRENT_CONFIG";
    case HKEY_DYN_DATA: return "HKEY_DYN_DATA";
    default: return Format("HKEY_%x", {static_cast<long long>(rootKey)});
    }
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) return user->pw_dir;
    return "/tmp";
}

// Empty parts are dropped, so "\A\\B\" gives A and B, and "" or "\" gives no parts at all.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string JoinPath(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts) path += (path.empty() ? "" : "\\") + part;
    return path;
}

// Types outside the four listed become rdUnknown, which ReadBinaryData accepts as raw bytes.
TRegDataType DataTypeOf(uint32_t type) {
    switch (type) {
    case REG_SZ: return TRegDataType::rdString;
    case REG_EXPAND_SZ: return TRegDataType::rdExpandString;
    case REG_DWORD: return TRegDataType::rdInteger;
    case REG_BINARY: return TRegDataType::rdBinary;
    default: return TRegDataType::rdUnknown;
    }
}

std::vector<uint8_t> Bytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

}  // namespace

struct TRegistry::ResolvedPath {
    int64_t base;
    std::vector<std::string> parts;
    std::string path;  // the key's path below the root
};

TRegistry::TRegistry(HKEY rootKey) : rootKey_(rootKey) {}

TRegistry::~TRegistry() = default;

std::string TRegistry::DatabasePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask, since it would
    // depend on the working directory.
    std::string folder = config != nullptr && config[0] == '/' ? config : HomeFolder() + "/.config";
    return IncludeTrailingPathDelimiter(folder) + "tavrelin/registry.db";
}

// A failed opening is not remembered: the next call tries again. Callers must check for null
// before they use store_.
RegistryStore* TRegistry::Store() {
    if (!store_) {
        try {
            store_ = std::make_unique<RegistryStore>(DatabasePath());
        } catch (const RegistryStoreError&) {
            return nullptr;
        }
    }
    return store_.get();
}

void TRegistry::SetRootKey(HKEY rootKey) {
    // The current key belongs to the old root, so it is closed before the root changes.
    CloseKey();
    rootKey_ = rootKey;
}

void TRegistry::CloseKey() {
    currentKey_ = 0;
    currentPath_.clear();
    readOnly_ = false;
}

// Callers check Store() for null first and catch RegistryStoreError. With "Software\App" open,
// "Fonts" resolves to "Software\App\Fonts" below the current key, while "\Fonts" starts again at
// the root; an empty key means the current key itself.
TRegistry::ResolvedPath TRegistry::Resolve(const std::string& key) {
    bool absolute = !key.empty() && key[0] == '\\';
    ResolvedPath resolved{0, SplitPath(key), ""};
    if (absolute || currentKey_ == 0) {
        resolved.base = Store()->RootKey(RootName(rootKey_));
        resolved.path = JoinPath(resolved.parts);
    } else {
        resolved.base = currentKey_;
        std::string relative = JoinPath(resolved.parts);
        resolved.path = currentPath_.empty() || relative.empty() ? currentPath_ + relative : currentPath_ + "\\" + relative;
    }
    return resolved;
}

bool TRegistry::Open(const std::string& key, bool canCreate, bool readOnly) {
    if (Store() == nullptr) return false;
    try {
        ResolvedPath resolved = Resolve(key);
        auto id = canCreate ? store_->CreateKey(resolved.base, resolved.parts) : store_->FindKey(resolved.base, resolved.parts);
        if (!id) return false;
        // The state changes only after the lookup succeeded, so a failed Open leaves the earlier
        // key current.
        currentKey_ = *id;
        currentPath_ = resolved.path;
        readOnly_ = readOnly;
        return true;
    } catch (const RegistryStoreError&) {
        return false;
    }
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) { return Open(key, canCreate, false); }

bool TRegistry::OpenKeyReadOnly(const std::string& key) { return Open(key, false, true); }

bool TRegistry::CreateKey(const std::string& key) {
    if (Store() == nullptr) return false;
    try {
        ResolvedPath resolved = Resolve(key);
        return store_->CreateKey(resolved.base, resolved.parts).has_value();
    } catch (const RegistryStoreError&) {
        return false;
    }
}

// The root is recognised by id rather than by path, so no spelling of its path gets it deleted.
bool TRegistry::DeleteKey(const std::string& key) {
    if (Store() == nullptr) return false;
    try {
        ResolvedPath resolved = Resolve(key);
        auto id = store_->FindKey(resolved.base, resolved.parts);
        // A root's top key stays; the current key may go (with "").
        return id && *id != store_->RootKey(RootName(rootKey_)) && store_->DeleteKey(*id);
    } catch (const RegistryStoreError&) {
        return false;
    }
}

bool TRegistry::KeyExists(const std::string& key) {
    if (Store() == nullptr) return false;
    try {
        ResolvedPath resolved = Resolve(key);
        return store_->FindKey(resolved.base, resolved.parts).has_value();
    } catch (const RegistryStoreError&) {
        return false;
    }
}

bool TRegistry::HasSubKeys() {
    if (currentKey_ == 0) return false;
    try {
        // A non-zero currentKey_ comes only from a successful Open, so store_ is set here and
        // needs no check.
        return !store_->SubkeyNames(currentKey_).empty();
    } catch (const RegistryStoreError&) {
        return false;
    }
}

void TRegistry::GetKeyNames(TStrings& strings) {
    // Cleared first, so that no open key or a store failure leaves an empty list, not old names.
    strings.Clear();
    if (currentKey_ == 0) return;
    try {
        for (const std::string& name : store_->SubkeyNames(currentKey_)) strings.Add(name);
    } catch (const RegistryStoreError&) {
    }
}

void TRegistry::GetValueNames(TStrings& strings) {
    strings.Clear();
    if (currentKey_ == 0) return;
    try {
        for (const std::string& name : store_->ValueNames(currentKey_)) strings.Add(name);
    } catch (const RegistryStoreError&) {
    }
}

bool TRegistry::GetDataInfo(const std::string& name, TRegDataInfo& info) {
    // Reset before any return, because GetDataType ignores the result and reads RegData even when
    // the value is missing.
    info = TRegDataInfo{};
    if (currentKey_ == 0) return false;
    std::optional<RegistryValue> value;
    try {
        value = store_->ReadValue(currentKey_, name);
    } catch (const RegistryStoreError&) {
        throw ERegistryException(Format(platform_messages::RegGetDataFailed, {name}));
    }
    if (!value) return false;
    info.RegData = DataTypeOf(value->type);
    info.DataSize = static_cast<int>(value->data.size());
    return true;
}

bool TRegistry::ValueExists(const std::string& name) {
    TRegDataInfo info;
    return GetDataInfo(name, info);
}

TRegDataType TRegistry::GetDataType(const std::string& name) {
    TRegDataInfo info;
    GetDataInfo(name, info);
    return info.RegData;
}

int TRegistry::GetDataSize(const std::string& name) {
    TRegDataInfo info;
    // -1 marks a missing value; 0 is a value that exists with no data.
    return GetDataInfo(name, info) ? info.DataSize : -1;
}

bool TRegistry::DeleteValue(const std::string& name) {
    if (currentKey_ == 0 || readOnly_) return false;
    try {
        return store_->DeleteValue(currentKey_, name);
    } catch (const RegistryStoreError&) {
        return false;
    }
}

void TRegistry::RaiseTypeError(const std::string& name) const {
    throw ERegistryException(Format(platform_messages::InvalidRegType, {name}));
}

std::string TRegistry::ReadString(const std::string& name) {
    if (currentKey_ == 0) return "";
    std::optional<RegistryValue> value;
    try {
        value = store_->ReadValue(currentKey_, name);
    } catch (const RegistryStoreError&) {
        throw ERegistryException(Format(platform_messages::RegGetDataFailed, {name}));
    }
    if (!value) return "";
    if (value->type != REG_SZ && value->type != REG_EXPAND_SZ) RaiseTypeError(name);
    // Text ends at the first zero byte, if there is one: the bytes 41 42 00 43 read as "AB".
    // WriteString adds no terminator, so the end of the data must do as well.
    auto end = std::find(value->data.begin(), value->data.end(), uint8_t{0});
    return std::string(value->data.begin(), end);
}

int TRegistry::ReadInteger(const std::string& name) {
    std::optional<RegistryValue> value;
    try {
        if (currentKey_ != 0) value = store_->ReadValue(currentKey_, name);
    } catch (const RegistryStoreError&) {
        throw ERegistryException(Format(platform_messages::RegGetDataFailed, {name}));
    }
    // Unlike in ReadString, a missing value or no open key is an error here. RaiseTypeError always
    // throws, so `value` is set below.
    if (!value || value->type != REG_DWORD || value->data.size() != 4) RaiseTypeError(name);
    const std::vector<uint8_t>& d = value->data;
    // The lowest byte comes first, whatever the machine's order: 2C 01 00 00 gives 0x012C, or 300.
    return static_cast<int>(static_cast<uint32_t>(d[0]) | static_cast<uint32_t>(d[1]) << 8 |
                            static_cast<uint32_t>(d[2]) << 16 | static_cast<uint32_t>(d[3]) << 24);
}

int TRegistry::ReadBinaryData(const std::string& name, void* buffer, int bufferSize) {
    std::optional<RegistryValue> value;
    try {
        if (currentKey_ != 0) value = store_->ReadValue(currentKey_, name);
    } catch (const RegistryStoreError&) {
        throw ERegistryException(Format(platform_messages::RegGetDataFailed, {name}));
    }
    if (!value) return 0;
    TRegDataType type = DataTypeOf(value->type);
    bool binary = type == TRegDataType::rdBinary || type == TRegDataType::rdUnknown;
    // A buffer that is too small also raises the type error, with nothing copied. The comparison
    // is signed and in 64 bits, so a negative bufferSize refuses even empty data.
    if (!binary || static_cast<int64_t>(value->data.size()) > bufferSize) RaiseTypeError(name);
    // An empty vector's data() may be null, which memcpy does not allow even for zero bytes.
    if (!value->data.empty()) std::memcpy(buffer, value->data.data(), value->data.size());
    return static_cast<int>(value->data.size());
}

void TRegistry::WriteValue(const std::string& name, uint32_t type, std::vector<uint8_t> data) {
    // All the Write methods come through here, so a closed or read-only key raises in one place,
    // where DeleteValue just returns false.
    if (currentKey_ == 0 || readOnly_) throw ERegistryException(Format(platform_messages::RegSetDataFailed, {name}));
    try {
        store_->WriteValue(currentKey_, name, RegistryValue{type, std::move(data)});
    } catch (const RegistryStoreError&) {
        throw ERegistryException(Format(platform_messages::RegSetDataFailed, {name}));
    }
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    WriteValue(name, REG_SZ, Bytes(value.data(), value.size()));
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
    WriteValue(name, REG_EXPAND_SZ, Bytes(value.data(), value.size()));
}

void TRegistry::WriteInteger(const std::string& name, int value) {
    // Stored as ReadInteger expects it; -1 becomes FF FF FF FF and reads back as -1.
    auto bits = static_cast<uint32_t>(value);
    WriteValue(name, REG_DWORD,
               {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
                static_cast<uint8_t>(bits >> 24)});
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int bufferSize) {
    // A negative size would turn into a huge size_t, so it is written as an empty value.
    WriteValue(name, REG_BINARY, Bytes(buffer, static_cast<size_t>(std::max(bufferSize, 0))));
}
