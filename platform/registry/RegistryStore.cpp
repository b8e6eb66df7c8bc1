/*
 * Keeps a tree of named keys and their typed values in two SQLite tables, reached through the one
 * connection in db_. Reads prepare a Statement, bind, step and copy the columns out; changes do
 * the same inside a Transaction, which rolls back unless Commit was reached, so an exception
 * midway leaves nothing half done. The constructor sets up the connection before making the
 * tables, since deleting and writing values lean on foreign keys being enforced. SQLite does not
 * nest BEGIN, so a method holding a Transaction must not call another that opens one.
 */
#include "RegistryStore.h"

#include <cerrno>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Long enough for another copy of the program to finish any one change.
constexpr int BusyTimeoutMs = 15000;

// NOCASE on the columns rules the unique constraints as well as the lookups, so "Software" and
// "SOFTWARE" are one key. The parent is no foreign key, because a root's 0 matches no row; subkeys
// therefore do not cascade, and DeleteKey has to find them itself.
constexpr const char* Schema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"  // never reused: a stale key id finds nothing
    " parent INTEGER NOT NULL,"               // 0 for the top key of a root
    " name TEXT NOT NULL COLLATE NOCASE,"
    " UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS key_values("
    " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY(key, name));";

void MakeFolders(const std::string& filePath) {
    // The search starts at 1 to skip the leading slash of an absolute path. For "/a/b/c.db" it
    // makes "/a" and then "/a/b"; the last part is left for SQLite to create.
    for (size_t slash = filePath.find('/', 1); slash != std::string::npos; slash = filePath.find('/', slash + 1)) {
        std::string folder = filePath.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw RegistryStoreError("cannot create " + folder);
    }
}

}  // namespace

// Owns one prepared statement for the length of a scope. Parameters count from 1 and columns from
// 0. It must be gone before the connection closes, which holds because the methods here use it
// only as a local.
class RegistryStore::Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) Fail();
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, int64_t value) {
        Check(sqlite3_bind_int64(statement_, index, value));
        return *this;
    }
    Statement& Bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT has SQLite copy the bytes at once, so the string need not outlive this
        // call. The length is passed, not found by a terminator.
        Check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& Bind(int index, const std::vector<uint8_t>& bytes) {
        static const uint8_t none = 0;  // a null pointer would bind NULL, not an empty blob
        // A NULL here would break the NOT NULL rule of the data column, and an empty value could
        // not be stored.
        const void* data = bytes.empty() ? &none : bytes.data();
        Check(sqlite3_bind_blob(statement_, index, data, static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }

    // True while a row is there.
    bool Step() {
        // An insert or delete without a result row runs to its end in this one call and gives
        // false; a broken constraint raises here.
        int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result != SQLITE_DONE) Fail();
        return false;
    }

    int64_t Integer(int column) { return sqlite3_column_int64(statement_, column); }
    std::string Text(int column) {
        // The text is fetched before its length, because fetching may convert the column and the
        // byte count must be that of the converted form.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
    }
    std::vector<uint8_t> Blob(int column) {
        const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
        // SQLite gives a null pointer for a blob of no bytes, so an empty value comes back as an
        // empty vector.
        return data ? std::vector<uint8_t>(data, data + sqlite3_column_bytes(statement_, column)) : std::vector<uint8_t>();
    }

private:
    void Check(int result) {
        if (result != SQLITE_OK) Fail();
    }
    [[noreturn]] void Fail() { throw RegistryStoreError(sqlite3_errmsg(db_)); }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// BEGIN IMMEDIATE takes the write lock at once (waiting through the busy
// time-out), so a change never fails half-way on another writer's lock.
class RegistryStore::Transaction {
public:
    // If BEGIN raises, the object was never built and its destructor does not run, so no ROLLBACK
    // is sent for a transaction that did not start.
    explicit Transaction(RegistryStore& store) : store_(store) { store_.Execute("BEGIN IMMEDIATE"); }
    ~Transaction() {
        // Runs during unwinding too, where a second exception would end the program; so it
        // bypasses Execute and ignores the result.
        if (!committed_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() {
        store_.Execute("COMMIT");
        // Set only after COMMIT succeeded, so a commit that raises is still rolled back.
        committed_ = true;
    }

private:
    RegistryStore& store_;
    bool committed_ = false;
};

RegistryStore::RegistryStore(const std::string& path) {
    MakeFolders(path);
    // NOMUTEX leaves out the connection's own locking: a store must not be used by two threads at
    // once.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the message, so the text is
        // copied before the handle is closed.
        std::string message = db_ ? sqlite3_errmsg(db_) : "cannot open " + path;
        sqlite3_close(db_);
        throw RegistryStoreError(message);
    }
    try {
        sqlite3_busy_timeout(db_, BusyTimeoutMs);
        Execute("PRAGMA foreign_keys = ON");
        UseWriteAheadLog();
        Execute("PRAGMA synchronous = NORMAL");
        Transaction transaction(*this);
        Execute(Schema);
        transaction.Commit();
    } catch (...) {
        // A constructor that raises gets no destructor call, so the connection is closed here; the
        // transaction, local to the try block, has already rolled back.
        sqlite3_close(db_);
        throw;
    }
}

RegistryStore::~RegistryStore() { sqlite3_close(db_); }

// Readers and writers of a write-ahead log do not block each other. The
// switch, made once in the file's life, needs the only lock on the file, and
// SQLite answers BUSY at once instead of waiting when two connections ask
// for it together: so it is retried, within the busy time-out.
void RegistryStore::UseWriteAheadLog() {
    constexpr int RetryMs = 10;
    for (int waited = 0;; waited += RetryMs) {
        int result = sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        if (result == SQLITE_OK) return;
        // The low byte is the primary code, so extended forms of BUSY are retried too. With 10 ms
        // steps up to 15000, that is at most 1500 sleeps before it raises.
        if ((result & 0xFF) != SQLITE_BUSY || waited >= BusyTimeoutMs) throw RegistryStoreError(sqlite3_errmsg(db_));
        sqlite3_sleep(RetryMs);
    }
}

void RegistryStore::Execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw RegistryStoreError(message);
    }
}

