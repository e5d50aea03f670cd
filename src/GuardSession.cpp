#include "GuardSession.h"

#include <osp/app.h>
#include <osp/io.h>
#include <osp/system.h>

#include "AlarmSounds.h"
#include "RecordFileName.h"
#include "ScreenParts.h"
#include "TimedMessage.h"

using namespace Osp::Base;
using namespace Osp::Base::Runtime;
using namespace Osp::Io;
using namespace Osp::Media;
using namespace Osp::Messaging;
using namespace Osp::Uix;

namespace {

const int ALARM_VOLUME = 90;
const int COUNTDOWN_TICK_MS = 1000;
const int ARMING_MS = 5000;
const int POLL_MS = 500;
const int SENSOR_INTERVAL_MS = 50;
const int ALARM_MS = 30000;
const int RECORD_DELAY_MS = 500;
const int RECORD_MS = 30000;

bool Is(const Timer& expired, const Timer* mine) { return mine != nullptr && expired.Equals(*mine); }

}  // namespace

GuardSession::GuardSession(SettingsStore& store, Owner& owner) : store(store), owner(owner) {}

GuardSession::~GuardSession() { End(); }

void GuardSession::Begin() {
    pAlarmPlayer = new Player();
    pAlarmPlayer->Construct(audioListener, nullptr);
    pRecorder = new AudioRecorder();
    pRecorder->Construct(*this);
    // The screen opens on a store the start check has just read: should it
    // be busy at arming and at the trigger, the contacts are still known.
    ReadRecipients();
}

void GuardSession::End() {
    DeleteAndClear(pAlarmPlayer);
    StopSensor();

    CancelAndDelete(pCountdownTimer);
    CancelAndDelete(pArmingTimer);
    CancelAndDelete(pPollTimer);
    CancelAndDelete(pAlarmTimer);
    CancelAndDelete(pRecordDelayTimer);
    CancelAndDelete(pRecordTimer);

    if (pRecorder != nullptr && pRecorder->GetState() == RECORDER_STATE_RECORDING) pRecorder->Stop();
    DeleteAndClear(pRecorder);

    EndSends();
    location.Stop();
}

// A text in flight still gets its first outcome; nothing is sent again.
void GuardSession::EndSends() {
    for (SmsManager* manager : smsManagers) delete manager;
    smsManagers.clear();
    smsCountPending = false;
}

void GuardSession::Reset() {
    guardOn = false;
    countdown = COUNTDOWN_START;
    smsOn = true;
    guardMode = 0;
    motionDetected = false;
    alarmLatched = false;
    responseStarted = false;
    recording = false;
    smsCountPending = false;
    soundIdx = 0;
    emerMsg.Clear();
    recipients.clear();
    sensorLevel = 0;
}

void GuardSession::UseSettings(const SettingsStore::Settings& settings) {
    soundIdx = settings.AlarmSound();
    emerMsg = settings.EmergencyMessage();
    sensorLevel = settings.Sensitivity();
}

void GuardSession::StopRecordIfRecording() {
    if (recording) StopRecord();
}

void GuardSession::StopAlarm() {
    if (pAlarmPlayer != nullptr && pAlarmPlayer->GetState() == PLAYER_STATE_PLAYING) pAlarmPlayer->Stop();
}

// ---- motion watch ----

void GuardSession::GuardOn() {
    guardOn = true;
    ReadResponseSettings();
    // Replacing the timers makes a second "on" count the five seconds again;
    // the shown count goes on from where it is.
    Restart(pCountdownTimer, *this, COUNTDOWN_TICK_MS);
    Restart(pArmingTimer, *this, ARMING_MS);
    Restart(pPollTimer, *this, POLL_MS);
    // From now on, so that a fix is at hand when the alarm needs it.
    location.Watch();
}

void GuardSession::GuardOff() {
    guardOn = false;
    StopSensor();
    EndSends();
    location.Stop();
    if (pCountdownTimer != nullptr) {
        pCountdownTimer->Cancel();
        countdown = COUNTDOWN_START;
    }
    if (pArmingTimer != nullptr) pArmingTimer->Cancel();
    if (pPollTimer != nullptr) pPollTimer->Cancel();
}

bool GuardSession::StartSensor() {
    if (sensorManager.Construct() != E_SUCCESS) return false;
    if (!sensorManager.IsAvailable(SENSOR_TYPE_ACCELERATION)) {
        Osp::App::Application::GetInstance()->Terminate();
        return false;
    }
    // Each arming judges movement from how the phone lies when it starts.
    restReading.Retake();
    if (sensorManager.AddSensorListener(*this, SENSOR_TYPE_ACCELERATION, SENSOR_INTERVAL_MS, false) != E_SUCCESS)
        return false;
    // The other triggers watch exactly as long as the sensor does.
    tamperGuard.Arm();
    return true;
}

