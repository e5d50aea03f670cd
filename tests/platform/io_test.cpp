/*
 * Checks the Osp::Io storage classes (Database with its statements and enumerators, Directory and
 * File) against real files in a temporary home. Tests act through application paths such as
 * /Home/kelvora.db, then look at the same files from outside with std::filesystem, byte
 * comparisons or a separate SQLite connection, so a class is not judged by its own answers alone.
 * The database tests run from binding and reading through transactions, object lifetimes, locks
 * and damaged files to file modes, moving and deleting. The folder and file tests follow, and the
 * last test puts paths outside the permitted roots to them all.
 */
#include <osp/io.h>

#include "platform/TempHome.h"
#include "support/Files.h"
#include "support/HeldStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Osp::Base;
using namespace Osp::Io;
namespace fs = std::filesystem;

namespace {

// The application's name for the file that DbFile() gives as a host path. The two must go on
// naming the same file, or the outside checks look at the wrong one.
const wchar_t* kDb = L"/Home/kelvora.db";

// GoogleTest builds a new fixture for each test, so every test gets its own TempHome and none sees
// another's files.
class IoTest : public ::testing::Test {
protected:
    kvtest::TempHome home;
    fs::path DbFile() const { return home.Home() / "kelvora.db"; }

    // Builds a database with SQLite itself, a few pages long.
    void MakeRealDb(const fs::path& p) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
        // Forty names padded to 300 characters come to about 12,000 bytes. That spreads the table
        // over several pages, which the damage test needs in order to cut the file or spoil a page
        // past the first.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE PrivateInfo (_ID INTEGER PRIMARY KEY, PASSWORD TEXT);"
                               "CREATE TABLE EMERGENCY_CONTACT (_ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                               " NAME TEXT, PHONE TEXT);"
                               "INSERT INTO PrivateInfo VALUES (1, '0');"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<40)"
                               " INSERT INTO EMERGENCY_CONTACT (NAME, PHONE)"
                               " SELECT printf('%0300d', i), '+1555' FROM n;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }

    // Reads through a separate read-only connection, so what it returns has reached the file and
    // owes nothing to the Database class. Values come back as text, with NULL shown as "<null>" to
    // tell it from an empty string.
    std::vector<std::vector<std::string>> RawRows(const std::string& sql) {
        std::vector<std::vector<std::string>> rows;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(DbFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // SQLite owns this text and may free it on the next step, so it is copied into the
                // row at once.
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                row.emplace_back(t ? t : "<null>");
            }
            rows.push_back(row);
        }
        // The statement has to go first: sqlite3_close refuses to close a connection that still
        // has one.
        sqlite3_finalize(st);
        sqlite3_close(db);
        return rows;
    }

    // The connection closes when this returns, so tests that call it can reopen the store with
    // create set to false.
    void CreateContacts() {
        Database db;
        ASSERT_EQ(db.Construct(kDb, true), E_SUCCESS);
        ASSERT_EQ(db.ExecuteSql(L"CREATE TABLE IF NOT EXISTS EMERGENCY_CONTACT ( _ID INTEGER PRIMARY "
                                L"KEY AUTOINCREMENT, NAME VARCHAR(20), PHONE VARCHAR(20) )",
                                true),
                  E_SUCCESS);
    }
};

// ---- Database ----

