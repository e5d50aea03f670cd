/*
 * Reads acceleration in g from the sysfs files of an IIO sensor and falls back on the screen
 * orientation from iio-sensor-proxy when those reads are refused as busy. Open picks the device
 * and loads its calibration; after that TryRead and Available go through Take, which calls Sample
 * and remembers the error. The first EBUSY, if the fallback was asked for, makes Take start a
 * BusWorker with a ProxyOrientation on it. That object makes its bus calls on the worker and posts
 * each answer to the loop, where TryRead and Way look at it. The destructor releases the claim on
 * the same worker before stopping it.
 */
#include "device/phone/IioAccelerometer.h"

#include "core/Outside.h"
#include "core/Runtime.h"
#include "device/phone/BusWorker.h"

#include <gio/gio.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace kv::phone {

namespace {

constexpr double kStandardGravity = 9.80665;
const char* const kAxes[3] = {"x", "y", "z"};

// Makes a single read of up to 512 bytes, so longer text is cut. An empty file gives an empty
// string, while a file that cannot be opened or read gives nullopt; callers use that difference to
// try another attribute.
std::optional<std::string> ReadText(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n < 0) return std::nullopt;
    std::string s(buf, static_cast<std::size_t>(n));
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// The whole text has to be a number: "12abc" is refused, though `out` may already hold 12 by then,
// so callers must not use it after false. Blanks and a leading plus are removed first because
// std::from_chars accepts neither.
bool ParseNumber(std::string_view s, double& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The attribute for one axis, else the one the axes share, else `fallback`.
double AxisValue(const fs::path& dir, const char* axis, const char* what, double fallback) {
    // For axis x and "scale" this tries in_accel_x_scale, then in_accel_scale. A file that exists
    // but holds no number is passed over like a missing one.
    double v = 0;
    for (const std::string& name : {std::string("in_accel_") + axis + "_" + what, std::string("in_accel_") + what})
        if (auto text = ReadText(dir / name); text && ParseNumber(*text, v)) return v;
    return fallback;
}

// iio:device2 before iio:device10.
int DeviceNumber(const std::string& name) {
    // Stays -1 for a name without the prefix or without digits after it, which sorts such an entry
    // ahead of the numbered devices.
    int n = -1;
    const std::string prefix = "iio:device";
    if (name.rfind(prefix, 0) == 0)
        std::from_chars(name.data() + prefix.size(), name.data() + name.size(), n);
    return n;
}

// pread leaves the file position alone, so the same descriptor can be read from offset 0 for each
// sample without seeking.
ssize_t SystemRead(int fd, void* buf, size_t count, off_t offset) { return ::pread(fd, buf, count, offset); }

const char* const kProxy = "net.hadess.SensorProxy";
const char* const kProxyPath = "/net/hadess/SensorProxy";
const BusPeer kSensorProxy{kProxy, kProxyPath, kProxy};
const BusPeer kSensorProxyProperties{kProxy, kProxyPath, "org.freedesktop.DBus.Properties"};
constexpr int kProxyTimeoutMs = 2000;

// The gravity a phone reads in each orientation the service reports
// ("undefined": lying flat, or not yet known).
bool GravityOf(const std::string& orientation, float g[3]) {
    // Each row is a vector of length 1, matching a phone at rest in units of g. `g` is left
    // untouched when the name is not in the table.
    const struct {
        const char* name;
        float g[3];
    } table[] = {{"normal", {0, -1, 0}},  {"bottom-up", {0, 1, 0}}, {"left-up", {-1, 0, 0}},
                 {"right-up", {1, 0, 0}}, {"undefined", {0, 0, 1}}};
    for (const auto& row : table)
        if (orientation == row.name) {
            std::copy(row.g, row.g + 3, g);
            return true;
        }
    return false;
}

}  // namespace

// iio-sensor-proxy's view of the sensor, claimed on the bus worker; what it
// says is kept for the loop.
struct ProxyOrientation {
    // Set by Take right after construction. Tasks posted to the loop carry this weak reference, so
    // an answer that arrives after the accelerometer is gone is dropped.
    std::weak_ptr<ProxyOrientation> self;
    // Loop thread only.
    std::string orientation;  // the service's last answer; empty: none
    std::string error;        // why it does not stand in
    // Worker thread only.
    GDBusConnection* bus = nullptr;
    guint signal = 0;
    outside::Call starting = 0;  // holds device time until the first answer

