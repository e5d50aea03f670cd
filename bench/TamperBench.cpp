// What a thief's doing costs until the alarm sounds, in real time, against
// python3-dbusmock on a private bus: from the mock's event (the test's call
// that makes it) to the guard's alarm starting, through the phone's tamper
// watch, the platform's tamper service and the guard session.
#include "GuardSession.h"
#include "SettingsStore.h"
#include "device/phone/TamperWatch.h"
#include "support/BusMock.h"
#include "support/StoreFixture.h"
#include "support/TamperActs.h"
#include "support/TestDevice.h"

#include "core/Outside.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using namespace kvtest::tamper;

struct QuietOwner : GuardSession::Owner {
    void OnCountdownTick() override {}
    void OnWatchStarting() override {}
    void OnWatching() override {}
};

std::size_t Plays(const kvtest::TestDevice& dev) {
    std::size_t plays = 0;
    for (const auto& line : dev.LogLines("player"))
        if (line.find("\"op\":\"play\"") != std::string::npos) ++plays;
    return plays;
}

// Each iteration arms a fresh response (untimed), then times the event and
// the loop's turns until the alarm plays.
void Run(benchmark::State& state, const kv::phone::TamperKinds& kinds, const Act& act, const Act& undo) {
    kvtest::BusMock bus;
    std::string error;
    if (!bus.Start({"--template", "upower"}, kUPower, error) || !bus.Start({"--template", "logind"}, kLogind, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    bus.Call(kUPower, kUPowerPath, kMock + ".AddAC", "('mock_ac', 'Mock AC')");
    kvtest::TestDevice dev;
    namespace fs = std::filesystem;
    fs::create_directories(dev.ResourcePath("Res/mp3"));
    fs::copy_file(fs::path(KV_SOURCE_DIR) / "Res/mp3/alert_sound.mp3", dev.ResourcePath("Res/mp3/alert_sound.mp3"));
    kvtest::WriteStore(dev.HomeDir() / "kelvora.db", kvtest::StoreSql(kvtest::SettingsRow{}, {{"Mia", "+15550100"}}));
    kv::phone::TamperWatch watch(kinds);
    kv::Runtime::Get().device.tamper = &watch;
    SettingsStore store;
    QuietOwner owner;
    GuardSession session(store, owner);
    SettingsStore::Settings settings;
    store.ReadSettings(settings);
    dev.Advance(0);
    for (auto _ : state) {
        state.PauseTiming();
        bus.Call(undo.service, undo.path, undo.method, undo.args);
        kv::outside::Settle(1000);
        dev.Drain();
        session.Reset();
        session.UseSettings(settings);
        session.Begin();
        session.GuardOn();
        // Device time waits for the watch's arming on its worker, where it
        // reads what it compares with (the charger plugged in).
        dev.Advance(5100);
        const std::size_t before = Plays(dev);
        state.ResumeTiming();
        bus.Call(act.service, act.path, act.method, act.args);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Plays(dev) <= before && std::chrono::steady_clock::now() < giveUp) {
            kv::outside::Settle(1);
            dev.Advance(0);
        }
        if (Plays(dev) <= before) {
            state.SkipWithError("no alarm within 5 s");
            break;
        }
        state.PauseTiming();
        session.End();
        dev.Drain();
        state.ResumeTiming();
    }
    kv::Runtime::Get().device.tamper = nullptr;
}

void BM_Tamper_ChargerPulledToAlarm(benchmark::State& state) {
    kv::phone::TamperKinds kinds;
    kinds.charger = true;
    Run(state, kinds, kUnplug, kPlugIn);
}
BENCHMARK(BM_Tamper_ChargerPulledToAlarm)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Tamper_PowerOffToAlarm(benchmark::State& state) {
    kv::phone::TamperKinds kinds;
    kinds.power = true;
    Run(state, kinds, kPowerOff, kPowerOffCalledOff);
}
BENCHMARK(BM_Tamper_PowerOffToAlarm)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
