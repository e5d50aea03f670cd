// Storage: SQL databases, folders and files.
#pragma once

#include <osp/base.h>

#include <vector>

typedef struct sqlite3 sqlite3;
typedef struct sqlite3_stmt sqlite3_stmt;

namespace Osp::Io {

using Osp::Base::result;
using Osp::Base::String;

class DbEnumerator;

// A prepared statement with parameters bound by position (from 0).
class DbStatement : public Osp::Base::Object {
public:
    ~DbStatement() override;
    result BindString(int columnIndex, const String& value);
    result BindInt(int columnIndex, int value);
    result BindNull(int columnIndex);

private:
    friend class Database;
    friend class DbEnumerator;
    DbStatement() = default;
    sqlite3_stmt* stmt_ = nullptr;
    DbEnumerator* rows_ = nullptr;  // the live enumerator over this statement, if any
};

// Rows of a query. MoveNext gives 0 while a row is current.
class DbEnumerator : public Osp::Base::Object {
public:
    ~DbEnumerator() override;
    result MoveNext();
    result Reset();
    int GetColumnCount() const;
    result GetStringAt(int columnIndex, String& value) const;
    result GetIntAt(int columnIndex, int& value) const;
    result GetInt64At(int columnIndex, long long& value) const;

private:
    friend class Database;
    friend class DbStatement;
    DbEnumerator() = default;
    sqlite3_stmt* stmt_ = nullptr;
    bool owned_ = true;      // statement finalized with the enumerator
    bool firstPending_ = false;  // the first row was stepped already
    bool onRow_ = false;
    bool done_ = false;          // past the last row (until Reset)
    DbStatement* source_ = nullptr;  // the statement lent to us when not owned
};

// One SQLite file. Destroying the object closes it and abandons an open
// transaction.
class Database : public Osp::Base::Object {
public:
    Database();
    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // E_DATABASE: the file is not a database or is damaged (never said of a
    // store that is only busy or cannot be read now). A file made under
    // "/Home" is the owner's alone, and so are its journals.
    result Construct(const String& dbPath, bool createIfNotExist);
    static bool Exists(const String& dbPath);
    static result Delete(const String& dbPath);
    // Renames a database with the side files SQLite keeps beside it; never
    // replaces an existing file (E_FILE_ALREADY_EXIST).
    static result Move(const String& fromPath, const String& toPath);

    result BeginTransaction();
    result CommitTransaction();
    result RollbackTransaction();
    result ExecuteSql(const String& sql, bool autoCommit);
    // The rows of a query, or null when it yields none (or fails).
    DbEnumerator* QueryN(const String& sql);
    DbStatement* CreateStatementN(const String& sql);
    // Runs a statement; the rows of a query (null when none), null otherwise.
    DbEnumerator* ExecuteStatementN(const DbStatement& statement);

private:
    // Waits a little for another process's lock, within what is left of
    // this connection's budget.
    static int WaitForLock(void* database, int attempts);

    sqlite3* db_ = nullptr;
    bool inTransaction_ = false;
    long long lockWaitedUs_ = 0;  // spent waiting for locks, over the connection's life
};

class DirEntry : public Osp::Base::Object {
public:
    DirEntry() = default;
    DirEntry(const String& name, bool isDirectory, long long size)
        : name_(name), dir_(isDirectory), size_(size) {}
    String GetName() const { return name_; }
    bool IsDirectory() const { return dir_; }
    long long GetFileSize() const { return size_; }

private:
    String name_;
    bool dir_ = false;
    long long size_ = 0;
};

class DirEnumerator : public Osp::Base::Object {
public:
    explicit DirEnumerator(std::vector<DirEntry> entries) : entries_(std::move(entries)) {}
    result MoveNext();
    result Reset();
    DirEntry GetCurrentDirEntry() const;

private:
    std::vector<DirEntry> entries_;
    int index_ = -1;
};

class Directory : public Osp::Base::Object {
public:
    result Construct(const String& dirPath);
    // The entries of the folder (without "." and ".."), sorted by name.
    DirEnumerator* ReadN();
    static result Create(const String& dirPath, bool createParentDirectories = false);

private:
    std::string real_;
    bool constructed_ = false;
};

class File {
public:
    static result Remove(const String& filePath);
    static bool IsFileExist(const String& filePath);
};

}  // namespace Osp::Io
