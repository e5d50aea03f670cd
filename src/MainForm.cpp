#include "MainForm.h"

#include "AlarmSounds.h"
#include "GuardSettings.h"
#include "PinDigest.h"
#include "RequestCodes.h"
#include "ScreenDrawing.h"
#include "ScreenRequest.h"
#include "TimedMessage.h"

#include <osp/io.h>

#include <memory>

using namespace Osp::Base;
using namespace Osp::Graphics;
using namespace Osp::Io;
using namespace Osp::Media;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace {

const wchar_t* const SQL_SELECT_PRIVATE_INFO = L"select * from PrivateInfo";
// Column positions of the two tables.
constexpr int COL_PASSWORD = 1;
constexpr int COL_EMER_SOUND_IDX = 2;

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
      pStartNormalBitmap_(nullptr),
      pStartPressedBitmap_(nullptr),
      pEmergencyNormalBitmap_(nullptr),
      pEmergencyPressedBitmap_(nullptr),
      startPressed_(false),
      emergencyPressed_(false),
      personalInfoPressed_(false),
      tutorialPressed_(false),
      pPlayer_(nullptr),
      pPlayerListener_(nullptr),
      volume_(10),
      soundIdx_(0),
      dbPath_(L"/Home/kelvora.db") {
    startRect_.SetBounds(0, 65, 240, 143);
    emergencyRect_.SetBounds(0, 320, 240, 55);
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
    pBgBitmap_ = DecodeImage(image, L"/res/image240/bg_begin.png");
    pTitleBarBitmap_ = DecodeImage(image, L"/res/image240/bg_home_title_bar.png");
    pStartNormalBitmap_ = DecodeImage(image, L"/res/image240/btn_home_start_normal.png");
    pStartPressedBitmap_ = DecodeImage(image, L"/res/image240/btn_home_start_pressed.png");
    pEmergencyNormalBitmap_ = DecodeImage(image, L"/res/image240/btn_home_emergency_normal.png");
    pEmergencyPressedBitmap_ = DecodeImage(image, L"/res/image240/btn_home_emergency_pressed.png");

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
        DrawImageButton(*canvas, startRect_, pStartNormalBitmap_, pStartPressedBitmap_, startPressed_);
        DrawImageButton(*canvas, emergencyRect_, pEmergencyNormalBitmap_, pEmergencyPressedBitmap_,
                        emergencyPressed_);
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
    if (startRect_.Contains(currentPosition)) startPressed_ = true;
    else if (emergencyRect_.Contains(currentPosition)) emergencyPressed_ = true;
    else if (personalInfoRect_.Contains(currentPosition)) personalInfoPressed_ = true;
    else if (tutorialRect_.Contains(currentPosition)) tutorialPressed_ = true;
    else return;
    RequestRedraw(true);
}

void MainForm::OnTouchReleased(const Control& source, const Point& currentPosition,
                               const TouchEventInfo& touchInfo) {
    if (startPressed_ && startRect_.Contains(currentPosition)) {
        startPressed_ = false;
        if (!QueryPrivateDb()) {
            ShowTimedMessage(START_CHECK_FAILED_TEXT, START_CHECK_FAILED_TIMEOUT);
            return;
        }
        RequestScreen(REQUEST_CONFIRM_PASSWORD_FORM, L"MainForm", CONFIRM_PASSWORD_DISPLAY_MODE);
        return;
    }
    if (emergencyPressed_ && emergencyRect_.Contains(currentPosition)) {
        emergencyPressed_ = false;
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
    startPressed_ = false;
    emergencyPressed_ = false;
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
    Database db;
    if (db.Construct(dbPath_, false) != E_SUCCESS) return false;

    String password;
    {
        std::unique_ptr<DbEnumerator> rows(db.QueryN(SQL_SELECT_PRIVATE_INFO));
        if (rows == nullptr) {
            RequestRedraw(true);
            return false;
        }
        while (rows->MoveNext() == E_SUCCESS) rows->GetStringAt(COL_PASSWORD, password);
    }

    const EmergencyContactsOnFile contacts = ReadEmergencyContacts(db);
    if (!contacts.readable) {
        RequestRedraw(true);
        return false;
    }
    return IsPinSet(password) && contacts.Ready();
}

bool MainForm::QueryEmerSoundIdxDb() {
    Database db;
    if (db.Construct(dbPath_, false) != E_SUCCESS) return false;
    std::unique_ptr<DbEnumerator> rows(db.QueryN(SQL_SELECT_PRIVATE_INFO));
    if (rows == nullptr) {
        RequestRedraw(true);
        return false;
    }
    while (rows->MoveNext() == E_SUCCESS) {
        String text;
        rows->GetStringAt(COL_EMER_SOUND_IDX, text);
        soundIdx_ = SoundNumberFromStore(text);
    }
    return true;
}

result MainForm::OnTerminating() {
    delete pBgBitmap_;
    pBgBitmap_ = nullptr;
    delete pTitleBarBitmap_;
    pTitleBarBitmap_ = nullptr;
    delete pStartNormalBitmap_;
    pStartNormalBitmap_ = nullptr;
    delete pStartPressedBitmap_;
    pStartPressedBitmap_ = nullptr;
    delete pEmergencyNormalBitmap_;
    pEmergencyNormalBitmap_ = nullptr;
    delete pEmergencyPressedBitmap_;
    pEmergencyPressedBitmap_ = nullptr;

    // The player goes before the listener it reports to; deleting it ends
    // any playing sound.
    delete pPlayer_;
    pPlayer_ = nullptr;
    delete pPlayerListener_;
    pPlayerListener_ = nullptr;
    return E_SUCCESS;
}
