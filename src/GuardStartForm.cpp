#include "GuardStartForm.h"

#include <osp/app.h>
#include <osp/system.h>

#include "AlarmSounds.h"
#include "MotionTest.h"
#include "RecordFileName.h"
#include "RequestCodes.h"
#include "ScreenDrawing.h"
#include "ScreenParts.h"
#include "ScreenRequest.h"
#include "SettingsStore.h"
#include "TimedMessage.h"

using namespace Osp::Base;
using namespace Osp::Base::Collection;
using namespace Osp::Base::Runtime;
using namespace Osp::Graphics;
using namespace Osp::Io;
using namespace Osp::Media;
using namespace Osp::Messaging;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;
using namespace Osp::Uix;

namespace {

const wchar_t* const RECORD_FOLDER = L"/Home/Record";
const int RECORD_NAME_SHOWN_MAX = 50;
const int RECORD_VOLUME_START = 30;

const int ALARM_VOLUME = 90;
const int COUNTDOWN_START = 5;
const int NOTICE_DELAY_MS = 10;
const int COUNTDOWN_TICK_MS = 1000;
const int ARMING_MS = 5000;
const int POLL_MS = 500;
const int SENSOR_INTERVAL_MS = 50;
const int ALARM_MS = 30000;
const int RECORD_DELAY_MS = 500;
const int RECORD_MS = 30000;

const Rectangle LEFT_RECT(9, 232, 42, 30);
const Rectangle ON_RECT(24, 311, 97, 48);
const Rectangle MESSAGE_RECT(32, 350, 88, 37);

const int ID_SENSOR_OK = 519;
const int ID_RECORD_PLAY = 520;
const int ID_RECORD_DELETE = 521;
const int ID_RECORD_CLOSE = 522;
const int ID_NOTICE_OK = 523;
const int ID_NOTICE_HIDE_TICKED = 524;
const int ID_NOTICE_HIDE_UNTICKED = 525;

void CancelAndDelete(Timer*& timer) {
    if (timer == nullptr) return;
    timer->Cancel();
    delete timer;
    timer = nullptr;
}

bool Is(const Timer& expired, const Timer* mine) { return mine != nullptr && expired.Equals(*mine); }

String RecordFilePath(const String& name) {
    String path(RECORD_FOLDER);
    path.Append(L"/");
    path.Append(name);
    return path;
}

}  // namespace

GuardStartForm::RecordFileItem::RecordFileItem() {}

GuardStartForm::RecordFileItem::~RecordFileItem() {}

GuardStartForm::GuardStartForm()
    : pBgBitmap(nullptr),
      pTitleBarBitmap(nullptr),
      pBadgeBitmap(nullptr),
      pUpTabBitmap(nullptr),
      pDownTabBitmap(nullptr),
      pPanelBgBitmap(nullptr),
      upTabPressed(false),
      downTabPressed(false),
      guardOn(false),
      actionPanelOpen(false),
      noticeFlag(0),
      sensorLevel(0),
      soundIdx(0),
      guardMode(0),
      motionDetected(false),
      alarmLatched(false),
      countdown(COUNTDOWN_START),
      smsOn(true),
      recording(false),
      smsOutcomePending(false),
      playbackVolume(RECORD_VOLUME_START),
      pRecordItems(nullptr),
      recordItemCount(0),
      pNoticePopup(nullptr),
      pSensorPopup(nullptr),
      pRecordListPopup(nullptr),
      pRecordList(nullptr),
      pNoticeTimer(nullptr),
      pCountdownTimer(nullptr),
      pArmingTimer(nullptr),
      pPollTimer(nullptr),
      pAlarmTimer(nullptr),
      pRecordDelayTimer(nullptr),
      pRecordTimer(nullptr),
      pAlarmPlayer(nullptr),
      pPlaybackPlayer(nullptr),
      pAudioListener(nullptr),
      pRecorder(nullptr) {
    backButton.SetBounds(Rectangle(5, 24, 53, 27));
    recordButton.SetBounds(Rectangle(207, 25, 25, 25));
    leftButton.SetBounds(LEFT_RECT);
    rightButton.SetBounds(Rectangle(LEFT_RECT.x + LEFT_RECT.width + 140, LEFT_RECT.y, 42, 30));
    onButton.SetBounds(ON_RECT);
    offButton.SetBounds(Rectangle(ON_RECT.x + ON_RECT.width, ON_RECT.y, 97, 48));
    upTabRect.SetBounds(0, 372, 240, 28);
    downTabRect.SetBounds(0, 322, 240, 28);
    panelRect.SetBounds(0, 350, 240, 50);
    messageButton.SetBounds(MESSAGE_RECT);
    sensorButton.SetBounds(Rectangle(MESSAGE_RECT.x + MESSAGE_RECT.width + 2, MESSAGE_RECT.y, 88, 37));
}

