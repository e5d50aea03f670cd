// The tamper service over a device's tamper watch (the test device's fake):
// when the phone watches, who hears what, and when a held power-off goes on.
#include <osp/system.h>

#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Osp::System;
using Osp::Base::E_DEVICE_UNAVAILABLE;
using Osp::Base::E_INVALID_STATE;
using Osp::Base::E_SUCCESS;

// Notes each trigger before running onHeard, so a test's callback already finds it in types. An
// empty onHeard is skipped.
struct Heard : ITamperEventListener {
    void OnTamperDetected(TamperType type) override {
        types.push_back(type);
        if (onHeard) onHeard();
    }
    void OnSimInserted() override { ++simsIn; }
    std::vector<TamperType> types;
    int simsIn = 0;
    std::function<void()> onHeard;
};

class TamperService : public testing::Test {
protected:
    void SetUp() override {
        // The watch is plugged in before the managers are constructed. Both managers share this
        // one device, which is how the tests see whether arming is shared.
        dev.PlugTamperWatch();
        ASSERT_EQ(first.Construct(), E_SUCCESS);
        ASSERT_EQ(second.Construct(), E_SUCCESS);
    }
    kvtest::TestDevice dev;
    TamperManager first, second;
    Heard a, b;
};

TEST_F(TamperService, ThePhoneWatchesFromTheFirstListenerToTheLast) {
    ASSERT_EQ(first.AddTamperListener(a), E_SUCCESS);
    ASSERT_EQ(second.AddTamperListener(b), E_SUCCESS);
    // Two listeners, one arming: the second manager joins the watch that the first one started.
    EXPECT_EQ(dev.tamper.Armings(), 1);
    // The refusal changes nothing for b, which still hears the next report once, through the
    // second manager.
    EXPECT_EQ(first.AddTamperListener(b), E_INVALID_STATE) << "one listener a manager";

    dev.tamper.Fire("charger-unplugged");
    dev.Drain();
    EXPECT_EQ(a.types, std::vector<TamperType>{TAMPER_TYPE_CHARGER_UNPLUGGED});
    EXPECT_EQ(b.types, std::vector<TamperType>{TAMPER_TYPE_CHARGER_UNPLUGGED});

    ASSERT_EQ(first.RemoveTamperListener(a), E_SUCCESS);
    EXPECT_TRUE(dev.tamper.armed);
    ASSERT_EQ(second.RemoveTamperListener(b), E_SUCCESS);
    EXPECT_FALSE(dev.tamper.armed);
    // One line for the start of the watch and one for its end; the listeners in between add none.
    // The report is logged once too, although two heard it.
    EXPECT_EQ(dev.LogLines("tamper_arm").size(), 2u);
    EXPECT_EQ(dev.LogLines("tamper").size(), 1u);
}

// Each name the device reports is its own type; what is no trigger reaches
// no trigger's listener, and news from an earlier arming finds nobody.
TEST_F(TamperService, ReportsAreToldOnlyToThisArming) {
    const std::vector<std::pair<std::string, TamperType>> names = {
        {"sim-removed", TAMPER_TYPE_SIM_REMOVED},
        {"sim-changed", TAMPER_TYPE_SIM_CHANGED},
        {"modem-off", TAMPER_TYPE_MODEM_OFF},
        {"charger-unplugged", TAMPER_TYPE_CHARGER_UNPLUGGED},
        {"power-off", TAMPER_TYPE_POWER_OFF},
    };
    ASSERT_EQ(first.AddTamperListener(a), E_SUCCESS);
    first.RemoveTamperListener(a);
    ASSERT_EQ(first.AddTamperListener(a), E_SUCCESS);
    ASSERT_EQ(dev.tamper.Armings(), 2);
    // The 1 marks these reports as coming from the first arming, while the watch is now in its
    // second. Without a number, as below, a report belongs to the present arming.
    for (const auto& [what, type] : names) dev.tamper.Fire(what, 1);
    // Begins with a real trigger's name, so a match on the beginning alone would wrongly tell the
    // listener.
    dev.tamper.Fire("sim-removed-too");
    dev.tamper.Fire("");
    dev.Drain();
    EXPECT_TRUE(a.types.empty());

    std::vector<TamperType> expected;
    for (const auto& [what, type] : names) {
        dev.tamper.Fire(what);
        expected.push_back(type);
    }
    dev.tamper.Fire("sim-inserted");
    dev.Drain();
    EXPECT_EQ(a.types, expected);
    EXPECT_EQ(a.simsIn, 1);
    auto lines = dev.LogLines("tamper");
    // Exactly the five current triggers are logged as "tamper": stale reports and unknown names
    // leave no such line, and the inserted SIM has an event of its own.
    ASSERT_EQ(lines.size(), names.size());
    EXPECT_NE(lines[0].find("\"what\":\"sim-removed\""), std::string::npos) << lines[0];
    EXPECT_EQ(dev.LogLines("sim_inserted").size(), 1u);
}

