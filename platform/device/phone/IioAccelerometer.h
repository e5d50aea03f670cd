// The accelerometer of a Linux phone, read from IIO sysfs: the first
// iio:deviceN with in_accel_{x,y,z}_raw. A reading in g is
//   mount matrix x ((raw + offset) x scale) / 9.80665
// (the kernel gives (raw + offset) x scale in m/s^2). The raw files are opened
// once and read again at offset 0 for every sample.
#pragma once

#include "device/Device.h"

#include <memory>
#include <string>
#include <sys/types.h>

namespace kv::phone {

class BusWorker;
struct ProxyOrientation;

class IioAccelerometer : public IAccelerometer {
public:
    // pread-shaped; tests put in one that fails.
    using ReadFn = ssize_t (*)(int fd, void* buf, size_t count, off_t offset);

    IioAccelerometer(const IClock& clock, std::string sysfsRoot, ReadFn read = nullptr);
    ~IioAccelerometer() override;
    IioAccelerometer(const IioAccelerometer&) = delete;
    IioAccelerometer& operator=(const IioAccelerometer&) = delete;

    // Looks for the device; false (and why) when there is none.
    bool Open(std::string& error);
    const std::string& DevicePath() const { return dir_; }
    const std::string& DeviceName() const { return name_; }
    // The `accel` event naming the device in use (or the one-line message
    // when there is none), once the event log is open.
    void Announce() const;

    // A trial read. A sensor that answers, if only with a value that is no
    // reading, or that another program holds (EBUSY), is there.
    bool Available() const override;
    // A read that fails keeps the last good reading; the failure is logged
    // (`accel_error`) at most once a second.
    void Read(float& x, float& y, float& z) const override;
    // As Read, but false when this read failed. While sysfs reads are
    // refused with EBUSY and the orientation service answers, the reading is
    // the gravity of the orientation it reports (see WatchOrientationService).
    bool TryRead(float& x, float& y, float& z) const override;
    // After the last read: "full"; with sysfs reads refused (EBUSY: the
    // orientation service, iio-sensor-proxy, has enabled the device's buffer
    // for the shell's screen rotation), "orientation" while that service's
    // orientation stands in, else "blocked".
    AccelWay Way() const override;

    // On EBUSY, ask iio-sensor-proxy (net.hadess.SensorProxy on the system
    // bus) for the screen orientation it reads from the same sensor, and
    // judge its changes as movement: only turns of a quarter or more are
    // seen, but the guard is not blind. Off unless asked (the launcher).
    void WatchOrientationService();

    // Reads all three axes now; false with errno when a read fails.
    bool Sample(float g[3], int& err) const;

private:
    const IClock& clock_;
    std::string root_;
    ReadFn read_;
    std::string dir_;
    std::string name_;
    std::string missing_;  // why there is no device
    int fd_[3] = {-1, -1, -1};
    double scale_[3] = {1, 1, 1};
    double offset_[3] = {0, 0, 0};
    double matrix_[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    mutable float last_[3] = {0, 0, 1};
    mutable std::int64_t lastErrorLogMs_ = -1;
    mutable bool missingTold_ = false;
    mutable int lastErr_ = 0;  // of the last read: EBUSY while another program holds the sensor

    // Reads and keeps what the read said; the first EBUSY starts the
    // orientation service's watch when it is wanted.
    bool Take(float g[3], int& err) const;
    bool wantOrientation_ = false;
    mutable std::shared_ptr<ProxyOrientation> orientation_;  // shared with the bus worker's replies
    mutable std::unique_ptr<BusWorker> worker_;
};

// "x1, y1, z1; x2, y2, z2; x3, y3, z3"; false for anything else.
bool ParseMountMatrix(const std::string& text, double m[3][3]);

}  // namespace kv::phone