TEST_F(IoTest, BoundTextRoundTripsThroughTheFileAsUtf8) {
    CreateContacts();
    // Chosen to break careless handling: a quote, a character outside the 16-bit range, text that
    // would be SQL if pasted into the statement, right-to-left script, and an empty phone that
    // must come back empty.
    const std::vector<std::pair<String, String>> contacts = {
        {String(L"O'Brien"), String(L"+1 555 0100")},
        {String(L"Zo\u00EB \U0001F600"), String(L"'); DROP TABLE EMERGENCY_CONTACT; --")},
        {String(L"\u0645\u0631\u062D\u0628\u0627"), String(L"\u0661\u0662")},
        {String(L"\u674E\u96F7"), String(L"")},
    };
    {
        Database db;
        ASSERT_EQ(db.Construct(kDb, false), E_SUCCESS);
        ASSERT_EQ(db.BeginTransaction(), E_SUCCESS);
        // The caller owns what CreateStatementN returns, hence the unique_ptr. The same holds for
        // the enumerators from QueryN and ExecuteStatementN.
        std::unique_ptr<DbStatement> st(
            db.CreateStatementN(L"INSERT INTO EMERGENCY_CONTACT (NAME, PHONE) VALUES (?, ?)"));
        ASSERT_NE(st, nullptr);
        for (const auto& [name, phone] : contacts) {
            // Parameters count from 0 here, not from 1 as in SQLite's own bind calls. The
            // statement is bound and run again on each turn with no reset in between.
            ASSERT_EQ(st->BindString(0, name), E_SUCCESS);
            ASSERT_EQ(st->BindString(1, phone), E_SUCCESS);
            EXPECT_EQ(db.ExecuteStatementN(*st), nullptr);  // not a query: run, no rows
            EXPECT_EQ(GetLastResult(), E_SUCCESS);
        }
        // With two parameters the valid positions are 0 and 1. The refused binds must not harm the
        // open transaction, which still has to commit.
        EXPECT_EQ(st->BindString(2, String(L"x")), E_OUT_OF_RANGE);
        EXPECT_EQ(st->BindInt(-1, 1), E_OUT_OF_RANGE);
        ASSERT_EQ(db.CommitTransaction(), E_SUCCESS);
    }

    // Another connection, SQLite itself, sees UTF-8 text.
    const auto raw = RawRows("SELECT NAME, typeof(NAME) FROM EMERGENCY_CONTACT ORDER BY _ID");
    ASSERT_EQ(raw.size(), contacts.size());
    // U+1F600 must be one four-byte sequence. Encoding the two halves of its surrogate pair
    // separately would give six bytes that are not valid UTF-8.
    EXPECT_EQ(raw[1][0], "Zo\xC3\xAB \xF0\x9F\x98\x80");
    EXPECT_EQ(raw[1][1], "text");

    Database db;
    ASSERT_EQ(db.Construct(kDb, false), E_SUCCESS);
    std::unique_ptr<DbEnumerator> rows(db.QueryN(L"select * from EMERGENCY_CONTACT"));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->GetColumnCount(), 3);
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        ASSERT_EQ(rows->MoveNext(), E_SUCCESS) << i;
        int id = 0;
        String name, phone;
        EXPECT_EQ(rows->GetIntAt(0, id), E_SUCCESS);
        // AUTOINCREMENT numbers a fresh table from 1, so contact i has id i + 1.
        EXPECT_EQ(id, static_cast<int>(i) + 1);
        EXPECT_EQ(rows->GetStringAt(1, name), E_SUCCESS);
        EXPECT_EQ(rows->GetStringAt(2, phone), E_SUCCESS);
        EXPECT_EQ(name, contacts[i].first);
        EXPECT_EQ(phone, contacts[i].second);
    }
    EXPECT_NE(rows->MoveNext(), E_SUCCESS);
    EXPECT_NE(rows->MoveNext(), E_SUCCESS);  // stays at the end, never starts over
}

TEST_F(IoTest, ColumnReadsCheckPositionTypeAndRow) {
    Database db;
    ASSERT_EQ(db.Construct(kDb, true), E_SUCCESS);
    // Columns without a type have no affinity, so SQLite keeps each value as it was given: '3'
    // stays text, 5000000000 an integer and 2.5 a real.
    ASSERT_EQ(db.ExecuteSql(L"CREATE TABLE t (a, b, c, d, e)", true), E_SUCCESS);
    ASSERT_EQ(db.ExecuteSql(L"INSERT INTO t VALUES (NULL, '3', 'x3', 5000000000, 2.5)", true),
              E_SUCCESS);
    std::unique_ptr<DbEnumerator> rows(db.QueryN(L"SELECT * FROM t"));
    ASSERT_NE(rows, nullptr);

    String text(L"before");
    int n = -1;
    EXPECT_EQ(rows->GetStringAt(0, text), E_INVALID_STATE);  // not on a row yet
    ASSERT_EQ(rows->MoveNext(), E_SUCCESS);

    EXPECT_EQ(rows->GetStringAt(0, text), E_SUCCESS);  // NULL reads as empty text
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(rows->GetIntAt(1, n), E_SUCCESS);  // decimal text, as settings are kept
    EXPECT_EQ(n, 3);
    EXPECT_EQ(rows->GetStringAt(3, text), E_SUCCESS);
    EXPECT_EQ(text, String(L"5000000000"));

    // Set back to -1 so that the check after the failed reads proves they leave the output alone.
    n = -1;
    EXPECT_NE(rows->GetIntAt(0, n), E_SUCCESS);  // NULL
    EXPECT_NE(rows->GetIntAt(2, n), E_SUCCESS);  // not a number
    EXPECT_NE(rows->GetIntAt(3, n), E_SUCCESS);  // too big for int ...
    long long big = 0;
    EXPECT_EQ(rows->GetInt64At(3, big), E_SUCCESS);  // ... but not for 64 bits
    EXPECT_EQ(big, 5000000000LL);
    EXPECT_NE(rows->GetIntAt(4, n), E_SUCCESS);  // a real
    EXPECT_EQ(n, -1);

    // Five columns make 0 to 4 valid, so 5 is the first position past the end.
    for (int col : {-1, 5, 1000}) {
        EXPECT_EQ(rows->GetStringAt(col, text), E_OUT_OF_RANGE) << col;
        EXPECT_EQ(rows->GetIntAt(col, n), E_OUT_OF_RANGE) << col;
    }
}

