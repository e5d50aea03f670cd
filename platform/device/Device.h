// The seam between the platform services and the machine they run on. A
// device is a bundle of small interfaces; the headless device and the window
// device implement them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace kv {

class EventLoop;

// Device time. Milliseconds since the device started, and the wall-clock
// time the device started at (seconds since the epoch, local time zone).
class IClock {
public:
    virtual ~IClock() = default;
    virtual std::int64_t NowMs() const = 0;
    virtual std::int64_t WallStartEpochSec() const = 0;
};

// One piece of input, as a device hands it to the event loop.
struct InputEvent {
    enum class Kind { Press, Move, Release, Key, Scroll, Text, KeypadDone, KeypadCancel, Rotate };
    Kind kind = Kind::Press;
    int x = 0, y = 0;  // display coordinates (touches, scrolling)
    int value = 0;     // Key: 1 up, 2 down; Scroll: dy, positive scrolls the content up; Rotate: 1..4
    std::string text;  // Text
};

// What takes input: the user interface implements it and the event loop
// hands it every event. Deliver is false when nothing could take the event
// (text or a keypad key with no keypad or edit area open).
class IInput {
public:
    virtual ~IInput() = default;
    virtual bool Deliver(const InputEvent& event) = 0;
};

// What a script asks of the running user interface beyond raw input.
class IAutomation {
public:
    virtual ~IAutomation() = default;
    // Centre of the visible button, check button or list item showing
    // `text`, topmost window first.
    virtual bool FindButton(const std::string& text, int& x, int& y) = 0;
    // Centre of the check box of the list item showing `text` (or the item).
    virtual bool FindItem(const std::string& text, int& x, int& y) = 0;
    // Posts request `code` (with `arg`) to the frame's root form, the first
    // control the application added; false when there is none.
    virtual bool Request(long code, std::optional<int> arg) = 0;
    // Composes the display and writes it to a PNG file; false on failure.
    virtual bool WriteShot(const std::string& realPath) = 0;
};

// Where input comes from. The event loop calls Pump when it has nothing left
// to run; the source then delivers input (EventLoop::Deliver), or lets
// device time pass up to `nextDueMs` (-1: no timer pending).
// Returns false when there will never be more input: the application ends.
class IEventSource {
public:
    virtual ~IEventSource() = default;
    virtual bool Pump(EventLoop& loop, std::int64_t nextDueMs) = 0;
};

// Shows a finished frame: an ARGB32 cairo image surface of 240N x 400N
// pixels for the device's `scale` N, its device scale N.
class IDisplay {
public:
    virtual ~IDisplay() = default;
    virtual void Present(cairo_surface_t* frame) = 0;
};

// Sound output for players. A clip is decoded when opened.
class IAudioOut {
public:
    virtual ~IAudioOut() = default;
    // Returns a handle > 0 and the clip's length, or 0 when the file cannot be
    // decoded.
    virtual int Open(const std::string& realPath, std::int64_t& durationMs) = 0;
    virtual void Play(int handle, int volume0to100, bool looping) = 0;
    // The guard's alarm: plays on a loop as Play does, on a stream the sound
    // server knows as an alarm's (so a phone's policy lets it through loud).
    virtual void PlayAlarm(int handle, int volume0to100) { Play(handle, volume0to100, true); }
    virtual void SetVolume(int handle, int volume0to100) = 0;
    virtual void Stop(int handle) = 0;
    virtual void Close(int handle) = 0;
};

// Microphone. Read gives mono 16-bit samples at the rate asked for in Start.
class IAudioIn {
public:
    virtual ~IAudioIn() = default;
    virtual bool Start(int sampleRate) = 0;
    // Fills `frames` samples (headless: exactly; window: what is captured,
    // padded with silence so that recorded time matches device time).
    virtual void Read(std::int16_t* out, std::size_t frames) = 0;
    virtual void Stop() = 0;
    virtual std::string Describe() const = 0;
};

class IAccelerometer {
public:
    virtual ~IAccelerometer() = default;
    virtual bool Available() const = 0;
    virtual void Read(float& x, float& y, float& z) const = 0;
    // This period's reading, or false when the sensor gave none (the device
    // logs why): then there is nothing to judge, not the last reading again.
    virtual bool TryRead(float& x, float& y, float& z) const {
        Read(x, y, z);
        return true;
    }
    // How the last reading was had: `way` "full" (every reading), or, when
    // the sensor is there but another program holds it, "orientation" (only
    // that program's coarse orientation stands in) or "blocked" (none);
    // `why` says why, for the log. Asked after each read; it reads nothing.
    struct AccelWay {
        std::string way = "full";
        std::string why;
    };
    virtual AccelWay Way() const { return {}; }
};

// What became of one text to one number, as the transport learns it: first
// sent or failed; later, when the network reports, delivered or
// delivery-failed.
struct SmsOutcome {
    enum class State { Sent, Failed, Delivered, DeliveryFailed };
    State state = State::Failed;
    std::string reason;      // why it failed, for the log and the user
    bool retryable = false;  // failed for want of a network: worth sending again later
};

