// The side panel's location fields: empty is no location source, a fix is
// taken as the script's `location` line takes it, and a bad value is refused
// with the reason shown and nothing changed.
#include "device/sdl/SidePanel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kv::sdl::PanelAccelerometer;
using kv::sdl::SidePanel;

class FixedClock : public kv::IClock {
public:
    std::int64_t NowMs() const override { return 0; }
    std::int64_t WallStartEpochSec() const override { return 0; }
};

TEST(SidePanelLocation, EmptyIsNoSourceAndABadValueChangesNothing) {
    FixedClock clock;
    PanelAccelerometer accel(clock);
    kv::headless::ScriptLocation location(clock, "window", false);
    SidePanel panel(accel, "trace.csv", location);
    EXPECT_FALSE(location.Available());

    struct Step {
        const char* lat;
        const char* lon;
        const char* accuracy;
        bool taken;
        bool source;  // the device has a location source afterwards
    };
    const Step steps[] = {
        {"52.52", "13.405", "25", true, true},
        {"91", "13.405", "25", false, true},
        {"52.52", "", "25", false, true},
        {"52,52", "13.405", "25", false, true},
        {"", " ", "", true, false},
        {"52.52", "13.405", "0", false, false},
        {"-33.86882", "151.20930", "8", true, true},
    };
    for (const Step& s : steps) {
        panel.SetPlaceText(0, s.lat);
        panel.SetPlaceText(1, s.lon);
        panel.SetPlaceText(2, s.accuracy);
        const std::string what = std::string(s.lat) + " " + s.lon + " " + s.accuracy;
        EXPECT_EQ(panel.ApplyPlace(), s.taken) << what;
        EXPECT_EQ(location.Available(), s.source) << what;
        if (!s.taken) {
            EXPECT_NE(panel.PlaceStatus().find("latitude -90 to 90"), std::string::npos) << what;
        }
    }
}

}  // namespace
