#include "GuardStartForm.h"

#include <osp/media.h>

#include "RequestCodes.h"
#include "ScreenDrawing.h"
#include "ScreenParts.h"
#include "ScreenRequest.h"
#include "SettingsStore.h"
#include "TimedMessage.h"

#include <memory>

using namespace Osp::Base;
using namespace Osp::Base::Runtime;
using namespace Osp::Graphics;
using namespace Osp::Media;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace {

// These three rectangles are anchors for their neighbours: the right arrow starts at x 9 + 42 +
// 140 = 191, the off button at 24 + 97 = 121 and the sensor button at 32 + 88 + 2 = 122. The mode
// text is placed from LEFT_RECT as well, so moving that moves the text.
const Rectangle LEFT_RECT(9, 232, 42, 30);
const Rectangle ON_RECT(24, 311, 97, 48);
const Rectangle MESSAGE_RECT(32, 350, 88, 37);

const int NOTICE_DELAY_MS = 10;

const int ID_NOTICE_OK = 523;
const int ID_NOTICE_HIDE_TICKED = 524;
const int ID_NOTICE_HIDE_UNTICKED = 525;

}  // namespace

GuardStartForm::GuardStartForm()
    : pBgBitmap(nullptr),
      pTitleBarBitmap(nullptr),
      pBadgeBitmap(nullptr),
      pUpTabBitmap(nullptr),
      pDownTabBitmap(nullptr),
      pPanelBgBitmap(nullptr),
      upTabPressed(false),
      downTabPressed(false),
      actionPanelOpen(false),
      noticeFlag(0),
      pNoticePopup(nullptr),
      pNoticeTimer(nullptr),
      session(store, *this),
      recordList(*this),
      sensorPopup(*this, session, store) {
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

// Bitmaps, popups and the notice timer are released in OnTerminating, not here.
GuardStartForm::~GuardStartForm() {}

bool GuardStartForm::Initialize() {
    Construct(FORM_STYLE_INDICATOR);
    // FormMgr looks the form up by this name, so it must match the entry in its screen table and
    // the name LeaveGuardMode passes.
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

    // Begin makes a new player and recorder without releasing earlier ones, so session.End must
    // have run before a second pass through here. InitValue keeps to that by calling OnTerminating
    // first.
    session.Begin();
    recordList.Begin();
    AddKeyEventListener(recordList);

    // A stored 1 asks for the notice; the 0 set by the defaults leaves it out.
    if (noticeFlag == 1) {
        // Shown from a timer so that the screen is current and drawn first.
        pNoticeTimer = new Timer();
        pNoticeTimer->Construct(*this);
        pNoticeTimer->Start(NOTICE_DELAY_MS);
    }
    return E_SUCCESS;
}

result GuardStartForm::OnDraw() {
    // The canvas belongs to this method and is freed on return. Drawing runs from back to front:
    // the open panel has to come after the buttons because it covers part of them.
    std::unique_ptr<Canvas> canvas(GetCanvasN());
    if (canvas == nullptr) return E_SUCCESS;
    if (IsPortrait(*this)) {
        DrawBackground(*canvas);
        DrawButtons(*canvas);
        DrawActionPanel(*canvas);
        DrawModeText(*canvas);
    }
    return E_SUCCESS;
}

void GuardStartForm::DrawBackground(Canvas& canvas) {
    const Rectangle client = GetClientAreaBounds();
    DrawScaledBitmap(canvas, client, pBgBitmap);
    DrawScaledBitmap(canvas, Rectangle(0, client.y, 240, 40), pTitleBarBitmap);
    if (pBadgeBitmap != nullptr) {
        // Centred by the bitmap's own width: in a client area 240 wide, a bitmap 177 wide starts
        // at (240 - 177) / 2 = 31.
        int badgeX = (client.width - pBadgeBitmap->GetWidth()) / 2;
        // Without a title bitmap the height it would be drawn at, 40, stands in, which puts the
        // badge 40 + 15 = 55 pixels below the top of the client area.
        int titleHeight = pTitleBarBitmap != nullptr ? pTitleBarBitmap->GetHeight() : 40;
        int badgeY = client.y + titleHeight + 15;
        DrawScaledBitmap(canvas, Rectangle(badgeX, badgeY, 177, 153), pBadgeBitmap);
    }
}

void GuardStartForm::DrawButtons(Canvas& canvas) {
    backButton.Draw(canvas);
    recordButton.Draw(canvas);
    leftButton.Draw(canvas);
    rightButton.Draw(canvas);
    // Both are drawn in their own touch state first; the active one is then painted again on top.
    // With the guard off that is the off button.
    onButton.Draw(canvas);
    offButton.Draw(canvas);
    // The active action button always looks pressed.
    if (session.IsOn()) onButton.Draw(canvas, true);
    else offButton.Draw(canvas, true);
}

// The tab at the bottom, or the open panel under its tab.
void GuardStartForm::DrawActionPanel(Canvas& canvas) {
    if (!actionPanelOpen) {
        DrawScaledBitmap(canvas, upTabRect, pUpTabBitmap);
        return;
    }
    DrawScaledBitmap(canvas, downTabRect, pDownTabBitmap);
    DrawScaledBitmap(canvas, panelRect, pPanelBgBitmap);
    messageButton.Draw(canvas);
    sensorButton.Draw(canvas);
    // The message button shows the SMS switch.
    messageButton.Draw(canvas, session.SmsOn());
}

// The mode's name between the arrows, what to do with the phone, and the
// countdown.
void GuardStartForm::DrawModeText(Canvas& canvas) {
    const Color yellow(255, 255, 0, 255);
    const Color grey(173, 173, 173, 255);
    const Rectangle& l = LEFT_RECT;
    String countdown(L"Starting in ");
    countdown.Append(session.Countdown());
    countdown.Append(L" seconds.");
    if (session.Mode() == 0) {
        const String first(L"Place the device against/behind");
        String second(L"a door or a window. ");
        second.Append(countdown);
        const int size = FittingTextSize({&first, &second}, 16);
        DrawCentredLine(canvas, l.y, L"Sleeping Mode", 20, yellow);
        DrawCentredLine(canvas, l.y + 35, first, size, grey);
        DrawCentredLine(canvas, l.y + 52, second, size, grey);
    } else {
        const String first(L"Place the device on top of your");
        const String second(L"belongings or inside a bag/purse.");
        const int size = FittingTextSize({&first, &second, &countdown}, 16);
        DrawCentredLine(canvas, l.y - 8, L"Wallet Protection", 20, yellow);
        DrawCentredLine(canvas, l.y + 12, L"Mode", 20, yellow);
        DrawCentredLine(canvas, l.y + 30, first, size, grey);
        DrawCentredLine(canvas, l.y + 45, second, size, grey);
        DrawCentredLine(canvas, l.y + 60, countdown, size, grey);
    }
}

void GuardStartForm::OnActionPerformed(const Control& source, int actionId) {
    switch (actionId) {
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
            break;
    }
}

void GuardStartForm::OnTouchPressed(const Control& source, const Point& currentPosition,
                                    const TouchEventInfo& touchInfo) {
    const Point& p = currentPosition;
    if (backButton.Press(p)) RequestRedraw(true);
    if (recordButton.Press(p)) RequestRedraw(true);
    if (leftButton.Press(p) || rightButton.Press(p)) RequestRedraw(true);
    // The on and off buttons take no press while the panel lies over them.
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

    if (leftButton.Release(p)) session.SetMode(0);
    else if (rightButton.Release(p)) session.SetMode(1);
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
            session.ToggleSms();
            ShowTimedMessage(session.SmsOn() ? L"SMS ON" : L"SMS OFF", 1000);
        } else if (sensorButton.Release(p)) {
            // The popup shows the stored level, not one this screen may have lost.
            QueryPrivateDb();
            sensorPopup.Show();
        }
        RequestRedraw(true);
    }
}

