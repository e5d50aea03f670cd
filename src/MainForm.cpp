#include "MainForm.h"

#include "AlarmSounds.h"
#include "PinDigest.h"
#include "RequestCodes.h"
#include "ScreenDrawing.h"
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

const wchar_t* const STORE_RESET_TEXT =
    L"Your settings could not be read and have been reset. Please set them up again under Personal Info.";
constexpr unsigned long STORE_RESET_TIMEOUT = 4000;
// Posted to itself: the notice shows over this screen once it is current.
constexpr Osp::Ui::RequestId SHOW_STORE_RESET_NOTICE = 1;

}  // namespace

MainForm::MainForm()
    : pBgBitmap_(nullptr),
      pTitleBarBitmap_(nullptr),
      start_(Rectangle(0, 65, 240, 143)),
      emergency_(Rectangle(0, 320, 240, 55)),
      personalInfoPressed_(false),
      tutorialPressed_(false),
      pPlayer_(nullptr),
      pPlayerListener_(nullptr),
      volume_(10),
      soundIdx_(0) {
    personalInfoRect_.SetBounds(92, 227, 70, 20);
    // Tutorial sits 14 pixels below Personal Info.
    tutorialRect_.SetBounds(personalInfoRect_.x, personalInfoRect_.y + personalInfoRect_.height + 14, 70, 20);
}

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
    pBgBitmap_ = DecodeImage(image, ImagePath(L"bg_begin.png"));
    pTitleBarBitmap_ = DecodeImage(image, ImagePath(L"bg_home_title_bar.png"));
    start_.DecodeBitmaps(image, L"btn_home_start");
    emergency_.DecodeBitmaps(image, L"btn_home_emergency");

    // Emergency must sound even when the store cannot be read.
    if (!QueryEmerSoundIdxDb()) soundIdx_ = 1;

    pPlayerListener_ = new AudioListenerAdaptor();
    pPlayer_ = new Player();
    pPlayer_->Construct(*pPlayerListener_, nullptr);
    String soundPath = AlarmSoundPath(soundIdx_);
    if (!soundPath.IsEmpty()) pPlayer_->OpenFile(soundPath, false);
    pPlayer_->SetVolume(volume_);
    pPlayer_->SetLooping(true);

    if (storeResetNotice) SendUserEvent(SHOW_STORE_RESET_NOTICE, nullptr);
    return E_SUCCESS;
}

result MainForm::OnDraw() {
    std::unique_ptr<Canvas> canvas(GetCanvasN());
    if (canvas == nullptr) return E_SUCCESS;
    Rectangle client = GetClientAreaBounds();
    if (IsPortrait(*this)) {
        DrawScaledBitmap(*canvas, client, pBgBitmap_);
        // This screen's own title bar, not the common one.
        DrawScaledBitmap(*canvas, Rectangle(0, 19, 240, 40), pTitleBarBitmap_);
        start_.Draw(*canvas);
        emergency_.Draw(*canvas);
        SetTextFont(*canvas, 20);
        DrawTextButton(*canvas, personalInfoRect_, L"Personal Info", personalInfoPressed_);
        DrawTextButton(*canvas, tutorialRect_, L"Tutorial", tutorialPressed_);
    }
    return E_SUCCESS;
}

void MainForm::OnActionPerformed(const Control& source, int actionId) {}

void MainForm::OnUserEventReceivedN(RequestId requestId, Osp::Base::Collection::IList* args) {
    if (args != nullptr) {
        args->RemoveAll(true);
        delete args;
    }
    if (requestId != SHOW_STORE_RESET_NOTICE || !storeResetNotice) return;
    storeResetNotice = false;
    // Drawn now: a requested redraw would wait until the box has closed.
    Draw();
    Show();
    ShowTimedMessage(STORE_RESET_TEXT, STORE_RESET_TIMEOUT);
}

void MainForm::OnTouchPressed(const Control& source, const Point& currentPosition, const TouchEventInfo& touchInfo) {
    // One button at a time, in this order.
    bool held = start_.Press(currentPosition) || emergency_.Press(currentPosition);
    if (!held && personalInfoRect_.Contains(currentPosition)) held = personalInfoPressed_ = true;
    if (!held && tutorialRect_.Contains(currentPosition)) held = tutorialPressed_ = true;
    if (held) RequestRedraw(true);
}

void MainForm::OnTouchReleased(const Control& source, const Point& currentPosition,
                               const TouchEventInfo& touchInfo) {
    if (start_.Release(currentPosition)) {
        if (!QueryPrivateDb()) {
            ShowTimedMessage(START_CHECK_FAILED_TEXT, START_CHECK_FAILED_TIMEOUT);
            return;
        }
        RequestScreen(REQUEST_CONFIRM_PASSWORD_FORM, L"MainForm", CONFIRM_PASSWORD_DISPLAY_MODE);
        return;
    }
    if (emergency_.Release(currentPosition)) {
        ToggleEmergencySound();
        RequestRedraw(true);
        return;
    }
    if (personalInfoPressed_ && personalInfoRect_.Contains(currentPosition)) {
        personalInfoPressed_ = false;
        RequestScreen(REQUEST_MY_INFO_FORM, L"MainForm");
        return;
    }
    if (tutorialPressed_ && tutorialRect_.Contains(currentPosition)) {
        tutorialPressed_ = false;
        RequestScreen(REQUEST_INFO_FORM, L"MainForm");
        return;
    }
    personalInfoPressed_ = false;
    tutorialPressed_ = false;
    RequestRedraw(true);
}

void MainForm::ToggleEmergencySound() {
    if (pPlayer_ == nullptr) return;
    if (pPlayer_->GetState() == PLAYER_STATE_PLAYING) pPlayer_->Stop();
    else pPlayer_->Play();
}

bool MainForm::QueryPrivateDb() {
    SettingsStore::Settings settings;
    if (!ReadGaveRows(store_.ReadSettings(settings), *this)) return false;
    const SettingsStore::ContactsCheck contacts = store_.CheckContacts();
    if (!contacts.readable) {
        RequestRedraw(true);
        return false;
    }
    return IsPinSet(settings.password) && contacts.Ready();
}

bool MainForm::QueryEmerSoundIdxDb() {
    SettingsStore::Settings settings;
    if (!ReadGaveRows(store_.ReadSettings(settings), *this)) return false;
    soundIdx_ = settings.AlarmSound();
    return true;
}

result MainForm::OnTerminating() {
    delete pBgBitmap_;
    pBgBitmap_ = nullptr;
    delete pTitleBarBitmap_;
    pTitleBarBitmap_ = nullptr;
    start_.ReleaseBitmaps();
    emergency_.ReleaseBitmaps();

    // The player goes before the listener it reports to; deleting it ends
    // any playing sound.
    delete pPlayer_;
    pPlayer_ = nullptr;
    delete pPlayerListener_;
    pPlayerListener_ = nullptr;
    return E_SUCCESS;
}
