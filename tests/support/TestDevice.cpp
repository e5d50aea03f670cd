/*
 * Installs a runtime on fake devices and a temporary folder, and lets a test drive it. The virtual
 * clock stands still until Advance, or Pump inside a modal loop, moves it to the next due timer;
 * both settle outside work first. The frame is made on demand and must go before the runtime,
 * since taking it down uses the loop.
 */
#include "support/TestDevice.h"

#include "ui/Input.h"
#include "ui/UiState.h"
#include "core/Outside.h"
#include "social/ContactsPath.h"
#include "ui/Seam.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace kvtest {

TestDevice::TestDevice(long long wallStartEpochSec) : clock_(wallStartEpochSec) {
    std::string tmpl = (fs::temp_directory_path() / "kvdev-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    data_ = tmpl;
    res_ = data_ / "resources";
    fs::create_directories(data_ / "home" / "Record");
    fs::create_directories(res_ / "res");
    fs::create_directories(res_ / "Res");

    kv::Device device;
    device.clock = &clock_;
    device.events = this;
    device.display = &display_;
    device.audioOut = &audioOut;
    device.audioIn = &mic;
    device.accel = &accel;
    device.observer = this;
    kv::Paths paths;
    paths.dataDir = data_.string();
    paths.homeDir = (data_ / "home").string();
    paths.resourceDir = res_.string();
    kv::Runtime::Install(device, paths);
    // The address book is the data folder's contacts.vcf unless a test says.
    kv::social::SetContactsPath({});
}

TestDevice::~TestDevice() {
    DropFrame();
    kv::Runtime::Get().loop->FlushDeferredDeletes();
    // The installed device points at this object's members, so the runtime has to go before they
    // are destroyed.
    kv::Runtime::Uninstall();
    std::error_code ec;
    if (!std::getenv("KV_KEEP_TEST_DATA")) fs::remove_all(data_, ec);
}

void TestDevice::Drain() { Loop().Drain(); }

Osp::Ui::Controls::Frame& TestDevice::UseFrame() {
    if (!frame_) {
        frame_ = new Osp::Ui::Controls::Frame();
        kv::ui::State().frame = frame_;
        Loop().renderHook = [] { kv::input::RenderNow(); };
        Loop().SetInput(&kv::ui::InputService());
    }
    return *frame_;
}

Osp::Ui::Controls::Form& TestDevice::AddScreen(const char* name) {
    auto* form = new Osp::Ui::Controls::Form();
    form->Construct(Osp::Ui::Controls::FORM_STYLE_INDICATOR);
    form->SetName(name);
    UseFrame().AddControl(*form);
    frame_->SetCurrentForm(*form);
    return *form;
}

void TestDevice::DropFrame() {
    if (!frame_) return;
    // Draining here lets deferred deletions of the removed forms run while the frame still exists.
    // The hook, input and state pointer are cleared before the delete, so that drawing cannot
    // reach a dead frame.
    frame_->RemoveAllControls();
    Drain();
    Loop().renderHook = nullptr;
    Loop().SetInput(nullptr);
    kv::ui::State().frame = nullptr;
    delete frame_;
    frame_ = nullptr;
}

// From 1000, Advance(100) aims at 1100: a timer due at 1040 fires with the clock at 1040, and if
// it arms another for 1100 that one fires too, while one due at 1101 waits. The due time is read
// afresh on each turn for this reason.
void TestDevice::Advance(long long ms) {
    const long long target = clock_.NowMs() + ms;
    kv::EventLoop& loop = Loop();
    kv::outside::Settle();
    for (;;) {
        loop.Drain();
        kv::SettleOffLoopWork();
        loop.Drain();
        const std::int64_t due = loop.NextDue();
        if (due < 0 || due > target) break;
        clock_.Set(due);
        loop.FireDueTimers();
    }
    clock_.Set(target);
    loop.Drain();
}

bool TestDevice::Pump(kv::EventLoop& loop, std::int64_t nextDueMs) {
    if (!inModal.empty()) {
        // Taken off the queue before it runs, so a step that opens another modal loop is not run
        // again from there.
        auto step = std::move(inModal.front());
        inModal.pop_front();
        step();
        return true;
    }
    if (nextDueMs < 0) return false;
    // A reply on its way from another process arrives before time moves.
    if (kv::outside::Settle()) return true;
    kv::SettleOffLoopWork();
    clock_.Set(nextDueMs);
    (void)loop;
    return true;
}

std::vector<std::string> TestDevice::LogLines(const std::string& ev) const {
    std::vector<std::string> out;
    // The closing quote makes the match exact: "sms" does not find an event named "sms_sent".
    const std::string key = "\"ev\":\"" + ev + "\"";
    for (const auto& l : logLines)
        if (l.find(key) != std::string::npos) out.push_back(l);
    return out;
}

// A condition that already holds moves no time. The deadline is in real time, and each turn sleeps
// 10 ms and advances the device by 10 ms.
bool AdvanceUntil(TestDevice& dev, const std::function<bool()>& done, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        dev.Advance(10);
    }
    return true;
}

}  // namespace kvtest