// A listener that removes the other from inside its call: the other is not
// told after it is gone.
TEST_F(TamperService, AListenerRemovedDuringAReportIsNotTold) {
    ASSERT_EQ(first.AddTamperListener(a), E_SUCCESS);
    ASSERT_EQ(second.AddTamperListener(b), E_SUCCESS);
    // Removes b while the report is still being handed round, so the service must cope with its
    // listeners changing during the call. The manager that was added first is told first, which is
    // why b has heard nothing yet.
    a.onHeard = [&] { second.RemoveTamperListener(b); };
    dev.tamper.Fire("modem-off");
    dev.Drain();
    EXPECT_EQ(a.types.size(), 1u);
    EXPECT_TRUE(b.types.empty());
}

TEST_F(TamperService, AHeldPowerOffGoesOnOnceWhenTheApplicationSays) {
    ASSERT_EQ(first.AddTamperListener(a), E_SUCCESS);
    EXPECT_EQ(first.ProceedWithShutdown(), E_INVALID_STATE) << "nothing held";
    dev.tamper.Fire("power-off");
    dev.Drain();
    EXPECT_EQ(first.ProceedWithShutdown(), E_SUCCESS);
    // The first call used up the held power-off. A second one is refused and must not reach the
    // device again, as the single entry in proceedAtMs shows.
    EXPECT_EQ(first.ProceedWithShutdown(), E_INVALID_STATE);
    EXPECT_EQ(dev.tamper.proceedAtMs.size(), 1u);
    EXPECT_EQ(dev.LogLines("shutdown_proceed").size(), 1u);
}

TEST_F(TamperService, DeletingTheManagerStopsTheWatch) {
    {
        // Goes out of scope with its listener still registered, so its destructor has to end the
        // watch. The listener outlives it and would show a report that came through afterwards.
        TamperManager held;
        ASSERT_EQ(held.Construct(), E_SUCCESS);
        ASSERT_EQ(held.AddTamperListener(a), E_SUCCESS);
        EXPECT_TRUE(dev.tamper.armed);
    }
    EXPECT_FALSE(dev.tamper.armed);
    dev.tamper.Fire("sim-removed");
    dev.Drain();
    EXPECT_TRUE(a.types.empty());
}

TEST(TamperServiceNoWatch, APhoneWithoutTriggersArmsNothing) {
    kvtest::TestDevice dev;
    TamperManager manager;
    Heard heard;
    // A manager not yet constructed is reported as such even on a phone without a watch;
    // E_DEVICE_UNAVAILABLE comes only after Construct.
    EXPECT_EQ(manager.AddTamperListener(heard), E_INVALID_STATE) << "not constructed";
    // Construct succeeds without a watch, so its result does not tell whether triggers exist;
    // IsAvailable does.
    ASSERT_EQ(manager.Construct(), E_SUCCESS);
    EXPECT_FALSE(manager.IsAvailable());
    EXPECT_EQ(manager.AddTamperListener(heard), E_DEVICE_UNAVAILABLE);
    EXPECT_TRUE(dev.LogLines("tamper_arm").empty());
}

}  // namespace
