// The home screen's Start check against a real settings store: two queries,
// each on its own connection.
#include "MainForm.h"
#include "PinDigest.h"
#include "core/Runtime.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class FixedClock : public kv::IClock {
public:
    std::int64_t NowMs() const override { return 0; }
    std::int64_t WallStartEpochSec() const override { return 1299315600; }
};

void Exec(sqlite3* db, const std::string& sql) { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

void BM_StartCheck(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "kvbench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path home = fs::path(tmpl) / "home";
    fs::create_directories(home);

    sqlite3* db = nullptr;
    sqlite3_open((home / "kelvora.db").c_str(), &db);
    Exec(db,
         "CREATE TABLE PrivateInfo ( _ID INTEGER PRIMARY KEY AUTOINCREMENT, PASSWORD VARCHAR(4), "
         "EMER_SOUND_IDX VARCHAR(1), EMER_MSG VARCHAR(100), SENSOR_ADJUST VARCHAR(1), MSG_POPUP VARCHAR(1) );"
         "CREATE TABLE EMERGENCY_CONTACT ( _ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME VARCHAR(20), "
         "PHONE VARCHAR(20) );");
    Exec(db, "INSERT INTO PrivateInfo VALUES ('1', '" + MakePinDigest(L"1234").ToUtf8() + "', '0', '0', '0', '1');");
    for (int i = 0; i < state.range(0); ++i)
        Exec(db, "INSERT INTO EMERGENCY_CONTACT ( NAME, PHONE ) VALUES ( 'Contact " + std::to_string(i) +
                     "', '+1555" + std::to_string(1000000 + i) + "' );");
    sqlite3_close(db);

    FixedClock clock;
    kv::Device device;
    device.clock = &clock;
    kv::Paths paths;
    paths.homeDir = home.string();
    paths.dataDir = tmpl;
    paths.resourceDir = KV_SOURCE_DIR;
    kv::Runtime::Install(device, paths);
    {
        MainForm form;
        for (auto _ : state) {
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
