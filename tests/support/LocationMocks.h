// The project's GeoClue and ModemManager mocks (python3-dbusmock, templates
// in tests/mocks/) on one private system bus, for what finds where the phone
// is: either, both or neither may be started, and everything on the bus is
// stopped by PID at the end.
#pragma once

#include "support/PrivateBus.h"

#include <string>
#include <utility>
#include <vector>

namespace kvtest {

class LocationMocks {
public:
    LocationMocks();  // the bus alone

    // The mocks with their JSON parameters (see the templates); each throws
    // when it does not come up.
    void StartGeoClue(const std::string& parameters = "{}");
    void StartModem(const std::string& parameters = "{}");

    // GeoClue: a new fix for every active client.
    void MoveTo(double latitude, double longitude, double accuracyM);
    // GeoClue's clients as the service holds them.
    struct Client {
        std::string path;
        bool active = false;
        std::string desktopId;
        unsigned accuracyLevel = 0, distanceThreshold = 0;
    };
    std::vector<Client> Clients();
    // GeoClue: the location setting is turned off (every client stops);
    // the service ends (stopped by its PID).
    void TurnGeoClueOff();
    void StopGeoClue();

    // The modem: its cell ("MCC,MNC,LAC,CI,TAC" in the daemon's hex) and GPS
    // raw position ({} for none) change.
    void SetModemLocation(const std::string& cell, const std::vector<double>& gps = {});
    // The modem goes; ModemManager ends (stopped by its PID).
    void RemoveModem();
    void StopModemManager();
    // Every Setup(sources, signal) the modem was asked, in order.
    std::vector<std::pair<unsigned, bool>> ModemSetups();

    PrivateBus& Bus() { return bus_; }

private:
    void Start(const char* templateFile, const std::string& parameters, const std::string& name);
    void StopService(const char* name);

    PrivateBus bus_{PrivateBus::Serves::System};
};

}  // namespace kvtest
