// Where the phone is, with the phone's own sources: the project's GeoClue and
// ModemManager mocks on a private system bus (tests/mocks/), the guard
// session and the launcher on them. The alarm's location text with a fix; no
// agent, then the modem's cell; no fix within the minute; a move that is
// news and one that is not; the PIN ending it all; the help text's location.
#include "GuardScenario.h"
#include "GuardSession.h"
#include "LocationAlert.h"
#include "SessionSetup.h"
#include "support/LocationMocks.h"
#include "support/TestDevice.h"

#include "device/phone/LocationChain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct OwnerCalls : GuardSession::Owner {
    void OnCountdownTick() override {}
    void OnWatchStarting() override {}
    void OnWatching() override {}
};

// The text of an `sms` line (the texts here hold no quote or backslash).
std::string TextOf(const std::string& line) {
    const std::string key = "\"text\":\"";
    const auto at = line.find(key);
    return at == std::string::npos ? "" : line.substr(at + key.size(), line.rfind('"') - at - key.size());
}

long long TimeOf(const std::string& line) { return std::stoll(line.substr(line.find("\"t\":") + 4)); }

const char* kCell = R"({"location_cell": "262,01,1A2B,C0FFEE,0"})";
const std::string kParis = "Kelvora: the phone is near https://www.openstreetmap.org/?mlat=48.85837&mlon=2.29448"
                           "#map=17/48.85837/2.29448 (accuracy 25 m, at 09:00)";

// A phone lying on a table with guard mode on: the location chain (GeoClue,
// else the modem) on the mocks the case asks for, one contact.
class PhoneOnGuard : public testing::Test {
protected:
    void Arm(const std::function<void(kvtest::LocationMocks&)>& services) {
        services(mocks);
        source = kv::phone::LocationChain::Auto();
        kv::Runtime::Get().device.location = source.get();
        sessiontest::BeginOnOneContact(dev, store, session, kvtest::SettingsRow{.emerMsg = "At the back door"});
        if (HasFatalFailure()) return;
        session.GuardOn();
        dev.Advance(5100);
    }
    void TearDown() override {
        session.End();
        dev.Drain();
    }
    // Moved: the alarm, then the emergency SMS on the next poll.
    void Trigger() {
        dev.accel.Set(0.9f, -0.9f, 0.0f);
        dev.Advance(100);
        trigger = dev.Now();
        dev.Advance(500);
        dev.accel.Set(0.0f, 0.0f, 1.0f);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& l : dev.LogLines("sms")) out.push_back(TextOf(l));
        return out;
    }
    bool LocationLogged(size_t fixes) const {
        size_t n = 0;
        for (const auto& l : dev.LogLines("location"))
            if (l.find("\"op\"") == std::string::npos) ++n;
        return n >= fixes;
    }

    kvtest::LocationMocks mocks;
    kvtest::TestDevice dev;
    std::unique_ptr<kv::ILocationSource> source;
    SettingsStore store;
    OwnerCalls owner;
    GuardSession session{store, owner};
    long long trigger = 0;
};

TEST_F(PhoneOnGuard, TheAlarmWithAGeoClueFix) {
    Arm([](kvtest::LocationMocks& m) { m.StartGeoClue(); });
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return LocationLogged(1); }));
    const auto real = std::chrono::steady_clock::now();
    Trigger();
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return Texts().size() >= 2; }));
    const auto realMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - real).count();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"At the back door", kParis}));
    const long long deviceMs = TimeOf(dev.LogLines("sms")[1]) - trigger;
    EXPECT_LE(deviceMs, 60000);
    std::cout << "trigger to location text: " << deviceMs << " ms device time, " << realMs << " ms real time\n";
    // GeoClue was asked as the issue's client: exact, our desktop id.
    auto clients = mocks.Clients();
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_TRUE(clients[0].active);
    EXPECT_EQ(clients[0].desktopId, "org.kelvora.Kelvora");
    EXPECT_EQ(clients[0].accuracyLevel, 8u);
}

