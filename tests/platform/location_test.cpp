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
    // Both callbacks hold this object's address, so it must stay in place while the source runs.
    // Starting again appends to the same lists: in the first GeoClue test the fix after the
    // restart is the third one, not the first.
    void Start(kv::ILocationSource& source) {
        source.Start([this](const kv::LocationFix& f) { fixes.push_back(f); },
                     [this](const std::string& why) { errors.push_back(why); });
    }
};

// One string for all four parts, so that a single comparison checks them: LAC 1A2B and cell C0FFEE
// from the modem read "262 01 6699 12648430", hex turned into decimal.
std::string CellText(const kv::LocationFix& f) {
    return f.cell ? f.cell->mcc + " " + f.cell->mnc + " " + f.cell->lac + " " + f.cell->cellId : "(no cell)";
}

// Real time for news that would come if it were coming, then device time.
void Linger(TestDevice& dev) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // A turn of the device's loop, so that news that arrived during the sleep can reach the
    // listener before a test checks that there was none.
    dev.Advance(10);
}

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A JSON member without its braces, so that tests can put others beside it, such as location_gps.
// The fields are country code, network code, LAC, cell id and tracking area, the last three in
// hex.
const char* kCell = R"("location_cell": "262,01,1A2B,C0FFEE,0")";
const std::string kModemCell = std::string("{") + kCell + "}";

using Services = std::function<void(LocationMocks&)>;

// Returns the start as a function and does not do it, so that a table of cases can be written
// before their buses exist. The parameters are copied into it, as the caller's strings may be
// temporaries.
Services GeoClue(const std::string& params = "{}") {
    return [params](LocationMocks& m) { m.StartGeoClue(params); };
}
Services Modem(const std::string& params) {
    return [params](LocationMocks& m) { m.StartModem(params); };
}
Services Both(const std::string& geoclue, const std::string& modem) {
    return [=](LocationMocks& m) {
        m.StartGeoClue(geoclue);
        m.StartModem(modem);
    };
}
const Services kNothing = [](LocationMocks&) {};

using Make = std::function<std::unique_ptr<kv::ILocationSource>()>;
// Factories and not sources: Phone calls them once its bus and device exist, and a table entry
// gives a new source per case.
const Make kGeoClue = [] { return std::make_unique<kv::phone::GeoClueLocation>(); };
const Make kModem = [] { return std::make_unique<kv::ModemLocation>(); };
const Make kChain = [] { return kv::phone::LocationChain::Auto(); };

// The services a test asks for on a bus of its own, a device, and one
// source started there; device time has waited for its first news.
struct Phone {
    // The services have to be on the bus before the source starts, or it would give up with "not
    // running". The closing Advance waits for the first fix or error, so tests can check the lists
    // without waiting again.
    Phone(const Services& services, const Make& make) : source(make()) {
        services(mocks);
        heard.Start(*source);
        dev.Advance(10);
    }
    // The order of these members matters: make() runs after the bus and the device are set up, and
    // the source is destroyed before them.
    LocationMocks mocks;
    TestDevice dev;
    std::unique_ptr<kv::ILocationSource> source;
    Heard heard;
};

}  // namespace

TEST(GeoClueLocation, AFixAsTheClientAskedForItThenAMoveThenNothingAfterStop) {
    Phone p(GeoClue(R"({"latitude": 48.85837, "longitude": 2.29448, "accuracy": 12, "age_s": 90})"), kGeoClue);
    // Device time waited for the first fix.
    ASSERT_EQ(p.heard.fixes.size(), 1u);
    // Good only until the next fix: the vector may move its elements when it grows, so the uses of
    // f come before MoveTo.
    const kv::LocationFix& f = p.heard.fixes[0];
    EXPECT_TRUE(f.hasCoordinates);
    EXPECT_DOUBLE_EQ(f.latitude, 48.85837);
    EXPECT_DOUBLE_EQ(f.longitude, 2.29448);
    EXPECT_DOUBLE_EQ(f.accuracyM, 12);
    EXPECT_NEAR(static_cast<double>(f.epochMs), static_cast<double>(NowMs() - 90000), 5000) << "the fix's own time";
    EXPECT_FALSE(f.cell);
    const auto clients = p.mocks.Clients();
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_TRUE(clients[0].active);
    EXPECT_EQ(clients[0].desktopId, "org.kelvora.Kelvora");
    EXPECT_EQ(clients[0].accuracyLevel, 8u);
    EXPECT_EQ(clients[0].distanceThreshold, kv::phone::GeoClueLocation::kDistanceThresholdM);
    // Checked apart from the line above, which would also hold if the constant were 0.
    EXPECT_GT(clients[0].distanceThreshold, 0u);

    p.mocks.MoveTo(48.86, 2.2945, 20);
    ASSERT_TRUE(AdvanceUntil(p.dev, [&] { return p.heard.fixes.size() == 2; }));
    EXPECT_DOUBLE_EQ(p.heard.fixes[1].latitude, 48.86);
    EXPECT_DOUBLE_EQ(p.heard.fixes[1].accuracyM, 20);

    p.source->Stop();
    // The stop travels over the bus, so the test waits until the mock has it. Moving earlier could
    // still reach an active client and bring a third fix.
    ASSERT_TRUE(AdvanceUntil(p.dev, [&] { return !p.mocks.Clients()[0].active; })) << "GeoClue was told to stop";
    p.mocks.MoveTo(48.9, 2.3, 20);
    Linger(p.dev);
    EXPECT_EQ(p.heard.fixes.size(), 2u);
    EXPECT_EQ(p.heard.errors, std::vector<std::string>{});

    // Started again: a fix again.
    p.heard.Start(*p.source);
    p.dev.Advance(10);
    ASSERT_EQ(p.heard.fixes.size(), 3u);
    EXPECT_DOUBLE_EQ(p.heard.fixes[2].latitude, 48.9);
    ASSERT_EQ(p.mocks.Clients().size(), 1u) << "GeoClue's one client for this caller, again";
    EXPECT_TRUE(p.mocks.Clients()[0].active);
}