GuardStartForm::~GuardStartForm() {}

bool GuardStartForm::Initialize() {
    Construct(FORM_STYLE_INDICATOR);
    SetName(L"GuardStartForm");
    return true;
}

result GuardStartForm::OnInitializing() {
    AddTouchEventListener(*this);
    SetOrientation(ORIENTATION_PORTRAIT);

    Image image;
    image.Construct();
    pBgBitmap = DecodeImage(image, ImagePath(L"bg_default.png"));
    pTitleBarBitmap = DecodeImage(image, ImagePath(L"bg_title_bar.png"));
    pBadgeBitmap = DecodeImage(image, ImagePath(L"badge.png"));
    backButton.DecodeBitmaps(image, L"btn_back");
    recordButton.DecodeBitmaps(image, L"btn_record_play");
    leftButton.DecodeBitmaps(image, L"btn_arrow_left");
    rightButton.DecodeBitmaps(image, L"btn_arrow_right");
    onButton.DecodeBitmaps(image, L"btn_action_on");
    offButton.DecodeBitmaps(image, L"btn_action_off");
    pUpTabBitmap = DecodeImage(image, ImagePath(L"btn_action_up.png"));
    pDownTabBitmap = DecodeImage(image, ImagePath(L"btn_action_down.png"));
    pPanelBgBitmap = DecodeImage(image, ImagePath(L"img_action_bg.png"));
    messageButton.DecodeBitmaps(image, L"btn_action_down_message");
    sensorButton.DecodeBitmaps(image, L"btn_action_down_sensor");

    // Unreadable settings must not arm a guard that can never trigger or
    // that triggers in silence.
    if (!QueryPrivateDb()) UseSettingDefaults();

    pAudioListener = new AudioListenerAdaptor();
    pAlarmPlayer = new Player();
    pAlarmPlayer->Construct(*pAudioListener, nullptr);
    pPlaybackPlayer = new Player();
    pPlaybackPlayer->Construct(*pAudioListener, nullptr);

    InitializeRecorder();

    AddKeyEventListener(*this);

    if (noticeFlag == 1) {
        // Shown from a timer so that the screen is current and drawn first.
        pNoticeTimer = new Timer();
        pNoticeTimer->Construct(*this);
        pNoticeTimer->Start(NOTICE_DELAY_MS);
    }
    return E_SUCCESS;
}

result GuardStartForm::OnDraw() {
    Canvas* canvas = GetCanvasN();
    if (canvas == nullptr) return E_SUCCESS;
    Rectangle client = GetClientAreaBounds();

    if (IsPortrait(*this)) {
        DrawScaledBitmap(*canvas, client, pBgBitmap);
        DrawScaledBitmap(*canvas, Rectangle(0, client.y, 240, 40), pTitleBarBitmap);

        if (pBadgeBitmap != nullptr) {
            int badgeX = (client.width - pBadgeBitmap->GetWidth()) / 2;
            int titleHeight = pTitleBarBitmap != nullptr ? pTitleBarBitmap->GetHeight() : 40;
            int badgeY = client.y + titleHeight + 15;
            DrawScaledBitmap(*canvas, Rectangle(badgeX, badgeY, 177, 153), pBadgeBitmap);
        }

        backButton.Draw(*canvas);
        recordButton.Draw(*canvas);
        leftButton.Draw(*canvas);
        rightButton.Draw(*canvas);
        onButton.Draw(*canvas);
        offButton.Draw(*canvas);
        // The active action button always looks pressed.
        if (guardOn) onButton.Draw(*canvas, true);
        else offButton.Draw(*canvas, true);

        if (!actionPanelOpen) {
            DrawScaledBitmap(*canvas, upTabRect, pUpTabBitmap);
        } else {
            DrawScaledBitmap(*canvas, downTabRect, pDownTabBitmap);
            DrawScaledBitmap(*canvas, panelRect, pPanelBgBitmap);
            messageButton.Draw(*canvas);
            sensorButton.Draw(*canvas);
            // The message button shows the SMS switch.
            messageButton.Draw(*canvas, smsOn);
        }

        const Color yellow(255, 255, 0, 255);
        const Color grey(173, 173, 173, 255);
        const Rectangle& l = LEFT_RECT;
        if (guardMode == 0) {
            SetTextFont(*canvas, 20);
            DrawTextAt(*canvas, Point(l.x + l.width + 18, l.y), L"Sleeping Mode", yellow);
            SetTextFont(*canvas, 16);
            DrawTextAt(*canvas, Point(l.x + 15, l.y + 35), L"Place the device against/behind", grey);
            String line(L"a door or a window. Starting in ");
            line.Append(countdown);
            line.Append(L" seconds.");
            DrawTextAt(*canvas, Point(l.x - 9, l.y + 52), line, grey);
        } else {
            SetTextFont(*canvas, 20);
            DrawTextAt(*canvas, Point(l.x + l.width + 6, l.y - 8), L"Wallet Protection", yellow);
            DrawTextAt(*canvas, Point(l.x + l.width + 53, l.y + 12), L"Mode", yellow);
            SetTextFont(*canvas, 16);
            DrawTextAt(*canvas, Point(l.x + 20, l.y + 30), L"Place the device on top of your", grey);
            DrawTextAt(*canvas, Point(l.x + 15, l.y + 45), L"belongings or inside a bag/purse.", grey);
            String line(L"Starting in ");
            line.Append(countdown);
            line.Append(L" seconds.");
            DrawTextAt(*canvas, Point(l.x + 50, l.y + 60), line, grey);
        }
    }

    delete canvas;
    return E_SUCCESS;
}

