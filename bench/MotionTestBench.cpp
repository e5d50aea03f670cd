// The motion watch: what one sample test costs (it runs every 50 ms while
// guard mode watches and must not allocate), and how much device time passes
// between the phone being moved and the alarm sounding.
#include "MotionTest.h"
#include "PinKeypad.h"
#include "support/StoreFixture.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Every allocation of this program is counted, so a benchmark can show that
// its loop makes none. The only replacement of operator new in kv_bench.
namespace {
std::atomic<long long> g_allocations{0};
}

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Reading {
    int mode;
    int level;
    float x;
    float y;
};

// A mix of quiet and moved samples across both modes and all levels.
const Reading kReadings[] = {
    {0, 2, 0.01f, -0.02f}, {1, 2, 0.0f, 0.31f},  {0, 1, 0.1f, 0.1f},    {1, 3, 0.5f, 0.5f},
    {0, 3, 0.6f, -0.6f},   {1, 1, 0.099f, 0.0f}, {0, 2, 0.35f, 0.2f},   {1, 0, 1.0f, 1.0f},
};

void BM_SampleTest(benchmark::State& state) {
    const long long before = g_allocations.load();
    size_t i = 0;
    for (auto _ : state) {
        const Reading& r = kReadings[i++ & 7];
        benchmark::DoNotOptimize(SamplePasses(r.mode, r.level, r.x, r.y));
    }
    const long long made = g_allocations.load() - before;
    state.counters["allocations_per_sample"] =
        benchmark::Counter(double(made) / double(state.iterations()));
}
BENCHMARK(BM_SampleTest);

// The test as the watch runs it: against the rest reading taken when it was
// armed (here a phone standing upright in a bag).
void BM_SampleTestFromRest(benchmark::State& state) {
    RestReading rest;
    rest.Retake();
    rest.Passes(0, 2, 0.02f, -0.98f);
    const long long before = g_allocations.load();
    size_t i = 0;
    for (auto _ : state) {
        const Reading& r = kReadings[i++ & 7];
        benchmark::DoNotOptimize(rest.Passes(r.mode, r.level, r.x, r.y - 1.0f));
    }
    const long long made = g_allocations.load() - before;
    state.counters["allocations_per_sample"] =
        benchmark::Counter(double(made) / double(state.iterations()));
}
BENCHMARK(BM_SampleTestFromRest);

std::string Tap(const Osp::Graphics::Rectangle& r) {
    return "tap " + std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2) + "\n";
}

long long FieldInt(const std::string& line, const std::string& key) {
    const std::string k = "\"" + key + "\":";
    size_t p = line.find(k);
    return p == std::string::npos ? -1 : std::atoll(line.c_str() + p + k.size());
}

// One headless alarm: Start, PIN, on, armed, moved. The tilt comes 300 ms
// after the accelerometer is registered.
void BM_DeviceTimeMovedToAlarm(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("kvbench-motion-" + std::to_string(getpid()));
    long long tiltToPlay = -1, playToSms = -1;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir);
        fs::create_directories(dir / "data" / "home");
        const bool arranged = kvtest::WriteStore(
            dir / "data/home/kelvora.db",
            kvtest::StoreSql(kvtest::SettingsRow{.password = "1234", .msgPopup = "0"}, {{"Ann", "+15550100"}}));
        if (!arranged) {
            state.SkipWithError("cannot arrange the settings store");
            break;
        }
        const auto keys = ComputePinKeyRects();
        std::string script = "wait 300\ntap 120 130\nwait 300\n";
        for (int k : {0, 1, 2, 3}) script += Tap(keys[k]);
        script += "wait 300\ntap 72 335\nwait 5300\ntilt 0.6 -0.6 0\nwait 2000\n";
        std::ofstream(dir / "alarm.kvs") << script;
        state.ResumeTiming();

        const std::string cmd = std::string("'") + KV_KELVORA_BIN + "' --data '" + (dir / "data").string() +
                                "' --headless --script '" + (dir / "alarm.kvs").string() + "' --log '" +
                                (dir / "log.jsonl").string() + "' >/dev/null 2>&1";
        const int rc = std::system(cmd.c_str());

        state.PauseTiming();
        if (rc != 0) {
            state.SkipWithError("the launcher failed");
            break;
        }
        std::ifstream log(dir / "log.jsonl");
        std::string line;
        long long added = -1, play = -1, sms = -1;
        while (std::getline(log, line)) {
            if (added < 0 && line.find("\"ev\":\"sensor\"") != std::string::npos &&
                line.find("\"op\":\"add\"") != std::string::npos)
                added = FieldInt(line, "t");
            if (play < 0 && line.find("\"op\":\"play\"") != std::string::npos &&
                line.find("\"volume\":90") != std::string::npos)
                play = FieldInt(line, "t");
            if (sms < 0 && line.find("\"ev\":\"sms\"") != std::string::npos) sms = FieldInt(line, "t");
        }
        if (added >= 0 && play >= 0) tiltToPlay = play - (added + 300);
        if (play >= 0 && sms >= 0) playToSms = sms - play;
        state.ResumeTiming();
    }
    state.counters["device_ms_moved_to_play"] = double(tiltToPlay);
    state.counters["device_ms_play_to_sms"] = double(playToSms);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_DeviceTimeMovedToAlarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
