// The guard mode screen: arms the motion watch, answers a trigger with the
// alarm, the emergency SMS and a recording, and hosts its popups.
#pragma once

#include <osp/base.h>
#include <osp/controls.h>
#include <osp/graphics.h>
#include <osp/io.h>
#include <osp/media.h>
#include <osp/messaging.h>
#include <osp/ui.h>
#include <osp/uix.h>

#include <vector>

#include "ImageButton.h"
#include "ListenerAdaptors.h"
#include "MotionTest.h"
#include "SettingsStore.h"

class GuardStartForm : public Osp::Ui::Controls::Form,
                       public Osp::Ui::IActionEventListener,
                       public TouchEventListenerAdaptor,
                       public Osp::Uix::ISensorEventListener,
                       public Osp::Ui::IItemEventListener,
                       public Osp::Media::IAudioRecorderEventListener,
                       public TimerEventListenerAdaptor,
                       public Osp::Messaging::ISmsListener,
                       public Osp::Ui::IKeyEventListener {
public:
    // A recording's file name, kept in the record item list. It is the whole
    // name, also when the list shows it shortened.
    class RecordFileItem : public Osp::Base::Object {
    public:
        RecordFileItem();
        ~RecordFileItem() override;
        Osp::Base::String name;
    };

    GuardStartForm();
    ~GuardStartForm() override;

    bool Initialize();
    // Run by the root form when a correct PIN asks for this screen again:
    // ends any alarm or recording and starts over with guard mode off.
    void InitValue();

    Osp::Base::result OnInitializing() override;
    Osp::Base::result OnTerminating() override;
    Osp::Base::result OnDraw() override;
    void OnActionPerformed(const Osp::Ui::Control& source, int actionId) override;
    void OnTouchPressed(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                        const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchReleased(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                         const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnDataReceived(Osp::Uix::SensorType sensorType, Osp::Uix::SensorData& sensorData,
                        Osp::Base::result r) override;
    void OnItemStateChanged(const Osp::Ui::Control& source, int index, int itemId,
                            Osp::Ui::ItemStatus status) override;
    void OnTimerExpired(Osp::Base::Runtime::Timer& timer) override;
    void OnAudioRecorderStopped(Osp::Base::result r) override;
    void OnAudioRecorderCanceled(Osp::Base::result r) override;
    void OnAudioRecorderPaused(Osp::Base::result r) override;
    void OnAudioRecorderStarted(Osp::Base::result r) override;
    void OnAudioRecorderEndReached(Osp::Media::RecordingEndCondition endCondition) override;
    void OnAudioRecorderClosed(Osp::Base::result r) override;
    void OnAudioRecorderErrorOccurred(Osp::Media::RecorderErrorReason r) override;
    void OnSmsMessageSent(Osp::Base::result r) override;
    void OnKeyPressed(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;
    void OnKeyReleased(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;
    void OnKeyLongPressed(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;

    bool QueryPrivateDb();

private:
    // motion watch
    bool StartSensor();
    bool StopSensor();
    void GuardOn();
    void GuardOff();
    void StartAlarm();
    void StartEmergencyResponse();
    void StartAlarmTimer();

    // response
    void SendSMS();
    void InitializeRecorder();
    Osp::Base::result CreateFile();
    Osp::Base::result Record();
    Osp::Base::result StartRecord();
    Osp::Base::result StopRecord();
    void Close();

    // recordings list
    void ShowRecordListPopup();
    void HideRecordListPopup();
    void PlayRecordFile(const Osp::Base::String& name);
    void StopRecordFile();
    void DeleteRecordFile();
    // The index of the list item that carries the mark, or -1.
    int GetMarkedRecordIndex() const;
    const Osp::Base::String& GetRecordName(int index) const;

    // popups
    void ShowNoticePopup();
    void HideNoticePopup();
    bool UpdateMsgPopupDb();
    void ShowSensorSelPopup();
    void HideSensorSelPopup();
    bool UpdatePrivateDb();

    void UseSettingDefaults();
    void SetBadge(const wchar_t* path);
    void LeaveGuardMode();
    void ReleaseAll();

    Osp::Graphics::Bitmap* pBgBitmap;
    Osp::Graphics::Bitmap* pTitleBarBitmap;
    Osp::Graphics::Bitmap* pBadgeBitmap;
    Osp::Graphics::Bitmap* pUpTabBitmap;
    Osp::Graphics::Bitmap* pDownTabBitmap;
    Osp::Graphics::Bitmap* pPanelBgBitmap;

    ImageButton backButton;
    ImageButton recordButton;
    ImageButton leftButton;
    ImageButton rightButton;
    ImageButton onButton;
    ImageButton offButton;
    ImageButton messageButton;
    ImageButton sensorButton;

    Osp::Graphics::Rectangle upTabRect;
    Osp::Graphics::Rectangle downTabRect;
    Osp::Graphics::Rectangle panelRect;

    bool upTabPressed;
    bool downTabPressed;

    bool guardOn;
    bool actionPanelOpen;
    SettingsStore store;
    int noticeFlag;
    int sensorLevel;
    int soundIdx;
    Osp::Base::String emerMsg;
    unsigned char guardMode;
    bool motionDetected;
    RestReading restReading;
    bool alarmLatched;
    int countdown;
    bool smsOn;
    bool recording;
    bool smsOutcomePending;  // the emergency SMS was sent; its outcome is due
    int playbackVolume;

    Osp::Base::Collection::ArrayList* pRecordItems;
    int recordItemCount;

    Osp::Ui::Controls::Popup* pNoticePopup;
    Osp::Ui::Controls::Popup* pSensorPopup;
    Osp::Ui::Controls::Popup* pRecordListPopup;
    Osp::Ui::Controls::List* pRecordList;  // owned by the record list popup

    Osp::Base::Runtime::Timer* pNoticeTimer;
    Osp::Base::Runtime::Timer* pCountdownTimer;
    Osp::Base::Runtime::Timer* pArmingTimer;
    Osp::Base::Runtime::Timer* pPollTimer;
    Osp::Base::Runtime::Timer* pAlarmTimer;
    Osp::Base::Runtime::Timer* pRecordDelayTimer;
    Osp::Base::Runtime::Timer* pRecordTimer;

    Osp::Media::Player* pAlarmPlayer;
    Osp::Media::Player* pPlaybackPlayer;
    AudioListenerAdaptor* pAudioListener;
    Osp::Media::AudioRecorder* pRecorder;

    // Every manager this screen made, kept until OnTerminating so that none
    // outlives this listener.
    std::vector<Osp::Messaging::SmsManager*> smsManagers;

    Osp::Uix::SensorManager sensorManager;
};
