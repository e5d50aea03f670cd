// How guard mode reads what the settings store holds: every stored value,
// however odd, gives a guard that can act.
#pragma once

#include <osp/base.h>
#include <osp/io.h>

// EMER_SOUND_IDX: 1, 2 or 3 as stored; anything else (0, out of range, not a
// number) plays sound 1.
int SoundNumberFromStore(const Osp::Base::String& stored);

// SENSOR_ADJUST: 1, 2 or 3 as stored; anything else judges at Normal (2).
int SensitivityFromStore(const Osp::Base::String& stored);

// EMER_MSG: the stored text; "0" or an empty (or NULL) value sends the
// default text.
Osp::Base::String EmergencyMessageFromStore(const Osp::Base::String& stored);

// The emergency contacts as the set-up checks need them.
struct EmergencyContactsOnFile {
    bool readable = false;     // the query gave rows to look at
    bool firstNamed = false;   // the first row has a name
    bool anyNumber = false;    // some row has a phone number to send to
    // Guard mode can reach someone.
    bool Ready() const { return firstNamed && anyNumber; }
};

// Reads "select * from EMERGENCY_CONTACT" on an open store.
EmergencyContactsOnFile ReadEmergencyContacts(Osp::Io::Database& db);