bool GuardSession::SensorBlocked() {
    return sensorManager.Construct() == E_SUCCESS && sensorManager.IsReadingBlocked(SENSOR_TYPE_ACCELERATION);
}

bool GuardSession::StopSensor() {
    const bool removed = sensorManager.RemoveSensorListener(*this) == E_SUCCESS;
    tamperGuard.Disarm();
    return removed;
}

void GuardSession::OnDataReceived(SensorType sensorType, SensorData& sensorData, result r) {
    if (sensorType != SENSOR_TYPE_ACCELERATION) return;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float value = 0.0f;
    if (sensorData.GetValue(ACCELERATION_DATA_KEY_X, value) == E_SUCCESS) x = value;
    if (sensorData.GetValue(ACCELERATION_DATA_KEY_Y, value) == E_SUCCESS) y = value;
    if (sensorData.GetValue(ACCELERATION_DATA_KEY_Z, value) == E_SUCCESS) z = value;
    (void)z;  // read with the others, but a phone lying still reads gravity on Z

    if (restReading.Passes(guardMode, sensorLevel, x, y)) motionDetected = true;

    // The latch is set before the alarm starts, so a later sample never
    // starts a second one.
    if (motionDetected && !alarmLatched) {
        alarmLatched = true;
        StartAlarm();
    }
}

// Timers are told apart by identity, in this order, and only the first that
// matches acts.
void GuardSession::OnTimerExpired(Timer& timer) {
    if (Is(timer, pCountdownTimer)) {
        --countdown;
        owner.OnCountdownTick();
        pCountdownTimer->Start(COUNTDOWN_TICK_MS);
    } else if (Is(timer, pArmingTimer)) {
        owner.OnWatchStarting();
        StartSensor();
        owner.OnWatching();
    } else if (Is(timer, pAlarmTimer)) {
        if (pAlarmPlayer != nullptr) {
            pAlarmPlayer->Stop();
            pAlarmPlayer->Close();
        }
        Restart(pRecordDelayTimer, *this, RECORD_DELAY_MS);
    } else if (Is(timer, pRecordDelayTimer)) {
        recording = true;
        StartRecord();
        Restart(pRecordTimer, *this, RECORD_MS);
    } else if (Is(timer, pRecordTimer)) {
        recording = false;
        StopRecord();
    } else if (Is(timer, pPollTimer)) {
        if (!alarmLatched) pPollTimer->Start(POLL_MS);
        else if (!responseStarted) StartEmergencyResponse();
    }
}

// ---- the other triggers ----

// As a passing sample: the latch, then the alarm; a second trigger changes
// nothing. A phone going off has no time to wait for the poll.
void GuardSession::OnTamperTrigger(bool atOnce) {
    if (!alarmLatched) {
        alarmLatched = true;
        StartAlarm();
    }
    if (atOnce && !responseStarted) {
        if (pPollTimer != nullptr) pPollTimer->Cancel();
        StartEmergencyResponse();
    }
}

// As the emergency SMS went, or would go: the switch is the user's word on texts.
std::vector<String> GuardSession::TextRecipients() const {
    if (!smsOn) return {};
    return recipients;
}

bool GuardSession::PlaceText(String& text) const { return location.PlaceText(text); }

void GuardSession::OnNewSim() { location.NewSim(); }

// ---- response ----

void GuardSession::StartAlarm() {
    if (pAlarmPlayer != nullptr && pAlarmPlayer->GetState() == PLAYER_STATE_PLAYING) return;
    DeleteAndClear(pAlarmPlayer);
    pAlarmPlayer = new Player();
    pAlarmPlayer->Construct(audioListener, nullptr);
    OpenAlarmSound(*pAlarmPlayer, soundIdx);
    pAlarmPlayer->SetVolume(ALARM_VOLUME);
    pAlarmPlayer->SetLooping(true);
    pAlarmPlayer->Play();
}

void GuardSession::StartEmergencyResponse() {
    responseStarted = true;
    if (smsOn) {
        SendSMS();
        // Where the phone is follows the emergency text, and follows the phone
        // while guard mode stays on.
        location.Alerted(recipients, true);
    }
    // A send under way starts the timer with its count, so that the alarm
    // never sounds less than thirty seconds.
    if (!smsCountPending) StartAlarmTimer();
}

void GuardSession::StartAlarmTimer() { Restart(pAlarmTimer, *this, ALARM_MS); }

