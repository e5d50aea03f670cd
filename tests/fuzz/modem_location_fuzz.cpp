// Any bytes as what the modem says of its location: as the 3GPP source's
// text, and as the a{uv} of GetLocation or the Location property (GVariant's
// serialised form, as it comes off the bus). A cell is read as its codes in
// digits or not at all; a position is one on the globe.
#include "FuzzCheck.h"
#include "device/modem/ModemLocation.h"

#include <gio/gio.h>

#include <cmath>
#include <cstdint>
#include <string>

using kvfuzz::Check;

namespace {

bool Digits(const std::string& s, std::size_t min, std::size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

void CheckCell(const kv::LocationFix::Cell& cell) {
    Check(Digits(cell.mcc, 3, 3) && Digits(cell.mnc, 2, 3), "a cell's MCC or MNC is not its digits");
    Check(Digits(cell.lac, 1, 10) && Digits(cell.cellId, 1, 10) && cell.cellId != "0",
          "a cell's LAC or id is not a decimal number");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv::LocationFix::Cell cell;
    if (kv::ParseModemCell(std::string(reinterpret_cast<const char*>(data), size), cell)) CheckCell(cell);

    GBytes* bytes = g_bytes_new(data, size);
    GVariant* location = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("a{uv}"), bytes, FALSE));
    kv::LocationFix fix;
    const std::int64_t now = 1700000000000;
    const bool any = kv::ReadModemLocation(location, now, fix);
    Check(any == (fix.hasCoordinates || fix.cell.has_value()), "the answer and the fix disagree");
    if (fix.cell) CheckCell(*fix.cell);
    if (fix.hasCoordinates) {
        Check(std::fabs(fix.latitude) <= 90 && std::fabs(fix.longitude) <= 180, "a position off the globe");
        Check(fix.accuracyM > 0, "a position without an accuracy");
        Check(fix.epochMs > now - 86400000 && fix.epochMs <= now + 60000, "a GPS time more than a day away");
    } else {
        Check(fix.epochMs == now, "a cell not dated now");
    }
    g_variant_unref(location);
    g_bytes_unref(bytes);
    return 0;
}
