/*
 * Turns the text in the settings store into values guard mode can act on, and sums up the contact
 * table in one pass. The two number readers share one parse and range check and differ only in
 * their fallback.
 */
#include "GuardSettings.h"

#include <memory>

using namespace Osp::Base;
using namespace Osp::Io;

namespace {

const wchar_t* const DEFAULT_EMER_MSG = L"HELP! I'm in danger. Please contact me ASAP.";

constexpr int COL_CONTACT_NAME = 1;
constexpr int COL_CONTACT_PHONE = 2;

// 1 to 3 as stored, else `fallback`.
int ChoiceFromStore(const String& stored, int fallback) {
    // "3" gives 3; "7" parses but is out of range, so it gives the fallback, as text that fails to
    // parse does.
    int value = 0;
    if (Integer::Parse(stored, value) != E_SUCCESS) return fallback;
    return value >= 1 && value <= 3 ? value : fallback;
}

// An empty text is blank too: the loop finds nothing to reject.
bool IsBlank(const String& text) {
    for (char16_t c : text.Utf16())
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
    return true;
}

}  // namespace

int SoundNumberFromStore(const String& stored) { return ChoiceFromStore(stored, 1); }

int SensitivityFromStore(const String& stored) { return ChoiceFromStore(stored, 2); }

String EmergencyMessageFromStore(const String& stored) {
    if (stored.IsEmpty() || stored == String(L"0")) return String(DEFAULT_EMER_MSG);
    return stored;
}

EmergencyContactsOnFile ReadEmergencyContacts(Database& db) {
    EmergencyContactsOnFile found;
    std::unique_ptr<DbEnumerator> rows(db.QueryN(L"select * from EMERGENCY_CONTACT"));
    if (rows == nullptr) return found;
    found.readable = true;
    bool first = true;
    while (rows->MoveNext() == E_SUCCESS) {
        String name, phone;
        // Only the first row decides this, so a nameless first contact keeps Ready() false
        // whatever later rows hold.
        if (first) found.firstNamed = rows->GetStringAt(COL_CONTACT_NAME, name) == E_SUCCESS && !name.IsEmpty();
        first = false;
        // A contact picked from a card without a number has none to send to.
        if (rows->GetStringAt(COL_CONTACT_PHONE, phone) == E_SUCCESS && !IsBlank(phone)) found.anyNumber = true;
    }
    return found;
}