void GuardStartForm::OnActionPerformed(const Control& source, int actionId) {
    switch (actionId) {
        case ID_SENSOR_OK: {
            int chosen = 0;
            if (pSensorPopup != nullptr) {
                Control* high = pSensorPopup->GetControl(L"Check1", false);
                Control* normal = pSensorPopup->GetControl(L"Check2", false);
                Control* low = pSensorPopup->GetControl(L"Check3", false);
                auto* group = dynamic_cast<RadioGroup*>(pSensorPopup->GetControl(L"RadioGroup", false));
                Control* selected = group != nullptr ? group->GetSelectedItem() : nullptr;
                if (selected != nullptr) {
                    if (selected == high) chosen = 1;
                    else if (selected == normal) chosen = 2;
                    else if (selected == low) chosen = 3;
                }
            }
            bool saved = true;
            if (chosen != 0) {
                sensorLevel = chosen;
                saved = UpdatePrivateDb();
            }
            HideSensorSelPopup();
            if (!saved) ShowTimedMessage(L"Sensitivity not saved", 2000);
            break;
        }
        case ID_RECORD_PLAY: {
            int marked = GetMarkedRecordIndex();
            if (marked < 0) ShowTimedMessage(L"Please select to play file.", 1000);
            else PlayRecordFile(GetRecordName(marked));
            break;
        }
        case ID_RECORD_DELETE:
            DeleteRecordFile();
            break;
        case ID_RECORD_CLOSE:
            StopRecordFile();
            HideRecordListPopup();
            break;
        case ID_NOTICE_OK: {
            // A failed write is told, not passed off as stored.
            const bool saved = UpdateMsgPopupDb();
            HideNoticePopup();
            if (!saved) ShowTimedMessage(L"Info setting not saved", 2000);
            break;
        }
        case ID_NOTICE_HIDE_TICKED:
            noticeFlag = 0;
            break;
        case ID_NOTICE_HIDE_UNTICKED:
            noticeFlag = 1;
            break;
        default:
            // 509 to 514, the radio buttons: the choice counts only on OK.
            break;
    }
}

void GuardStartForm::OnTouchPressed(const Control& source, const Point& currentPosition,
                                    const TouchEventInfo& touchInfo) {
    const Point& p = currentPosition;
    if (backButton.Press(p)) RequestRedraw(true);
    if (recordButton.Press(p)) RequestRedraw(true);
    if (leftButton.Press(p) || rightButton.Press(p)) RequestRedraw(true);
    if (!actionPanelOpen && (onButton.Press(p) || offButton.Press(p))) RequestRedraw(true);
    if (!actionPanelOpen && upTabRect.Contains(p)) {
        upTabPressed = true;
        RequestRedraw(true);
    } else if (actionPanelOpen && downTabRect.Contains(p)) {
        downTabPressed = true;
        RequestRedraw(true);
    }
    if (actionPanelOpen && (messageButton.Press(p) || sensorButton.Press(p))) RequestRedraw(true);
}

