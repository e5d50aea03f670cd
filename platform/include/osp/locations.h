// Where the phone is.
#pragma once

#include <osp/base.h>

#include <memory>

namespace Osp::Locations {

using Osp::Base::result;
using Osp::Base::String;

// One fix, as the device's location source measured it: coordinates with
// their accuracy, or, from a modem that knows no more, only the serving cell.
class Location : public Osp::Base::Object {
public:
    // What a fix holds, as the platform fills it in.
    struct Fields {
        bool hasCoordinates = false;
        double latitude = 0, longitude = 0, accuracy = 0;
        long long ticks = 0;
        bool hasCell = false;
        String mcc, mnc, lac, cellId;
        String source;
    };

    Location();
    // False for a Location never filled in.
    bool IsValid() const { return valid_; }
    bool HasCoordinates() const { return f_.hasCoordinates; }
    // Degrees (WGS 84), north and east positive.
    double GetLatitude() const { return f_.latitude; }
    double GetLongitude() const { return f_.longitude; }
    // Metres.
    double GetAccuracy() const { return f_.accuracy; }
    // When it was measured, in the ticks of Osp::System::SystemTime::GetTicks
    // (before the device started: negative).
    long long GetTicks() const { return f_.ticks; }
    // When it was measured, as the device's wall clock read then.
    result GetTimestamp(Osp::Base::DateTime& time) const;
    // The serving cell's codes, when the source knows them: mobile country
    // code, network code, location area code and cell id, as the network
    // gives them (decimal or hexadecimal digits).
    bool HasCell() const { return f_.hasCell; }
    String GetMcc() const { return f_.mcc; }
    String GetMnc() const { return f_.mnc; }
    String GetLac() const { return f_.lac; }
    String GetCellId() const { return f_.cellId; }
    // Where it came from: "geoclue", "modem", "script", "window".
    String GetSource() const { return f_.source; }

    // Filled in by the platform only.
    void SetFields(const Fields& fields, const Osp::Base::PlatformKey&);

private:
    bool valid_ = false;
    Fields f_;
};

class ILocationListener {
public:
    virtual ~ILocationListener();
    // A new fix, on the event loop; also, right after Start, the newest one
    // the device already has.
    virtual void OnLocationUpdated(const Location& location) = 0;
    // The source gave up (denied, switched off, gone): no fix comes until the
    // provider is started again. The event log says why.
    virtual void OnLocationFailed(result r) = 0;
};

// Looks for where the phone is while started. Several providers may be
// started at once: the device's source runs while any one is, and each
// started provider hears every fix. Deleting a provider stops it.
class LocationProvider : public Osp::Base::Object {
public:
    LocationProvider();
    ~LocationProvider() override;
    LocationProvider(const LocationProvider&) = delete;
    LocationProvider& operator=(const LocationProvider&) = delete;

    result Construct(const ILocationListener& listener);
    // False when the device has no location source (or it is turned off).
    bool IsAvailable() const;
    // E_DEVICE_UNAVAILABLE without a source; starting a started provider
    // succeeds and changes nothing.
    result Start();
    result Stop();
    bool IsStarted() const;
    // The newest fix heard since Start; false when there is none.
    bool GetLastLocation(Location& location) const;

    struct Watcher;

private:
    std::shared_ptr<Watcher> watcher_;
};

}  // namespace Osp::Locations
