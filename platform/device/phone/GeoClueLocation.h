// Where the phone is, from GeoClue on the system bus: a client of the
// manager's (GetClient) named by the application's desktop id (GeoClue
// refuses a client without one), asking for the exact level and a distance
// threshold, its LocationUpdated listened for before Start; each new
// Location object's latitude, longitude, accuracy and time is a fix. A
// refusal (no agent, the location setting off), GeoClue not running or
// going away, or the client stopped by GeoClue is the source giving up.
#pragma once

#include "device/phone/LocationFeed.h"

namespace kv::phone {

class GeoClueLocation : public BusLocationSource {
public:
    GeoClueLocation();

    std::string Name() const override { return "geoclue"; }

    // What GeoClue is told of the application and what it wants.
    static constexpr const char* kDesktopId = "org.kelvora.Kelvora";
    static constexpr unsigned kAccuracyExact = 8;
    // Metres the phone must move before GeoClue tells again: well under the
    // move that is worth a text.
    static constexpr unsigned kDistanceThresholdM = 10;

    struct Client;  // worker-thread state
};

}  // namespace kv::phone
