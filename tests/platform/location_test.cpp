// Where the phone is, from the phone's services: GeoClue, the modem's
// Location interface and the chain of the two, against the project's mocks
// on a private system bus (tests/mocks/geoclue.py, modemmanager.py).
#include "support/LocationMocks.h"
#include "support/TestDevice.h"

#include "device/modem/ModemLocation.h"
#include "device/phone/GeoClueLocation.h"
#include "device/phone/LocationChain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using kvtest::AdvanceUntil;
using kvtest::LocationMocks;
using kvtest::TestDevice;

namespace {

// What a source told its listener.
struct Heard {
    std::vector<kv::LocationFix> fixes;
    std::vector<std::string> errors;
    void Start(kv::ILocationSource& source) {
        source.Start([this](const kv::LocationFix& f) { fixes.push_back(f); },
                     [this](const std::string& why) { errors.push_back(why); });
    }
};

std::string CellText(const kv::LocationFix& f) {
    return f.cell ? f.cell->mcc + " " + f.cell->mnc + " " + f.cell->lac + " " + f.cell->cellId : "(no cell)";
}

// Real time for news that would come if it were coming, then device time.
void Linger(TestDevice& dev) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    dev.Advance(10);
}

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

const char* kCell = R"("location_cell": "262,01,1A2B,C0FFEE,0")";

}  // namespace

TEST(GeoClueLocation, AFixAsTheClientAskedForItThenAMoveThenNothingAfterStop) {
    LocationMocks mocks;
    mocks.StartGeoClue(R"({"latitude": 48.85837, "longitude": 2.29448, "accuracy": 12, "age_s": 90})");
    TestDevice dev;
    kv::phone::GeoClueLocation geo;
    Heard heard;
    heard.Start(geo);
    // Device time waits for the first fix.
    dev.Advance(10);
    ASSERT_EQ(heard.fixes.size(), 1u);
    const kv::LocationFix& f = heard.fixes[0];
    EXPECT_TRUE(f.hasCoordinates);
    EXPECT_DOUBLE_EQ(f.latitude, 48.85837);
    EXPECT_DOUBLE_EQ(f.longitude, 2.29448);
    EXPECT_DOUBLE_EQ(f.accuracyM, 12);
    EXPECT_NEAR(static_cast<double>(f.epochMs), static_cast<double>(NowMs() - 90000), 5000) << "the fix's own time";
    EXPECT_FALSE(f.cell);
    const auto clients = mocks.Clients();
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_TRUE(clients[0].active);
    EXPECT_EQ(clients[0].desktopId, "org.kelvora.Kelvora");
    EXPECT_EQ(clients[0].accuracyLevel, 8u);
    EXPECT_EQ(clients[0].distanceThreshold, kv::phone::GeoClueLocation::kDistanceThresholdM);
    EXPECT_GT(clients[0].distanceThreshold, 0u);

    mocks.MoveTo(48.86, 2.2945, 20);
    ASSERT_TRUE(AdvanceUntil(dev, [&] { return heard.fixes.size() == 2; }));
    EXPECT_DOUBLE_EQ(heard.fixes[1].latitude, 48.86);
    EXPECT_DOUBLE_EQ(heard.fixes[1].accuracyM, 20);

    geo.Stop();
    ASSERT_TRUE(AdvanceUntil(dev, [&] { return !mocks.Clients()[0].active; })) << "GeoClue was told to stop";
    mocks.MoveTo(48.9, 2.3, 20);
    Linger(dev);
    EXPECT_EQ(heard.fixes.size(), 2u);
    EXPECT_EQ(heard.errors, std::vector<std::string>{});

    // Started again: a fix again.
    heard.Start(geo);
    dev.Advance(10);
    ASSERT_EQ(heard.fixes.size(), 3u);
    EXPECT_DOUBLE_EQ(heard.fixes[2].latitude, 48.9);
}