TEST_F(PhoneOnGuard, NoAgentThenTheModemsCell) {
    Arm([](kvtest::LocationMocks& m) {
        m.StartGeoClue(R"({"deny": true})");
        m.StartModem(kCell);
    });
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return LocationLogged(1); }));
    auto errors = dev.LogLines("location_error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("\"next\":\"modem\""), std::string::npos) << errors[0];
    Trigger();
    // Only a cell: a GPS fix is waited for, then the cell goes (its codes in
    // decimal, as the modem source gives them).
    dev.Advance(LocationAlert::FIX_WAIT_MS);
    auto texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1],
              "Kelvora: the phone is near the mobile cell MCC 262, MNC 01, LAC 6699, cell 12648430 (no GPS fix, at 09:00)");
    EXPECT_LE(TimeOf(dev.LogLines("sms")[1]) - trigger, 60000);
}

TEST_F(PhoneOnGuard, NoFixWithinTheMinute) {
    Arm([](kvtest::LocationMocks& m) { m.StartGeoClue(R"({"no_fix": true})"); });
    Trigger();
    dev.Advance(60000 - 600);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"At the back door", "Kelvora could not find where the phone is."}));
}

TEST_F(PhoneOnGuard, AMoveOf300MetresIsOneFollowUpAndOf20MetresNone) {
    Arm([](kvtest::LocationMocks& m) { m.StartGeoClue(); });
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return LocationLogged(1); }));
    Trigger();
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return Texts().size() >= 2; }));

    mocks.MoveTo(48.85855, 2.29448, 20);  // 20 m north
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return LocationLogged(2); }));
    dev.Advance(LocationAlert::FOLLOW_UP_MS);
    EXPECT_EQ(Texts().size(), 2u);

    mocks.MoveTo(48.86107, 2.29448, 20);  // 300 m north
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return LocationLogged(3); }));
    dev.Advance(LocationAlert::FOLLOW_UP_MS);
    auto texts = Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2].rfind("Kelvora: the phone is near https://www.openstreetmap.org/?mlat=48.86107&mlon=2.29448"
                             "#map=17/48.86107/2.29448 (accuracy 20 m, at ",
                             0),
              0u)
        << texts[2];
    dev.Advance(LocationAlert::FOLLOW_UP_MS);
    EXPECT_EQ(Texts().size(), 3u);
}

// The right PIN re-initialises the guard screen, which ends its session.
TEST_F(PhoneOnGuard, ThePinEndsItAll) {
    Arm([](kvtest::LocationMocks& m) { m.StartGeoClue(); });
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return LocationLogged(1); }));
    Trigger();
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] { return Texts().size() >= 2; }));
    session.End();
    EXPECT_NE(dev.LogLines("location").back().find("\"op\":\"stop\""), std::string::npos);
    ASSERT_TRUE(kvtest::AdvanceUntil(dev, [&] {
        auto clients = mocks.Clients();
        return !clients.empty() && !clients[0].active;
    }));
    mocks.MoveTo(48.87, 2.29448, 20);
    kvtest::AdvanceUntil(dev, [] { return false; }, 1);
    dev.Advance(2 * LocationAlert::FOLLOW_UP_MS);
    EXPECT_EQ(Texts().size(), 2u);
}

// The real launcher on the mocks: the PIN screen left unanswered sends the
// help text, and the location follows it.
TEST(LocationOnPhone, TheHelpTextsLocationFromGeoClue) {
    kvtest::LocationMocks mocks;
    mocks.StartGeoClue();
    kvtest::Device dev;
    dev.options = {"--clock", "2011-03-05 09:07:00", "--location", "geoclue"};
    guardtest::Arrange(dev, guardtest::Store{});
    auto r = dev.Run("wait 300\n" + places::Tap(places::home::Start) + "wait 45000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    std::vector<std::string> texts;
    for (const auto& e : r.Events("sms")) texts.push_back(e.Str("text"));
    EXPECT_EQ(texts, (std::vector<std::string>{"HELP! I'm in danger. Please contact me ASAP.",
                                               "Kelvora: the phone is near https://www.openstreetmap.org/?mlat="
                                               "48.85837&mlon=2.29448#map=17/48.85837/2.29448 (accuracy 25 m, at "
                                               "09:07)"}));
    const kvtest::LogEvent* start = r.First("location");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->Str("source"), "geoclue");
}

}  // namespace
