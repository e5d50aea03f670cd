// The location service (osp/locations.h): one device source shared by every
// started provider, fixes on the loop with their age, the source giving up,
// and no source.
#include <osp/locations.h>
#include <osp/system.h>

#include "core/WallClock.h"
#include "device/headless/ScriptLocation.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Osp::Locations;
using Osp::Base::DateTime;
using Osp::Base::result;

namespace {

// A source the test drives: what it was asked, and its reports to make.
class FakeSource : public kv::ILocationSource {
public:
    std::string Name() const override { return "geoclue"; }
    // Keeps the service's two callbacks so that a test can report by calling fix or error itself;
    // the listener then hears it before the call returns, with no loop turn in between.
    void Start(FixReport onFix, ErrorReport onError) override {
        ++starts;
        fix = std::move(onFix);
        error = std::move(onError);
    }
    // Drops the callbacks, so calling fix or error after a stop would throw
    // std::bad_function_call. A test that wants a late report must copy the callback first, as the
    // giving-up test does.
    void Stop() override {
        ++stops;
        fix = nullptr;
        error = nullptr;
    }
    int starts = 0, stops = 0;
    FixReport fix;
    ErrorReport error;
};

class Listener : public ILocationListener {
public:
    void OnLocationUpdated(const Location& location) override { fixes.push_back(location); }
    void OnLocationFailed(result r) override { failures.push_back(r); }
    std::vector<Location> fixes;
    std::vector<result> failures;
};

kv::LocationFix At(double lat, double lon, double accuracy, long long epochMs) {
    kv::LocationFix f;
    f.latitude = lat;
    f.longitude = lon;
    f.accuracyM = accuracy;
    f.epochMs = epochMs;
    return f;
}

// Reads the device's clock and not the host's, so ages come out exact: a fix stamped UtcNow() -
// 90000 is logged with age_ms 90000.
long long UtcNow() { return kv::DeviceUtcMs(*kv::Runtime::Get().device.clock); }

TEST(Location, OneSourceForEveryStartedProviderUntilTheLastStops) {
    kvtest::TestDevice dev;
    FakeSource source;
    kv::Runtime::Get().device.location = &source;
    dev.Advance(1000);

    Listener la, lb;
    // Declared after the source and the listeners, so destroyed before them: a provider still
    // started at the end of the test can stop a source that exists.
    LocationProvider a, b;
    ASSERT_EQ(a.Construct(la), 0);
    ASSERT_EQ(b.Construct(lb), 0);
    EXPECT_TRUE(a.IsAvailable());
    ASSERT_EQ(a.Start(), 0);
    ASSERT_EQ(a.Start(), 0);
    EXPECT_EQ(source.starts, 1);

    source.fix(At(52.52, 13.405, 25, UtcNow()));
    ASSERT_EQ(la.fixes.size(), 1u);
    EXPECT_EQ(la.fixes[0].GetLatitude(), 52.52);
    EXPECT_EQ(la.fixes[0].GetSource().ToUtf8(), "geoclue");

    // Joining the run: the fix it has comes first, on the loop.
    ASSERT_EQ(b.Start(), 0);
    EXPECT_EQ(source.starts, 1);
    EXPECT_TRUE(lb.fixes.empty());
    // Runs the waiting delivery without moving device time: the stop logged at the end still
    // carries t 1000.
    dev.Drain();
    ASSERT_EQ(lb.fixes.size(), 1u);
    Location last;
    ASSERT_TRUE(b.GetLastLocation(last));
    EXPECT_EQ(last.GetLongitude(), 13.405);

    a.Stop();
    source.fix(At(52.53, 13.405, 25, UtcNow()));
    EXPECT_EQ(la.fixes.size(), 1u);
    EXPECT_EQ(lb.fixes.size(), 2u);
    EXPECT_EQ(source.stops, 0);
    {
        // Deleting a started provider stops it.
        LocationProvider gone;
        Listener lg;
        gone.Construct(lg);
        gone.Start();
        // b is not the last one, because gone is still started; the count goes to one only when
        // gone is destroyed at the closing brace.
        b.Stop();
        EXPECT_EQ(source.stops, 0);
    }
    EXPECT_EQ(source.stops, 1);
    EXPECT_EQ(dev.LogLines("location").front(), "{\"t\":1000,\"ev\":\"location\",\"op\":\"start\",\"source\":\"geoclue\"}");
    EXPECT_EQ(dev.LogLines("location").back(), "{\"t\":1000,\"ev\":\"location\",\"op\":\"stop\",\"source\":\"geoclue\"}");
}

TEST(Location, AFixKnowsWhenItWasMeasured) {
    kvtest::TestDevice dev;
    FakeSource source;
    kv::Runtime::Get().device.location = &source;
    // Far enough from the device's start that a fix 90 s old still has a positive tick count:
    // 200000 - 90000 = 110000.
    dev.Advance(200000);
    Listener l;
    LocationProvider p;
    p.Construct(l);
    p.Start();

    source.fix(At(-33.8688197, 151.2092955, 7.5, UtcNow() - 90000));
    // From a source whose clock is ahead of ours: measured just now.
    source.fix(At(1, 2, 3, UtcNow() + 5000));
    ASSERT_EQ(l.fixes.size(), 2u);
    EXPECT_EQ(l.fixes[0].GetTicks(), 200000 - 90000);
    DateTime when;
    ASSERT_EQ(l.fixes[0].GetTimestamp(when), 0);
    // Measured 110 s after the device started, on its wall clock.
    const long long start = kv::Runtime::Get().device.clock->WallStartEpochSec();
    // 110000 ticks are 110 s after the start. Only the time of day is compared, and the modulus
    // covers a start less than 110 s before midnight.
    EXPECT_EQ(when.GetHour() * 3600 + when.GetMinute() * 60 + when.GetSecond(), (start + 110) % 86400);
    // A stamp 5 s ahead is held at the present: 200000 and not 205000, with age_ms 0 in its log
    // line.
    EXPECT_EQ(l.fixes[1].GetTicks(), 200000);
    auto lines = dev.LogLines("location");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1],
              "{\"t\":200000,\"ev\":\"location\",\"source\":\"geoclue\",\"lat\":-33.8688197,\"lon\":151.2092955,"
              "\"accuracy\":7.5,\"age_ms\":90000}");
    EXPECT_NE(lines[2].find("\"age_ms\":0}"), std::string::npos) << lines[2];

    // Only the serving cell.
    kv::LocationFix cell;
    // Without coordinates the log line has the cell in place of lat and lon. Accuracy and time are
    // left at their defaults, and come out as accuracy 0 and age_ms 0.
    cell.hasCoordinates = false;
    cell.cell = kv::LocationFix::Cell{"262", "01", "1A2B", "1C3D4"};
    source.fix(cell);
    ASSERT_EQ(l.fixes.size(), 3u);
    EXPECT_FALSE(l.fixes[2].HasCoordinates());
    EXPECT_TRUE(l.fixes[2].HasCell());
    EXPECT_EQ(l.fixes[2].GetLac().ToUtf8(), "1A2B");
    EXPECT_EQ(dev.LogLines("location").back(),
              "{\"t\":200000,\"ev\":\"location\",\"source\":\"geoclue\",\"cell\":{\"mcc\":\"262\",\"mnc\":\"01\","
              "\"lac\":\"1A2B\",\"id\":\"1C3D4\"},\"accuracy\":0,\"age_ms\":0}");
}