TEST(GeoClueLocation, AFixSentBeforeStartAnswersIsNotMissed) {
    LocationMocks mocks;
    mocks.StartGeoClue(R"({"fix_delay_ms": 0})");
    TestDevice dev;
    kv::phone::GeoClueLocation geo;
    Heard heard;
    heard.Start(geo);
    dev.Advance(10);
    EXPECT_EQ(heard.fixes.size(), 1u);
}

TEST(GeoClueLocation, NoFixComingIsNeitherAFixNorAnError) {
    LocationMocks mocks;
    mocks.StartGeoClue(R"({"no_fix": true})");
    TestDevice dev;
    kv::phone::GeoClueLocation geo;
    Heard heard;
    heard.Start(geo);
    dev.Advance(60000);
    Linger(dev);
    EXPECT_TRUE(heard.fixes.empty());
    EXPECT_TRUE(heard.errors.empty());
    EXPECT_TRUE(mocks.Clients().at(0).active);
}

TEST(ModemLocation, CellAndGpsThenAMoveThenTheSourcesPutBack) {
    LocationMocks mocks;
    mocks.StartModem(std::string("{") + kCell + R"(, "location_gps": [52.52, 13.405]})");
    TestDevice dev;
    kv::ModemLocation modem;
    Heard heard;
    heard.Start(modem);
    dev.Advance(10);
    ASSERT_EQ(heard.fixes.size(), 1u);
    const kv::LocationFix& f = heard.fixes[0];
    EXPECT_TRUE(f.hasCoordinates);
    EXPECT_DOUBLE_EQ(f.latitude, 52.52);
    EXPECT_DOUBLE_EQ(f.longitude, 13.405);
    EXPECT_DOUBLE_EQ(f.accuracyM, kv::mm::kGpsRawAccuracyM);
    EXPECT_NEAR(static_cast<double>(f.epochMs), static_cast<double>(NowMs()), 5000);
    EXPECT_EQ(CellText(f), "262 01 6699 12648430");
    using Setups = std::vector<std::pair<unsigned, bool>>;
    EXPECT_EQ(mocks.ModemSetups(), (Setups{{3, true}})) << "the cell and GPS raw, signalled";

    mocks.SetModemLocation("262,01,1A2C,C0FFEF,0");
    ASSERT_TRUE(AdvanceUntil(dev, [&] { return heard.fixes.size() == 2; }));
    EXPECT_FALSE(heard.fixes[1].hasCoordinates) << "the GPS lost its fix";
    EXPECT_EQ(CellText(heard.fixes[1]), "262 01 6700 12648431");

    modem.Stop();
    ASSERT_TRUE(AdvanceUntil(dev, [&] { return mocks.ModemSetups().size() == 2; }));
    EXPECT_EQ(mocks.ModemSetups()[1], (std::pair<unsigned, bool>{0, false})) << "as it was before";
    mocks.SetModemLocation("262,01,1A2D,C0FFF0,0");
    Linger(dev);
    EXPECT_EQ(heard.fixes.size(), 2u);
    EXPECT_TRUE(heard.errors.empty());
}

TEST(ModemLocation, OnlyTheCellWhenTheModemHasNoGpsAndNoCellYetIsNoFix) {
    LocationMocks mocks;
    mocks.StartModem(R"({"location_cell": ""})");
    TestDevice dev;
    kv::ModemLocation modem;
    Heard heard;
    heard.Start(modem);
    dev.Advance(10);
    Linger(dev);
    EXPECT_TRUE(heard.fixes.empty());
    EXPECT_TRUE(heard.errors.empty());
    EXPECT_EQ(mocks.ModemSetups(), (std::vector<std::pair<unsigned, bool>>{{1, true}}));
    // Registered on a network: its cell comes.
    mocks.SetModemLocation("310,410,0,1A2B3C4,3039");
    ASSERT_TRUE(AdvanceUntil(dev, [&] { return heard.fixes.size() == 1; }));
    EXPECT_FALSE(heard.fixes[0].hasCoordinates);
    EXPECT_EQ(CellText(heard.fixes[0]), "310 410 12345 27440068") << "LTE: the tracking area for the LAC";
}