TEST_F(IoTest, QueryGivesNullForNoRowsAndForFailures) {
    CreateContacts();
    Database db;
    ASSERT_EQ(db.Construct(kDb, false), E_SUCCESS);
    // A null result has two meanings. GetLastResult() tells them apart: E_SUCCESS for a query that
    // found no rows, something else for one that failed.
    EXPECT_EQ(db.QueryN(L"select * from EMERGENCY_CONTACT"), nullptr);
    EXPECT_EQ(GetLastResult(), E_SUCCESS);
    EXPECT_EQ(db.QueryN(L"select * from NoSuchTable"), nullptr);
    EXPECT_NE(GetLastResult(), E_SUCCESS);
    EXPECT_EQ(db.QueryN(L"selec nonsense"), nullptr);
    EXPECT_EQ(db.QueryN(L""), nullptr);
    EXPECT_EQ(db.CreateStatementN(L"not sql"), nullptr);

    // An object that was never constructed must answer with errors, as it has no connection to
    // use.
    Database closed;  // never constructed
    EXPECT_EQ(closed.QueryN(L"select 1"), nullptr);
    EXPECT_NE(closed.ExecuteSql(L"select 1", true), E_SUCCESS);
    EXPECT_NE(closed.BeginTransaction(), E_SUCCESS);
}

TEST_F(IoTest, EnumeratorStartsOnTheFirstRowAndResets) {
    Database db;
    ASSERT_EQ(db.Construct(kDb, true), E_SUCCESS);
    ASSERT_EQ(db.ExecuteSql(L"CREATE TABLE t (v); INSERT INTO t VALUES (10), (20), (30)", true),
              E_SUCCESS);
    // QueryN returns null for an empty result, so it has to learn whether there is a first row
    // before the caller asks. The first MoveNext must still land on 10 and not skip to 20.
    std::unique_ptr<DbEnumerator> rows(db.QueryN(L"SELECT v FROM t ORDER BY v"));
    ASSERT_NE(rows, nullptr);
    auto readAll = [&] {
        std::vector<int> seen;
        while (rows->MoveNext() == E_SUCCESS) {
            int v = 0;
            rows->GetIntAt(0, v);
            seen.push_back(v);
        }
        return seen;
    };
    EXPECT_EQ(readAll(), (std::vector<int>{10, 20, 30}));
    // The first pass ran to the end, where MoveNext keeps failing. Reset is what makes the rows
    // readable again.
    EXPECT_EQ(rows->Reset(), E_SUCCESS);
    EXPECT_EQ(readAll(), (std::vector<int>{10, 20, 30}));
}

TEST_F(IoTest, SqlWithAnEmbeddedNulIsRefusedNotCut) {
    // Cut at the NUL, this would delete every row.
    Database db;
    ASSERT_EQ(db.Construct(kDb, true), E_SUCCESS);
    ASSERT_EQ(db.ExecuteSql(L"CREATE TABLE t (v); INSERT INTO t VALUES (1), (2)", true), E_SUCCESS);
    // The length is given because a bare pointer would stop at the NUL: 13 characters before it,
    // the NUL, and 12 after it make 26.
    const String sql = String::FromUtf16(std::u16string(u"DELETE FROM t\0 WHERE v = 1", 26));
    EXPECT_NE(db.ExecuteSql(sql, true), E_SUCCESS);
    EXPECT_EQ(db.CreateStatementN(sql), nullptr);
    EXPECT_EQ(db.QueryN(sql), nullptr);
    // Only one statement per query: a second one is refused rather than dropped.
    EXPECT_EQ(db.QueryN(L"SELECT 1; DELETE FROM t"), nullptr);
    // Both rows are still there, so neither the cut DELETE nor the one after the semicolon ran.
    // ExecuteSql does take several statements, as the setup above shows.
    EXPECT_EQ(RawRows("SELECT count(*) FROM t")[0][0], "2");
}