    // Worker thread: claim, follow the changes, read the current one.
    void Start(BusWorker& worker) {
        // Every way out of here must end in a Tell with `finished` true, because that is what ends
        // the hold on device time.
        std::string why;
        bus = worker.System(why);
        if (!bus) {
            Tell({}, "iio-sensor-proxy: " + why, true);
            return;
        }
        BusError error;
        GVariant* r = CallSync(bus, kSensorProxy, "ClaimAccelerometer", nullptr, nullptr, kProxyTimeoutMs, error);
        if (!r) {
            // Nothing was claimed, so clearing `bus` makes Stop skip the release.
            bus = nullptr;
            Tell({}, "iio-sensor-proxy: " + error.Text(), true);
            return;
        }
        g_variant_unref(r);
        // Subscribed before the current value is read, so a change between the two is not lost.
        // The handler keeps a bare `this`, which is why Stop has to unsubscribe while the object
        // still exists.
        signal = Subscribe(bus, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged", kProxyPath, kProxy,
                           [this](const std::string&, const std::string&, GVariant* params) {
                               if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) return;
                               GVariant* changed = nullptr;
                               g_variant_get(params, "(s@a{sv}@as)", nullptr, &changed, nullptr);
                               const gchar* text = nullptr;
                               if (g_variant_lookup(changed, "AccelerometerOrientation", "&s", &text))
                                   Tell(text, {}, false);
                               g_variant_unref(changed);
                           });
        r = CallSync(bus, kSensorProxyProperties, "Get", g_variant_new("(ss)", kProxy, "AccelerometerOrientation"),
                     "(v)", kProxyTimeoutMs, error);
        // The claim and the subscription stay in place after a failed Get: a later change can
        // still supply an orientation, and Stop still releases the sensor.
        if (!r) {
            Tell({}, "iio-sensor-proxy: " + error.Text(), true);
            return;
        }
        GVariant* value = nullptr;
        g_variant_get(r, "(v)", &value);
        // A value that is not a string becomes empty text, which GravityOf does not know, so it is
        // reported as an unknown orientation.
        const std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
        g_variant_unref(value);
        g_variant_unref(r);
        Tell(text, {}, true);
    }

    // Worker thread: lets go of the service.
    void Stop() {
        // No bus means no claim to give back. Otherwise the signal goes first, so no change is
        // handled once the sensor is released.
        if (!bus) return;
        if (signal) g_dbus_connection_signal_unsubscribe(bus, signal);
        signal = 0;
        BusError ignored;
        if (GVariant* r = CallSync(bus, kSensorProxy, "ReleaseAccelerometer", nullptr, nullptr, kProxyTimeoutMs, ignored))
            g_variant_unref(r);
        bus = nullptr;
    }

    // Worker thread: hands an answer to the loop. An orientation the phone
    // cannot read as gravity is no answer.
    void Tell(const std::string& text, const std::string& why, bool finished) {
        // Only the result of the lookup matters here; TryRead looks the vector up again from the
        // stored name.
        float g[3];
        const bool known = GravityOf(text, g);
        // Captures copies, since it runs later on the loop thread. An answer that is not known
        // sets only `error`, so after "left-up" an unknown name leaves "left-up" in use.
        auto task = [weak = self, text, why, known] {
            auto o = weak.lock();
            if (!o) return;
            if (known) o->orientation = text;
            else if (!why.empty()) o->error = why;
            else o->error = "iio-sensor-proxy: unknown orientation \"" + text + "\"";
        };
        // Changes from the signal are simply posted. The final answer of Start goes through End,
        // which also lets go of the hold taken in Take.
        if (!finished) return outside::Post(task);
        outside::End(starting, task);
        starting = 0;
    }
};

// Reads into a local copy and writes `m` only when all nine numbers are good, so a bad text leaves
// the caller's matrix as it was.
bool ParseMountMatrix(const std::string& text, double m[3][3]) {
    double t[3][3];
    std::string_view rest(text);
    for (int r = 0; r < 3; ++r) {
        const std::size_t semi = rest.find(';');
        // The first two rows must be followed by a semicolon and the third must not, so a missing
        // row, a fourth one or a trailing semicolon is refused. The commas within a row are
        // checked in the same way.
        if ((r < 2) != (semi != std::string_view::npos)) return false;
        std::string_view row = rest.substr(0, semi);
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        for (int c = 0; c < 3; ++c) {
            const std::size_t comma = row.find(',');
            if ((c < 2) != (comma != std::string_view::npos)) return false;
            if (!ParseNumber(row.substr(0, comma), t[r][c])) return false;
            row = comma == std::string_view::npos ? std::string_view() : row.substr(comma + 1);
        }
    }
    std::memcpy(m, t, sizeof t);
    return true;
}

