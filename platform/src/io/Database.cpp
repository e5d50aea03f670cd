#include <osp/io.h>

#include "io/IoPath.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

namespace Osp::Io {

using namespace Osp::Base;

namespace {

result FromSqlite(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return E_SUCCESS;
        case SQLITE_FULL:
            return E_STORAGE_FULL;
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
            return E_IO;
        case SQLITE_NOMEM:
            return E_OUT_OF_MEMORY;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return E_ILLEGAL_ACCESS;
        case SQLITE_RANGE:
            return E_OUT_OF_RANGE;
        case SQLITE_MISUSE:
            return E_INVALID_STATE;
        default:
            return E_DATABASE;
    }
}

// SQL text as UTF-8. A NUL would make SQLite stop reading early and run only
// the front of the statement (a DELETE without its WHERE), so it is refused.
result SqlText(const String& sql, std::string& utf8) {
    utf8 = sql.ToUtf8();
    return utf8.find('\0') == std::string::npos ? E_SUCCESS : E_INVALID_ARG;
}

// Prepares exactly one statement; trailing statements are refused rather
// than silently dropped.
result PrepareOne(sqlite3* db, const String& sql, sqlite3_stmt*& stmt) {
    stmt = nullptr;
    std::string utf8;
    if (result r = SqlText(sql, utf8)) return r;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, utf8.c_str(), static_cast<int>(utf8.size() + 1), &stmt, &tail);
    if (rc != SQLITE_OK) return FromSqlite(rc);
    if (stmt == nullptr) return E_INVALID_ARG;  // only blanks or comments
    for (; tail != nullptr && *tail != 0; ++tail) {
        if (*tail != ';' && *tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r') {
            sqlite3_finalize(stmt);
            stmt = nullptr;
            return E_INVALID_ARG;
        }
    }
    return E_SUCCESS;
}

// How long one connection, all its statements together, may wait for a lock
// another process holds. Every access runs on the screen's thread, so this is
// how long the screen can stand still; past it the access fails as busy.
constexpr long long kLockBudgetUs = 250 * 1000;
// Each wait between attempts, growing to the last step.
constexpr long long kLockStepsUs[] = {1000, 2000, 5000, 10000, 20000};

// The files SQLite keeps beside a database while writing it.
const char* const kSideSuffixes[] = {"-journal", "-wal", "-shm"};

// Why a file could not be opened. E_DATABASE says exactly "this is not a
// database, or it is damaged": a store that is only busy or unreadable now
// must never be taken for a lost one.
result OpenFailure(int rc) {
    const int primary = rc & 0xFF;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) return E_DATABASE;
    const result r = FromSqlite(rc);
    return r == E_DATABASE ? E_IO : r;
}

// Renames without ever replacing what is at `to`.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: check, then rename.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Decimal text to a 64-bit integer, the whole text or nothing.
bool ParseInt64(const unsigned char* s, int n, long long& out) {
    int i = 0;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == n) return false;
    long long acc = 0;  // negative, so that LLONG_MIN fits
    for (; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        const int d = s[i] - '0';
        if (acc < (LLONG_MIN + d) / 10) return false;
        acc = acc * 10 - d;
    }
    if (!negative) {
        if (acc == LLONG_MIN) return false;
        acc = -acc;
    }
    out = acc;
    return true;
}

}  // namespace

// ---- DbStatement ----

DbStatement::~DbStatement() {
    if (rows_ != nullptr) {
        // The enumerator outlives us: it fails from now on instead of
        // reading a finalized statement.
        rows_->stmt_ = nullptr;
        rows_->source_ = nullptr;
        rows_->onRow_ = false;
    }
    sqlite3_finalize(stmt_);
}

