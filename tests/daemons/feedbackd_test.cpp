// The real feedbackd on a private session bus: the guard's alarm starts its
// alarm event, which goes on until the alarm ends, and then ends.
#include "Services.h"

#include "device/phone/LoudAlarm.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// feedbackd's FeedbackEnded signals, as (event id) seen on the test's own
// connection.
class EndedEvents {
public:
    explicit EndedEvents(GDBusConnection* bus) : bus_(bus) {
        id_ = g_dbus_connection_signal_subscribe(
            bus, "org.sigxcpu.Feedback", "org.sigxcpu.Feedback", "FeedbackEnded", "/org/sigxcpu/Feedback", nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
               gpointer self) {
                guint32 event = 0, reason = 0;
                g_variant_get(params, "(uu)", &event, &reason);
                auto* me = static_cast<EndedEvents*>(self);
                std::lock_guard<std::mutex> lock(me->mutex_);
                me->ended_.push_back(event);
            },
            this, nullptr);
    }
    ~EndedEvents() { g_dbus_connection_signal_unsubscribe(bus_, id_); }
    // Runs the default context (where the test connection's signals go) for
    // `ms` of real time, then says what ended.
    std::vector<guint32> After(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard<std::mutex> lock(mutex_);
        return ended_;
    }

private:
    GDBusConnection* bus_;
    guint id_ = 0;
    std::mutex mutex_;
    std::vector<guint32> ended_;
};

}  // namespace

TEST(RealFeedbackd, TheAlarmsEventReachesItAndEndsWithTheAlarm) {
    kvtest::PrivateBus bus(kvtest::PrivateBus::Serves::Session);
    kvtest::PrivateSession session(bus);
    std::string error;
    ASSERT_TRUE(bus.Start({"/usr/libexec/feedbackd"}, "org.sigxcpu.Feedback", error)) << error;
    EndedEvents ended(bus.Connection());

    kvtest::TestDevice dev;
    kv::phone::SystemAlarmBoost boost;
    boost.Raise();
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return !dev.LogLines("vibration").empty(); }));
    EXPECT_NE(dev.LogLines("vibration")[0].find("\"on\":true"), std::string::npos) << dev.LogLines("vibration")[0];
    // An alarm's event goes on until it is ended.
    EXPECT_EQ(ended.After(500), std::vector<guint32>{});

    boost.Restore();
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return dev.LogLines("vibration").size() >= 2; }));
    EXPECT_NE(dev.LogLines("vibration")[1].find("\"on\":false"), std::string::npos) << dev.LogLines("vibration")[1];
    EXPECT_EQ(ended.After(500).size(), 1u) << bus.Log();
}