// How texts leave the device. Send hands over one text for one number and
// returns at once; `report` runs later on the event loop, once for the first
// outcome and again for each later one (a delivery report).
class ISmsTransport {
public:
    using Report = std::function<void(const SmsOutcome&)>;
    virtual ~ISmsTransport() = default;
    virtual void Send(const std::string& number, const std::string& text, Report report) = 0;

    // With no radio the outbox line is the text itself: a line that cannot be
    // written is a text not sent.
    virtual bool OutboxIsTheNetwork() const { return false; }

    // `ready` runs on the event loop whenever the transport can send again
    // after it could not (a modem, or a SIM, came in): texts waiting to be
    // sent again need not wait for their next try. One listener; a later
    // call replaces it.
    using Ready = std::function<void()>;
    virtual void SetReadyListener(Ready ready) {}

    // A transport that works off the loop hands its outcomes back through
    // core/Outside, as every off-loop call does.
};

// The address book's cards as vCard text, for the one vCard reader.
class IContactSource {
public:
    enum class Status { Ok, None, Missing, Denied, Failed };
    virtual ~IContactSource() = default;
    // None: the device has no address book (an empty book, not an error);
    // Missing: the book the user named is not there.
    virtual Status Read(std::string& vcards) = 0;
};

// Where the phone is, as a location source learned it.
struct LocationFix {
    // Degrees (WGS 84) and metres; set unless only the serving cell is known.
    bool hasCoordinates = true;
    double latitude = 0, longitude = 0;
    double accuracyM = 0;
    std::int64_t epochMs = 0;  // when it was measured: wall clock, ms since the epoch (UTC)
    // The serving cell (a modem's 3GPP location), when the source knows it.
    struct Cell {
        std::string mcc, mnc, lac, cellId;
    };
    std::optional<Cell> cell;
};

// Where fixes come from. Start begins looking; `onFix` runs on the event loop
// for each new fix, `onError` once when the source gives up (denied, turned
// off, gone) with the reason for the log. Stop ends it; nothing runs after.
class ILocationSource {
public:
    using FixReport = std::function<void(const LocationFix&)>;
    using ErrorReport = std::function<void(const std::string& reason)>;
    virtual ~ILocationSource() = default;
    // The log's `source`: "geoclue", "modem", "script", "window".
    virtual std::string Name() const = 0;
    // False while there is no source to be had at all (the window's side
    // panel with its location fields empty): the device then has none.
    virtual bool Available() const { return true; }
    virtual void Start(FixReport onFix, ErrorReport onError) = 0;
    virtual void Stop() = 0;
};

// What a thief does to a phone besides moving it, as the phone's services
// report it. Arm reads the state to compare against (the SIM in, the charger
// plugged in) and then reports on the event loop, `what` one of
// "sim-removed", "sim-changed", "modem-off", "charger-unplugged", "power-off";
// and "sim-inserted" when a SIM comes in after one of those (not a trigger:
// what is still to be sent goes through it, and the texts say so).
class ITamperWatch {
public:
    using Report = std::function<void(const std::string& what)>;
    virtual ~ITamperWatch() = default;
    virtual void Arm(Report onTamper) = 0;
    virtual void Disarm() = 0;
    // After "power-off": the last texts are out or given up, the switch-off
    // may go on. The watch also lets go by itself shortly before the time
    // the system allows for it is over.
    virtual void ShutdownMayProceed() {}
};

// What keeps the phone on: the display while the black screen shows, the
// whole system while guard mode is armed (a sensor listener is registered).
class IPowerHold {
public:
    virtual ~IPowerHold() = default;
    virtual void HoldDisplay(bool on) = 0;
    virtual void HoldAwake(bool on) = 0;
    // Times the system woke from a suspend, as the loop has heard; a sensor
    // listener registered across one gets a sample that reads as movement.
    virtual std::uint64_t Resumes() const = 0;
};

// Observers of what the platform does, for devices that show it (the
// window's side panel).
class IDeviceObserver {
public:
    virtual ~IDeviceObserver() = default;
    virtual void OnLogLine(const std::string& jsonLine) = 0;
    virtual void OnSmsSent(const std::vector<std::string>& to, const std::string& text) = 0;
    virtual void OnScreenHold(bool on) = 0;
    // One recipient's state as it becomes known: "sent", "failed",
    // "delivered" or "delivery-failed"; `attempt` counts from 1.
    virtual void OnSmsRecipient(const std::string& number, const std::string& state, const std::string& reason,
                                int attempt) {}
};

struct Device {
    IClock* clock = nullptr;
    IEventSource* events = nullptr;
    IDisplay* display = nullptr;
    IAudioOut* audioOut = nullptr;
    IAudioIn* audioIn = nullptr;
    IAccelerometer* accel = nullptr;
    ISmsTransport* sms = nullptr;         // null: the outbox file
    IContactSource* contacts = nullptr;   // null: the vCard file (social/ContactsPath.h)
    IPowerHold* power = nullptr;          // null: the display hold is shown, nothing else
    IDeviceObserver* observer = nullptr;  // may be null
    ILocationSource* location = nullptr;  // null: the device has no location source
    ITamperWatch* tamper = nullptr;       // null: no triggers besides movement
    int orientationStatus = 1;            // 1..4
    // Display pixels per application pixel (1..4): the application keeps its
    // 240x400 coordinates, the platform composes at 240N x 400N.
    int scale = 1;
};

}  // namespace kv
