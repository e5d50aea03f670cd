// The guard's alarm on a phone's speaker: while it sounds, the default output
// is unmuted and at full volume and the phone vibrates; both are put back
// when the alarm stops or guard mode ends. The guard's alarm is the looping
// clip started while guard mode is armed; the Emergency button and previews
// leave the system alone.
#pragma once

#include "device/Device.h"

#include <memory>
#include <string>

namespace kv::phone {

class BusWorker;

// The system side: raising the output and vibrating, and putting them back.
class IAlarmBoost {
public:
    virtual ~IAlarmBoost() = default;
    virtual void Raise() = 0;
    virtual void Restore() = 0;
};

// Sits between the players and the device's sound output, and between the
// sensor and the device's power hold (to know when guard mode is armed).
class LoudAlarm : public IAudioOut, public IPowerHold {
public:
    // `power` may be null: the display hold then goes to the device observer.
    LoudAlarm(IAudioOut& out, IPowerHold* power, IAlarmBoost& boost);

    int Open(const std::string& realPath, std::int64_t& durationMs) override;
    void Play(int handle, int volume0to100, bool looping) override;
    void SetVolume(int handle, int volume0to100) override;
    void Stop(int handle) override;
    void Close(int handle) override;

    void HoldDisplay(bool on) override;
    void HoldAwake(bool on) override;
    std::uint64_t Resumes() const override;

private:
    void End();

    IAudioOut& out_;
    IPowerHold* power_;
    IAlarmBoost& boost_;
    bool armed_ = false;
    int raisedFor_ = 0;  // the clip that raised the system, 0: none
};

// PulseAudio's default sink (PipeWire serves the same API) and feedbackd on
// the session bus, each silent with a log line when it does not answer.
class SystemAlarmBoost : public IAlarmBoost {
public:
    SystemAlarmBoost();
    ~SystemAlarmBoost() override;
    void Raise() override;
    void Restore() override;

    struct Saved;

private:
    std::unique_ptr<BusWorker> worker_;
    std::shared_ptr<Saved> saved_;
};

}  // namespace kv::phone