TEST(GeoClueLocation, AFixSentBeforeStartAnswersIsNotMissed) {
    // With no delay the mock's fix can come ahead of its answer to Start, so the source must be
    // listening before it calls Start.
    Phone p(GeoClue(R"({"fix_delay_ms": 0})"), kGeoClue);
    EXPECT_EQ(p.heard.fixes.size(), 1u);
}

TEST(GeoClueLocation, StoppedWhileTheAgentAsksLeavesNoClientRunning) {
    // Phone is not used here, as its constructor would wait for the first news; this test has to
    // stop the source before any comes.
    LocationMocks mocks;
    mocks.StartGeoClue(R"({"start_delay_ms": 300})");
    TestDevice dev;
    kv::phone::GeoClueLocation geo;
    Heard heard;
    heard.Start(geo);
    // 100 ms falls inside the mock's 300 ms delay, so the stop comes while Start is unanswered.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    geo.Stop();
    // Past GeoClue's late Start, and the Stop that follows it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(AdvanceUntil(dev, [&] { return !mocks.Clients().at(0).active; }));
    Linger(dev);
    // Asked again after lingering, because a late answer to Start could have made the client
    // active once more. at(0) throws if no client was made at all, so the test cannot pass by
    // having done nothing.
    EXPECT_FALSE(mocks.Clients().at(0).active);
    EXPECT_TRUE(heard.fixes.empty());
    EXPECT_TRUE(heard.errors.empty());
}

TEST(GeoClueLocation, NoFixComingIsNeitherAFixNorAnError) {
    Phone p(GeoClue(R"({"no_fix": true})"), kGeoClue);
    // No time limit within a minute of device time turns the wait into an error, and the client
    // still active below shows that the source keeps waiting.
    p.dev.Advance(60000);
    Linger(p.dev);
    EXPECT_TRUE(p.heard.fixes.empty());
    EXPECT_TRUE(p.heard.errors.empty());
    EXPECT_TRUE(p.mocks.Clients().at(0).active);
}

TEST(ModemLocation, CellAndGpsThenAMoveThenTheSourcesPutBack) {
    Phone p(Modem(std::string("{") + kCell + R"(, "location_gps": [52.52, 13.405]})"), kModem);
    ASSERT_EQ(p.heard.fixes.size(), 1u);
    const kv::LocationFix& f = p.heard.fixes[0];
    EXPECT_TRUE(f.hasCoordinates);
    EXPECT_DOUBLE_EQ(f.latitude, 52.52);
    EXPECT_DOUBLE_EQ(f.longitude, 13.405);
    EXPECT_DOUBLE_EQ(f.accuracyM, kv::mm::kGpsRawAccuracyM);
    EXPECT_NEAR(static_cast<double>(f.epochMs), static_cast<double>(NowMs()), 5000);
    EXPECT_EQ(CellText(f), "262 01 6699 12648430");
    using Setups = std::vector<std::pair<unsigned, bool>>;
    // Each pair is the set of location sources as bits and whether changes are signalled: 1 is the
    // cell and 2 the GPS, so 3 asks for both, while the modem without GPS in the next test is
    // asked for 1.
    EXPECT_EQ(p.mocks.ModemSetups(), (Setups{{3, true}})) << "the cell and GPS raw, signalled";

    // Sets a cell and no GPS, which takes the coordinates away. 1A2C and C0FFEF are one more than
    // before: 6700 and 12648431.
    p.mocks.SetModemLocation("262,01,1A2C,C0FFEF,0");
    ASSERT_TRUE(AdvanceUntil(p.dev, [&] { return p.heard.fixes.size() == 2; }));
    EXPECT_FALSE(p.heard.fixes[1].hasCoordinates) << "the GPS lost its fix";
    EXPECT_EQ(CellText(p.heard.fixes[1]), "262 01 6700 12648431");

    p.source->Stop();
    ASSERT_TRUE(AdvanceUntil(p.dev, [&] { return p.mocks.ModemSetups().size() == 2; }));
    EXPECT_EQ(p.mocks.ModemSetups()[1], (std::pair<unsigned, bool>{0, false})) << "as it was before";
    p.mocks.SetModemLocation("262,01,1A2D,C0FFF0,0");
    Linger(p.dev);
    EXPECT_EQ(p.heard.fixes.size(), 2u);
    EXPECT_TRUE(p.heard.errors.empty());
}

