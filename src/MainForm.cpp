#include "MainForm.h"

#include "AlarmSounds.h"
#include "PinDigest.h"
#include "RequestCodes.h"
#include "ScreenDrawing.h"
#include "ScreenParts.h"
#include "ScreenRequest.h"
#include "SettingsStore.h"
#include "TimedMessage.h"


#include <memory>

using namespace Osp::Base;
using namespace Osp::Graphics;
using namespace Osp::Media;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace {

const wchar_t* const START_CHECK_FAILED_TEXT =
    L"To activate Kelvora, create a password and set up an emergency contact list first under Personal Info "
    L"menu.";
constexpr unsigned long START_CHECK_FAILED_TIMEOUT = 4000;

const wchar_t* const PERSONAL_INFO_TEXT = L"Personal Info";
const wchar_t* const TUTORIAL_TEXT = L"Tutorial";
constexpr int LINK_TEXT_SIZE = 20;

const wchar_t* const STORE_RESET_TEXT =
    L"Your settings could not be read and have been reset. Please set them up again under Personal Info.";
constexpr unsigned long STORE_RESET_TIMEOUT = 4000;
// Posted to itself: the notice shows over this screen once it is current.
constexpr Osp::Ui::RequestId SHOW_STORE_RESET_NOTICE = 1;

}  // namespace

// The four areas do not overlap: start covers y 65 to 208, Personal Info 227 to 247, Tutorial 261
// to 281 and emergency 320 to 375. A touch therefore matches one target at most.
const Rectangle MainForm::START_RECT(0, 65, 240, 143);
const Rectangle MainForm::EMERGENCY_RECT(0, 320, 240, 55);
const Rectangle MainForm::PERSONAL_INFO_RECT(92, 227, 70, 20);
// 14 pixels below Personal Info.
const Rectangle MainForm::TUTORIAL_RECT(92, 261, 70, 20);

MainForm::MainForm()
    : pBgBitmap(nullptr),
      pTitleBarBitmap(nullptr),
      startButton(START_RECT),
      emergencyButton(EMERGENCY_RECT),
      personalInfoPressed(false),
      tutorialPressed(false),
      personalInfoArea{PERSONAL_INFO_RECT, Rectangle()},
      tutorialArea{TUTORIAL_RECT, Rectangle()},
      pPlayer(nullptr),
      pPlayerListener(nullptr),
      volume(10),
      soundIdx(0) {}

MainForm::~MainForm() = default;

bool MainForm::Initialize() {
    Construct(FORM_STYLE_INDICATOR);
    SetName(L"MainForm");
    return true;
}

result MainForm::OnInitializing() {
    AddTouchEventListener(*this);
    SetOrientation(ORIENTATION_PORTRAIT);

    Image image;
    image.Construct();
    pBgBitmap = DecodeImage(image, ImagePath(L"bg_begin.png"));
    pTitleBarBitmap = DecodeImage(image, ImagePath(L"bg_home_title_bar.png"));
    startButton.DecodeBitmaps(image, L"btn_home_start");
    emergencyButton.DecodeBitmaps(image, L"btn_home_emergency");
    personalInfoArea.drawn = TextBounds(Point(PERSONAL_INFO_RECT.x, PERSONAL_INFO_RECT.y), PERSONAL_INFO_TEXT,
                                        LINK_TEXT_SIZE);
    tutorialArea.drawn = TextBounds(Point(TUTORIAL_RECT.x, TUTORIAL_RECT.y), TUTORIAL_TEXT, LINK_TEXT_SIZE);

    // Emergency must sound even when the store cannot be read.
    if (!QueryEmerSoundIdxDb()) soundIdx = 1;

    pPlayerListener = new AudioListenerAdaptor();
    pPlayer = new Player();
    pPlayer->Construct(*pPlayerListener, nullptr);
    OpenAlarmSound(*pPlayer, soundIdx);
    pPlayer->SetVolume(volume);
    pPlayer->SetLooping(true);

    if (storeResetNotice) SendUserEvent(SHOW_STORE_RESET_NOTICE, nullptr);
    return E_SUCCESS;
}

result MainForm::OnDraw() {
    std::unique_ptr<Canvas> canvas(GetCanvasN());
    if (canvas == nullptr) return E_SUCCESS;
    Rectangle client = GetClientAreaBounds();
    if (IsPortrait(*this)) {
        DrawScaledBitmap(*canvas, client, pBgBitmap);
        // This screen's own title bar, not the common one.
        DrawScaledBitmap(*canvas, Rectangle(0, 19, 240, 40), pTitleBarBitmap);
        startButton.Draw(*canvas);
        emergencyButton.Draw(*canvas);
        SetTextFont(*canvas, LINK_TEXT_SIZE);
        DrawTextButton(*canvas, PERSONAL_INFO_RECT, PERSONAL_INFO_TEXT, personalInfoPressed);
        DrawTextButton(*canvas, TUTORIAL_RECT, TUTORIAL_TEXT, tutorialPressed);
    }
    return E_SUCCESS;
}

void MainForm::OnActionPerformed(const Control& source, int actionId) {}