TEST_F(IoTest, TransactionsCommitRollBackOrAreAbandoned) {
    CreateContacts();
    const struct {
        const char* name;
        std::function<void(Database&)> finish;
        const char* rowsAfter;
    } cases[] = {
        {"commit", [](Database& db) { EXPECT_EQ(db.CommitTransaction(), E_SUCCESS); }, "1"},
        {"rollback", [](Database& db) { EXPECT_EQ(db.RollbackTransaction(), E_SUCCESS); }, "0"},
        {"destroyed while open", [](Database&) {}, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner scope destroys the database before the rows are counted. In the third case
            // nothing else ends the transaction, so the destructor has to roll it back.
            Database db;
            ASSERT_EQ(db.Construct(kDb, false), E_SUCCESS);
            // Removes the row the commit case leaves behind, so each case counts from zero.
            ASSERT_EQ(db.ExecuteSql(L"delete from EMERGENCY_CONTACT", true), E_SUCCESS);
            ASSERT_EQ(db.BeginTransaction(), E_SUCCESS);
            // The refusal must leave the first transaction open, since the insert and the finish
            // below depend on it.
            EXPECT_NE(db.BeginTransaction(), E_SUCCESS);  // no nesting
            ASSERT_EQ(db.ExecuteSql(L"INSERT INTO EMERGENCY_CONTACT (NAME) VALUES ('a')", true),
                      E_SUCCESS);
            c.finish(db);
        }
        EXPECT_EQ(RawRows("SELECT count(*) FROM EMERGENCY_CONTACT")[0][0], c.rowsAfter);
        EXPECT_FALSE(fs::exists(home.Home() / "kelvora.db-journal"));
    }
    Database db;
    ASSERT_EQ(db.Construct(kDb, false), E_SUCCESS);
    EXPECT_NE(db.CommitTransaction(), E_SUCCESS);  // none open
    EXPECT_NE(db.RollbackTransaction(), E_SUCCESS);
}

TEST_F(IoTest, StatementsRunAgainWithNewBindingsAndRowsMayOutliveTheirOwners) {
    Database db;
    ASSERT_EQ(db.Construct(kDb, true), E_SUCCESS);
    ASSERT_EQ(db.ExecuteSql(L"CREATE TABLE t (k, v); INSERT INTO t VALUES ('a', 1), ('b', 2), ('b', 3)",
                            true),
              E_SUCCESS);
    // Held as a plain pointer because the test deletes it by hand further down, while rows from it
    // are still around.
    auto* st = db.CreateStatementN(L"SELECT v FROM t WHERE k = ? ORDER BY v");
    ASSERT_NE(st, nullptr);
    auto count = [&](const wchar_t* key) {
        // Binding again replaces the old key. The enumerator of the previous call is already gone
        // by then, as it lives only inside the lambda.
        st->BindString(0, String(key));
        std::unique_ptr<DbEnumerator> rows(db.ExecuteStatementN(*st));
        int n = 0;
        while (rows && rows->MoveNext() == E_SUCCESS) ++n;
        return n;
    };
    EXPECT_EQ(count(L"b"), 2);
    EXPECT_EQ(count(L"a"), 1);
    EXPECT_EQ(count(L"none"), 0);
    ASSERT_EQ(st->BindNull(0), E_SUCCESS);
    EXPECT_EQ(db.ExecuteStatementN(*st), nullptr);  // NULL equals nothing

    // Rows of a statement that is gone fail instead of reading freed memory.
    st->BindString(0, String(L"b"));
    // Deliberately not in a unique_ptr: the order of the deletes is what is tested. The statement
    // goes first, and its rows must notice and still be deletable afterwards.
    DbEnumerator* orphan = db.ExecuteStatementN(*st);
    ASSERT_NE(orphan, nullptr);
    delete st;
    EXPECT_NE(orphan->MoveNext(), E_SUCCESS);
    delete orphan;

    // Rows of a query may outlive the database object.
    auto* dbp = new Database();
    ASSERT_EQ(dbp->Construct(kDb, false), E_SUCCESS);
    DbEnumerator* rows = dbp->QueryN(L"SELECT v FROM t ORDER BY v");
    ASSERT_NE(rows, nullptr);
    // Unlike the rows of a prepared statement, which end with it, rows from QueryN must keep what
    // they need alive: MoveNext still succeeds after this.
    delete dbp;
    EXPECT_EQ(rows->MoveNext(), E_SUCCESS);
    delete rows;
}

TEST_F(IoTest, AStatementBelongsToItsOwnDatabase) {
    Database a, b;
    ASSERT_EQ(a.Construct(L"/Home/a.db", true), E_SUCCESS);
    ASSERT_EQ(b.Construct(L"/Home/b.db", true), E_SUCCESS);
    // SELECT 1 needs no table, so the refusal by b can only be about whose statement it is.
    std::unique_ptr<DbStatement> st(a.CreateStatementN(L"SELECT 1"));
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(b.ExecuteStatementN(*st), nullptr);
    EXPECT_EQ(GetLastResult(), E_INVALID_ARG);
    // Being refused by b must not spoil the statement for a.
    std::unique_ptr<DbEnumerator> rows(a.ExecuteStatementN(*st));
    EXPECT_NE(rows, nullptr);
}