TEST(ModemLocation, OnlyTheCellWhenTheModemHasNoGpsAndNoCellYetIsNoFix) {
    Phone p(Modem(R"({"location_cell": ""})"), kModem);
    Linger(p.dev);
    EXPECT_TRUE(p.heard.fixes.empty());
    EXPECT_TRUE(p.heard.errors.empty());
    EXPECT_EQ(p.mocks.ModemSetups(), (std::vector<std::pair<unsigned, bool>>{{1, true}}));
    // Registered on a network: its cell comes.
    p.mocks.SetModemLocation("310,410,0,1A2B3C4,3039");
    ASSERT_TRUE(AdvanceUntil(p.dev, [&] { return p.heard.fixes.size() == 1; }));
    EXPECT_FALSE(p.heard.fixes[0].hasCoordinates);
    // The LAC field is 0 and the fifth field is not, so that one is taken: 3039 in hex is 12345,
    // and the cell 1A2B3C4 is 27440068.
    EXPECT_EQ(CellText(p.heard.fixes[0]), "310 410 12345 27440068") << "LTE: the tracking area for the LAC";
}

TEST(LocationSources, EachGivesUpWhenWhatItAsksGoes) {
    const struct Case {
        const char* name;
        Services services;
        Make make;
        std::function<void(LocationMocks&)> go;
        const char* reason;
    } cases[] = {
        {"GeoClue", GeoClue(), kGeoClue, [](LocationMocks& m) { m.StopGeoClue(); }, "GeoClue went away"},
        {"the modem", Modem(kModemCell), kModem, [](LocationMocks& m) { m.RemoveModem(); }, "the modem is gone"},
        {"ModemManager", Modem(kModemCell), kModem, [](LocationMocks& m) { m.StopModemManager(); },
         "ModemManager went away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Phone p(c.services, c.make);
        // The source has to work first, so that the error that follows comes from the loss and not
        // from a failed start.
        ASSERT_EQ(p.heard.fixes.size(), 1u);
        c.go(p.mocks);
        ASSERT_TRUE(AdvanceUntil(p.dev, [&] { return !p.heard.errors.empty(); }));
        Linger(p.dev);
        EXPECT_EQ(p.heard.errors, std::vector<std::string>{c.reason});
    }
}

TEST(LocationSources, EachGivesUpOnceWithTheReason) {
    // Left open in the middle of the error's name: a case adds the end of the name, the closing
    // quote and the brace.
    const std::string setupError = std::string("{") + kCell + R"(, "location_setup_error": "org.freedesktop.ModemManager1.Error.)";
    const struct Case {
        const char* name;
        Services services;
        Make make;
        std::string reason;
    } cases[] = {
        {"GeoClue: no agent", GeoClue(R"({"deny": true})"), kGeoClue,
         "GeoClue refused the location: 'org.kelvora.Kelvora' disallowed, no agent for UID 1000 (it needs a "
         "location agent and the location setting on)"},
        {"GeoClue: not running", kNothing, kGeoClue, "GeoClue is not running on the system bus"},
        {"no ModemManager", kNothing, kModem, "ModemManager is not running on the system bus"},
        {"no modem", Modem(R"({"modems": 0})"), kModem, "no modem"},
        {"no location", Modem("{}"), kModem, "the modem offers no location"},
        {"refused", Modem(setupError + R"(Core.Failed"})"), kModem,
         "the modem could not give its location: Cannot set up location (mock)"},
        {"not authorised", Modem(setupError + R"(Core.Unauthorized"})"), kModem,
         "not authorised to give its location: Kelvora must run inside the phone's active session"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Phone p(c.services, c.make);
        Linger(p.dev);
        EXPECT_EQ(p.heard.errors, std::vector<std::string>{c.reason});
        EXPECT_TRUE(p.heard.fixes.empty());
    }
}

