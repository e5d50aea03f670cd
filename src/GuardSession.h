// One guard mode session: the countdown and arming, the motion watch, and the
// response to a trigger (the alarm, the emergency SMS and a recording), with
// the timers, players, recorder and sensor registration that carry it. The
// screen shows it and is told what it needs to show.
#pragma once

#include <osp/base.h>
#include <osp/media.h>
#include <osp/messaging.h>
#include <osp/uix.h>

#include <vector>

#include "ListenerAdaptors.h"
#include "LocationAlert.h"
#include "MotionTest.h"
#include "SettingsStore.h"
#include "TamperGuard.h"

class GuardSession : public Osp::Uix::ISensorEventListener,
                     public Osp::Media::IAudioRecorderEventListener,
                     public TimerEventListenerAdaptor,
                     public Osp::Messaging::ISmsListener,
                     private TamperGuard::Response {
public:
    // What the session tells the one who shows it.
    class Owner {
    public:
        virtual ~Owner() = default;
        // A second of the countdown went.
        virtual void OnCountdownTick() = 0;
        // The countdown is over; the watch is about to start.
        virtual void OnWatchStarting() = 0;
        // The watch is on.
        virtual void OnWatching() = 0;
    };

    static constexpr int COUNTDOWN_START = 5;

    GuardSession(SettingsStore& store, Owner& owner);
    ~GuardSession() override;
    GuardSession(const GuardSession&) = delete;
    GuardSession& operator=(const GuardSession&) = delete;

    // Makes the players and the recorder; End releases all the session holds.
    void Begin();
    void End();
    // Back to a session never armed, with nothing read from the store.
    void Reset();

    void UseSettings(const SettingsStore::Settings& settings);

    void GuardOn();
    void GuardOff();
    // Leaving guard mode: a recording under way keeps what it has.
    void StopRecordIfRecording();
    void StopAlarm();

    bool IsOn() const { return guardOn; }
    int Countdown() const { return countdown; }
    unsigned char Mode() const { return guardMode; }
    void SetMode(unsigned char mode) { guardMode = mode; }
    bool SmsOn() const { return smsOn; }
    void ToggleSms() { smsOn = !smsOn; }
    // The phone has the sensor but another program holds its readings (the
    // screen's rotation): a watch would feel nothing until it lets go.
    bool SensorBlocked();
    int SensorLevel() const { return sensorLevel; }
    void SetSensorLevel(int level) { sensorLevel = level; }

    void OnDataReceived(Osp::Uix::SensorType sensorType, Osp::Uix::SensorData& sensorData,
                        Osp::Base::result r) override;
    void OnTimerExpired(Osp::Base::Runtime::Timer& timer) override;
    void OnAudioRecorderStopped(Osp::Base::result r) override;
    void OnAudioRecorderCanceled(Osp::Base::result r) override;
    void OnAudioRecorderPaused(Osp::Base::result r) override;
    void OnAudioRecorderStarted(Osp::Base::result r) override;
    void OnAudioRecorderEndReached(Osp::Media::RecordingEndCondition endCondition) override;
    void OnAudioRecorderClosed(Osp::Base::result r) override;
    void OnAudioRecorderErrorOccurred(Osp::Media::RecorderErrorReason r) override;
    void OnSmsMessageSent(Osp::Base::result r) override;
    void OnSmsRecipientsCounted(int sent, int total) override;

private:
    // motion watch
    bool StartSensor();
    bool StopSensor();

    // the other triggers (TamperGuard)
    void OnTamperTrigger(bool atOnce) override;
    std::vector<Osp::Base::String> TextRecipients() const override;
    bool PlaceText(Osp::Base::String& text) const override;
    void OnNewSim() override;

    // response
    void StartAlarm();
    void StartEmergencyResponse();
    void StartAlarmTimer();
    void ReadResponseSettings();
    void ReadRecipients();
    void SendSMS();
    void EndSends();
    Osp::Base::result CreateFile();
    Osp::Base::result Record();
    Osp::Base::result StartRecord();
    Osp::Base::result StopRecord();
    void Close();

    SettingsStore& store;
    Owner& owner;

    bool guardOn = false;
    int countdown = COUNTDOWN_START;
    unsigned char guardMode = 0;
    bool smsOn = true;
    int sensorLevel = 0;
    int soundIdx = 0;
    Osp::Base::String emerMsg;
    bool motionDetected = false;
    RestReading restReading;
    bool alarmLatched = false;
    bool responseStarted = false;  // the texts and the alarm's thirty seconds are under way
    bool recording = false;
    bool smsCountPending = false;  // the emergency SMS was sent; how many it reached is due
    // Whom the emergency SMS goes to, as last read: a store that cannot be
    // read at the trigger still reaches them.
    std::vector<Osp::Base::String> recipients;

    Osp::Base::Runtime::Timer* pCountdownTimer = nullptr;
    Osp::Base::Runtime::Timer* pArmingTimer = nullptr;
    Osp::Base::Runtime::Timer* pPollTimer = nullptr;
    Osp::Base::Runtime::Timer* pAlarmTimer = nullptr;
    Osp::Base::Runtime::Timer* pRecordDelayTimer = nullptr;
    Osp::Base::Runtime::Timer* pRecordTimer = nullptr;

    Osp::Media::Player* pAlarmPlayer = nullptr;
    AudioListenerAdaptor audioListener;
    Osp::Media::AudioRecorder* pRecorder = nullptr;

    // Every manager this session made, kept until the response ends (the PIN,
    // guard off, leaving the screen): what a send still has to come (texts
    // sent again, delivery reports) goes with them, and none outlives this
    // listener.
    std::vector<Osp::Messaging::SmsManager*> smsManagers;

    Osp::Uix::SensorManager sensorManager;

    // Where the phone is, looked for from arming on and sent after the
    // emergency SMS.
    LocationAlert location;
    TamperGuard tamperGuard{*this};
};