// Another process writing (its lock taken, not yet committed): reads go on,
// a write is waited for only briefly and then fails without a change. Once
// the lock goes, the same write works.
TEST_F(IoTest, AWriteLockAnotherProcessHoldsFailsTheWriteNotTheRead) {
    MakeRealDb(DbFile());
    const std::string bytes = kvtest::ReadAll(DbFile());
    {
        // BEGIN IMMEDIATE takes SQLite's reserved lock: other connections may read but not start
        // writing. The lock is held until the end of this scope.
        kvtest::HeldStore held(DbFile(), "BEGIN IMMEDIATE");
        ASSERT_TRUE(held.Held());
        Database db;
        ASSERT_EQ(db.Construct(kDb, false), E_SUCCESS) << "readers still get in";
        std::unique_ptr<DbEnumerator> rows(db.QueryN(L"select PASSWORD from PrivateInfo"));
        EXPECT_NE(rows, nullptr);
        // Ends our own read first, so that the failures below come from the other holder's lock.
        rows.reset();
        EXPECT_NE(db.BeginTransaction(), E_SUCCESS);
        EXPECT_NE(db.ExecuteSql(L"UPDATE PrivateInfo SET PASSWORD = '1'", true), E_SUCCESS);
    }
    // The file must match byte for byte, which shows that the refused write did not get partly
    // through.
    EXPECT_EQ(kvtest::ReadAll(DbFile()), bytes);
    Database db;
    ASSERT_EQ(db.Construct(kDb, false), E_SUCCESS);
    ASSERT_EQ(db.BeginTransaction(), E_SUCCESS);
    EXPECT_EQ(db.ExecuteSql(L"UPDATE PrivateInfo SET PASSWORD = '1'", true), E_SUCCESS);
    EXPECT_EQ(db.CommitTransaction(), E_SUCCESS);
}

TEST_F(IoTest, ConstructRefusesWhatIsNotAHealthyDatabaseAndLeavesItAlone) {
    const fs::path good = home.Root() / "good.db";
    MakeRealDb(good);
    const std::string db = kvtest::ReadAll(good);
    // Makes sure there are more than three pages of 4096 bytes, so page 2 exists and the truncated
    // copies really lose data.
    ASSERT_GT(db.size(), 3 * 4096u);
    std::string scribbled = db;
    for (std::size_t i = 4096; i < 4096 + 64; ++i) scribbled[i] = '\xA5';  // page 2's header
    std::string badRoot = db;
    // Page 1 starts with the 100-byte database header, and its b-tree header follows at offset
    // 100. Spoiling only that part leaves the file looking like SQLite at first sight, so checking
    // the signature alone is not enough.
    for (std::size_t i = 100; i < 108; ++i) badRoot[i] = '\x7F';  // the schema page's header

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text file", "These are my notes, not a database.\n"},
        {"header only", db.substr(0, 100)},
        {"truncated to half", db.substr(0, db.size() / 2)},
        {"truncated to one page", db.substr(0, 4096)},
        {"damaged page", scribbled},
        {"damaged schema page", badRoot},
        {"zeros", std::string(8192, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::TempHome::Write(DbFile(), c.bytes);
        // With create set, a bad file must not be taken for a missing one and replaced. Both ways
        // have to give E_DATABASE.
        for (bool create : {false, true}) {
            Database d;
            EXPECT_EQ(d.Construct(kDb, create), E_DATABASE) << "create=" << create;
            // A failed Construct leaves the object closed, so it cannot be used to write to the
            // damaged file.
            EXPECT_NE(d.ExecuteSql(L"CREATE TABLE x (a)", true), E_SUCCESS);
        }
        // Compared inside EXPECT_TRUE, so a failure does not print kilobytes of binary.
        EXPECT_TRUE(kvtest::ReadAll(DbFile()) == c.bytes);
        EXPECT_FALSE(fs::exists(home.Home() / "kelvora.db-journal"));
    }
    // The same bytes, whole, open fine.
    kvtest::TempHome::Write(DbFile(), db);
    Database d;
    // Same path, good contents: the refusals above were about the bytes and not about where the
    // file lies.
    EXPECT_EQ(d.Construct(kDb, false), E_SUCCESS);
}

// "Damaged" is said of damaged files only: a store another program holds
// locked is as good as ever and must not be taken for a lost one.
TEST_F(IoTest, ALockedStoreIsNotCalledDamaged) {
    MakeRealDb(DbFile());
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(DbFile().c_str(), &holder), SQLITE_OK);
    // With a rollback journal, an exclusive lock keeps readers out too, unlike the BEGIN IMMEDIATE
    // used earlier. Construct therefore cannot look inside the file to judge it.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        Database d;
        const result r = d.Construct(kDb, false);
        EXPECT_NE(r, E_SUCCESS);
        // E_DATABASE is the answer given for damaged files, so a caller that sets such a store
        // aside would lose a good one if a lock gave it too.
        EXPECT_NE(r, E_DATABASE);
    }
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    Database d;
    EXPECT_EQ(d.Construct(kDb, false), E_SUCCESS);
}

