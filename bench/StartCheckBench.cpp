// The home screen's Start check against a real settings store: two queries,
// each on its own connection.
#include "MainForm.h"
#include "PinDigest.h"
#include "core/Runtime.h"
#include "support/StoreFixture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class FixedClock : public kv::IClock {
public:
    std::int64_t NowMs() const override { return 0; }
    std::int64_t WallStartEpochSec() const override { return 1299315600; }
};

// Times QueryPrivateDb alone, on one form kept for the whole run; the store, with 1 or 20
// contacts, and the PIN digest are made before the loop.
void BM_StartCheck(benchmark::State& state) {
    namespace fs = std::filesystem;
    // mkdtemp overwrites the six X's in place, so from here on tmpl names the folder really
    // created, which is also the one removed at the end.
    std::string tmpl = (fs::temp_directory_path() / "kvbench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path home = fs::path(tmpl) / "home";
    fs::create_directories(home);

    std::vector<kvtest::ContactRow> contacts;
    for (int i = 0; i < state.range(0); ++i)
        contacts.push_back({"Contact " + std::to_string(i), "+1555" + std::to_string(1000000 + i)});
    kvtest::WriteStore(home / "kelvora.db",
                       kvtest::StoreSql(kvtest::SettingsRow{.password = MakePinDigest(L"1234").ToUtf8()}, contacts));

    FixedClock clock;
    kv::Device device;
    device.clock = &clock;
    kv::Paths paths;
    paths.homeDir = home.string();
    paths.dataDir = tmpl;
    paths.resourceDir = KV_SOURCE_DIR;
    kv::Runtime::Install(device, paths);
    {
        // The enclosing braces destroy the form while the runtime is still installed.
        MainForm form;
        for (auto _ : state) {
            // Leaves the loop with break, not return, so that a failed check still reaches the
            // uninstall and the folder's removal below.
            if (!form.QueryPrivateDb()) {
                state.SkipWithError("the check failed");
                break;
            }
        }
    }
    kv::Runtime::Uninstall();
    fs::remove_all(tmpl);
}
BENCHMARK(BM_StartCheck)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
