// The platform's process-wide state: the device, the event loop, the event
// log and the path resolver. One thread; nothing here locks.
#pragma once

#include "device/Device.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Osp::Base { class String; }

namespace kv {

// Timers and posted tasks remember the modal depth they were made at; while a
// modal loop of a deeper level runs, only its own work is delivered.
class EventLoop {
public:
    using Task = std::function<void()>;

    explicit EventLoop(IClock& clock) : clock_(clock) {}

    std::int64_t Now() const { return clock_.NowMs(); }
    // One-shot timer, due `delayMs` from now. Returns a handle (never 0).
    std::uint64_t AddTimer(std::int64_t delayMs, Task task);
    void CancelTimer(std::uint64_t handle);
    bool IsTimerPending(std::uint64_t handle) const;
    // Runs after the current handler has returned, in posting order.
    void Post(Task task);
    // As Post and AddTimer, for work that belongs to a given modal level:
    // answers from outside the loop belong to the level that asked.
    void PostAt(int depth, Task task);
    std::uint64_t AddTimerAt(int depth, std::int64_t delayMs, Task task);
    // Runs `destroy` (the deletion of a control) once every callback on the
    // stack has unwound.
    void DeferDelete(Task destroy);
    // Asks for the display to be composed again (coalesced).
    void RequestRender() { renderPending_ = true; }

    // Runs until Quit or until the event source has no more input.
    void Run(IEventSource& source);
    // Runs a nested loop one level deeper until `done` is true, Quit is
    // called or the input ends. `setup` runs first, inside the new level.
    void RunModal(IEventSource& source, const std::function<void()>& setup, const std::function<bool()>& done);
    // Deletes deferred controls now (at shutdown, when no callback is on the stack).
    void FlushDeferredDeletes();
    void Quit() { quit_ = true; }
    bool Quitting() const { return quit_; }
    int Depth() const { return depth_; }

    // Due time of the earliest timer that may fire at this depth, or -1.
    std::int64_t NextDue() const;
    // The latest due time of those timers that falls within `slackMs` after
    // the earliest (-1: none): a device on real time that waits until then
    // fires timers due close together in one wake-up, none more than
    // `slackMs` late.
    std::int64_t NextDueWithin(std::int64_t slackMs) const;
    // Fires every eligible timer due at or before now, in due order (ties in
    // the order they were started), running posted work after each.
    void FireDueTimers();
    // Runs posted tasks, deferred deletions and a pending render.
    void Drain();

    // Called to compose and present a frame; set by the UI service.
    std::function<void()> renderHook;

    // The user interface takes input through this while it has a frame.
    void SetInput(IInput* input) { input_ = input; }
    // Hands one event from a device to the user interface; false when
    // nothing took it.
    bool Deliver(const InputEvent& event) { return input_ && input_->Deliver(event); }

private:
    struct TimerEntry {
        std::int64_t due;
        std::uint64_t seq;
        int depth;
        Task task;
    };
    struct PostedTask {
        int depth;
        Task task;
    };
    bool RunOnePosted();
    void DeleteDeferred();
    void Loop(IEventSource& source, const std::function<bool()>& done);

    IClock& clock_;
    std::map<std::uint64_t, TimerEntry> timers_;  // by handle
    std::vector<PostedTask> posted_;
    std::vector<Task> deferred_;
    std::uint64_t nextHandle_ = 1;
    int depth_ = 0;
    bool quit_ = false;
    bool renderPending_ = false;
    IInput* input_ = nullptr;
};

// JSON Lines of observable effects, each with device time.
class EventLog {
public:
    // Creates or empties the file, owner-only; false (and OpenError says
    // why) when it cannot, or when the path is a symbolic link.
    bool Open(const std::string& path);
    const std::string& OpenError() const { return openError_; }
    void Close();
    // `fields` is the JSON text after "ev" (e.g. "\"name\":\"MainForm\""),
    // empty for none.
    void Write(const std::string& ev, const std::string& fields = {});
    static std::string Quote(const std::string& utf8);
    static std::string Quote(const Osp::Base::String& text);
    // Without it a literal would match both overloads above.
    static std::string Quote(const char* utf8) { return Quote(std::string(utf8 ? utf8 : "")); }

private:
    std::FILE* file_ = nullptr;
    std::string openError_;
};

// Maps the application's paths onto real folders: "/Home/..." onto the data
// folder's home/, "/res/..." and "/Res/..." onto the resource root. Refuses
// any path that would leave its root.
class Paths {
public:
    std::string homeDir;      // real folder of "/Home"
    std::string resourceDir;  // real folder holding res/ and Res/
    std::string dataDir;      // the device's data folder

    std::optional<std::string> Resolve(const Osp::Base::String& appPath) const;
    std::optional<std::string> Resolve(const std::string& appPathUtf8) const;
    std::optional<std::string> Resolve(const char* appPathUtf8) const {
        return Resolve(std::string(appPathUtf8 ? appPathUtf8 : ""));
    }
};

struct Runtime {
    Device device;
    Paths paths;
    EventLog log;
    EventLoop* loop = nullptr;

    static Runtime& Get();
    // Sets up the runtime for a device; the device outlives the runtime use.
    static void Install(const Device& device, const Paths& paths);
    static void Uninstall();
    static bool Installed();
};

// A service that keeps state of its own has it start afresh with each
// device: Install runs every enrolled `install` once the loop is up,
// Uninstall every `uninstall`. A service enrols once, while the library
// loads; either hook may be null.
struct ServiceReset {
    void (*install)(const Paths& paths) = nullptr;
    void (*uninstall)() = nullptr;
};
// Returns true, for a namespace-scope `const bool enrolled = EnrolService(...)`.
bool EnrolService(ServiceReset reset);

// Lets work done off the loop (D-Bus calls on a worker) answer before device
// time moves: waits in real time while a call is pending, each within its
// hold (core/Outside).
void SettleOffLoopWork();

constexpr int kDisplayWidth = 240;
constexpr int kDisplayHeight = 400;
constexpr int kIndicatorHeight = 19;

}  // namespace kv