TEST(ModemLocation, CellValuesAsTheDaemonWritesThem) {
    // What the rows pin down: the network code has two or three digits, the hex may be in either
    // case, the fifth field may be missing but a sixth is refused, and a cell id of 0 is no cell.
    // FFFFFFFF is accepted as 4294967295, while 1C0FFEE00 does not fit 32 bits and is refused.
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
        // The expectation above does not end the test on failure, so both conditions are needed:
        // comparing a string with a null pointer is undefined.
        if (ok && c.cell) {
            EXPECT_EQ(cell.mcc + " " + cell.mnc + " " + cell.lac + " " + cell.cellId, c.cell) << c.value;
        }
    }
}

TEST(LocationChain, GeoClueRefusedThenTheModemsCellWithTheReasonLogged) {
    EXPECT_EQ(kChain()->Name(), "geoclue");
    // Capturing starts before Phone, whose constructor may already bring the move to the modem and
    // its message.
    testing::internal::CaptureStderr();
    Phone p(Both(R"({"deny": true})", kModemCell), kChain);
    ASSERT_TRUE(AdvanceUntil(p.dev, [&] { return !p.heard.fixes.empty(); }));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.source->Name(), "modem");
    EXPECT_FALSE(p.heard.fixes[0].hasCoordinates);
    EXPECT_EQ(CellText(p.heard.fixes[0]), "262 01 6699 12648430");
    EXPECT_TRUE(p.heard.errors.empty()) << "the chain has not given up";
    const auto logged = p.dev.LogLines("location_error");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(R"("source":"geoclue","reason":"GeoClue refused the location: )"), std::string::npos)
        << logged[0];
    EXPECT_NE(logged[0].find(R"("next":"modem")"), std::string::npos) << logged[0];
    EXPECT_NE(said.find("kelvora: no location from geoclue: GeoClue refused the location: "), std::string::npos)
        << said;
    EXPECT_NE(said.find("; trying modem\n"), std::string::npos) << said;

    // Stopped: the modem's sources are put back; started again, GeoClue first.
    p.source->Stop();
    ASSERT_TRUE(AdvanceUntil(p.dev, [&] { return p.mocks.ModemSetups().size() == 2; }));
    // No new Start is needed for this: Stop alone brings the chain back to its first source.
    EXPECT_EQ(p.source->Name(), "geoclue");
}

TEST(LocationChain, GeoClueWorkingLeavesTheModemAlone) {
    Phone p(Both("{}", kModemCell), kChain);
    ASSERT_EQ(p.heard.fixes.size(), 1u);
    EXPECT_TRUE(p.heard.fixes[0].hasCoordinates);
    EXPECT_EQ(p.source->Name(), "geoclue");
    EXPECT_TRUE(p.mocks.ModemSetups().empty());
    EXPECT_TRUE(p.dev.LogLines("location_error").empty());
}

TEST(LocationChain, TheSettingTurnedOffLaterMovesToTheModem) {
    testing::internal::CaptureStderr();
    Phone p(Both("{}", kModemCell), kChain);
    ASSERT_EQ(p.heard.fixes.size(), 1u);
    p.mocks.TurnGeoClueOff();
    ASSERT_TRUE(AdvanceUntil(p.dev, [&] { return p.heard.fixes.size() == 2; }));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(CellText(p.heard.fixes[1]), "262 01 6699 12648430");
    EXPECT_EQ(p.source->Name(), "modem");
    const auto logged = p.dev.LogLines("location_error");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("the location setting was turned off"), std::string::npos) << logged[0];
}

TEST(LocationChain, EverySourceGivingUpEndsInTheLastReason) {
    testing::internal::CaptureStderr();
    Phone p(Modem("{}"), kChain);
    ASSERT_TRUE(AdvanceUntil(p.dev, [&] { return !p.heard.errors.empty(); }));
    Linger(p.dev);
    const std::string said = testing::internal::GetCapturedStderr();
    // The listener gets one error, the last one; the reason for leaving GeoClue is found only in
    // the log and on stderr.
    EXPECT_EQ(p.heard.errors, std::vector<std::string>{"the modem offers no location"});
    EXPECT_EQ(p.dev.LogLines("location_error").size(), 1u) << "the chain logs only the step; the last is the caller's";
    EXPECT_NE(said.find("kelvora: no location from geoclue: GeoClue is not running on the system bus; trying modem\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("kelvora: no location from modem: the modem offers no location\n"), std::string::npos) << said;
    EXPECT_TRUE(p.heard.fixes.empty());
}
