// Settings stores for tests and benchmarks: the two tables laid out as the
// application makes them, holding the rows a case needs. Written here on its
// own, not taken from the application, so a change of the stored layout shows.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvtest {

// A quoted SQL literal (or NULL); the tests' own values only.
inline std::string SqlText(const std::optional<std::string>& v) {
    if (!v) return "NULL";
    std::string out = "'";
    for (char c : *v) {
        if (c == '\'') out += "''";
        else out += c;
    }
    return out + "'";
}

inline constexpr const char* SETTINGS_TABLE_SQL =
    "CREATE TABLE IF NOT EXISTS PrivateInfo ( _ID INTEGER PRIMARY KEY AUTOINCREMENT, PASSWORD VARCHAR(4), "
    "EMER_SOUND_IDX VARCHAR(1), EMER_MSG VARCHAR(100), SENSOR_ADJUST VARCHAR(1), MSG_POPUP VARCHAR(1) );";
inline constexpr const char* CONTACTS_TABLE_SQL =
    "CREATE TABLE IF NOT EXISTS EMERGENCY_CONTACT ( _ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME VARCHAR(20), "
    "PHONE VARCHAR(20) );";

// The settings row; the defaults are the application's first row.
struct SettingsRow {
    std::optional<std::string> password = "0";
    std::optional<std::string> soundIdx = "0";
    std::optional<std::string> emerMsg = "0";
    std::optional<std::string> sensorAdjust = "0";
    std::optional<std::string> msgPopup = "1";
};

struct ContactRow {
    std::optional<std::string> name;
    std::optional<std::string> phone;
};

inline std::string SettingsRowSql(const SettingsRow& row) {
    return "INSERT INTO PrivateInfo VALUES ('1', " + SqlText(row.password) + ", " + SqlText(row.soundIdx) + ", " +
           SqlText(row.emerMsg) + ", " + SqlText(row.sensorAdjust) + ", " + SqlText(row.msgPopup) + ");";
}

inline std::string ContactRowSql(const ContactRow& row) {
    return "INSERT INTO EMERGENCY_CONTACT ( NAME, PHONE ) VALUES ( " + SqlText(row.name) + ", " +
           SqlText(row.phone) + " );";
}

// Both tables, the settings row unless there is none, then the contacts.
inline std::string StoreSql(const std::optional<SettingsRow>& settings,
                            const std::vector<ContactRow>& contacts = {}) {
    std::string sql = std::string(SETTINGS_TABLE_SQL) + CONTACTS_TABLE_SQL;
    if (settings) sql += SettingsRowSql(*settings);
    for (const ContactRow& contact : contacts) sql += ContactRowSql(contact);
    return sql;
}

// Runs `sql` on the file at `db`, made when missing; false on any failure.
inline bool WriteStore(const std::filesystem::path& db, const std::string& sql) {
    sqlite3* handle = nullptr;
    const bool ok = sqlite3_open(db.c_str(), &handle) == SQLITE_OK &&
                    sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(handle);
    return ok;
}

}  // namespace kvtest
