// SQLite calls, each wrapped once with its error check.
#include "registry/sqlite_db.h"

namespace hostce::sql {

// Only resets the statement, because Database::statements_ still owns it and hands it out again.
// When Step throws, this runs during unwinding, so the statement is already idle when Transact
// issues its ROLLBACK.
Query::~Query() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

Query& Query::Bind(int index, int64_t value) {
    if (int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) db_.Fail(rc);
    return *this;
}

Query& Query::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a temporary such as the
    // result of Fold(name) need not outlive the binding.
    if (int rc = sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT); rc != SQLITE_OK)
        db_.Fail(rc);
    return *this;
}

Query& Query::BindBlob(int index, const void* data, size_t size) {
    // A null pointer would bind SQL NULL; an empty value is an empty blob.
    int rc = size == 0 ? sqlite3_bind_zeroblob(stmt_, index, 0)
                       : sqlite3_bind_blob(stmt_, index, data, int(size), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) db_.Fail(rc);
    return *this;
}

bool Query::Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_.Fail(rc);
}

int64_t Query::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Query::Text(int column) const {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // The length is asked for after sqlite3_column_text, so it counts the bytes of the UTF-8 form.
    // A NULL column gives an empty string.
    return text ? std::string(text, size_t(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::vector<uint8_t> Query::Blob(int column) const {
    auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
    size_t size = size_t(sqlite3_column_bytes(stmt_, column));
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

Database::Database(const std::filesystem::path& file) {
    int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // The message is copied into the exception before the close below, since its text belongs
        // to the handle. The handle is null only when SQLite could not allocate one.
        SqlError error{rc, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)};
        sqlite3_close(db_);
        db_ = nullptr;
        throw error;
    }
    sqlite3_extended_result_codes(db_, 0);
}

Database::~Database() {
    // Statements go first: sqlite3_close refuses with SQLITE_BUSY while one is still unfinalized
    // and would leave the connection open.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

// The low byte of a result code is its primary code: SQLITE_IOERR_READ, 266, becomes 10,
// SQLITE_IOERR. CodeFor can therefore switch on primary codes alone.
void Database::Fail(int code) const { throw SqlError{code & 0xff, sqlite3_errmsg(db_)}; }

void Database::Exec(const char* sql) {
    if (int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK) Fail(rc);
}

std::string Database::ScalarText(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr); rc != SQLITE_OK) Fail(rc);
    int rc = sqlite3_step(stmt);
    std::string result;
    if (rc == SQLITE_ROW) {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (text) result = text;
    }
    // Finalized before the error check, because Fail throws and the statement would otherwise
    // leak.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(rc);
    return result;
}

Query Database::Prepare(const char* sql) {
    // The lookup compares pointers, not text. Two live Query objects from the same literal would
    // share one statement and its bindings, so their uses must not overlap.
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr); rc != SQLITE_OK)
            Fail(rc);
        it = statements_.emplace(sql, stmt).first;
    }
    return Query(*this, it->second);
}

int64_t Database::Changes() const { return sqlite3_changes64(db_); }
int64_t Database::LastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

}  // namespace hostce::sql