IioAccelerometer::IioAccelerometer(const IClock& clock, std::string sysfsRoot, ReadFn read)
    : clock_(clock), root_(std::move(sysfsRoot)), read_(read ? read : SystemRead) {}

IioAccelerometer::~IioAccelerometer() {
    if (worker_) {
        // The task holds its own reference, so the state lasts until the release has run on the
        // worker, the thread that made the claim.
        std::shared_ptr<ProxyOrientation> o = orientation_;
        worker_->Run([o] { o->Stop(); });
        worker_.reset();  // runs the release, then stops
    }
    for (int fd : fd_)
        if (fd >= 0) ::close(fd);
}

void IioAccelerometer::WatchOrientationService() { wantOrientation_ = true; }

bool IioAccelerometer::Take(float g[3], int& err) const {
    const bool ok = Sample(g, err);
    lastErr_ = ok ? 0 : err;
    // `worker_` doubles as the mark that the service has been asked: it is set once and kept even
    // if the service fails, so later EBUSY reads do not start it again.
    if (!ok && err == EBUSY && wantOrientation_ && !worker_ && Runtime::Installed()) {
        auto o = std::make_shared<ProxyOrientation>();
        o->self = o;
        orientation_ = o;
        worker_ = std::make_unique<BusWorker>();
        BusWorker* worker = worker_.get();
        // Stored before the worker gets its task, because Tell reads it from the worker thread to
        // end the hold.
        o->starting = outside::Begin(outside::kDefaultHoldMs);
        worker_->Run([o, worker] { o->Start(*worker); });
    }
    return ok;
}