// Only the notice waits on a timer here; the session owns its own.
void GuardStartForm::OnTimerExpired(Timer& timer) {
    // The timer is not started again, so the notice comes up once for each set-up of the screen.
    if (pNoticeTimer != nullptr && timer.Equals(*pNoticeTimer)) ShowNoticePopup();
}

// The session lowers its count before this call, so the redraw already shows the new number.
void GuardStartForm::OnCountdownTick() { RequestRedraw(true); }

// A recording started during the countdown must not play over the alarm or
// into the next recording.
void GuardStartForm::OnWatchStarting() { recordList.StopRecordFile(); }

void GuardStartForm::OnWatching() { RequestScreen(REQUEST_BLACK_SCREEN_FORM, String()); }

bool GuardStartForm::QueryPrivateDb() {
    SettingsStore::Settings settings;
    // On failure the session keeps what it has and the caller decides: OnInitializing falls back
    // to the defaults, while ShowSensorSelPopup goes on with the current level.
    if (!ReadGaveRows(store.ReadSettings(settings), *this)) return false;
    session.UseSettings(settings);
    Integer::Parse(settings.msgPopup, noticeFlag);
    return true;
}

// ---- guard mode ----

void GuardStartForm::GuardOn() {
    SetBadge(L"badge_pressed.png");
    // Said before the countdown starts: a guard that cannot feel movement
    // must never look armed without saying so.
    if (session.SensorBlocked())
        ShowTimedMessage(L"The motion sensor is in use for screen rotation: guard mode cannot feel "
                         L"every movement until you lock the screen rotation.",
                         4000);
    session.GuardOn();
    RequestRedraw(true);
}