TEST(LocationSources, EachGivesUpOnceWithTheReason) {
    using Services = std::function<void(LocationMocks&)>;
    using Make = std::function<std::unique_ptr<kv::ILocationSource>()>;
    const Make geoclue = [] { return std::make_unique<kv::phone::GeoClueLocation>(); };
    const Make modem = [] { return std::make_unique<kv::ModemLocation>(); };
    auto withModem = [](std::string params) { return [params](LocationMocks& m) { m.StartModem(params); }; };
    const std::string setupError = std::string("{") + kCell + R"(, "location_setup_error": "org.freedesktop.ModemManager1.Error.)";
    const struct Case {
        const char* name;
        Services services;
        Make make;
        std::string reason;
    } cases[] = {
        {"GeoClue: no agent", [](LocationMocks& m) { m.StartGeoClue(R"({"deny": true})"); }, geoclue,
         "GeoClue refused the location: 'org.kelvora.Kelvora' disallowed, no agent for UID 1000 (it needs a "
         "location agent and the location setting on)"},
        {"GeoClue: not running", [](LocationMocks&) {}, geoclue, "GeoClue is not running on the system bus"},
        {"no ModemManager", [](LocationMocks&) {}, modem, "ModemManager is not running on the system bus"},
        {"no modem", withModem(R"({"modems": 0})"), modem, "no modem"},
        {"no location", withModem("{}"), modem, "the modem offers no location"},
        {"refused", withModem(setupError + R"(Core.Failed"})"), modem,
         "the modem could not give its location: Cannot set up location (mock)"},
        {"not authorised", withModem(setupError + R"(Core.Unauthorized"})"), modem,
         "not authorised to give its location: Kelvora must run inside the phone's active session"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocationMocks mocks;
        c.services(mocks);
        TestDevice dev;
        std::unique_ptr<kv::ILocationSource> source = c.make();
        Heard heard;
        heard.Start(*source);
        dev.Advance(10);
        Linger(dev);
        EXPECT_EQ(heard.errors, std::vector<std::string>{c.reason});
        EXPECT_TRUE(heard.fixes.empty());
    }
}

TEST(ModemLocation, CellValuesAsTheDaemonWritesThem) {
    const struct Case {
        const char* value;
        const char* cell;  // null: not a cell
    } cases[] = {
        {"262,01,1A2B,C0FFEE,0", "262 01 6699 12648430"},
        {"262,01,1a2b,c0ffee", "262 01 6699 12648430"},
        {"310,410,0,1A2B3C4,3039", "310 410 12345 27440068"},
        {"001,001,FFFF,FFFFFFFF,0", "001 001 65535 4294967295"},
        {"", nullptr},
        {"262,01,1A2B", nullptr},
        {"26,01,1A2B,C0FFEE,0", nullptr},
        {"262,1,1A2B,C0FFEE,0", nullptr},
        {"262,01,XYZ,C0FFEE,0", nullptr},
        {"262,01,1A2B,,0", nullptr},
        {"262,01,1A2B,0,0", nullptr},
        {"262,01,1A2B,C0FFEE,0,9", nullptr},
        {"262,01,1A2B,1C0FFEE00,0", nullptr},
        {"262,01,-1,C0FFEE,0", nullptr},
    };
    for (const Case& c : cases) {
        kv::LocationFix::Cell cell;
        const bool ok = kv::ParseModemCell(c.value, cell);
        EXPECT_EQ(ok, c.cell != nullptr) << c.value;
        if (ok && c.cell) {
            EXPECT_EQ(cell.mcc + " " + cell.mnc + " " + cell.lac + " " + cell.cellId, c.cell) << c.value;
        }
    }
}

