/*
 * Seeds a test device's data folder and runs the whole application on it in this process. The
 * Write functions put the store, address book and recordings in place first. RunApp then builds
 * the headless device from locals, installs it in the runtime and calls OspMain, whose events come
 * from the script through EndHook.
 */
#include "AppRun.h"

#include "core/Runtime.h"
#include "device/headless/HeadlessAudio.h"
#include "device/headless/HeadlessDevice.h"
#include "social/ContactsPath.h"
#include "ui/Seam.h"

#include <fstream>
#include <sstream>
#include <vector>

extern "C" int OspMain(int argc, char* argv[]);

namespace fs = std::filesystem;

namespace kvbench {

// Three keys in one row, then the 4 below the 1, at the same x.
const char* const kTypePin1234 = "tap 64 190\ntap 119 190\ntap 174 190\ntap 64 236\n";
const char* const kToGuard = "wait 100\ntap 120 130\nwait 300\ntap 64 190\ntap 119 190\ntap 174 190\ntap 64 236\n"
                             "wait 500\n";

namespace {

// Hands the script's events on; when the script has no more, runs the hook
// once before letting the application end.
class EndHook : public kv::IEventSource {
public:
    EndHook(kv::IEventSource& inner, const std::function<void()>& atEnd) : inner_(inner), atEnd_(atEnd) {}
    bool Pump(kv::EventLoop& loop, std::int64_t nextDueMs) override {
        if (inner_.Pump(loop, nextDueMs)) return true;
        // ran_ is set before the call, so a Pump entered again from within the hook, as when it
        // drains the loop, cannot start it twice.
        if (!ran_ && atEnd_) {
            ran_ = true;
            atEnd_();
        }
        return false;
    }

private:
    kv::IEventSource& inner_;
    // A reference, not a copy: the caller's function must outlive this object. RunApp's default
    // argument does, as it lives until the call returns.
    const std::function<void()>& atEnd_;
    bool ran_ = false;
};

}  // namespace

// Needs a fresh store, since CREATE TABLE fails on an existing table. SQLite does not enforce
// VARCHAR(4), so a long PIN digest fits as well.
void WriteStore(const kvtest::Device& dev, int storedContacts, const std::string& password) {
    std::string sql =
        "CREATE TABLE PrivateInfo ( _ID INTEGER PRIMARY KEY AUTOINCREMENT, PASSWORD VARCHAR(4), "
        "EMER_SOUND_IDX VARCHAR(1), EMER_MSG VARCHAR(100), SENSOR_ADJUST VARCHAR(1), MSG_POPUP VARCHAR(1) );"
        "CREATE TABLE EMERGENCY_CONTACT ( _ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME VARCHAR(20), "
        "PHONE VARCHAR(20) );"
        "INSERT INTO PrivateInfo VALUES ('1', '" + password + "', '0', 'Help me', '0', '0');";
    // Steps of 7 match cards of WriteBook by name and number: i = 2 gives Contact 14,
    // +15551000014. Five stored contacts all find their card only in a book of at least 29.
    for (int i = 0; i < storedContacts; ++i)
        sql += "INSERT INTO EMERGENCY_CONTACT ( NAME, PHONE ) VALUES ( 'Contact " + std::to_string(i * 7) +
               "', '+1555" + std::to_string(1000000 + i * 7) + "' );";
    dev.Sql(sql);
}

void WriteBook(const kvtest::Device& dev, int contacts) {
    std::ofstream out(dev.Data() / "contacts.vcf", std::ios::binary);
    for (int i = 0; i < contacts; ++i)
        out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Contact " << i << "\r\nTEL;TYPE=CELL:+1555" << (1000000 + i)
            << "\r\nEND:VCARD\r\n";
}

void WriteRecordings(const kvtest::Device& dev, int count) {
    const fs::path folder = dev.Data() / "home" / "Record";
    fs::create_directories(folder);
    // The number just counts up, so the 32nd file is KV_20110332.wav.
    for (int i = 0; i < count; ++i) std::ofstream(folder / ("KV_" + std::to_string(20110301 + i) + ".wav"));
}

AppRunResult RunApp(const kvtest::Device& dev, const std::string& script, const std::function<void()>& atEnd,
                    int scale) {
    const fs::path& data = dev.Data();
    fs::create_directories(data / "home" / "Record");
    std::vector<std::string> lines;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    kv::headless::VirtualClock clock(1299315600);
    kv::headless::OffscreenDisplay display;
    kv::headless::TiltAccelerometer accel;
    kv::HeadlessAudioOut audioOut;
    kv::SyntheticMic mic(std::nullopt);
    kv::headless::ScriptSource source(lines, "bench.kvs", (data / "shots").string(), clock, accel,
                                      kv::ui::AutomationService());
    EndHook hook(source, atEnd);

    // Holds plain pointers to the locals above, so Uninstall must come before they go out of
    // scope.
    kv::Device device;
    device.clock = &clock;
    device.events = &hook;
    device.display = &display;
    device.audioOut = &audioOut;
    device.audioIn = &mic;
    device.accel = &accel;
    device.scale = scale;
    kv::Paths paths;
    paths.dataDir = data.string();
    paths.homeDir = (data / "home").string();
    paths.resourceDir = KV_SOURCE_DIR;
    kv::Runtime::Install(device, paths);
    kv::social::SetContactsPath({});
    char* argv[] = {nullptr};
    const int code = OspMain(0, argv);
    kv::Runtime::Uninstall();
    AppRunResult r;
    // The exit code alone is not enough: a failed script is asked for separately.
    r.ok = code == 0 && !source.Failed();
    r.frames = display.Frames();
    return r;
}

}  // namespace kvbench