// The store holds a PIN digest and the contacts: owner-only from its first
// byte, its journal too (SQLite would make both 0644), and an older store
// left open is closed on the next open.
TEST_F(IoTest, StoresUnderHomeAreTheOwnersAlone) {
    // Fixes the mask at the usual 022. Under a stricter one such as 077, SQLite's default files
    // would be 0600 as well and the test would prove nothing. The old mask is put back at the end
    // because it belongs to the whole process.
    const mode_t savedMask = ::umask(022);
    auto modeOf = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()); };
    {
        Database db;
        ASSERT_EQ(db.Construct(kDb, true), E_SUCCESS);
        EXPECT_EQ(modeOf(DbFile()), 0600u);
        ASSERT_EQ(db.BeginTransaction(), E_SUCCESS);
        // The journal appears when a transaction first changes something, so its mode can be
        // checked only after this and before the commit removes it.
        ASSERT_EQ(db.ExecuteSql(L"CREATE TABLE t (a)", true), E_SUCCESS);
        ASSERT_TRUE(fs::exists(home.Home() / "kelvora.db-journal"));
        EXPECT_EQ(modeOf(home.Home() / "kelvora.db-journal"), 0600u);
        ASSERT_EQ(db.CommitTransaction(), E_SUCCESS);
    }
    // Plays the older store, readable by others. Opening it, with nothing written, must bring it
    // back to 0600.
    fs::permissions(DbFile(), fs::perms(0644), fs::perm_options::replace);
    {
        Database db;
        ASSERT_EQ(db.Construct(kDb, false), E_SUCCESS);
    }
    EXPECT_EQ(modeOf(DbFile()), 0600u);
    ::umask(savedMask);
}

TEST_F(IoTest, MoveTakesTheJournalAlongAndNeverReplaces) {
    const fs::path h = home.Home();
    kvtest::TempHome::Write(DbFile(), "damaged bytes");
    kvtest::TempHome::Write(h / "kelvora.db-journal", "its journal");
    kvtest::TempHome::Write(h / "taken", "keep me");
    kvtest::TempHome::Write(h / "half-journal", "keep me too");

    // A target that exists, for the file or for its journal: nothing moves.
    EXPECT_EQ(Database::Move(kDb, L"/Home/taken"), E_FILE_ALREADY_EXIST);
    // /Home/half itself is free, but half-journal, where the journal would go, is taken. Both
    // targets have to be checked before the first rename, or the database would move and leave its
    // journal behind.
    EXPECT_EQ(Database::Move(kDb, L"/Home/half"), E_FILE_ALREADY_EXIST);
    EXPECT_EQ(kvtest::ReadAll(DbFile()), "damaged bytes");
    EXPECT_EQ(kvtest::ReadAll(h / "kelvora.db-journal"), "its journal");
    EXPECT_EQ(kvtest::ReadAll(h / "taken"), "keep me");
    EXPECT_EQ(kvtest::ReadAll(h / "half-journal"), "keep me too");
    EXPECT_FALSE(fs::exists(h / "half"));

    ASSERT_EQ(Database::Move(kDb, L"/Home/kelvora.db.aside"), E_SUCCESS);
    EXPECT_FALSE(fs::exists(DbFile()));
    EXPECT_FALSE(fs::exists(h / "kelvora.db-journal"));
    EXPECT_EQ(kvtest::ReadAll(h / "kelvora.db.aside"), "damaged bytes");
    EXPECT_EQ(kvtest::ReadAll(h / "kelvora.db.aside-journal"), "its journal");

    // The file was moved away just above, so there is no source any more.
    EXPECT_EQ(Database::Move(kDb, L"/Home/again"), E_FILE_NOT_FOUND);
    // The target is held to the same roots as the source: going up with .. would put the store
    // beside the home folder.
    EXPECT_EQ(Database::Move(L"/Home/kelvora.db.aside", L"/Home/../out.db"), E_ILLEGAL_ACCESS);
    EXPECT_EQ(Database::Move(L"/Home", L"/Home/x"), E_INVALID_ARG);
}