std::optional<RegistryKeyId> RegistryStore::FindChild(RegistryKeyId parent, const std::string& name) {
    Statement find(db_, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
    find.Bind(1, parent).Bind(2, name);
    if (find.Step()) return find.Integer(0);
    return std::nullopt;
}

RegistryKeyId RegistryStore::RootKey(const std::string& rootName) {
    // The usual case needs no write lock. Another program may add the root between this look and
    // the transaction, hence INSERT OR IGNORE and a second lookup, as an ignored insert gives no
    // new row id.
    if (auto root = FindChild(0, rootName)) return *root;
    Transaction transaction(*this);
    Statement insert(db_, "INSERT OR IGNORE INTO keys(parent, name) VALUES(0, ?1)");
    insert.Bind(1, rootName).Step();
    auto root = FindChild(0, rootName);
    transaction.Commit();
    if (!root) throw RegistryStoreError("root key missing");
    return *root;
}

bool RegistryStore::KeyExists(RegistryKeyId key) {
    Statement find(db_, "SELECT 1 FROM keys WHERE id = ?1");
    find.Bind(1, key);
    return find.Step();
}

std::optional<RegistryKeyId> RegistryStore::FindKey(RegistryKeyId base, const std::vector<std::string>& path) {
    // Without this check an empty path would return a base that no longer exists.
    if (!KeyExists(base)) return std::nullopt;
    RegistryKeyId key = base;
    for (const std::string& name : path) {
        auto child = FindChild(key, name);
        if (!child) return std::nullopt;
        key = *child;
    }
    return key;
}

std::optional<RegistryKeyId> RegistryStore::CreateKey(RegistryKeyId base, const std::vector<std::string>& path) {
    Transaction transaction(*this);
    // Checked under the write lock, so no other program can delete the base before its children
    // are inserted. The early return rolls back a transaction that changed nothing.
    if (!KeyExists(base)) return std::nullopt;
    RegistryKeyId key = base;
    for (const std::string& name : path) {
        auto child = FindChild(key, name);
        if (!child) {
            Statement insert(db_, "INSERT INTO keys(parent, name) VALUES(?1, ?2)");
            insert.Bind(1, key).Bind(2, name).Step();
            child = sqlite3_last_insert_rowid(db_);
        }
        key = *child;
    }
    transaction.Commit();
    return key;
}

bool RegistryStore::DeleteKey(RegistryKeyId key) {
    Transaction transaction(*this);
    Statement remove(db_,
                     "WITH RECURSIVE subtree(id) AS ("
                     " SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN subtree ON keys.parent = subtree.id)"
                     " DELETE FROM keys WHERE id IN subtree");
    // The query gathers the key and its descendants level by level; their values go by the
    // cascade. Cascaded rows are not in sqlite3_changes, so the count below is of keys alone.
    remove.Bind(1, key).Step();
    bool deleted = sqlite3_changes(db_) > 0;
    transaction.Commit();
    return deleted;
}

std::vector<std::string> RegistryStore::SubkeyNames(RegistryKeyId key) {
    Statement list(db_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY name");
    list.Bind(1, key);
    std::vector<std::string> names;
    while (list.Step()) names.push_back(list.Text(0));
    return names;
}

std::vector<std::string> RegistryStore::ValueNames(RegistryKeyId key) {
    // An added value gets a rowid above those present, so one deleted and written again moves to
    // the end.
    Statement list(db_, "SELECT name FROM key_values WHERE key = ?1 ORDER BY rowid");
    list.Bind(1, key);
    std::vector<std::string> names;
    while (list.Step()) names.push_back(list.Text(0));
    return names;
}

std::optional<RegistryValue> RegistryStore::ReadValue(RegistryKeyId key, const std::string& name) {
    Statement read(db_, "SELECT type, data FROM key_values WHERE key = ?1 AND name = ?2");
    read.Bind(1, key).Bind(2, name);
    if (!read.Step()) return std::nullopt;
    return RegistryValue{static_cast<uint32_t>(read.Integer(0)), read.Blob(1)};
}

void RegistryStore::WriteValue(RegistryKeyId key, const std::string& name, const RegistryValue& value) {
    Transaction transaction(*this);
    // An update in place keeps the value's place in the order of creation.
    Statement write(db_,
                    "INSERT INTO key_values(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
                    " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    write.Bind(1, key).Bind(2, name).Bind(3, static_cast<int64_t>(value.type)).Bind(4, value.data).Step();
    transaction.Commit();
}

bool RegistryStore::DeleteValue(RegistryKeyId key, const std::string& name) {
    Transaction transaction(*this);
    Statement remove(db_, "DELETE FROM key_values WHERE key = ?1 AND name = ?2");
    remove.Bind(1, key).Bind(2, name).Step();
    bool deleted = sqlite3_changes(db_) > 0;
    transaction.Commit();
    return deleted;
}
