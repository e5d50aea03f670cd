// kelvora: builds a device, loads the application module and runs it.
#include "Backends.h"
#include "Options.h"

#include "core/Outside.h"

#include "core/Runtime.h"
#include "device/headless/HeadlessAudio.h"
#include "device/headless/HeadlessDevice.h"
#include "device/headless/ScriptLocation.h"
#include "device/modem/ModemManagerSms.h"
#include "messaging/OutboxSms.h"
#include "social/ContactsPath.h"
#include "ui/Seam.h"
#ifdef KV_HAVE_SDL
#include "device/sdl/WindowDevice.h"
#endif

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

namespace fs = std::filesystem;
using namespace kv::launcher;

namespace {

typedef int (*OspMainFn)(int, char**);

// Prints the message and hands the status back, so that a caller can report and leave in one
// return statement.
int Fail(const std::string& message, int status = 2) {
    std::cerr << "kelvora: " << message << "\n";
    return status;
}

// Makes a folder owner-only if it is missing; true when it is there.
bool MakePrivateFolder(const fs::path& dir, std::error_code& ec) {
    // The mode is given at creation, so there is no moment at which the new folder is open to
    // others. An existing entry isn't an error yet: the check below decides whether it is a
    // folder, and a plain file there is refused.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
    if (fs::is_directory(dir, ec)) return true;
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    return false;
}

// The data folder itself (0700 when it is new) and the folders above it.
fs::path MakeDataFolder(const std::string& dataDir, std::error_code& ec) {
    fs::path data = fs::path(dataDir).lexically_normal();
    if (data.filename().empty() && data.has_parent_path()) data = data.parent_path();  // "dir/"
    if (data.has_parent_path() && data.parent_path() != data) fs::create_directories(data.parent_path(), ec);
    if (!ec) MakePrivateFolder(data, ec);
    return data;
}

// The exit status of a start on a data folder another Kelvora is using.
constexpr int kFolderInUse = 4;

// One Kelvora per data folder: two would write the same store, outbox and
// recordings. The lock (flock on "kelvora.lock" in the folder) is held for the
// whole run and goes with the process however it ends. A folder in use is
// left exactly as it is. -1 with `error` (and `inUse`) when not held; `data`
// is the folder made.
int HoldDataFolder(const std::string& dataDir, fs::path& data, std::string& error, bool& inUse) {
    inUse = false;
    std::error_code ec;
    data = MakeDataFolder(dataDir, ec);
    if (ec) {
        error = "cannot create the data folder " + dataDir + ": " + ec.message();
        return -1;
    }
    const fs::path lockPath = data / "kelvora.lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open " + lockPath.string() + ": " + std::strerror(errno);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        char holder[32] = {};
        const ssize_t n = ::pread(fd, holder, sizeof holder - 1, 0);
        ::close(fd);
        if (err != EWOULDBLOCK) {
            error = "cannot lock " + lockPath.string() + ": " + std::strerror(err);
            return -1;
        }
        inUse = true;
        const long pid = n > 0 ? std::strtol(holder, nullptr, 10) : 0;
        error = "the data folder " + dataDir + " is in use by another Kelvora" +
                (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string());
        return -1;
    }
    // Who holds it, for the message a second start gives; should the write
    // fail, only that message goes without the process number.
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool noted = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) > 0;
    static_cast<void>(noted);
    return fd;
}

// The installed layout: "/Home" and "/Home/Record" exist before the first
// start. What the folder holds is the user's alone (a PIN digest, contacts,
// recordings): a new data folder is made 0700, and home/ is kept 0700 even
// when an older version left it open. `data` is the folder HoldDataFolder made.
bool PrepareDataFolder(const std::string& dataDir, const fs::path& data, std::string& error) {
    std::error_code ec;
    const fs::path home = data / "home";
    if (!ec && MakePrivateFolder(home, ec)) MakePrivateFolder(home / "Record", ec);
    if (ec) {
        error = "cannot create the data folder " + dataDir + ": " + ec.message();
        return false;
    }
    fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) std::cerr << "kelvora: cannot make " << home.string() << " private: " << ec.message() << "\n";
    return true;
}

OspMainFn LoadApplication(const std::string& module, std::string& error) {
    // RTLD_NOW resolves the module's functions at once, so a missing one is reported here and not
    // in the middle of a run. The handle isn't closed, because the returned function lives in the
    // module.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = dlerror();
        error = "cannot load the application module " + module + ": " + (e ? e : "unknown error");
        return nullptr;
    }
    auto fn = reinterpret_cast<OspMainFn>(dlsym(handle, "OspMain"));
    if (!fn) error = "the application module " + module + " has no OspMain";
    return fn;
}

#ifdef KV_HAVE_SDL
// The window device lives in a module of its own, loaded only here.
int RunWindowModule(const kv::sdl::WindowConfig& config, std::function<int()> runApplication) {
    typedef int (*RunWindowFn)(const kv::sdl::WindowConfig*, std::function<int()>*);
    void* handle = dlopen(KV_DEFAULT_WINDOW_MODULE, RTLD_NOW | RTLD_LOCAL);
    // A module that won't load and one without KvRunWindow both end in a null fn and share the
    // error below. The cast isn't checked by the compiler: RunWindowFn must match the function in
    // the module.
    auto fn = handle ? reinterpret_cast<RunWindowFn>(dlsym(handle, "KvRunWindow")) : nullptr;
    if (!fn) {
        const char* e = dlerror();
        return Fail(std::string("cannot load the window device ") + KV_DEFAULT_WINDOW_MODULE + ": " +
                        (e ? e : "unknown error"),
                    1);
    }
    // Both addresses point to objects that live until this call returns.
    return fn(&config, &runApplication);
}
#endif