void MainForm::OnUserEventReceivedN(RequestId requestId, Osp::Base::Collection::IList* args) {
    // The receiver owns the list, so it and its elements are freed before the request is looked
    // at; ignored requests leak nothing either.
    if (args != nullptr) {
        args->RemoveAll(true);
        delete args;
    }
    if (requestId != SHOW_STORE_RESET_NOTICE || !storeResetNotice) return;
    // Cleared before the message opens, so another such event does not show it twice.
    storeResetNotice = false;
    // Drawn now: a requested redraw would wait until the box has closed.
    Draw();
    Show();
    ShowTimedMessage(STORE_RESET_TEXT, STORE_RESET_TIMEOUT);
}

void MainForm::OnTouchPressed(const Control& source, const Point& currentPosition, const TouchEventInfo& touchInfo) {
    // One button at a time, in this order.
    bool held = startButton.Press(currentPosition) || emergencyButton.Press(currentPosition);
    if (!held && personalInfoArea.Contains(currentPosition)) held = personalInfoPressed = true;
    if (!held && tutorialArea.Contains(currentPosition)) held = tutorialPressed = true;
    if (held) RequestRedraw(true);
}

void MainForm::OnTouchReleased(const Control& source, const Point& currentPosition,
                               const TouchEventInfo& touchInfo) {
    if (startButton.Release(currentPosition)) {
        switch (CheckStart()) {
            case StartCheck::READY: break;
            case StartCheck::NOT_SET_UP:
                ShowTimedMessage(START_CHECK_FAILED_TEXT, START_CHECK_FAILED_TIMEOUT);
                return;
            case StartCheck::NO_NUMBER:
                ShowTimedMessage(NO_NUMBER_TEXT, START_CHECK_FAILED_TIMEOUT);
                return;
            case StartCheck::UNREADABLE:
                ShowTimedMessage(STORE_UNREADABLE_TEXT, STORE_UNREADABLE_TIMEOUT);
                return;
        }
        RequestScreen(REQUEST_CONFIRM_PASSWORD_FORM, L"MainForm", CONFIRM_PASSWORD_DISPLAY_MODE);
        return;
    }
    if (emergencyButton.Release(currentPosition)) {
        ToggleEmergencySound();
        RequestRedraw(true);
        return;
    }
    if (personalInfoPressed && personalInfoArea.Contains(currentPosition)) {
        personalInfoPressed = false;
        RequestScreen(REQUEST_MY_INFO_FORM, L"MainForm");
        return;
    }
    if (tutorialPressed && tutorialArea.Contains(currentPosition)) {
        tutorialPressed = false;
        RequestScreen(REQUEST_INFO_FORM, L"MainForm");
        return;
    }
    personalInfoPressed = false;
    tutorialPressed = false;
    RequestRedraw(true);
}

void MainForm::ToggleEmergencySound() {
    // There is no player before OnInitializing or after OnTerminating.
    if (pPlayer == nullptr) return;
    // Any state other than playing leads to Play, so the player's own state decides and no
    // separate flag can drift from it.
    if (pPlayer->GetState() == PLAYER_STATE_PLAYING) pPlayer->Stop();
    else pPlayer->Play();
}

bool MainForm::QueryPrivateDb() { return CheckStart() == StartCheck::READY; }

MainForm::StartCheck MainForm::CheckStart() {
    SettingsStore::Settings settings;
    const SettingsStore::Found found = store.ReadSettings(settings);
    // A store that could not be read may well hold a PIN and contacts.
    if (!SettingsStore::Answered(found)) {
        ReadGaveRows(found, *this);
        return StartCheck::UNREADABLE;
    }
    if (!ReadGaveRows(found, *this)) return StartCheck::NOT_SET_UP;
    const SettingsStore::ContactsCheck contacts = store.CheckContacts();
    if (contacts.failed) return StartCheck::UNREADABLE;
    if (!contacts.readable) {
        RequestRedraw(true);
        return StartCheck::NOT_SET_UP;
    }
    if (!IsPinSet(settings.password) || !contacts.firstNamed) return StartCheck::NOT_SET_UP;
    return contacts.anyNumber ? StartCheck::READY : StartCheck::NO_NUMBER;
}

// On failure soundIdx keeps its value, and the caller chooses the fallback.
bool MainForm::QueryEmerSoundIdxDb() {
    SettingsStore::Settings settings;
    if (!ReadGaveRows(store.ReadSettings(settings), *this)) return false;
    soundIdx = settings.AlarmSound();
    return true;
}

// The bitmaps and player made in OnInitializing end here; cleared pointers let
// ToggleEmergencySound see that the player is gone.
result MainForm::OnTerminating() {
    DeleteAndClear(pBgBitmap);
    DeleteAndClear(pTitleBarBitmap);
    startButton.ReleaseBitmaps();
    emergencyButton.ReleaseBitmaps();

    // The player goes before the listener it reports to; deleting it ends
    // any playing sound.
    DeleteAndClear(pPlayer);
    DeleteAndClear(pPlayerListener);
    return E_SUCCESS;
}
