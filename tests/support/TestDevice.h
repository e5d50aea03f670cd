// An in-process device for platform tests: a virtual clock the test moves,
// the headless audio devices, a settable accelerometer, a data folder in a
// temporary place, and every event-log line kept for inspection.
#pragma once

#include "core/Runtime.h"
#include "device/headless/HeadlessAudio.h"
#include "device/headless/HeadlessDevice.h"

#include <osp/controls.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kvtest {

// A phone's tamper watch the test drives: Fire hands an arming's report a
// `what` on the event loop (the next Drain or Advance), armed or not, as a
// device whose news was under way when it was disarmed would.
class FakeTamperWatch : public kv::ITamperWatch {
public:
    void Arm(Report onTamper) override {
        armed = true;
        reports_.push_back(std::move(onTamper));
    }
    void Disarm() override { armed = false; }
    void ShutdownMayProceed() override { proceedAtMs.push_back(kv::Runtime::Get().loop->Now()); }
    // `arming` counts from 1; 0 is the latest.
    void Fire(const std::string& what, std::size_t arming = 0) {
        if (reports_.empty() || arming > reports_.size()) return;
        Report report = reports_[(arming == 0 ? reports_.size() : arming) - 1];
        kv::Runtime::Get().loop->Post([report, what] { report(what); });
    }
    int Armings() const { return static_cast<int>(reports_.size()); }

    bool armed = false;
    std::vector<std::int64_t> proceedAtMs;  // device time of each ShutdownMayProceed

private:
    std::vector<Report> reports_;
};

class TestDevice : public kv::IEventSource, public kv::IDeviceObserver {
public:
    // wallStart: local wall time as if UTC (default 2011-03-05 09:07:00).
    explicit TestDevice(long long wallStartEpochSec = 1299315620 - 20);
    ~TestDevice() override;
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    // Lets `ms` of device time pass: timers fire in due order and posted
    // work runs after each, as on the device.
    void Advance(long long ms);
    // Runs posted work (and deferred deletions) without moving time.
    void Drain();
    long long Now() const { return clock_.NowMs(); }
    // Frames put on the display so far.
    long Frames() const { return display_.Frames(); }
    kv::EventLoop& Loop() { return *kv::Runtime::Get().loop; }

    // The application frame as an application has it (composed by the loop),
    // made on first use. DropFrame (or the device's end) removes its forms
    // and deletes it.
    Osp::Ui::Controls::Frame& UseFrame();
    // A plain indicator form, added to the frame and made current.
    Osp::Ui::Controls::Form& AddScreen(const char* name = "Screen");
    void DropFrame();

    // Inside modal loops (message boxes) the fixture runs one of these per
    // turn, then lets time pass to the next timer.
    std::deque<std::function<void()>> inModal;

    const std::filesystem::path& DataDir() const { return data_; }
    std::filesystem::path HomeDir() const { return data_ / "home"; }
    std::filesystem::path ResourceDir() const { return res_; }
    // Creates a file under the resource root (for "/res/..." paths).
    std::filesystem::path ResourcePath(const std::string& relative) const { return res_ / relative; }

    kv::headless::TiltAccelerometer accel;
    kv::HeadlessAudioOut audioOut;
    kv::SyntheticMic mic;
    // Not part of the device until PlugTamperWatch: a phone without one by default.
    FakeTamperWatch tamper;
    void PlugTamperWatch() { kv::Runtime::Get().device.tamper = &tamper; }

    std::vector<std::string> logLines;
    std::vector<std::string> LogLines(const std::string& ev) const;
    std::vector<std::vector<std::string>> smsSent;  // recipients per send
    std::vector<bool> holds;

    bool Pump(kv::EventLoop& loop, std::int64_t nextDueMs) override;
    void OnLogLine(const std::string& jsonLine) override { logLines.push_back(jsonLine); }
    void OnSmsSent(const std::vector<std::string>& to, const std::string&) override { smsSent.push_back(to); }
    void OnScreenHold(bool on) override { holds.push_back(on); }

private:
    Osp::Ui::Controls::Frame* frame_ = nullptr;
    kv::headless::VirtualClock clock_;
    kv::headless::OffscreenDisplay display_;
    std::filesystem::path data_;
    std::filesystem::path res_;
};

// Lets device time pass in small steps until `done` or `seconds` of real
// time have gone (a service in another process answers in its own time).
bool AdvanceUntil(TestDevice& dev, const std::function<bool()>& done, int seconds = 10);

}  // namespace kvtest