// The sound, the message and the recipients as they are now; what the store
// cannot give now stays as it was last read.
void GuardSession::ReadResponseSettings() {
    SettingsStore::Settings settings;
    if (store.ReadSettings(settings) == SettingsStore::Found::ROWS) {
        soundIdx = settings.AlarmSound();
        emerMsg = settings.EmergencyMessage();
    }
    ReadRecipients();
}

void GuardSession::ReadRecipients() {
    std::vector<String> numbers;
    if (store.ReadPhoneNumbers(numbers)) recipients = numbers;
}

void GuardSession::SendSMS() {
    SmsManager* manager = new SmsManager();
    manager->Construct(*this);
    // The alarm's thirty seconds wait for the count no longer than this, so a
    // modem that does not answer never holds the recording back.
    manager->SetCountWait(SMS_COUNT_WAIT_MS);
    smsManagers.push_back(manager);

    // Read again at the trigger, with what arming read to fall back on.
    ReadResponseSettings();
    RecipientList list;
    for (const String& phone : recipients) list.Add(RECIPIENT_TYPE_TO, phone);

    SmsMessage message;
    message.SetText(emerMsg);
    // Accepted is not sent: OnSmsRecipientsCounted tells how far it went.
    smsCountPending = !IsFailed(manager->Send(message, list, true));
}

// The count says it; OnSmsRecipientsCounted follows.
void GuardSession::OnSmsMessageSent(result r) {}

// Only what went out is claimed, and only as far as it went; a send that
// reached nobody shows nothing on the black screen (the platform logs why).
// Either way the alarm's thirty seconds start now, after the confirmation has
// closed.
void GuardSession::OnSmsRecipientsCounted(int sent, int total) {
    if (!smsCountPending) return;
    smsCountPending = false;
    const String text = SmsSentText(sent, total);
    if (!text.IsEmpty()) ShowTimedMessage(text, 1000);
    StartAlarmTimer();
}

result GuardSession::CreateFile() {
    DateTime now;
    Osp::System::SystemTime::GetCurrentTime(now);
    String path = RecordFileName(now);

    if (pRecorder == nullptr) return E_INVALID_STATE;
    RecorderState state = pRecorder->GetState();
    if (state != RECORDER_STATE_INITIALIZED && state != RECORDER_STATE_CLOSED) return E_INVALID_STATE;

    // Two alarms in one minute must not lose the first recording.
    path = FirstFreeRecordFileName(path, [](const String& name) { return File::IsFileExist(name); });
    if (path.IsEmpty()) return E_FILE_ALREADY_EXIST;

    result r = pRecorder->CreateAudioFile(path, true);
    if (r != E_SUCCESS) return r;
    r = pRecorder->SetMaxRecordingSize(5120);
    if (r != E_SUCCESS) return r;
    r = pRecorder->SetMaxRecordingTime(60000);
    if (r != E_SUCCESS) return r;
    pRecorder->SetQuality(RECORDING_QUALITY_HIGH);
    return pRecorder->SetFormat(AUDIORECORDING_FORMAT_WAVE);
}

result GuardSession::Record() {
    if (pRecorder == nullptr || pRecorder->GetState() != RECORDER_STATE_OPENED) return E_INVALID_STATE;
    return pRecorder->Record();
}

result GuardSession::StartRecord() {
    if (pRecorder == nullptr) return E_INVALID_STATE;
    RecorderState state = pRecorder->GetState();
    if (state == RECORDER_STATE_STARTING || state == RECORDER_STATE_RECORDING) return E_SUCCESS;
    result r = CreateFile();
    if (r != E_SUCCESS) return r;
    r = Record();
    if (r != E_SUCCESS) Close();
    return r;
}

result GuardSession::StopRecord() {
    if (pRecorder == nullptr) return E_INVALID_STATE;
    RecorderState state = pRecorder->GetState();
    if (state == RECORDER_STATE_STOPPING || state == RECORDER_STATE_STOPPED) return E_SUCCESS;
    return pRecorder->Stop();
}

void GuardSession::Close() {
    if (pRecorder != nullptr) pRecorder->Close();
}

void GuardSession::OnAudioRecorderStopped(result r) { Close(); }

void GuardSession::OnAudioRecorderCanceled(result r) { Close(); }

void GuardSession::OnAudioRecorderPaused(result r) {
    if (r != E_SUCCESS) Close();
}

void GuardSession::OnAudioRecorderStarted(result r) {
    if (r != E_SUCCESS) Close();
}

// The one-minute or 5120-kilobyte limit: the file keeps what was recorded.
void GuardSession::OnAudioRecorderEndReached(RecordingEndCondition endCondition) { Close(); }

void GuardSession::OnAudioRecorderClosed(result r) {}

void GuardSession::OnAudioRecorderErrorOccurred(RecorderErrorReason r) { Close(); }