TEST(Location, ASourceThatGivesUpIsLoggedAndStartsAfreshNextTime) {
    kvtest::TestDevice dev;
    FakeSource source;
    kv::Runtime::Get().device.location = &source;
    Listener l;
    LocationProvider p;
    p.Construct(l);
    p.Start();
    // A copy, because the source's Stop clears its own; the test needs it again after the run is
    // over.
    auto error = source.error;
    error("GeoClue refused: org.freedesktop.DBus.Error.AccessDenied: no agent");
    ASSERT_EQ(l.failures.size(), 1u);
    EXPECT_EQ(dev.LogLines("location_error"),
              std::vector<std::string>{"{\"t\":0,\"ev\":\"location_error\",\"source\":\"geoclue\",\"reason\":\"GeoClue "
                                       "refused: org.freedesktop.DBus.Error.AccessDenied: no agent\"}"});
    dev.Drain();
    EXPECT_EQ(source.stops, 1);
    // A report of the run that gave up is nobody's.
    error("again");
    EXPECT_EQ(dev.LogLines("location_error").size(), 1u);

    p.Stop();
    p.Start();
    // The second Start opens a new run at the source and does not join the one that failed.
    EXPECT_EQ(source.starts, 2);
}

TEST(Location, NoSourceNothingStartsAndNothingIsLogged) {
    kvtest::TestDevice dev;
    // No place is set yet, so this source must behave as a null one does: not available, and Start
    // refused.
    kv::headless::ScriptLocation emptyPanel(*kv::Runtime::Get().device.clock, "window", false);
    // The casts give both entries one type, without which the braced list could not be deduced.
    for (kv::ILocationSource* source : {static_cast<kv::ILocationSource*>(nullptr),
                                        static_cast<kv::ILocationSource*>(&emptyPanel)}) {
        kv::Runtime::Get().device.location = source;
        Listener l;
        LocationProvider p;
        p.Construct(l);
        EXPECT_FALSE(p.IsAvailable());
        EXPECT_EQ(p.Start(), Osp::Base::E_DEVICE_UNAVAILABLE);
        EXPECT_FALSE(p.IsStarted());
        dev.Advance(1000);
    }
    EXPECT_TRUE(dev.LogLines("location").empty());

    // The panel filled in: a source, and its fix reported once started.
    emptyPanel.Set(52.52, 13.405, 25);
    Listener l;
    LocationProvider p;
    p.Construct(l);
    EXPECT_EQ(p.Start(), 0);
    dev.Drain();
    ASSERT_EQ(l.fixes.size(), 1u);
    EXPECT_EQ(l.fixes[0].GetSource().ToUtf8(), "window");
    EXPECT_EQ(l.fixes[0].GetTicks(), dev.Now());
}

}  // namespace