bool IioAccelerometer::Open(std::string& error) {
    const fs::path devices = fs::path(root_) / "bus/iio/devices";
    std::vector<fs::path> candidates;
    std::error_code ec;
    // With the error code passed in, a missing directory yields no candidates instead of an
    // exception, and the search ends in the message below.
    for (const auto& entry : fs::directory_iterator(devices, ec)) candidates.push_back(entry.path());
    // Compares by number, as plain text order would put iio:device10 before iio:device2. Equal
    // numbers fall back to the path, which keeps the choice the same from run to run.
    std::sort(candidates.begin(), candidates.end(), [](const fs::path& a, const fs::path& b) {
        const int na = DeviceNumber(a.filename().string()), nb = DeviceNumber(b.filename().string());
        return na != nb ? na < nb : a < b;
    });
    for (const fs::path& dir : candidates) {
        int fds[3] = {-1, -1, -1};
        bool ok = true;
        for (int i = 0; i < 3 && ok; ++i) {
            const fs::path raw = dir / (std::string("in_accel_") + kAxes[i] + "_raw");
            // A missing raw file means that this is not the wanted device. One that exists but
            // cannot be opened still counts, with a descriptor of -1, so that Sample can report
            // the access problem instead of the device seeming absent.
            if (!fs::is_regular_file(raw, ec)) ok = false;
            else fds[i] = ::open(raw.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (!ok) {
            // An earlier axis may already be open when a later one is missing.
            for (int fd : fds)
                if (fd >= 0) ::close(fd);
            continue;
        }
        dir_ = dir.string();
        name_ = ReadText(dir / "name").value_or("");
        for (int i = 0; i < 3; ++i) {
            fd_[i] = fds[i];  // -1 when it cannot be opened: the trial read tells
            // With no usable attribute the scale is 1 and the offset 0, which leaves the raw value
            // as it is.
            scale_[i] = AxisValue(dir, kAxes[i], "scale", 1.0);
            offset_[i] = AxisValue(dir, kAxes[i], "offset", 0.0);
        }
        std::optional<std::string> matrix = ReadText(dir / "in_accel_mount_matrix");
        if (!matrix) matrix = ReadText(dir / "mount_matrix");
        // A matrix we cannot read leaves the axes as the sensor gives them.
        if (matrix) ParseMountMatrix(*matrix, matrix_);
        return true;
    }
    missing_ = "no IIO accelerometer (in_accel_x_raw) under " + devices.string();
    error = missing_;
    return false;
}

// Uses the Runtime without asking whether one is installed, so it has to be called after that; the
// other methods that log check first.
void IioAccelerometer::Announce() const {
    auto& log = Runtime::Get().log;
    if (dir_.empty())
        log.Write("accel", "\"path\":\"\",\"name\":\"\",\"error\":" + EventLog::Quote(missing_));
    else
        log.Write("accel", "\"path\":" + EventLog::Quote(dir_) + ",\"name\":" + EventLog::Quote(name_));
}

// Sets `err` only on failure: ENODEV without a device, EACCES for an axis that could not be
// opened, EINVAL for text that is no number, else the errno of the read. `g` is written only once
// all three axes have been read.
bool IioAccelerometer::Sample(float g[3], int& err) const {
    if (dir_.empty()) {
        err = ENODEV;
        return false;
    }
    double v[3];
    for (int i = 0; i < 3; ++i) {
        if (fd_[i] < 0) {
            err = EACCES;
            return false;
        }
        char buf[64];
        // Cleared so that a read function that fails without setting errno gives EIO and not a
        // stale code.
        errno = 0;
        const ssize_t n = read_(fd_[i], buf, sizeof buf - 1, 0);
        if (n < 0) {
            err = errno ? errno : EIO;
            return false;
        }
        double raw = 0;
        if (!ParseNumber(std::string_view(buf, static_cast<std::size_t>(n)), raw)) {
            err = EINVAL;
            return false;
        }
        // With raw 1000, offset 0 and scale 0.00980665 this is 9.80665 m/s^2, which is 1 g.
        v[i] = (raw + offset_[i]) * scale_[i] / kStandardGravity;
    }
    // The mount matrix turns sensor axes into phone axes. With rows (0, 1, 0), (-1, 0, 0), (0, 0,
    // 1), a sensor reading of (0.5, 0, 1) becomes (0, -0.5, 1).
    for (int r = 0; r < 3; ++r)
        g[r] = static_cast<float>(matrix_[r][0] * v[0] + matrix_[r][1] * v[1] + matrix_[r][2] * v[2]);
    return true;
}

bool IioAccelerometer::Available() const {
    float g[3];
    int err = 0;
    if (Take(g, err)) {
        std::copy(g, g + 3, last_);
        return true;
    }
    // Held by another program, or answering with what is no number: the
    // sensor is there and reads badly; the watch logs each failed read.
    if (err == EBUSY || err == EINVAL) return true;
    if (!missingTold_) {
        // Guard mode ends the application next: say why first.
        missingTold_ = true;
        const std::string why = dir_.empty() ? missing_ : dir_ + ": " + std::strerror(err);
        std::fprintf(stderr, "kelvora: no accelerometer: %s\n", why.c_str());
        if (Runtime::Installed())
            Runtime::Get().log.Write("accel_error", "\"errno\":" + std::to_string(err) +
                                                        ",\"error\":" + EventLog::Quote(why));
    }
    return false;
}

bool IioAccelerometer::TryRead(float& x, float& y, float& z) const {
    float g[3];
    int err = 0;
    const bool ok = Take(g, err);
    if (ok) {
        std::copy(g, g + 3, last_);
    } else {
        const std::int64_t now = clock_.NowMs();
        // Negative means that nothing has been logged yet. Failures at 5000, 5400 and 6000 ms are
        // logged at 5000 and 6000.
        if (Runtime::Installed() && (lastErrorLogMs_ < 0 || now - lastErrorLogMs_ >= 1000)) {
            lastErrorLogMs_ = now;
            Runtime::Get().log.Write("accel_error", "\"errno\":" + std::to_string(err) +
                                                        ",\"error\":" + EventLog::Quote(std::strerror(err)));
        }
        if (err == EBUSY && orientation_ && GravityOf(orientation_->orientation, g)) {
            x = g[0];
            y = g[1];
            z = g[2];
            return true;
        }
    }
    // After a failure these are the last good values, or (0, 0, 1) if there has been none, and the
    // result is false.
    x = last_[0];
    y = last_[1];
    z = last_[2];
    return ok;
}

void IioAccelerometer::Read(float& x, float& y, float& z) const { TryRead(x, y, z); }

// Judges by the error of the latest Take, so one good read ends the busy state. A known
// orientation is preferred to an error, as both may be set.
IAccelerometer::AccelWay IioAccelerometer::Way() const {
    if (lastErr_ != EBUSY) return {};
    const std::string busy = dir_ + ": busy: its buffer is in use, most likely by the screen rotation (iio-sensor-proxy)";
    if (orientation_ && !orientation_->orientation.empty())
        return {"orientation", busy + "; its orientation stands in: only turns of the phone are felt"};
    if (orientation_ && !orientation_->error.empty()) return {"blocked", busy + "; " + orientation_->error};
    return {"blocked", busy};
}

}  // namespace kv::phone
