// Small typed wrappers over the SQLite C interface, used only by the registry store.
//
// Every failing SQLite call throws SqlError carrying the SQLite result code; the store
// catches it at the edge of each operation and turns it into a Win32 result. Statements are
// prepared once per connection and reused (Database::Prepare); a Query resets its statement
// when it goes out of scope. Not thread-safe by itself: the store serialises all use.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace hostce::sql {

struct SqlError {
    int code;             // SQLite's primary result code (SQLITE_CORRUPT, SQLITE_BUSY, ...)
    std::string message;  // sqlite3_errmsg at the time of the failure
};

class Database;

// One use of a prepared statement: bind, step, read columns.
class Query {
public:
    Query(Database& db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& Bind(int index, int64_t value);
    Query& Bind(int index, std::string_view text);
    Query& BindBlob(int index, const void* data, size_t size);

    // True while a row is available; false once the statement is done.
    bool Step();
    int64_t Int(int column) const;
    std::string Text(int column) const;
    std::vector<uint8_t> Blob(int column) const;

private:
    Database& db_;
    sqlite3_stmt* stmt_;
};

class Database {
public:
    // Opens (creating if missing) the file; throws SqlError when it cannot be opened.
    explicit Database(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one or more statements without results.
    void Exec(const char* sql);
    // The first column of the first row of a one-row pragma or query, as text.
    std::string ScalarText(const char* sql);
    // A cached prepared statement for `sql`, which must be a string literal (cached by address).
    Query Prepare(const char* sql);
    int64_t Changes() const;
    int64_t LastInsertRowId() const;

    [[noreturn]] void Fail(int code) const;
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::map<const char*, sqlite3_stmt*> statements_;
};

}  // namespace hostce::sql