result DbStatement::BindString(int columnIndex, const String& value) {
    if (stmt_ == nullptr) return E_INVALID_STATE;
    if (columnIndex < 0 || columnIndex >= INT_MAX) return E_OUT_OF_RANGE;
    const std::string utf8 = value.ToUtf8();
    return FromSqlite(sqlite3_bind_text(stmt_, columnIndex + 1, utf8.data(),
                                        static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
}

result DbStatement::BindInt(int columnIndex, int value) {
    if (stmt_ == nullptr) return E_INVALID_STATE;
    if (columnIndex < 0 || columnIndex >= INT_MAX) return E_OUT_OF_RANGE;
    return FromSqlite(sqlite3_bind_int(stmt_, columnIndex + 1, value));
}

result DbStatement::BindNull(int columnIndex) {
    if (stmt_ == nullptr) return E_INVALID_STATE;
    if (columnIndex < 0 || columnIndex >= INT_MAX) return E_OUT_OF_RANGE;
    return FromSqlite(sqlite3_bind_null(stmt_, columnIndex + 1));
}

// ---- DbEnumerator ----

DbEnumerator::~DbEnumerator() {
    if (stmt_ == nullptr) return;
    if (owned_) {
        sqlite3_finalize(stmt_);
    } else {
        sqlite3_reset(stmt_);  // lets go of the read lock; bindings stay
        if (source_ != nullptr) source_->rows_ = nullptr;
    }
}

result DbEnumerator::MoveNext() {
    if (stmt_ == nullptr) return E_INVALID_STATE;
    if (done_) return E_OUT_OF_RANGE;
    if (firstPending_) {
        firstPending_ = false;
        onRow_ = true;
        return E_SUCCESS;
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        onRow_ = true;
        return E_SUCCESS;
    }
    onRow_ = false;
    done_ = true;  // stepping on would silently start the query over
    sqlite3_reset(stmt_);
    return rc == SQLITE_DONE ? E_OUT_OF_RANGE : FromSqlite(rc);
}

result DbEnumerator::Reset() {
    if (stmt_ == nullptr) return E_INVALID_STATE;
    sqlite3_reset(stmt_);
    firstPending_ = false;
    onRow_ = false;
    done_ = false;
    return E_SUCCESS;
}

int DbEnumerator::GetColumnCount() const { return stmt_ == nullptr ? 0 : sqlite3_column_count(stmt_); }

result DbEnumerator::GetStringAt(int columnIndex, String& value) const {
    if (stmt_ == nullptr || !onRow_) return E_INVALID_STATE;
    if (columnIndex < 0 || columnIndex >= sqlite3_column_count(stmt_)) return E_OUT_OF_RANGE;
    if (sqlite3_column_type(stmt_, columnIndex) == SQLITE_NULL) {
        value.Clear();
        return E_SUCCESS;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, columnIndex));
    const int bytes = sqlite3_column_bytes(stmt_, columnIndex);
    if (text == nullptr) return E_OUT_OF_MEMORY;
    value = String::FromUtf8(std::string(text, static_cast<std::size_t>(bytes)));
    return E_SUCCESS;
}

result DbEnumerator::GetInt64At(int columnIndex, long long& value) const {
    if (stmt_ == nullptr || !onRow_) return E_INVALID_STATE;
    if (columnIndex < 0 || columnIndex >= sqlite3_column_count(stmt_)) return E_OUT_OF_RANGE;
    switch (sqlite3_column_type(stmt_, columnIndex)) {
        case SQLITE_INTEGER:
            value = sqlite3_column_int64(stmt_, columnIndex);
            return E_SUCCESS;
        case SQLITE_TEXT: {
            // Settings are kept as decimal text; read those exactly.
            long long v;
            if (!ParseInt64(sqlite3_column_text(stmt_, columnIndex),
                            sqlite3_column_bytes(stmt_, columnIndex), v))
                return E_NUM_FORMAT;
            value = v;
            return E_SUCCESS;
        }
        default:  // NULL, REAL, BLOB: not an integer
            return E_INVALID_ARG;
    }
}

result DbEnumerator::GetIntAt(int columnIndex, int& value) const {
    long long v = 0;
    if (result r = GetInt64At(columnIndex, v)) return r;
    if (v < INT_MIN || v > INT_MAX) return E_OUT_OF_RANGE;
    value = static_cast<int>(v);
    return E_SUCCESS;
}

// ---- Database ----

Database::Database() = default;

Database::~Database() {
    if (db_ == nullptr) return;
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // close_v2: an enumerator or statement still alive keeps the connection
    // until it goes, instead of reading freed memory.
    sqlite3_close_v2(db_);
}

result Database::Construct(const String& dbPath, bool createIfNotExist) {
    if (db_ != nullptr) return E_INVALID_STATE;
    std::string real;
    if (result r = kv::io::ResolvePath(dbPath, createIfNotExist, real)) return r;
    const bool privateFile = kv::io::IsHomePath(dbPath.ToUtf8());
    bool created = false;
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0) {
        if (errno != ENOENT || !createIfNotExist) return kv::io::FromErrno(errno);
        // Made here rather than by SQLite (which makes it 0644): private from
        // its first byte, and SQLite gives its journals the file's own mode.
        const int fd = ::open(real.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kv::io::kPrivateFileMode);
        if (fd < 0) return kv::io::FromErrno(errno);
        ::close(fd);
        created = true;
    } else if (!S_ISREG(st.st_mode)) {
        return E_INVALID_ARG;
    } else if (privateFile) {
        kv::io::KeepPrivate(real);
        for (const char* suffix : kSideSuffixes) kv::io::KeepPrivate(real + suffix);
    }
    // A file this call made and could not open as a database is not left behind.
    auto fail = [&](sqlite3* db, result r) {
        sqlite3_close_v2(db);
        if (created) ::unlink(real.c_str());
        return r;
    };

    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(real.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) return fail(db, OpenFailure(rc));
    lockWaitedUs_ = 0;
    sqlite3_busy_handler(db, &Database::WaitForLock, this);

    // SQLite reads the file lazily; read every page now so that a file that
    // is not a database, or is damaged, fails here, before any write could
    // make it worse. The file is left exactly as it was.
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(check);
    bool healthy = rc == SQLITE_ROW;
    if (healthy) {
        const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        healthy = verdict != nullptr && std::strcmp(verdict, "ok") == 0;
    }
    sqlite3_finalize(check);
    if (!healthy) return fail(db, rc == SQLITE_ROW || rc == SQLITE_DONE ? E_DATABASE : OpenFailure(rc));

    // A rollback journal with full sync: the store is one small file that
    // survives a power cut at any point.
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(db, OpenFailure(rc));
    db_ = db;
    inTransaction_ = false;
    return E_SUCCESS;
}

