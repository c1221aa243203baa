// The registry store over SQLite: schema, connection per process, transactions, failures.
#include "registry/store.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "hostce/device_dir.h"
#include "registry/sqlite_db.h"

namespace hostce::reg {
namespace {

// Marks a database as ours ("TgwR"), so that another SQLite file in its place is refused, not
// altered. Written by the schema below.
constexpr int64_t kApplicationId = 0x54677752;

// Runs at every connect, so each statement must tolerate a database that already has its tables
// and roots. AUTOINCREMENT is what keeps ids of deleted keys from coming back. The unique indexes
// allow one entry per folded name under a parent or key. The two root rows must keep ids 1 and 2
// to match kLocalMachineId and kCurrentUserId.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    folded TEXT NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, folded);
CREATE TABLE IF NOT EXISTS reg_values(
    key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS values_by_key ON reg_values(key, folded);
INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES
    (1, NULL, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),
    (2, NULL, 'HKEY_CURRENT_USER', 'hkey_current_user');
PRAGMA application_id = 1416066898;
)sql";
static_assert(kApplicationId == 1416066898);

// The mutex guards both other members. Transact holds it for the whole operation, and the reset
// hook takes it before closing the database.
struct StoreState {
    std::mutex mutex;
    std::unique_ptr<sql::Database> db;
    LONG latched = ERROR_SUCCESS;  // a failure that stays until the host state is reset
};

StoreState& State() {
    // Allocated once and never freed, so the state stays usable while other static objects are
    // destroyed at exit. The initialiser also registers the reset hook exactly once.
    static StoreState* state = [] {
        auto* s = new StoreState;
        RegisterHostReset("registry store", [] {
            StoreState& st = State();
            std::lock_guard<std::mutex> lock(st.mutex);
            // Closing the connection and clearing the latch makes the next Transact go through all
            // of Connect again.
            st.db.reset();
            st.latched = ERROR_SUCCESS;
        });
        return s;
    }();
    return *state;
}

std::filesystem::path DatabaseFile() { return DevicePath("registry.db"); }

void Report(const std::string& what, LONG code) {
    std::fprintf(stderr, "hostce: registry database %s %s; registry calls fail with error %ld, the file is left as it is\n",
                 DatabaseFile().c_str(), what.c_str(), long(code));
}

// Whatever is not corruption or a full disk, such as a lock still busy after the timeout, becomes
// the general I/O failure.
LONG CodeFor(const sql::SqlError& e) {
    switch (e.code) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ERROR_REGISTRY_CORRUPT;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// Switching to WAL needs a moment of exclusive access; a process opening at the same time as
// another may be refused once without the busy handler, so it tries again.
void UseWriteAheadLog(sql::Database& db) {
    // Attempts 0 to 100 make 101 tries with 10 ms between them, so about one second of sleeping at
    // most. The last SQLITE_BUSY, or any other error at once, goes to the caller.
    for (int attempt = 0;; ++attempt) {
        try {
            db.ScalarText("PRAGMA journal_mode=WAL");
            return;
        } catch (const sql::SqlError& e) {
            if (e.code != SQLITE_BUSY || attempt == 100) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

// Opens and checks the database: ERROR_SUCCESS with st.db set, or the failure, reported. A
// failure latches (reported once, it stays until a reset), but for a full disk, which passes.
LONG Connect(StoreState& st) {
    if (st.db) return ERROR_SUCCESS;
    if (st.latched != ERROR_SUCCESS) return st.latched;
    try {
        // Held locally until every step has passed. If one throws or returns early, the destructor
        // closes the connection, which also undoes an unfinished schema transaction, and st.db
        // stays null.
        auto db = std::make_unique<sql::Database>(DatabaseFile());
        // Set first, so that the statements after it wait up to 10 seconds for another process's
        // lock.
        db->Exec("PRAGMA busy_timeout=10000");
        // A newly created file has no entries in sqlite_master and no application id yet, so only
        // a file with content must carry the id. This check comes before the first statement that
        // writes, which leaves a foreign database unchanged.
        bool has_tables = db->ScalarText("SELECT count(*) FROM sqlite_master") != "0";
        if (has_tables && db->ScalarText("PRAGMA application_id") != std::to_string(kApplicationId)) {
            st.latched = ERROR_BADDB;
            Report("is not a registry database", st.latched);
            return st.latched;
        }
        // quick_check answers with the single row "ok", or with rows describing problems, of which
        // ScalarText returns the first for the report.
        if (std::string check = db->ScalarText("PRAGMA quick_check"); check != "ok") {
            st.latched = ERROR_REGISTRY_CORRUPT;
            Report("is corrupt (" + check + ")", st.latched);
            return st.latched;
        }
        UseWriteAheadLog(*db);
        // SQLite keeps foreign keys as a per-connection setting and ignores a change inside a
        // transaction, so this must precede BEGIN. Without it the ON DELETE CASCADE clauses that
        // DeleteKey relies on would do nothing.
        db->Exec("PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL");
        // Taking the write lock up front makes a second process that opens the same new file wait
        // here; it then finds the tables and roots in place and adds nothing.
        db->Exec("BEGIN IMMEDIATE");
        db->Exec(kSchema);
        db->Exec("COMMIT");
        st.db = std::move(db);
        return ERROR_SUCCESS;
    } catch (const sql::SqlError& e) {
        LONG code = CodeFor(e);
        if (code != ERROR_DISK_FULL) st.latched = code;
        Report("cannot be used (" + e.message + ")", code);
        return code;
    }
}

}  // namespace

// Changes only the bytes 'A' to 'Z', so "SoftWare" becomes "software" while the bytes of
// multi-byte UTF-8 characters stay as they are. Stored folded columns depend on this mapping:
// changing it would make existing names unfindable.
std::string Fold(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return folded;
}

LONG Transact(bool write, const std::function<LONG(Tx&)>& body) {
    StoreState& st = State();
    // Held until the body has returned and the transaction has ended. The mutex is not recursive,
    // so a body must not call Transact itself.
    std::lock_guard<std::mutex> lock(st.mutex);
    if (LONG rc = Connect(st); rc != ERROR_SUCCESS) return rc;
    sql::Database* db = st.db.get();
    try {
        // Prepared once: parsing BEGIN and COMMIT anew would cost as much as a short query.
        (write ? db->Prepare("BEGIN IMMEDIATE") : db->Prepare("BEGIN")).Step();
        Tx tx(*db);
        // The result is passed through without being examined. A body that returns an error code
        // still has its writes committed; only a thrown SqlError rolls back.
        LONG result = body(tx);
        db->Prepare("COMMIT").Step();
        return result;
    } catch (const sql::SqlError& e) {
        // Some failures, a full disk among them, can make SQLite roll back by itself. Autocommit
        // is then on again and there is no transaction left to end.
        if (!sqlite3_get_autocommit(db->handle())) sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        LONG code = CodeFor(e);
        if (code == ERROR_REGISTRY_CORRUPT) {
            // Latching and dropping the connection makes later calls return this code straight
            // from Connect. Other failures keep the connection, so the next operation can succeed.
            st.latched = code;
            st.db.reset();
            Report("is corrupt (" + e.message + ")", code);
        } else {
            Report("failed an operation (" + e.message + ")", code);
        }
        return code;
    }
}

bool Tx::KeyExists(KeyId key) {
    auto q = db_.Prepare("SELECT 1 FROM keys WHERE id = ?1");
    return q.Bind(1, key).Step();
}

std::optional<KeyId> Tx::FindChild(KeyId parent, std::string_view name) {
    auto q = db_.Prepare("SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    if (!q.Bind(1, parent).Bind(2, Fold(name)).Step()) return std::nullopt;
    return q.Int(0);
}

// The name must not exist under the parent yet. A duplicate, even in other case, violates
// keys_by_parent and a missing parent violates the foreign key; either one throws and fails the
// whole transaction.
KeyId Tx::CreateChild(KeyId parent, std::string_view name) {
    auto q = db_.Prepare("INSERT INTO keys(parent, name, folded) VALUES (?1, ?2, ?3)");
    q.Bind(1, parent).Bind(2, name).Bind(3, Fold(name)).Step();
    // The id column is an INTEGER PRIMARY KEY, which SQLite makes the rowid itself, so the last
    // rowid is the new key's id.
    return db_.LastInsertRowId();
}

// Deletes one row and leaves subkeys and values to the cascades in the schema. An id that no
// longer exists deletes nothing and is not an error.
void Tx::DeleteKey(KeyId key) {
    auto q = db_.Prepare("DELETE FROM keys WHERE id = ?1");
    q.Bind(1, key).Step();
}

std::optional<StoredValue> Tx::GetValue(KeyId key, std::string_view name) {
    auto q = db_.Prepare("SELECT name, type, data FROM reg_values WHERE key = ?1 AND folded = ?2");
    if (!q.Bind(1, key).Bind(2, Fold(name)).Step()) return std::nullopt;
    return StoredValue{q.Text(0), uint32_t(q.Int(1)), q.Blob(2)};
}

// The conflict is detected on the unique index values_by_key. Updating the row in place keeps its
// rowid, which Values and ValueAt sort by; replacing the row would give it a new one. Writing
// "Path" and then "PATH" leaves one value named "Path" with the second data.
void Tx::SetValue(KeyId key, std::string_view name, uint32_t type, const uint8_t* data, size_t size) {
    // An existing value keeps its place in the enumeration and its spelling.
    auto q = db_.Prepare(
        "INSERT INTO reg_values(key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    q.Bind(1, key).Bind(2, name).Bind(3, Fold(name)).Bind(4, int64_t(type)).BindBlob(5, data, size).Step();
}

bool Tx::DeleteValue(KeyId key, std::string_view name) {
    auto q = db_.Prepare("DELETE FROM reg_values WHERE key = ?1 AND folded = ?2");
    q.Bind(1, key).Bind(2, Fold(name)).Step();
    // Counts the rows of the DELETE just run. The unique index limits that to one, so the result
    // tells whether the value existed.
    return db_.Changes() > 0;
}

std::vector<StoredValue> Tx::Values(KeyId key) {
    auto q = db_.Prepare("SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY rowid");
    q.Bind(1, key);
    std::vector<StoredValue> values;
    while (q.Step()) values.push_back({q.Text(0), uint32_t(q.Int(1)), q.Blob(2)});
    return values;
}

std::vector<std::pair<std::string, KeyId>> Tx::Subkeys(KeyId key) {
    auto q = db_.Prepare("SELECT name, id FROM keys WHERE parent = ?1 ORDER BY folded");
    q.Bind(1, key);
    std::vector<std::pair<std::string, KeyId>> keys;
    while (q.Step()) keys.emplace_back(q.Text(0), q.Int(1));
    return keys;
}

// Uses the same order as Values, so index n here is element n there. Indexes are positions, not
// identities: after the value at 0 is deleted, the one at 1 moves to 0. An index past the end
// gives nullopt.
std::optional<StoredValue> Tx::ValueAt(KeyId key, uint32_t index) {
    auto q = db_.Prepare("SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
    if (!q.Bind(1, key).Bind(2, int64_t(index)).Step()) return std::nullopt;
    return StoredValue{q.Text(0), uint32_t(q.Int(1)), q.Blob(2)};
}

// Follows the order of Subkeys. Adding or deleting a key that sorts earlier shifts the positions
// after it, so an index holds only while the set of subkeys is unchanged.
std::optional<std::string> Tx::SubkeyAt(KeyId key, uint32_t index) {
    auto q = db_.Prepare("SELECT name FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2");
    if (!q.Bind(1, key).Bind(2, int64_t(index)).Step()) return std::nullopt;
    return q.Text(0);
}

}  // namespace hostce::reg