// Runs the application to its end and then finishes what it left behind. The runtime must still be
// installed, since the last tasks and the exit entry use it; on the headless path main uninstalls
// it only afterwards.
int RunApplication(OspMainFn ospMain) {
    char* argv[] = {nullptr};
    const int code = ospMain(0, argv);
    // The last replies (a sleep lock let go at the end) are logged too.
    kv::outside::Settle(5000);
    // The application has returned, so tasks still queued are run here, before the exit entry is
    // written.
    kv::outside::TakeInto([](kv::outside::Task task) { task(); });
    kv::Runtime::Get().log.Write("exit", "\"code\":" + std::to_string(code));
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit is storage full: the write fails with EFBIG and is
    // handled as a full disk, instead of the signal ending the guard mid-alarm.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    Options o;
    std::string error;
    if (!ParseOptions(args, o, error)) return Fail(error);
    if (o.help) {
        std::cout << kUsage;
        return 0;
    }
    if (o.dataDir.empty()) o.dataDir = DefaultDataDir();
    if (o.resourceDir.empty()) o.resourceDir = KV_DEFAULT_RESOURCES;
    if (o.appModule.empty()) o.appModule = KV_DEFAULT_APP_MODULE;
    bool inUse = false;
    // Held until the process ends.
    fs::path data;
    const int folderLock = HoldDataFolder(o.dataDir, data, error, inUse);
    if (folderLock < 0) return Fail(error, inUse ? kFolderInUse : 1);
    if (!PrepareDataFolder(o.dataDir, data, error)) return Fail(error, 1);

    long long wallStart = LocalNowAsUtc();
    if (!o.clock.empty()) ParseClock(o.clock, wallStart);

    kv::Paths paths;
    paths.dataDir = fs::absolute(o.dataDir).lexically_normal().string();
    paths.homeDir = (fs::path(paths.dataDir) / "home").string();
    paths.resourceDir = fs::absolute(o.resourceDir).lexically_normal().string();
    // Both devices read the address book from here; installing keeps it.
    kv::social::SetContactsPath(
        o.contactsFile.empty() ? std::string() : fs::absolute(o.contactsFile).lexically_normal().string());

    // How texts leave: the outbox file, or the phone's modem (also for the
    // phone device).
    std::unique_ptr<kv::ISmsTransport> sms;
    if (o.sms == "modemmanager" || o.device == "phone") sms = std::make_unique<kv::ModemManagerSms>();
    else sms = std::make_unique<kv::OutboxSmsTransport>();

    if (!o.headless) {
#ifdef KV_HAVE_SDL
        kv::sdl::WindowConfig config;
        config.paths = paths;
        config.wallStartEpochSec = wallStart;
        config.logFile = o.logFile;
        config.contactsFile = o.contactsFile;
        config.appModule = o.appModule;
        config.sms = sms.get();
        config.fullScreen = o.device == "phone";
        config.scale = o.scale;
        auto backends = std::make_shared<Backends>(o);
        config.customize = [backends, paths](kv::Device& device) { backends->Apply(device, paths); };
        config.announce = [backends] { backends->Announce(); };
        OspMainFn ospMain = LoadApplication(o.appModule, error);
        if (!ospMain) return Fail(error, 1);
        return RunWindowModule(config, [ospMain] { return RunApplication(ospMain); });
#else
        return Fail("this build has no window device; use --headless --script FILE");
#endif
    }

    std::vector<std::string> lines;
    if (!kv::headless::ScriptSource::ReadLines(o.scriptFile, lines))
        return Fail("cannot read the script " + o.scriptFile);
    if (o.shotsDir.empty()) o.shotsDir = (fs::path(paths.dataDir) / "shots").string();
    if (!o.micFile.empty() && !fs::exists(o.micFile)) return Fail("cannot read the microphone file " + o.micFile);

    kv::headless::VirtualClock clock(wallStart);
    kv::headless::OffscreenDisplay display;
    kv::headless::TiltAccelerometer accel;
    kv::HeadlessAudioOut audioOut;
    kv::SyntheticMic mic(o.micFile.empty() ? std::nullopt : std::optional<std::string>(o.micFile));
    if (!mic.Error().empty()) return Fail(mic.Error());
    kv::headless::ScriptSource script(lines, fs::path(o.scriptFile).filename().string(), o.shotsDir, clock, accel,
                                      kv::ui::AutomationService());
    // No `location` line, no source: a run without one stays as it always was.
    kv::headless::ScriptLocation scriptLocation(clock);
    const bool scriptHasLocation = kv::headless::ScriptSource::MentionsLocation(lines);
    if (scriptHasLocation) script.SetLocation(&scriptLocation);

    kv::Device device;
    device.clock = &clock;
    device.events = &script;
    device.display = &display;
    device.audioOut = &audioOut;
    device.audioIn = &mic;
    device.accel = &accel;
    device.sms = sms.get();
    device.scale = o.scale > 0 ? o.scale : 1;
    if (scriptHasLocation) device.location = &scriptLocation;
    Backends backends(o);
    backends.Apply(device, paths);
    kv::Runtime::Install(device, paths);
    if (!o.logFile.empty() && !kv::Runtime::Get().log.Open(o.logFile)) {
        const std::string why = kv::Runtime::Get().log.OpenError();
        kv::Runtime::Uninstall();
        return Fail("cannot write the log " + o.logFile + ": " + why, 1);
    }
    backends.Announce();
    OspMainFn ospMain = LoadApplication(o.appModule, error);
    if (!ospMain) {
        kv::Runtime::Uninstall();
        return Fail(error, 1);
    }
    const int code = RunApplication(ospMain);
    kv::Runtime::Uninstall();
    if (script.Failed()) return Fail(script.Error());
    return code == 0 ? 0 : 1;
}