void GuardStartForm::OnTouchReleased(const Control& source, const Point& currentPosition,
                                     const TouchEventInfo& touchInfo) {
    const Point& p = currentPosition;

    if (backButton.ReleasesInside(p)) {
        LeaveGuardMode();
        return;  // this screen is gone
    }
    backButton.Cancel();
    RequestRedraw(true);

    if (recordButton.Release(p)) ShowRecordListPopup();
    RequestRedraw(true);

    if (leftButton.Release(p)) guardMode = 0;
    else if (rightButton.Release(p)) guardMode = 1;
    RequestRedraw(true);

    if (!actionPanelOpen) {
        if (onButton.Release(p)) GuardOn();
        else if (offButton.Release(p)) GuardOff();
        else RequestRedraw(true);
    }

    if (!actionPanelOpen && upTabPressed && upTabRect.Contains(p)) {
        upTabPressed = false;
        actionPanelOpen = true;
        RequestRedraw(true);
    } else if (actionPanelOpen && downTabPressed && downTabRect.Contains(p)) {
        downTabPressed = false;
        actionPanelOpen = false;
        RequestRedraw(true);
    }

    if (actionPanelOpen) {
        if (messageButton.Release(p)) {
            smsOn = !smsOn;
            ShowTimedMessage(smsOn ? L"SMS ON" : L"SMS OFF", 1000);
        } else if (sensorButton.Release(p)) {
            ShowSensorSelPopup();
        }
        RequestRedraw(true);
    }
}

