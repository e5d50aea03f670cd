// The phone's hot and slow paths: one accelerometer sample from IIO sysfs
// (three re-reads at offset 0, every 50 ms while armed), and the time from
// arming to the sleep lock being held (logind's Inhibit on a private bus with
// python3-dbusmock's logind; a real logind answers in its own time).
#include "core/Outside.h"
#include "device/phone/IioAccelerometer.h"
#include "device/phone/LogindPowerHold.h"
#include "support/BusMock.h"
#include "support/TestDevice.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

void BM_IioAccelerometerSample(benchmark::State& state) {
    kvtest::TestDevice dev;
    const fs::path dir = dev.DataDir() / "sys/bus/iio/devices/iio:device0";
    fs::create_directories(dir);
    std::ofstream(dir / "in_accel_x_raw") << "120\n";
    std::ofstream(dir / "in_accel_y_raw") << "-340\n";
    std::ofstream(dir / "in_accel_z_raw") << "16384\n";
    std::ofstream(dir / "in_accel_scale") << "0.000598550\n";
    std::ofstream(dir / "in_accel_mount_matrix") << "0, 1, 0; -1, 0, 0; 0, 0, 1\n";
    kv::phone::IioAccelerometer accel(*kv::Runtime::Get().device.clock, (dev.DataDir() / "sys").string());
    std::string error;
    if (!accel.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    float x, y, z;
    for (auto _ : state) {
        accel.Read(x, y, z);
        benchmark::DoNotOptimize(x + y + z);
    }
}
BENCHMARK(BM_IioAccelerometerSample);

void BM_ArmingToSleepLockHeld(benchmark::State& state) {
    kvtest::BusMock bus;
    std::string error;
    if (!bus.Start({"--template", "logind"}, "org.freedesktop.login1", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    kvtest::TestDevice dev;
    kv::phone::LogindPowerHold power;
    for (auto _ : state) {
        power.HoldAwake(true);
        kv::outside::Settle();  // the reply is back: the locks are held
        state.PauseTiming();
        power.HoldAwake(false);
        kv::outside::Settle();
        dev.Drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArmingToSleepLockHeld)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