TEST_F(IoTest, OpeningAMissingFileCreatesItOnlyWhenAsked) {
    Database db;
    EXPECT_EQ(db.Construct(kDb, false), E_FILE_NOT_FOUND);
    EXPECT_TRUE(fs::is_empty(home.Home()));
    EXPECT_FALSE(Database::Exists(kDb));

    // Into a folder that does not exist: fails, creates nothing.
    EXPECT_NE(db.Construct(L"/Home/Missing/kelvora.db", true), E_SUCCESS);
    EXPECT_TRUE(fs::is_empty(home.Home()));

    ASSERT_EQ(db.Construct(kDb, true), E_SUCCESS);
    EXPECT_NE(db.Construct(kDb, true), E_SUCCESS);  // already open
    EXPECT_TRUE(Database::Exists(kDb));
    EXPECT_FALSE(Database::Exists(L"/Home"));  // a folder is not a database
}

TEST_F(IoTest, DeleteRemovesTheFileAndItsLeftoverJournal) {
    { Database db; ASSERT_EQ(db.Construct(kDb, true), E_SUCCESS); }
    // Written after the database has closed, as a crash might leave it. SQLite looks for a journal
    // by the database's name, so one left here could be taken for that of a new store created
    // later.
    kvtest::TempHome::Write(home.Home() / "kelvora.db-journal", "stale");
    kvtest::TempHome::Write(home.Home() / "other.db", "keep");
    EXPECT_EQ(Database::Delete(kDb), E_SUCCESS);
    EXPECT_FALSE(fs::exists(DbFile()));
    EXPECT_FALSE(fs::exists(home.Home() / "kelvora.db-journal"));
    EXPECT_TRUE(fs::exists(home.Home() / "other.db"));
    EXPECT_EQ(Database::Delete(kDb), E_FILE_NOT_FOUND);
}

// ---- Directory and File ----

TEST_F(IoTest, DirectoryListsEntriesSortedWithKindAndSize) {
    ASSERT_EQ(Directory::Create(L"/Home/Record"), E_SUCCESS);
    EXPECT_EQ(Directory::Create(L"/Home/Record"), E_FILE_ALREADY_EXIST);
    const fs::path rec = home.Home() / "Record";
    // Names are compared character by character, not as numbers: after the common KV_2011 comes 1
    // in one and 3 in the other, so the longer name is first. The folder Old, made last, has to be
    // listed among the files by its name.
    kvtest::TempHome::Write(rec / "KV_201112252345.wav", "RIFF....");
    kvtest::TempHome::Write(rec / "KV_20113597.wav", "RIFF");
    kvtest::TempHome::Write(rec / "Zo\xC3\xAB.wav", "");
    fs::create_directory(rec / "Old");

    Directory dir;
    ASSERT_EQ(dir.Construct(L"/Home/Record"), E_SUCCESS);
    std::unique_ptr<DirEnumerator> e(dir.ReadN());
    ASSERT_NE(e, nullptr);
    std::vector<std::string> seen;
    while (e->MoveNext() == E_SUCCESS) {
        const DirEntry d = e->GetCurrentDirEntry();
        // Writes a folder as its name and a slash, and a file as its name and size in bytes, so
        // one comparison covers order, kind and size: "RIFF...." gives 8.
        seen.push_back(d.GetName().ToUtf8() + (d.IsDirectory() ? "/" : ":" + std::to_string(d.GetFileSize())));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"KV_201112252345.wav:8", "KV_20113597.wav:4", "Old/",
                                              "Zo\xC3\xAB.wav:0"}));
    EXPECT_NE(e->MoveNext(), E_SUCCESS);
    // Past the end there is no current entry, and asking for it gives an empty one instead of the
    // last one seen.
    EXPECT_TRUE(e->GetCurrentDirEntry().GetName().IsEmpty());
    // Goes back to before the first entry, so a MoveNext is needed before reading, as at the
    // start.
    e->Reset();
    ASSERT_EQ(e->MoveNext(), E_SUCCESS);
    EXPECT_EQ(e->GetCurrentDirEntry().GetName(), String(L"KV_201112252345.wav"));
}

