// Where the phone is, from the modem through ModemManager's Location
// interface: Setup with the 3GPP cell source (and GPS raw where the modem
// offers it) and the location signalled, GetLocation at once, then each
// change of the Location property. A fix is the GPS position when there is
// one, with the serving cell (MCC, MNC, LAC, cell id) whenever it is known.
// Stop puts back the sources that were on before (GeoClue may use them).
#pragma once

#include "device/Device.h"
#include "device/phone/LocationFeed.h"

#include <gio/gio.h>

#include <string>

namespace kv {

class ModemLocation : public phone::BusLocationSource {
public:
    ModemLocation();

    std::string Name() const override { return "modem"; }

    struct Modem;  // worker-thread state
};

namespace mm {
inline constexpr const char* kLocationIface = "org.freedesktop.ModemManager1.Modem.Location";
inline constexpr unsigned kSource3gpp = 1;    // MM_MODEM_LOCATION_SOURCE_3GPP_LAC_CI
inline constexpr unsigned kSourceGpsRaw = 2;  // MM_MODEM_LOCATION_SOURCE_GPS_RAW
// GPS raw gives no accuracy of its own: a phone receiver's usual fix.
inline constexpr double kGpsRawAccuracyM = 30;
}  // namespace mm

// The 3GPP source's value "MCC,MNC,LAC,CI,TAC" (LAC, CI, TAC in hex) as the
// cell's codes, LAC and cell id in decimal as cell databases list them (the
// tracking area code stands in for a LAC of 0 on LTE); false when it is not
// a cell.
bool ParseModemCell(const std::string& value, LocationFix::Cell& cell);
// What a GetLocation answer or the Location property (a{uv}) says: false
// when it holds neither a cell nor a GPS position. `nowEpochMs` dates a
// cell, and the day of a GPS fix (which gives only its time of day).
bool ReadModemLocation(GVariant* location, std::int64_t nowEpochMs, LocationFix& fix);

}  // namespace kv
