#include "SettingsStore.h"

#include <osp/system.h>

#include <climits>
#include <limits>
#include <memory>

using namespace Osp::Base;
using namespace Osp::Io;

const wchar_t* const SettingsStore::DEFAULT_PATH = L"/Home/kelvora.db";

namespace {

const wchar_t* const SQL_CREATE_PRIVATE_INFO =
    L"CREATE TABLE IF NOT EXISTS PrivateInfo ( _ID INTEGER PRIMARY KEY AUTOINCREMENT, PASSWORD VARCHAR(4), "
    L"EMER_SOUND_IDX VARCHAR(1), EMER_MSG VARCHAR(100), SENSOR_ADJUST VARCHAR(1), MSG_POPUP VARCHAR(1) )";
const wchar_t* const SQL_CREATE_EMERGENCY_CONTACT =
    L"CREATE TABLE IF NOT EXISTS EMERGENCY_CONTACT ( _ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME VARCHAR(20), "
    L"PHONE VARCHAR(20) )";
// Kept apart from the settings row, whose columns readers take by position.
const wchar_t* const SQL_CREATE_PIN_ATTEMPTS =
    L"CREATE TABLE IF NOT EXISTS PIN_ATTEMPTS ( _ID INTEGER PRIMARY KEY, WRONG_IN_A_ROW VARCHAR(10), "
    L"WAIT_UNTIL VARCHAR(20) )";
const wchar_t* const SQL_HAS_PIN_ATTEMPTS =
    L"select name from sqlite_master where type = 'table' and name = 'PIN_ATTEMPTS'";
const wchar_t* const SQL_SELECT_PIN_ATTEMPTS = L"select WRONG_IN_A_ROW, WAIT_UNTIL from PIN_ATTEMPTS where _ID = 1";
const wchar_t* const SQL_WRITE_PIN_ATTEMPTS =
    L"INSERT OR REPLACE INTO PIN_ATTEMPTS ( _ID, WRONG_IN_A_ROW, WAIT_UNTIL ) VALUES ( 1, ?, ? )";
const wchar_t* const SQL_INSERT_FIRST_ROW =
    L"INSERT INTO PrivateInfo ( _ID, PASSWORD, EMER_SOUND_IDX, EMER_MSG, SENSOR_ADJUST, MSG_POPUP ) "
    L"VALUES ( '1', '0', '0', '0', '0', '1' )";
const wchar_t* const SQL_SELECT_PRIVATE_INFO = L"select * from PrivateInfo";
const wchar_t* const SQL_SELECT_CONTACTS = L"select * from EMERGENCY_CONTACT";
const wchar_t* const SQL_DELETE_ALL_CONTACTS = L"delete from EMERGENCY_CONTACT";
const wchar_t* const SQL_DELETE_CONTACT = L"delete from EMERGENCY_CONTACT where _ID = ?";
const wchar_t* const SQL_INSERT_CONTACT = L"INSERT INTO EMERGENCY_CONTACT ( NAME, PHONE ) VALUES ( ?, ? )";

const wchar_t* const DEFAULT_EMER_MSG = L"HELP! I'm in danger. Please contact me ASAP.";

constexpr int COL_ID = 0;
constexpr int COL_CONTACT_NAME = 1;
constexpr int COL_CONTACT_PHONE = 2;

// The settings columns by position; only these names ever enter a statement.
const wchar_t* ColumnName(SettingsStore::Setting column) {
    switch (column) {
        case SettingsStore::PASSWORD: return L"PASSWORD";
        case SettingsStore::EMER_SOUND_IDX: return L"EMER_SOUND_IDX";
        case SettingsStore::EMER_MSG: return L"EMER_MSG";
        case SettingsStore::SENSOR_ADJUST: return L"SENSOR_ADJUST";
        case SettingsStore::MSG_POPUP: return L"MSG_POPUP";
    }
    return nullptr;
}

// A statement naming one settings column; empty for a column there is not.
String WithColumn(const wchar_t* before, SettingsStore::Setting column, const wchar_t* after) {
    const wchar_t* name = ColumnName(column);
    if (name == nullptr) return String();
    String sql(before);
    sql.Append(name);
    sql.Append(after);
    return sql;
}

// 1 to 3 as stored, else `fallback`.
int ChoiceFromStore(const String& stored, int fallback) {
    int value = 0;
    if (Integer::Parse(stored, value) != E_SUCCESS) return fallback;
    return value >= 1 && value <= 3 ? value : fallback;
}

// Unicode's white space, as a keyboard may type it (no-break and ideographic
// spaces too).
bool IsWhiteSpace(char16_t c) {
    return (c >= u'\t' && c <= u'\r') || c == u' ' || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsBlank(const String& text) {
    for (char16_t c : text.Utf16())
        if (!IsWhiteSpace(c)) return false;
    return true;
}

// Where a store that can no longer be read is kept: beside it, named after
// the moment it was found, e.g. "/Home/kelvora.db.damaged-20110305-090700".
String DamagedPath(const String& path, const DateTime& when) {
    String stamp;
    stamp.Format(32, L".damaged-%04d%02d%02d-%02d%02d%02d", when.GetYear(), when.GetMonth(), when.GetDay(),
                 when.GetHour(), when.GetMinute(), when.GetSecond());
    String aside = path;
    aside.Append(stamp);
    return aside;
}

// Runs a prepared statement with its parameters already bound.
bool Execute(Database& db, DbStatement& statement) {
    delete db.ExecuteStatementN(statement);
    return GetLastResult() == E_SUCCESS;
}

// Opens the store without creating it and runs a query: its rows, or how it
// came to give none.
SettingsStore::Found Query(const String& path, const String& sql, Database& db, std::unique_ptr<DbEnumerator>& rows) {
    if (db.Construct(path, false) != E_SUCCESS) return SettingsStore::Found::NOT_OPENED;
    rows.reset(db.QueryN(sql));
    if (rows != nullptr) return SettingsStore::Found::ROWS;
    return GetLastResult() == E_SUCCESS ? SettingsStore::Found::NO_ROWS : SettingsStore::Found::FAILED;
}

}  // namespace

// ---- the settings row's columns as read ----

int SettingsStore::Settings::AlarmSound() const { return ChoiceFromStore(soundIdx, 1); }

int SettingsStore::Settings::Sensitivity() const { return ChoiceFromStore(sensorAdjust, 2); }

String SettingsStore::Settings::EmergencyMessage() const {
    if (IsBlank(message) || message == String(L"0")) return String(DEFAULT_EMER_MSG);
    return message;
}

// ---- the store ----

SettingsStore::SettingsStore(const String& path) : path(path) {}

bool SettingsStore::Exists() const { return Database::Exists(path); }

bool SettingsStore::MoveAsideIfDamaged() const {
    if (!Database::Exists(path)) return false;
    {
        Database db;
        // Only a file that is not a database, or a damaged one: a store that
        // is busy or unreadable for now stays where it is.
        if (db.Construct(path, false) != E_DATABASE) return false;
    }
    DateTime now;
    if (Osp::System::SystemTime::GetCurrentTime(now) != E_SUCCESS) return false;
    return Database::Move(path, DamagedPath(path, now)) == E_SUCCESS;
}

bool SettingsStore::CreateTables() const {
    bool existed = Database::Exists(path);
    bool made = false;
    {
        Database db;
        // A new store gets its first row in the same transaction: one write
        // to the disk at first start, and never tables without the row.
        if (db.Construct(path, true) == E_SUCCESS && db.BeginTransaction() == E_SUCCESS &&
            db.ExecuteSql(SQL_CREATE_PRIVATE_INFO, true) == E_SUCCESS &&
            db.ExecuteSql(SQL_CREATE_EMERGENCY_CONTACT, true) == E_SUCCESS &&
            db.ExecuteSql(SQL_CREATE_PIN_ATTEMPTS, true) == E_SUCCESS &&
            (existed || db.ExecuteSql(SQL_INSERT_FIRST_ROW, true) == E_SUCCESS) &&
            db.CommitTransaction() == E_SUCCESS)
            made = true;
    }  // closed here, so a half-made file can be deleted below
    if (made) return true;
    // Only a file this call created is removed; an existing one holds the
    // user's settings even if it cannot be read now.
    if (!existed) Database::Delete(path);
    return false;
}

bool SettingsStore::HasSettingsRow() const {
    Database db;
    if (db.Construct(path, true) != E_SUCCESS) return false;
    std::unique_ptr<DbEnumerator> rows(db.QueryN(SQL_SELECT_PRIVATE_INFO));
    return rows != nullptr;
}

bool SettingsStore::InsertFirstRow() const {
    if (!Database::Exists(path) && !CreateTables()) return false;
    Database db;
    if (db.Construct(path, true) != E_SUCCESS) return false;
    if (db.BeginTransaction() != E_SUCCESS) return false;
    if (db.ExecuteSql(SQL_INSERT_FIRST_ROW, true) != E_SUCCESS) return false;
    return db.CommitTransaction() == E_SUCCESS;
}

SettingsStore::Found SettingsStore::ReadSettings(Settings& row) const {
    Database db;
    std::unique_ptr<DbEnumerator> rows;
    const Found found = Query(path, SQL_SELECT_PRIVATE_INFO, db, rows);
    if (found != Found::ROWS) return found;
    while (rows->MoveNext() == E_SUCCESS) {
        rows->GetStringAt(PASSWORD, row.password);
        rows->GetStringAt(EMER_SOUND_IDX, row.soundIdx);
        rows->GetStringAt(EMER_MSG, row.message);
        rows->GetStringAt(SENSOR_ADJUST, row.sensorAdjust);
        rows->GetStringAt(MSG_POPUP, row.msgPopup);
    }
    return Found::ROWS;
}

bool SettingsStore::WriteSetting(Setting column, const String& value) const {
    const String sql = WithColumn(L"UPDATE PrivateInfo SET ", column, L" = ? WHERE _ID = '1'");
    if (sql.IsEmpty()) return false;
    Database db;
    if (db.Construct(path, false) != E_SUCCESS) return false;
    if (db.BeginTransaction() != E_SUCCESS) return false;
    std::unique_ptr<DbStatement> statement(db.CreateStatementN(sql));
    if (statement == nullptr) return false;
    if (statement->BindString(0, value) != E_SUCCESS || !Execute(db, *statement)) return false;
    statement.reset();
    // Closing the database without a commit abandons the transaction.
    return db.CommitTransaction() == E_SUCCESS;
}

bool SettingsStore::SettingIs(Setting column, const String& value) const {
    const String sql = WithColumn(L"select ", column, L" from PrivateInfo where _ID = '1'");
    if (sql.IsEmpty()) return false;
    Database db;
    if (db.Construct(path, false) != E_SUCCESS) return false;
    std::unique_ptr<DbEnumerator> rows(db.QueryN(sql));
    String stored;
    return rows != nullptr && rows->MoveNext() == E_SUCCESS && rows->GetStringAt(0, stored) == E_SUCCESS &&
           stored == value;
}

SettingsStore::Found SettingsStore::ReadPinAttempts(PinAttempts& attempts) const {
    Database db;
    std::unique_ptr<DbEnumerator> rows;
    Found found = Query(path, SQL_HAS_PIN_ATTEMPTS, db, rows);
    if (found != Found::ROWS) return found;
    rows.reset(db.QueryN(SQL_SELECT_PIN_ATTEMPTS));
    if (rows == nullptr) return GetLastResult() == E_SUCCESS ? Found::NO_ROWS : Found::FAILED;
    if (rows->MoveNext() != E_SUCCESS) return Found::FAILED;
    long long wrong = 0, until = 0;
    // A value that is not a number counts as nothing kept.
    if (rows->GetInt64At(0, wrong) != E_SUCCESS || wrong < 0 || wrong > INT_MAX) wrong = 0;
    if (rows->GetInt64At(1, until) != E_SUCCESS || until < 0) until = 0;
    attempts.wrongInARow = static_cast<int>(wrong);
    attempts.waitUntilMs = until;
    return Found::ROWS;
}

bool SettingsStore::WritePinAttempts(const PinAttempts& attempts) const {
    Database db;
    if (db.Construct(path, false) != E_SUCCESS) return false;
    if (db.BeginTransaction() != E_SUCCESS) return false;
    if (db.ExecuteSql(SQL_CREATE_PIN_ATTEMPTS, true) != E_SUCCESS) return false;
    std::unique_ptr<DbStatement> statement(db.CreateStatementN(SQL_WRITE_PIN_ATTEMPTS));
    if (statement == nullptr) return false;
    String wrong, until;
    wrong.Append(attempts.wrongInARow);
    until.Append(attempts.waitUntilMs);
    if (statement->BindString(0, wrong) != E_SUCCESS || statement->BindString(1, until) != E_SUCCESS ||
        !Execute(db, *statement))
        return false;
    statement.reset();
    return db.CommitTransaction() == E_SUCCESS;
}

SettingsStore::Found SettingsStore::ReadContacts(std::vector<Contact>& contacts) const {
    Database db;
    std::unique_ptr<DbEnumerator> rows;
    const Found found = Query(path, SQL_SELECT_CONTACTS, db, rows);
    if (found != Found::ROWS) return found;
    while (rows->MoveNext() == E_SUCCESS) {
        Contact contact;
        rows->GetInt64At(COL_ID, contact.id);
        rows->GetStringAt(COL_CONTACT_NAME, contact.name);
        rows->GetStringAt(COL_CONTACT_PHONE, contact.phone);
        contacts.push_back(contact);
    }
    return Found::ROWS;
}

SettingsStore::ContactsCheck SettingsStore::CheckContacts() const {
    ContactsCheck check;
    std::vector<Contact> contacts;
    const Found found = ReadContacts(contacts);
    check.failed = !Answered(found);
    if (found != Found::ROWS) return check;
    check.readable = true;
    check.firstNamed = !contacts.empty() && !contacts.front().name.IsEmpty();
    // A contact picked from a card without a number has none to send to.
    for (const Contact& contact : contacts)
        if (!IsBlank(contact.phone)) check.anyNumber = true;
    return check;
}

std::vector<String> SettingsStore::ReadPhoneNumbers() const {
    std::vector<String> phones;
    ReadPhoneNumbers(phones);
    return phones;
}

bool SettingsStore::ReadPhoneNumbers(std::vector<String>& phones) const {
    std::vector<Contact> contacts;
    const Found found = ReadContacts(contacts);
    if (!Answered(found)) return false;
    phones.clear();
    for (const Contact& contact : contacts) phones.push_back(contact.phone);
    return true;
}

// ---- a change of the contacts ----

SettingsStore::ContactsEdit::ContactsEdit(const SettingsStore& store) {
    ready = store.Exists() && db.Construct(store.Path(), true) == E_SUCCESS && db.BeginTransaction() == E_SUCCESS;
    if (ready) insert.reset(db.CreateStatementN(SQL_INSERT_CONTACT));
    ready = insert != nullptr;
}

bool SettingsStore::ContactsEdit::DeleteAll() {
    return ready && db.ExecuteSql(SQL_DELETE_ALL_CONTACTS, true) == E_SUCCESS;
}

bool SettingsStore::ContactsEdit::Delete(long long id) {
    // Row ids count up from 1; one beyond an int was never read from this store.
    if (!ready || id < 1 || id > std::numeric_limits<int>::max()) return false;
    std::unique_ptr<DbStatement> statement(db.CreateStatementN(SQL_DELETE_CONTACT));
    return statement != nullptr && statement->BindInt(0, static_cast<int>(id)) == E_SUCCESS && Execute(db, *statement);
}

bool SettingsStore::ContactsEdit::Insert(const String& name, const String& phone) {
    return ready && insert->BindString(0, name) == E_SUCCESS &&
           insert->BindString(1, phone) == E_SUCCESS && Execute(db, *insert);
}

bool SettingsStore::ContactsEdit::Commit() {
    if (!ready) return false;
    insert.reset();
    ready = false;
    return db.CommitTransaction() == E_SUCCESS;
}

bool ReadGaveRows(SettingsStore::Found found, Osp::Ui::Control& screen) {
    if (found == SettingsStore::Found::ROWS) return true;
    if (found != SettingsStore::Found::NOT_OPENED) screen.RequestRedraw(true);
    return false;
}
