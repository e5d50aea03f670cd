// The real xdg-desktop-portal with its GTK backend (on an X server of the
// test's own), beside python3-dbusmock's logind (no real logind runs here):
// the backend refuses to inhibit suspending, and the sleep lock must not
// claim the portal's lock.
#include "Services.h"
#include "support/BusMock.h"

#include "device/phone/LogindPowerHold.h"

#include <osp/uix.h>

#include <gtest/gtest.h>

using namespace Osp::Base;
using namespace Osp::Uix;

namespace {

class Still : public ISensorEventListener {
public:
    void OnDataReceived(SensorType, SensorData&, result) override {}
};

}  // namespace

TEST(RealPortal, ABackendThatRefusesIsNotCountedAsALock) {
    kvtest::BusMock bus;
    std::string error;
    ASSERT_TRUE(bus.Start({"--template", "logind"}, "org.freedesktop.login1", error)) << error;
    kvtest::PrivateBus& raw = bus.Bus();
    kvtest::PrivateSession session(raw);
    kvtest::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
    kvtest::VirtualDisplay display;
    ASSERT_TRUE(display.Up()) << "Xvfb did not start";
    ASSERT_TRUE(raw.Start({"/usr/libexec/xdg-desktop-portal-gtk"}, "org.freedesktop.impl.portal.desktop.gtk", error))
        << error;
    ASSERT_TRUE(raw.Start({"/usr/libexec/xdg-desktop-portal", "--verbose"}, "org.freedesktop.portal.Desktop", error))
        << error;

    kvtest::TestDevice dev;
    auto power = std::make_unique<kv::phone::LogindPowerHold>();
    kv::Runtime::Get().device.power = power.get();
    SensorManager sensors;
    Still still;
    ASSERT_EQ(sensors.Construct(), E_SUCCESS);
    testing::internal::CaptureStderr();
    ASSERT_EQ(sensors.AddSensorListener(still, SENSOR_TYPE_ACCELERATION, 50, false), E_SUCCESS);
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return !dev.LogLines("sleep_lock").empty(); }));
    testing::internal::GetCapturedStderr();
    const std::string line = dev.LogLines("sleep_lock")[0];
    EXPECT_NE(line.find("\"held\":true,\"locks\":[\"logind-block\",\"logind-delay\"]"), std::string::npos) << line;
    EXPECT_NE(line.find("portal: refused by its backend"), std::string::npos) << line;
    // The backend said why, in the portal's own words.
    EXPECT_NE(raw.Log().find("Inhibiting other than idle not supported"), std::string::npos) << raw.Log();

    ASSERT_EQ(sensors.RemoveSensorListener(still), E_SUCCESS);
    dev.Advance(0);
    power.reset();
    kv::Runtime::Get().device.power = nullptr;
}
