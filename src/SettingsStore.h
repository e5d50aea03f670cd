// The settings store: one SQLite file with the settings row (PrivateInfo), the
// emergency contacts (EMERGENCY_CONTACT) and the PIN screens' count of wrong
// PINs (PIN_ATTEMPTS). Its schema, its first row and every statement the
// screens run on it live here; the screens only say what they read or write.
#pragma once

#include <osp/base.h>
#include <osp/io.h>
#include <osp/ui.h>

#include <memory>
#include <vector>

class SettingsStore {
public:
    // Where the application keeps it.
    static const wchar_t* const DEFAULT_PATH;

    // The columns of the settings row, by their position in the table.
    enum Setting {
        PASSWORD = 1,
        EMER_SOUND_IDX = 2,
        EMER_MSG = 3,
        SENSOR_ADJUST = 4,
        MSG_POPUP = 5,
    };

    // The settings row as stored, each column as text.
    struct Settings {
        Osp::Base::String password;
        Osp::Base::String soundIdx;
        Osp::Base::String message;
        Osp::Base::String sensorAdjust;
        Osp::Base::String msgPopup;

        // How guard mode reads them: every stored value, however odd, gives a
        // guard that can act.
        // EMER_SOUND_IDX: 1, 2 or 3 as stored; anything else (0, out of range,
        // not a number) plays sound 1.
        int AlarmSound() const;
        // SENSOR_ADJUST: 1, 2 or 3 as stored; anything else judges at Normal (2).
        int Sensitivity() const;
        // EMER_MSG: the stored text; "0", an empty (or NULL) value or one of
        // only white space sends the default text.
        Osp::Base::String EmergencyMessage() const;
    };

    struct Contact {
        long long id = 0;
        Osp::Base::String name;
        Osp::Base::String phone;
    };

    // The wrong PINs typed in a row on the PIN screens and when (ms of the
    // device's wall clock) the wait they imposed ends; none when nothing is kept.
    struct PinAttempts {
        int wrongInARow = 0;
        long long waitUntilMs = 0;
    };

    // The emergency contacts as the set-up checks need them.
    struct ContactsCheck {
        bool readable = false;     // the query gave rows to look at
        bool failed = false;       // the store could not be read (not: holds none)
        bool firstNamed = false;   // the first row has a name
        bool anyNumber = false;    // some row has a phone number to send to
        // Guard mode can reach someone.
        bool Ready() const { return firstNamed && anyNumber; }
    };

    // What a read found. A query without a row is told apart from one that
    // failed.
    enum class Found { NOT_OPENED, FAILED, NO_ROWS, ROWS };
    // The store answered: with rows or with none (not busy, not unreadable).
    static bool Answered(Found found) { return found == Found::ROWS || found == Found::NO_ROWS; }

    // One change of the contacts in one transaction: nothing is kept unless
    // Commit succeeds (the transaction is abandoned when the edit goes).
    class ContactsEdit {
    public:
        // Opens only a store that exists.
        explicit ContactsEdit(const SettingsStore& store);
        ContactsEdit(const ContactsEdit&) = delete;
        ContactsEdit& operator=(const ContactsEdit&) = delete;

        bool Ready() const { return ready; }
        bool DeleteAll();
        // The one row of that _ID; false when it could not be deleted.
        bool Delete(long long id);
        bool Insert(const Osp::Base::String& name, const Osp::Base::String& phone);
        bool Commit();

    private:
        Osp::Io::Database db;
        std::unique_ptr<Osp::Io::DbStatement> insert;
        bool ready = false;
    };

    explicit SettingsStore(const Osp::Base::String& path = DEFAULT_PATH);

    const Osp::Base::String& Path() const { return path; }
    bool Exists() const;

    // ---- at start-up ----
    // A store damaged beyond reading is renamed "<path>.damaged-YYYYMMDD-hhmmss"
    // (true then); a busy or briefly unreadable one stays where it is.
    bool MoveAsideIfDamaged() const;
    // Makes sure the file and its tables exist (a store of an older version
    // gets the tables it lacks); a file this call created and could not
    // complete is removed again.
    bool CreateTables() const;
    // The settings table yields at least one row (creating the file if missing).
    bool HasSettingsRow() const;
    // Writes the first settings row, making the tables first if the file is missing.
    bool InsertFirstRow() const;

    // ---- the settings row ----
    // Should the table hold more than one row, the last one wins.
    Found ReadSettings(Settings& row) const;
    // One update of the row whose _ID is '1'; the value is bound, never pasted.
    bool WriteSetting(Setting column, const Osp::Base::String& value) const;
    // The row whose _ID is '1' holds exactly this value.
    bool SettingIs(Setting column, const Osp::Base::String& value) const;

    // ---- the PIN screens' count of wrong PINs ----
    // A store without the table (an older version's) reads as NO_ROWS.
    Found ReadPinAttempts(PinAttempts& attempts) const;
    // Makes the table first where an older version's store lacks it.
    bool WritePinAttempts(const PinAttempts& attempts) const;

    // ---- the emergency contacts ----
    // Every row, in row order.
    Found ReadContacts(std::vector<Contact>& rows) const;
    ContactsCheck CheckContacts() const;
    // The phone number of every row, in row order: whom an emergency SMS goes to.
    std::vector<Osp::Base::String> ReadPhoneNumbers() const;
    // The same, told apart from a store that could not be read (false: busy,
    // unreadable; `phones` is left as it was).
    bool ReadPhoneNumbers(std::vector<Osp::Base::String>& phones) const;

private:
    Osp::Base::String path;
};

// How a screen's read ends: true when it read rows; a query that gave none (or
// failed) asks for a redraw of `screen` first, a store that did not open not.
bool ReadGaveRows(SettingsStore::Found found, Osp::Ui::Control& screen);