void GuardStartForm::OnDataReceived(SensorType sensorType, SensorData& sensorData, result r) {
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

void GuardStartForm::OnItemStateChanged(const Control& source, int index, int itemId, ItemStatus status) {}

void GuardStartForm::OnTimerExpired(Timer& timer) {
    if (Is(timer, pNoticeTimer)) {
        ShowNoticePopup();
    } else if (Is(timer, pCountdownTimer)) {
        --countdown;
        RequestRedraw(true);
        pCountdownTimer->Start(COUNTDOWN_TICK_MS);
    } else if (Is(timer, pArmingTimer)) {
        // A recording started during the countdown must not play over the
        // alarm or into the next recording.
        StopRecordFile();
        StartSensor();
        RequestScreen(REQUEST_BLACK_SCREEN_FORM, String());
    } else if (Is(timer, pAlarmTimer)) {
        if (pAlarmPlayer != nullptr) {
            pAlarmPlayer->Stop();
            pAlarmPlayer->Close();
        }
        DeleteAndClear(pRecordDelayTimer);
        pRecordDelayTimer = new Timer();
        pRecordDelayTimer->Construct(*this);
        pRecordDelayTimer->Start(RECORD_DELAY_MS);
    } else if (Is(timer, pRecordDelayTimer)) {
        recording = true;
        StartRecord();
        DeleteAndClear(pRecordTimer);
        pRecordTimer = new Timer();
        pRecordTimer->Construct(*this);
        pRecordTimer->Start(RECORD_MS);
    } else if (Is(timer, pRecordTimer)) {
        recording = false;
        StopRecord();
    } else if (Is(timer, pPollTimer)) {
        if (!alarmLatched) pPollTimer->Start(POLL_MS);
        else StartEmergencyResponse();
    }
}

void GuardStartForm::OnAudioRecorderStopped(result r) { Close(); }

void GuardStartForm::OnAudioRecorderCanceled(result r) { Close(); }

void GuardStartForm::OnAudioRecorderPaused(result r) {
    if (r != E_SUCCESS) Close();
}

void GuardStartForm::OnAudioRecorderStarted(result r) {
    if (r != E_SUCCESS) Close();
}

// The one-minute or 5120-kilobyte limit: the file keeps what was recorded.
void GuardStartForm::OnAudioRecorderEndReached(RecordingEndCondition endCondition) { Close(); }

void GuardStartForm::OnAudioRecorderClosed(result r) {}

void GuardStartForm::OnAudioRecorderErrorOccurred(RecorderErrorReason r) { Close(); }

// Only a send that went out is claimed; a failure shows nothing on the black
// screen (the platform logs why). Either way the alarm's thirty seconds start
// now, after the confirmation has closed.
void GuardStartForm::OnSmsMessageSent(result r) {
    if (!smsOutcomePending) return;
    smsOutcomePending = false;
    if (!IsFailed(r)) ShowTimedMessage(L"Emergency message sent.", 1000);
    StartAlarmTimer();
}

// Volume keys act on the playback of a recording, never on the alarm.
void GuardStartForm::OnKeyPressed(const Control& source, KeyCode keyCode) {
    if (pPlaybackPlayer == nullptr) return;
    PlayerState state = pPlaybackPlayer->GetState();
    if (state < PLAYER_STATE_OPENING || state > PLAYER_STATE_PLAYING) return;
    if (keyCode == KEY_SIDE_UP) {
        if (playbackVolume <= 90) playbackVolume += 5;
    } else if (keyCode == KEY_SIDE_DOWN) {
        if (playbackVolume > 4) playbackVolume -= 5;
    } else {
        return;
    }
    pPlaybackPlayer->SetVolume(playbackVolume);
}

void GuardStartForm::OnKeyReleased(const Control& source, KeyCode keyCode) {}

void GuardStartForm::OnKeyLongPressed(const Control& source, KeyCode keyCode) {}

bool GuardStartForm::QueryPrivateDb() {
    SettingsStore::Settings settings;
    if (!ReadGaveRows(store.ReadSettings(settings), *this)) return false;
    soundIdx = settings.AlarmSound();
    emerMsg = settings.EmergencyMessage();
    sensorLevel = settings.Sensitivity();
    Integer::Parse(settings.msgPopup, noticeFlag);
    return true;
}

// ---- motion watch ----

bool GuardStartForm::StartSensor() {
    if (sensorManager.Construct() != E_SUCCESS) return false;
    if (!sensorManager.IsAvailable(SENSOR_TYPE_ACCELERATION)) {
        Osp::App::Application::GetInstance()->Terminate();
        return false;
    }
    // Each arming judges movement from how the phone lies when it starts.
    restReading.Retake();
    return sensorManager.AddSensorListener(*this, SENSOR_TYPE_ACCELERATION, SENSOR_INTERVAL_MS, false) ==
           E_SUCCESS;
}

bool GuardStartForm::StopSensor() { return sensorManager.RemoveSensorListener(*this) == E_SUCCESS; }

void GuardStartForm::GuardOn() {
    guardOn = true;
    SetBadge(L"badge_pressed.png");

    // Replacing the timers makes a second "on" count the five seconds again;
    // the shown count goes on from where it is.
    DeleteAndClear(pCountdownTimer);
    pCountdownTimer = new Timer();
    pCountdownTimer->Construct(*this);
    pCountdownTimer->Start(COUNTDOWN_TICK_MS);

    DeleteAndClear(pArmingTimer);
    pArmingTimer = new Timer();
    pArmingTimer->Construct(*this);
    pArmingTimer->Start(ARMING_MS);

    DeleteAndClear(pPollTimer);
    pPollTimer = new Timer();
    pPollTimer->Construct(*this);
    pPollTimer->Start(POLL_MS);

    RequestRedraw(true);
}

void GuardStartForm::GuardOff() {
    guardOn = false;
    SetBadge(L"badge.png");
    StopSensor();
    if (pCountdownTimer != nullptr) {
        pCountdownTimer->Cancel();
        countdown = COUNTDOWN_START;
    }
    if (pArmingTimer != nullptr) pArmingTimer->Cancel();
    if (pPollTimer != nullptr) pPollTimer->Cancel();
    RequestRedraw(true);
}

// ---- response ----

void GuardStartForm::StartAlarm() {
    if (pAlarmPlayer != nullptr && pAlarmPlayer->GetState() == PLAYER_STATE_PLAYING) return;
    DeleteAndClear(pAlarmPlayer);
    pAlarmPlayer = new Player();
    pAlarmPlayer->Construct(*pAudioListener, nullptr);
    // A number outside the table opens nothing; the rest of the response
    // still happens.
    String sound = AlarmSoundPath(soundIdx);
    if (!sound.IsEmpty()) pAlarmPlayer->OpenFile(sound, false);
    pAlarmPlayer->SetVolume(ALARM_VOLUME);
    pAlarmPlayer->SetLooping(true);
    pAlarmPlayer->Play();
}

void GuardStartForm::StartEmergencyResponse() {
    if (smsOn) SendSMS();
    // A send under way starts the timer with its outcome, so that the alarm
    // never sounds less than thirty seconds.
    if (!smsOutcomePending) StartAlarmTimer();
}

void GuardStartForm::StartAlarmTimer() {
    DeleteAndClear(pAlarmTimer);
    pAlarmTimer = new Timer();
    pAlarmTimer->Construct(*this);
    pAlarmTimer->Start(ALARM_MS);
}

void GuardStartForm::SendSMS() {
    SmsManager* manager = new SmsManager();
    manager->Construct(*this);
    smsManagers.push_back(manager);

    RecipientList recipients;
    for (const String& phone : store.ReadPhoneNumbers()) recipients.Add(RECIPIENT_TYPE_TO, phone);

    SmsMessage message;
    message.SetText(emerMsg);
    // Accepted is not sent: OnSmsMessageSent tells how it went.
    smsOutcomePending = !IsFailed(manager->Send(message, recipients, true));
}

void GuardStartForm::InitializeRecorder() {
    pRecorder = new AudioRecorder();
    pRecorder->Construct(*this);
}

result GuardStartForm::CreateFile() {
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

result GuardStartForm::Record() {
    if (pRecorder == nullptr || pRecorder->GetState() != RECORDER_STATE_OPENED) return E_INVALID_STATE;
    return pRecorder->Record();
}

result GuardStartForm::StartRecord() {
    if (pRecorder == nullptr) return E_INVALID_STATE;
    RecorderState state = pRecorder->GetState();
    if (state == RECORDER_STATE_STARTING || state == RECORDER_STATE_RECORDING) return E_SUCCESS;
    result r = CreateFile();
    if (r != E_SUCCESS) return r;
    r = Record();
    if (r != E_SUCCESS) Close();
    return r;
}

result GuardStartForm::StopRecord() {
    if (pRecorder == nullptr) return E_INVALID_STATE;
    RecorderState state = pRecorder->GetState();
    if (state == RECORDER_STATE_STOPPING || state == RECORDER_STATE_STOPPED) return E_SUCCESS;
    return pRecorder->Stop();
}

void GuardStartForm::Close() {
    if (pRecorder != nullptr) pRecorder->Close();
}

// ---- recordings list ----

// Built afresh from the folder every time, so a recording made since the last
// look is there and a removed one is gone.
void GuardStartForm::ShowRecordListPopup() {
    DeleteAndClear(pRecordListPopup);  // its list goes with it
    pRecordList = nullptr;

    pRecordListPopup = new Popup();
    pRecordListPopup->Construct(true, Dimension(231, 345));
    pRecordListPopup->SetTitleText(L"Record list");

    pRecordList = new List();
    pRecordList->Construct(Rectangle(0, 0, 230, 240), LIST_STYLE_RADIO, LIST_ITEM_SINGLE_TEXT, 40, 0, 220, 0);
    pRecordList->AddItemEventListener(*this);
    // While the popup is up the volume keys reach the list, not the screen.
    pRecordList->AddKeyEventListener(*this);
    pRecordList->SetTextOfEmptyList(L"Empty");

    if (pRecordItems != nullptr) {
        pRecordItems->RemoveAll(true);
        DeleteAndClear(pRecordItems);
    }
    recordItemCount = 0;
    pRecordItems = new ArrayList();
    pRecordItems->Construct(10);

    Directory folder;
    DirEnumerator* entries = folder.Construct(RECORD_FOLDER) == E_SUCCESS ? folder.ReadN() : nullptr;
    if (entries != nullptr) {
        while (entries->MoveNext() == E_SUCCESS) {
            DirEntry entry = entries->GetCurrentDirEntry();
            if (entry.IsDirectory()) continue;
            String name = entry.GetName();
            // The column has room for this much; the item keeps the whole
            // name so that Play and Delete reach this very file.
            String shown;
            shown.Format(RECORD_NAME_SHOWN_MAX, L"%ls", name.GetPointer());
            // Item i of the list must stay record item i.
            if (pRecordList->AddItem(&shown, nullptr, nullptr, nullptr, -1) != E_SUCCESS) continue;
            RecordFileItem* item = new RecordFileItem();
            item->name = name;
            pRecordItems->Add(*item);
            ++recordItemCount;
        }
        delete entries;
    }

    pRecordListPopup->AddControl(*pRecordList);
    pRecordListPopup->AddControl(*MakeButton(Rectangle(8, 255, 65, 35), L"Play", ID_RECORD_PLAY, *this));
    pRecordListPopup->AddControl(*MakeButton(Rectangle(79, 255, 65, 35), L"Delete", ID_RECORD_DELETE, *this));
    pRecordListPopup->AddControl(*MakeButton(Rectangle(150, 255, 65, 35), L"Close", ID_RECORD_CLOSE, *this));
    pRecordListPopup->SetShowState(true);
    pRecordListPopup->Show();
}

void GuardStartForm::HideRecordListPopup() {
    if (pRecordListPopup == nullptr) return;
    pRecordListPopup->SetShowState(false);
    RequestRedraw(true);
}

void GuardStartForm::PlayRecordFile(const String& name) {
    if (pPlaybackPlayer != nullptr) {
        if (pPlaybackPlayer->GetState() == PLAYER_STATE_PLAYING) pPlaybackPlayer->Stop();
        DeleteAndClear(pPlaybackPlayer);
    }
    pPlaybackPlayer = new Player();
    pPlaybackPlayer->Construct(*pAudioListener, nullptr);
    pPlaybackPlayer->OpenFile(RecordFilePath(name), false);
    pPlaybackPlayer->SetVolume(playbackVolume);
    pPlaybackPlayer->SetLooping(true);
    pPlaybackPlayer->Play();
}

void GuardStartForm::StopRecordFile() {
    if (pPlaybackPlayer != nullptr && pPlaybackPlayer->GetState() == PLAYER_STATE_PLAYING) pPlaybackPlayer->Stop();
}

// A file being played is never removed under its player: playback ends
// before the question, whatever the answer.
void GuardStartForm::DeleteRecordFile() {
    StopRecordFile();
    DeleteAndClear(pPlaybackPlayer);  // the next Play makes a new one

    int marked = GetMarkedRecordIndex();
    if (marked < 0) {
        ShowTimedMessage(L"Please select to delete file.", 1000);
        return;
    }

    MessageBox question;
    question.Construct(L"", L"Do you want to delete this file?", MSGBOX_STYLE_YESNO, 0);
    int answer = MSGBOX_RESULT_CLOSE;
    question.ShowAndWait(answer);
    if (answer != MSGBOX_RESULT_YES) return;

    if (File::Remove(RecordFilePath(GetRecordName(marked))) != E_SUCCESS) {
        ShowTimedMessage(L"Can't delete file.", 1000);
        return;
    }
    pRecordList->RemoveItemAt(marked);
    pRecordItems->RemoveAt(marked, true);
    --recordItemCount;
    pRecordList->Draw();
    pRecordList->Show();
}

int GuardStartForm::GetMarkedRecordIndex() const {
    if (pRecordList == nullptr) return -1;
    for (int i = 0; i < recordItemCount; ++i)
        if (pRecordList->IsItemChecked(i)) return i;
    return -1;
}

const String& GuardStartForm::GetRecordName(int index) const {
    return static_cast<const RecordFileItem*>(pRecordItems->GetAt(index))->name;
}

// ---- popups ----

void GuardStartForm::ShowNoticePopup() {
    DeleteAndClear(pNoticePopup);
    pNoticePopup = new Popup();
    pNoticePopup->Construct(true, Dimension(220, 235));
    pNoticePopup->SetTitleText(L"Info");

    Image image;
    image.Construct();
    Bitmap* picture = DecodeImage(image, ImagePath(L"img_popup.png"));
    Label* label = new Label();
    label->Construct(Rectangle(0, 0, 212, 91), L"");
    if (picture != nullptr) label->SetBackgroundBitmap(*picture);  // the label keeps its own copy
    delete picture;

    CheckButton* hide = new CheckButton();
    hide->Construct(Rectangle(1, 95, 212, 20), CHECK_BUTTON_STYLE_MARK, BACKGROUND_STYLE_DEFAULT, false,
                    L"Hide this info.", GROUP_STYLE_NONE);
    hide->SetName(L"CheckBtn");
    hide->SetActionId(ID_NOTICE_HIDE_TICKED, ID_NOTICE_HIDE_UNTICKED, -1);
    hide->AddActionEventListener(*this);

    Button* ok = new Button();
    ok->Construct(Rectangle(75, 140, 65, 35), L"OK");
    ok->SetActionId(ID_NOTICE_OK);
    ok->AddActionEventListener(*this);

    pNoticePopup->AddControl(*label);
    pNoticePopup->AddControl(*hide);
    pNoticePopup->AddControl(*ok);
    pNoticePopup->SetShowState(true);
    pNoticePopup->Show();
}

void GuardStartForm::HideNoticePopup() {
    if (pNoticePopup == nullptr) return;
    pNoticePopup->SetShowState(false);
    RequestRedraw(true);
}

bool GuardStartForm::UpdateMsgPopupDb() {
    return store.WriteSetting(SettingsStore::MSG_POPUP, Integer::ToString(noticeFlag));
}

void GuardStartForm::ShowSensorSelPopup() {
    // The popup shows the stored level, not one this screen may have lost.
    QueryPrivateDb();

    DeleteAndClear(pSensorPopup);
    pSensorPopup = new Popup();
    pSensorPopup->Construct(true, Dimension(140, 220));
    pSensorPopup->SetTitleText(L"Sensor Sensitivity Level");

    struct Choice {
        const wchar_t* text;
        const wchar_t* name;
        int y;
        int checkedId;
    };
    const Choice choices[3] = {
        {L"High", L"Check1", 5, 509},
        {L"Normal", L"Check2", 40, 511},
        {L"Low", L"Check3", 75, 513},
    };
    CheckButton* buttons[3] = {};
    for (int i = 0; i < 3; ++i) {
        CheckButton* b = new CheckButton();
        b->Construct(Rectangle(12, choices[i].y, 170, 35), CHECK_BUTTON_STYLE_RADIO, BACKGROUND_STYLE_DEFAULT,
                     false, choices[i].text, GROUP_STYLE_NONE);
        b->SetName(choices[i].name);
        b->SetActionId(choices[i].checkedId, choices[i].checkedId + 1, -1);
        b->SetShowState(true);
        b->AddActionEventListener(*this);
        pSensorPopup->AddControl(*b);
        buttons[i] = b;
    }

    RadioGroup* group = new RadioGroup();
    group->Construct();
    group->SetName(L"RadioGroup");
    for (CheckButton* b : buttons) group->Add(*b);
    if (sensorLevel >= 1 && sensorLevel <= 3) group->SetSelectedItem(*buttons[sensorLevel - 1]);
    pSensorPopup->AddControl(*group);

    Button* ok = new Button();
    ok->Construct(Rectangle(65, 125, 60, 35), L"OK");
    ok->SetActionId(ID_SENSOR_OK);
    ok->AddActionEventListener(*this);
    pSensorPopup->AddControl(*ok);

    pSensorPopup->SetShowState(true);
    pSensorPopup->Show();
}

void GuardStartForm::HideSensorSelPopup() {
    if (pSensorPopup == nullptr) return;
    pSensorPopup->SetShowState(false);
    RequestRedraw(true);
}

bool GuardStartForm::UpdatePrivateDb() {
    return store.WriteSetting(SettingsStore::SENSOR_ADJUST, Integer::ToString(sensorLevel));
}

// ---- own helpers ----

// What a store holding nothing reads as.
void GuardStartForm::UseSettingDefaults() {
    const SettingsStore::Settings nothing;
    soundIdx = nothing.AlarmSound();
    sensorLevel = nothing.Sensitivity();
    emerMsg = nothing.EmergencyMessage();
    noticeFlag = 0;
}

void GuardStartForm::SetBadge(const wchar_t* file) {
    DeleteAndClear(pBadgeBitmap);
    Image image;
    image.Construct();
    pBadgeBitmap = DecodeImage(image, ImagePath(file));
}

void GuardStartForm::LeaveGuardMode() {
    if (recording) StopRecord();
    backButton.Cancel();
    // Removes and terminates this screen; nothing of it may be touched after.
    RequestScreen(REQUEST_MAIN_FORM, L"GuardStartForm");
}

// ---- end ----

void GuardStartForm::InitValue() {
    if (pAlarmPlayer != nullptr && pAlarmPlayer->GetState() == PLAYER_STATE_PLAYING) pAlarmPlayer->Stop();
    if (recording) StopRecord();
    OnTerminating();

    guardOn = false;
    countdown = COUNTDOWN_START;
    actionPanelOpen = false;
    smsOn = true;
    guardMode = 0;
    motionDetected = false;
    alarmLatched = false;
    recording = false;
    smsOutcomePending = false;
    soundIdx = 0;
    emerMsg.Clear();
    sensorLevel = 0;
    noticeFlag = 0;

    OnInitializing();
}

result GuardStartForm::OnTerminating() {
    DeleteAndClear(pBgBitmap);
    DeleteAndClear(pTitleBarBitmap);
    DeleteAndClear(pBadgeBitmap);
    backButton.ReleaseBitmaps();
    recordButton.ReleaseBitmaps();
    leftButton.ReleaseBitmaps();
    rightButton.ReleaseBitmaps();
    onButton.ReleaseBitmaps();
    offButton.ReleaseBitmaps();
    DeleteAndClear(pUpTabBitmap);
    DeleteAndClear(pDownTabBitmap);
    DeleteAndClear(pPanelBgBitmap);
    messageButton.ReleaseBitmaps();
    sensorButton.ReleaseBitmaps();

    // Players go before the listener they report to.
    DeleteAndClear(pAlarmPlayer);
    DeleteAndClear(pPlaybackPlayer);
    DeleteAndClear(pAudioListener);

    StopSensor();

    CancelAndDelete(pNoticeTimer);
    CancelAndDelete(pCountdownTimer);
    CancelAndDelete(pArmingTimer);
    CancelAndDelete(pPollTimer);
    CancelAndDelete(pAlarmTimer);
    CancelAndDelete(pRecordDelayTimer);
    CancelAndDelete(pRecordTimer);

    if (pRecorder != nullptr && pRecorder->GetState() == RECORDER_STATE_RECORDING) pRecorder->Stop();
    DeleteAndClear(pRecorder);

    if (pRecordItems != nullptr) {
        pRecordItems->RemoveAll(true);
        DeleteAndClear(pRecordItems);
    }
    recordItemCount = 0;

    DeleteAndClear(pSensorPopup);
    DeleteAndClear(pRecordListPopup);
    pRecordList = nullptr;  // went with its popup
    DeleteAndClear(pNoticePopup);

    // A send in flight completes in the platform without its manager.
    for (SmsManager* manager : smsManagers) delete manager;
    smsManagers.clear();
    return E_SUCCESS;
}