int Database::WaitForLock(void* database, int attempts) {
    auto* self = static_cast<Database*>(database);
    const long long left = kLockBudgetUs - self->lockWaitedUs_;
    if (left <= 0) return 0;
    constexpr int kSteps = sizeof kLockStepsUs / sizeof kLockStepsUs[0];
    const long long step = std::min(left, kLockStepsUs[attempts < kSteps ? attempts : kSteps - 1]);
    const auto before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::microseconds(step));
    self->lockWaitedUs_ +=
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before).count();
    return 1;
}

bool Database::Exists(const String& dbPath) {
    std::string real;
    if (kv::io::ResolvePath(dbPath, false, real)) return false;
    struct stat st {};
    return ::stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

result Database::Delete(const String& dbPath) {
    std::string real;
    if (result r = kv::io::ResolvePath(dbPath, true, real)) return r;
    struct stat st {};
    if (::lstat(real.c_str(), &st) != 0) return kv::io::FromErrno(errno);
    if (S_ISDIR(st.st_mode)) return E_INVALID_ARG;
    if (::unlink(real.c_str()) != 0) return kv::io::FromErrno(errno);
    // Side files left by an interrupted write belong to the file just removed.
    for (const char* suffix : kSideSuffixes) ::unlink((real + suffix).c_str());
    return E_SUCCESS;
}

result Database::Move(const String& fromPath, const String& toPath) {
    std::string from, to;
    if (result r = kv::io::ResolvePath(fromPath, true, from)) return r;
    if (result r = kv::io::ResolvePath(toPath, true, to)) return r;
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return kv::io::FromErrno(errno);
    if (!S_ISREG(st.st_mode)) return E_INVALID_ARG;
    // A journal left at the old name would be rolled into the next database
    // made there, so the side files go first, and all come back on a failure.
    std::vector<const char*> moved;
    auto undo = [&](int err) {
        for (const char* suffix : moved) ::rename((to + suffix).c_str(), (from + suffix).c_str());
        return kv::io::FromErrno(err);
    };
    for (const char* suffix : kSideSuffixes) {
        if (::lstat((from + suffix).c_str(), &st) != 0) continue;
        if (int err = RenameNoReplace(from + suffix, to + suffix)) return undo(err);
        moved.push_back(suffix);
    }
    if (int err = RenameNoReplace(from, to)) return undo(err);
    return E_SUCCESS;
}

result Database::BeginTransaction() {
    if (db_ == nullptr || !sqlite3_get_autocommit(db_)) return E_INVALID_STATE;
    // IMMEDIATE takes the write lock now (waiting within the lock budget),
    // so a later statement cannot fail on a lock upgrade.
    const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    inTransaction_ = !sqlite3_get_autocommit(db_);
    return FromSqlite(rc);
}

result Database::CommitTransaction() {
    if (db_ == nullptr || sqlite3_get_autocommit(db_)) return E_INVALID_STATE;
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    inTransaction_ = !sqlite3_get_autocommit(db_);
    return FromSqlite(rc);
}

result Database::RollbackTransaction() {
    if (db_ == nullptr || sqlite3_get_autocommit(db_)) return E_INVALID_STATE;
    const int rc = sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = !sqlite3_get_autocommit(db_);
    return FromSqlite(rc);
}

// Outside a transaction every statement commits by itself; inside one it
// waits for CommitTransaction. `autoCommit` changes neither.
result Database::ExecuteSql(const String& sql, bool autoCommit) {
    if (db_ == nullptr) return E_INVALID_STATE;
    std::string utf8;
    if (result r = SqlText(sql, utf8)) return r;
    const int rc = sqlite3_exec(db_, utf8.c_str(), nullptr, nullptr, nullptr);
    inTransaction_ = !sqlite3_get_autocommit(db_);
    return FromSqlite(rc);
}

DbEnumerator* Database::QueryN(const String& sql) {
    if (db_ == nullptr) {
        SetLastResult(E_INVALID_STATE);
        return nullptr;
    }
    sqlite3_stmt* stmt = nullptr;
    if (result r = PrepareOne(db_, sql, stmt)) {
        SetLastResult(r);
        return nullptr;
    }
    const int rc = sqlite3_step(stmt);
    inTransaction_ = !sqlite3_get_autocommit(db_);
    if (rc != SQLITE_ROW) {
        sqlite3_finalize(stmt);
        SetLastResult(FromSqlite(rc));
        return nullptr;
    }
    auto* rows = new DbEnumerator();
    rows->stmt_ = stmt;
    rows->owned_ = true;
    rows->firstPending_ = true;
    SetLastResult(E_SUCCESS);
    return rows;
}

DbStatement* Database::CreateStatementN(const String& sql) {
    if (db_ == nullptr) {
        SetLastResult(E_INVALID_STATE);
        return nullptr;
    }
    sqlite3_stmt* stmt = nullptr;
    if (result r = PrepareOne(db_, sql, stmt)) {
        SetLastResult(r);
        return nullptr;
    }
    auto* statement = new DbStatement();
    statement->stmt_ = stmt;
    SetLastResult(E_SUCCESS);
    return statement;
}

DbEnumerator* Database::ExecuteStatementN(const DbStatement& statement) {
    auto& st = const_cast<DbStatement&>(statement);
    if (db_ == nullptr || st.stmt_ == nullptr) {
        SetLastResult(E_INVALID_STATE);
        return nullptr;
    }
    if (sqlite3_db_handle(st.stmt_) != db_) {
        SetLastResult(E_INVALID_ARG);
        return nullptr;
    }
    if (st.rows_ != nullptr) {
        // Running the statement again ends the rows of its last run.
        st.rows_->stmt_ = nullptr;
        st.rows_->source_ = nullptr;
        st.rows_->onRow_ = false;
        st.rows_ = nullptr;
    }
    sqlite3_reset(st.stmt_);
    const int rc = sqlite3_step(st.stmt_);
    inTransaction_ = !sqlite3_get_autocommit(db_);
    if (rc != SQLITE_ROW) {
        sqlite3_reset(st.stmt_);
        SetLastResult(FromSqlite(rc));
        return nullptr;
    }
    auto* rows = new DbEnumerator();
    rows->stmt_ = st.stmt_;
    rows->owned_ = false;
    rows->firstPending_ = true;
    rows->source_ = &st;
    st.rows_ = rows;
    SetLastResult(E_SUCCESS);
    return rows;
}

}  // namespace Osp::Io