TEST_F(IoTest, DirectoryConstructAndCreateFailures) {
    Directory dir;
    EXPECT_EQ(dir.Construct(L"/Home/Record"), E_FILE_NOT_FOUND);
    // Construct failed, so there is no folder to list and ReadN returns null.
    EXPECT_EQ(dir.ReadN(), nullptr);
    kvtest::TempHome::Write(home.Home() / "plain", "x");
    EXPECT_NE(dir.Construct(L"/Home/plain"), E_SUCCESS);

    // Without the second argument missing parents are an error, and not even the first of them may
    // be left behind.
    EXPECT_NE(Directory::Create(L"/Home/a/b/c"), E_SUCCESS);
    EXPECT_FALSE(fs::exists(home.Home() / "a"));
    EXPECT_EQ(Directory::Create(L"/Home/a/b/c", true), E_SUCCESS);
    EXPECT_TRUE(fs::is_directory(home.Home() / "a" / "b" / "c"));

    // An empty folder lists nothing.
    ASSERT_EQ(dir.Construct(L"/Home/a/b/c"), E_SUCCESS);
    std::unique_ptr<DirEnumerator> e(dir.ReadN());
    // An empty folder still gives an enumerator, unlike QueryN, which returns null when there are
    // no rows. Null from ReadN is thus kept for failure.
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->MoveNext(), E_SUCCESS);
}

TEST_F(IoTest, FileRemoveTakesFilesOnly) {
    fs::create_directories(home.Home() / "Record");
    kvtest::TempHome::Write(home.Home() / "Record" / "KV_1.wav", "RIFF");
    EXPECT_TRUE(File::IsFileExist(L"/Home/Record/KV_1.wav"));
    EXPECT_EQ(File::Remove(L"/Home/Record/KV_1.wav"), E_SUCCESS);
    EXPECT_FALSE(File::IsFileExist(L"/Home/Record/KV_1.wav"));
    EXPECT_EQ(File::Remove(L"/Home/Record/KV_1.wav"), E_FILE_NOT_FOUND);
    // A folder is refused and must still be there afterwards.
    EXPECT_NE(File::Remove(L"/Home/Record"), E_SUCCESS);
    EXPECT_TRUE(fs::is_directory(home.Home() / "Record"));
}

TEST_F(IoTest, PathsOutsideTheRootsAreRefusedEverywhere) {
    // A file beside the home folder that no application path may reach.
    const fs::path outside = home.Root() / "secret.db";
    MakeRealDb(outside);
    const std::string before = kvtest::ReadAll(outside);
    // And a shipped resource, which may be read but never changed.
    kvtest::TempHome::Write(home.Resources() / "res" / "a.png", "PNG");

    // Two paths climb out with .., the second from a deeper folder, and both would reach secret.db
    // if they were resolved. The others are a relative path, a host path, the home root in the
    // wrong case, and an empty one. The answer is E_ILLEGAL_ACCESS and not E_FILE_NOT_FOUND, so
    // the path is judged before the disk is asked.
    for (const wchar_t* p : {L"/Home/../secret.db", L"/Home/Record/../../secret.db", L"secret.db",
                             L"/etc/passwd", L"/home/kelvora.db", L""}) {
        SCOPED_TRACE(String(p).ToUtf8());
        Database db;
        EXPECT_EQ(db.Construct(p, false), E_ILLEGAL_ACCESS);
        // Creating is tried as well, since it could otherwise leave a new file outside the home
        // folder.
        EXPECT_EQ(db.Construct(p, true), E_ILLEGAL_ACCESS);
        EXPECT_EQ(Database::Delete(p), E_ILLEGAL_ACCESS);
        EXPECT_FALSE(Database::Exists(p));
        EXPECT_EQ(File::Remove(p), E_ILLEGAL_ACCESS);
        EXPECT_FALSE(File::IsFileExist(p));
        Directory dir;
        EXPECT_EQ(dir.Construct(p), E_ILLEGAL_ACCESS);
        EXPECT_EQ(Directory::Create(p), E_ILLEGAL_ACCESS);
    }
    // The file outside is a real, healthy database, so an open that got through would have
    // succeeded, and Delete or Remove would have taken the file away.
    EXPECT_TRUE(kvtest::ReadAll(outside) == before);

    // Reading a resource is allowed, removing it or creating beside it is not, and the file must
    // still be there after both attempts. Opening the folder counts as reading.
    EXPECT_TRUE(File::IsFileExist(L"/res/a.png"));
    EXPECT_EQ(File::Remove(L"/res/a.png"), E_ILLEGAL_ACCESS);
    EXPECT_EQ(Directory::Create(L"/Res/new"), E_ILLEGAL_ACCESS);
    EXPECT_TRUE(File::IsFileExist(L"/res/a.png"));
    Directory res;
    EXPECT_EQ(res.Construct(L"/res"), E_SUCCESS);
}

}  // namespace