void GuardStartForm::GuardOff() {
    SetBadge(L"badge.png");
    // Has to come before the redraw, since it can put the count back to 5 for DrawModeText to
    // show.
    session.GuardOff();
    RequestRedraw(true);
}

void GuardStartForm::ShowRecordListPopup() { recordList.ShowRecordListPopup(); }

// ---- popups ----

void GuardStartForm::ShowNoticePopup() {
    // OK only hides a popup, so an earlier one may still exist here; it is deleted before its
    // pointer is reused. The controls added below belong to the popup and go with it.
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
    // The box starts unticked, in line with the flag that was 1 when the timer was set, so
    // pressing OK straight away stores 1 and the notice returns.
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
    // Hidden rather than deleted: this runs inside the event of the popup's own OK button, which
    // deletion would destroy in the middle of the call.
    pNoticePopup->SetShowState(false);
    RequestRedraw(true);
}

bool GuardStartForm::UpdateMsgPopupDb() {
    return store.WriteSetting(SettingsStore::MSG_POPUP, Integer::ToString(noticeFlag));
}

// ---- own helpers ----

// What a store holding nothing reads as.
void GuardStartForm::UseSettingDefaults() {
    // Defaults take the same path as stored settings, so the session's fallback values need not be
    // repeated here.
    session.UseSettings(SettingsStore::Settings());
    noticeFlag = 0;
}

void GuardStartForm::SetBadge(const wchar_t* file) {
    // The old picture goes before the new one is decoded. If decoding yields none, DrawBackground
    // leaves the badge out.
    DeleteAndClear(pBadgeBitmap);
    Image image;
    image.Construct();
    pBadgeBitmap = DecodeImage(image, ImagePath(file));
}

void GuardStartForm::LeaveGuardMode() {
    // Must happen before the request below, while the session still exists.
    session.StopRecordIfRecording();
    backButton.Cancel();
    // Removes and terminates this screen; nothing of it may be touched after.
    RequestScreen(REQUEST_MAIN_FORM, L"GuardStartForm");
}

// ---- end ----

void GuardStartForm::InitValue() {
    // FormMgr calls this when the guard screen is asked for while one is still present. The alarm
    // and the recording are stopped first, while their player and recorder exist; OnTerminating
    // then deletes both.
    session.StopAlarm();
    session.StopRecordIfRecording();
    OnTerminating();

    // Belongs between teardown and set-up: OnInitializing loads the sound, message and sensitivity
    // into the session, and a Reset after it would wipe them again.
    session.Reset();
    actionPanelOpen = false;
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

    recordList.End();
    session.End();
    CancelAndDelete(pNoticeTimer);

    sensorPopup.End();
    DeleteAndClear(pNoticePopup);
    return E_SUCCESS;
}