TEST(LocationChain, GeoClueRefusedThenTheModemsCellWithTheReasonLogged) {
    LocationMocks mocks;
    mocks.StartGeoClue(R"({"deny": true})");
    mocks.StartModem(std::string("{") + kCell + "}");
    TestDevice dev;
    auto chain = kv::phone::LocationChain::Auto();
    EXPECT_EQ(chain->Name(), "geoclue");
    Heard heard;
    testing::internal::CaptureStderr();
    heard.Start(*chain);
    ASSERT_TRUE(AdvanceUntil(dev, [&] { return !heard.fixes.empty(); }));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(chain->Name(), "modem");
    EXPECT_FALSE(heard.fixes[0].hasCoordinates);
    EXPECT_EQ(CellText(heard.fixes[0]), "262 01 6699 12648430");
    EXPECT_TRUE(heard.errors.empty()) << "the chain has not given up";
    const auto logged = dev.LogLines("location_error");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(R"("source":"geoclue","reason":"GeoClue refused the location: )"), std::string::npos)
        << logged[0];
    EXPECT_NE(logged[0].find(R"("next":"modem")"), std::string::npos) << logged[0];
    EXPECT_NE(said.find("kelvora: no location from geoclue: GeoClue refused the location: "), std::string::npos)
        << said;
    EXPECT_NE(said.find("; trying modem\n"), std::string::npos) << said;

    // Stopped: the modem's sources are put back; started again, GeoClue first.
    chain->Stop();
    ASSERT_TRUE(AdvanceUntil(dev, [&] { return mocks.ModemSetups().size() == 2; }));
    EXPECT_EQ(chain->Name(), "geoclue");
}

TEST(LocationChain, GeoClueWorkingLeavesTheModemAlone) {
    LocationMocks mocks;
    mocks.StartGeoClue();
    mocks.StartModem(std::string("{") + kCell + "}");
    TestDevice dev;
    auto chain = kv::phone::LocationChain::Auto();
    Heard heard;
    heard.Start(*chain);
    dev.Advance(10);
    ASSERT_EQ(heard.fixes.size(), 1u);
    EXPECT_TRUE(heard.fixes[0].hasCoordinates);
    EXPECT_EQ(chain->Name(), "geoclue");
    EXPECT_TRUE(mocks.ModemSetups().empty());
    EXPECT_TRUE(dev.LogLines("location_error").empty());
}

TEST(LocationChain, TheSettingTurnedOffLaterMovesToTheModem) {
    LocationMocks mocks;
    mocks.StartGeoClue();
    mocks.StartModem(std::string("{") + kCell + "}");
    TestDevice dev;
    auto chain = kv::phone::LocationChain::Auto();
    Heard heard;
    testing::internal::CaptureStderr();
    heard.Start(*chain);
    dev.Advance(10);
    ASSERT_EQ(heard.fixes.size(), 1u);
    mocks.TurnGeoClueOff();
    ASSERT_TRUE(AdvanceUntil(dev, [&] { return heard.fixes.size() == 2; }));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(CellText(heard.fixes[1]), "262 01 6699 12648430");
    EXPECT_EQ(chain->Name(), "modem");
    const auto logged = dev.LogLines("location_error");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("the location setting was turned off"), std::string::npos) << logged[0];
}

TEST(LocationChain, EverySourceGivingUpEndsInTheLastReason) {
    LocationMocks mocks;
    mocks.StartModem("{}");
    TestDevice dev;
    auto chain = kv::phone::LocationChain::Auto();
    Heard heard;
    testing::internal::CaptureStderr();
    heard.Start(*chain);
    ASSERT_TRUE(AdvanceUntil(dev, [&] { return !heard.errors.empty(); }));
    Linger(dev);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(heard.errors, std::vector<std::string>{"the modem offers no location"});
    EXPECT_EQ(dev.LogLines("location_error").size(), 1u) << "the chain logs only the step; the last is the caller's";
    EXPECT_NE(said.find("kelvora: no location from geoclue: GeoClue is not running on the system bus; trying modem\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("kelvora: no location from modem: the modem offers no location\n"), std::string::npos) << said;
    EXPECT_TRUE(heard.fixes.empty());
}
