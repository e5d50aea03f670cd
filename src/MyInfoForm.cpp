#include "MyInfoForm.h"

#include "AlarmSounds.h"
#include "PinDigest.h"
#include "RequestCodes.h"
#include "ScreenDrawing.h"
#include "ScreenRequest.h"
#include "TimedMessage.h"


#include <memory>

using namespace Osp::Base;
using namespace Osp::Graphics;
using namespace Osp::Media;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace {

// Stored for "no message of my own"; guard mode then sends its default text.
const wchar_t* const NO_MESSAGE = L"0";
// Only a hint in the empty field, never stored (two spaces on purpose).
const wchar_t* const MESSAGE_GUIDE_TEXT = L"HELP!  I'm in danger.  Please contact me ASAP.";
constexpr int MESSAGE_MAX_LENGTH = 1000;

const wchar_t* const MISSING_BOTH_TEXT = L"You must choose a password and select emergency contacts.";
const wchar_t* const MISSING_PIN_TEXT = L"You must choose a password.";
const wchar_t* const MISSING_CONTACTS_TEXT = L"You must select emergency contacts.";
constexpr unsigned long CHECK_MESSAGE_TIMEOUT = 2000;

// A confirmed choice that could not be written (storage full, read-only) is
// not passed off as stored.
const wchar_t* const SOUND_NOT_SAVED_TEXT = L"Alert sound not saved";
const wchar_t* const MESSAGE_NOT_SAVED_TEXT = L"Emergency message not saved";
constexpr unsigned long NOT_SAVED_TIMEOUT = 2000;

constexpr int PREVIEW_VOLUME_START = 10;
constexpr int PREVIEW_VOLUME_STEP = 5;
constexpr int PREVIEW_VOLUME_MAX = 95;

// The three sound choices, in the order of the players and the radio buttons.
struct SoundChoice {
    const wchar_t* label;
    const wchar_t* name;
    int y;
    int checkedId;
    int uncheckedId;
};
const SoundChoice SOUND_CHOICES[3] = {
    {L"Alert sound", L"Check1", 5, MyInfoForm::ID_SOUND1_CHECKED, MyInfoForm::ID_SOUND1_UNCHECKED},
    {L"Fire alarm", L"Check2", 40, MyInfoForm::ID_SOUND2_CHECKED, MyInfoForm::ID_SOUND2_UNCHECKED},
    {L"Police siren", L"Check3", 75, MyInfoForm::ID_SOUND3_CHECKED, MyInfoForm::ID_SOUND3_UNCHECKED},
};

// A clip is open: the player's volume can be set.
bool HasClipOpen(const Player* player) {
    if (player == nullptr) return false;
    PlayerState state = player->GetState();
    return state >= PLAYER_STATE_OPENING && state <= PLAYER_STATE_PAUSED;
}

template <typename T>
void DeleteAndClear(T*& p) {
    delete p;
    p = nullptr;
}

Button* MakeButton(const Rectangle& rect, const wchar_t* text, int actionId, const IActionEventListener& listener) {
    Button* button = new Button();
    button->Construct(rect, text);
    button->SetActionId(actionId);
    button->AddActionEventListener(listener);
    return button;
}

}  // namespace

MyInfoForm::MyInfoForm()
    : pBgBitmap_(nullptr),
      pTitleBarBitmap_(nullptr),
      back_(Rectangle(5, 24, 53, 27)),
      passwordPressed_(false),
      emerContactsPressed_(false),
      alertSoundsPressed_(false),
      emerMessagePressed_(false),
      save_(Rectangle(75, 335, 95, 48)),
      pSoundSelPopup_(nullptr),
      pMsgInputPopup_(nullptr),
      pEmerContactListPopup_(nullptr),
      soundIdx_(0),
      pContactList_(nullptr),
      pPlayerListener_(nullptr),
      pPrePlayers_{nullptr, nullptr, nullptr},
      previewVolume_(PREVIEW_VOLUME_START) {
    // The four labels sit 46 pixels apart, each inside its row of the background.
    passwordRect_.SetBounds(85, 117, 200, 20);
    emerContactsRect_.SetBounds(48, 163, 200, 20);
    alertSoundsRect_.SetBounds(75, 209, 200, 20);
    emerMessageRect_.SetBounds(47, 255, 200, 20);
}

MyInfoForm::~MyInfoForm() {
    // Normally OnTerminating has released everything already.
    ReleaseAll();
}

bool MyInfoForm::Initialize() {
    Construct(FORM_STYLE_INDICATOR);
    SetName(L"MyInfoForm");
    return true;
}

result MyInfoForm::OnInitializing() {
    AddTouchEventListener(*this);
    SetOrientation(ORIENTATION_PORTRAIT);

    Image image;
    image.Construct();
    pBgBitmap_ = DecodeImage(image, ImagePath(L"bg_myinfo.png"));
    pTitleBarBitmap_ = DecodeImage(image, ImagePath(L"bg_title_bar.png"));
    back_.DecodeBitmaps(image, L"btn_back");
    save_.DecodeBitmaps(image, L"btn_info_save");

    // No clip yet: each preview opens its own file when it starts.
    pPlayerListener_ = new AudioListenerAdaptor();
    for (Player*& player : pPrePlayers_) {
        player = new Player();
        player->Construct(*pPlayerListener_, nullptr);
    }

    AddKeyEventListener(*this);
    return E_SUCCESS;
}

result MyInfoForm::OnDraw() {
    std::unique_ptr<Canvas> canvas(GetCanvasN());
    if (canvas == nullptr) return E_SUCCESS;
    Rectangle client = GetClientAreaBounds();
    if (IsPortrait(*this)) {
        DrawScaledBitmap(*canvas, client, pBgBitmap_);
        DrawScaledBitmap(*canvas, Rectangle(0, client.y, 240, 40), pTitleBarBitmap_);
        back_.Draw(*canvas);
        save_.Draw(*canvas);
        SetTextFont(*canvas, 20);
        DrawTextAt(*canvas, Point(73, 27), L"Personal Info", Color(0, 0, 0, 255));
        DrawTextButton(*canvas, passwordRect_, L"Password", passwordPressed_);
        DrawTextButton(*canvas, emerContactsRect_, L"Emergency Contacts", emerContactsPressed_);
        DrawTextButton(*canvas, alertSoundsRect_, L"Alert Sounds", alertSoundsPressed_);
        DrawTextButton(*canvas, emerMessageRect_, L"Emergency Message", emerMessagePressed_);
    }
    return E_SUCCESS;
}

void MyInfoForm::OnTouchPressed(const Control& source, const Point& currentPosition,
                                const TouchEventInfo& touchInfo) {
    bool hit = true;
    if (back_.Contains(currentPosition)) back_.Press(currentPosition);
    else if (passwordRect_.Contains(currentPosition)) passwordPressed_ = true;
    else if (emerContactsRect_.Contains(currentPosition)) emerContactsPressed_ = true;
    else if (alertSoundsRect_.Contains(currentPosition)) alertSoundsPressed_ = true;
    else if (emerMessageRect_.Contains(currentPosition)) emerMessagePressed_ = true;
    else hit = false;
    if (hit) RequestRedraw(true);

    // Save is tested on its own, outside the chain above.
    if (save_.Press(currentPosition)) RequestRedraw(true);
}

void MyInfoForm::OnTouchReleased(const Control& source, const Point& currentPosition,
                                 const TouchEventInfo& touchInfo) {
    if (back_.Release(currentPosition)) {
        // Removes and terminates this screen; nothing of it may be touched after.
        RequestScreen(REQUEST_MAIN_FORM, L"MyInfoForm");
        return;
    }
    if (passwordPressed_ && passwordRect_.Contains(currentPosition)) {
        passwordPressed_ = false;
        // This screen waits in the frame; the PIN set-up comes back to it.
        RequestScreen(REQUEST_PASSWORD_FORM, String());
        return;
    }
    if (emerContactsPressed_ && emerContactsRect_.Contains(currentPosition)) {
        emerContactsPressed_ = false;
        ShowEmerContactListPopup();
        RequestRedraw(true);
        return;
    }
    if (alertSoundsPressed_ && alertSoundsRect_.Contains(currentPosition)) {
        alertSoundsPressed_ = false;
        ShowSoundSelPopup();
        RequestRedraw(true);
        return;
    }
    if (emerMessagePressed_ && emerMessageRect_.Contains(currentPosition)) {
        emerMessagePressed_ = false;
        ShowMsgInputPopup();
        RequestRedraw(true);
        return;
    }
    if (save_.Release(currentPosition)) {
        if (CheckDb()) {
            RequestScreen(REQUEST_MAIN_FORM, L"MyInfoForm");
            return;
        }
        RequestRedraw(true);
        return;
    }
    back_.Cancel();
    passwordPressed_ = false;
    emerContactsPressed_ = false;
    alertSoundsPressed_ = false;
    emerMessagePressed_ = false;
    save_.Cancel();
    RequestRedraw(true);
}

void MyInfoForm::OnActionPerformed(const Control& source, int actionId) {
    switch (actionId) {
        case ID_SOUND1_CHECKED:
            PreviewSound(1);
            break;
        case ID_SOUND2_CHECKED:
            PreviewSound(2);
            break;
        case ID_SOUND3_CHECKED:
            PreviewSound(3);
            break;
        case ID_SOUND_OK: {
            bool saved = true;
            if (pSoundSelPopup_ != nullptr) {
                auto* group = dynamic_cast<RadioGroup*>(pSoundSelPopup_->GetControl(L"RadioGroup", false));
                const Control* selected = group != nullptr ? group->GetSelectedItem() : nullptr;
                int chosen = 0;
                for (int i = 0; i < 3 && selected != nullptr; ++i)
                    if (selected == pSoundSelPopup_->GetControl(SOUND_CHOICES[i].name, false)) chosen = i + 1;
                // With nothing selected the stored choice stays as it was.
                if (chosen != 0) {
                    soundIdx_ = chosen;
                    saved = UpdatePrivateDb(DB_SOUND_IDX);
                }
            }
            HideSoundSelPopup();
            StopPrePlay();
            if (!saved) ShowTimedMessage(SOUND_NOT_SAVED_TEXT, NOT_SAVED_TIMEOUT);
            break;
        }
        case ID_SOUND_CANCEL:
            HideSoundSelPopup();
            StopPrePlay();
            break;
        case ID_MSG_OK: {
            bool saved = true;
            if (pMsgInputPopup_ != nullptr) {
                auto* edit = dynamic_cast<EditArea*>(pMsgInputPopup_->GetControl(L"MsgEdit", false));
                String text = edit != nullptr ? edit->GetText() : String();
                message_ = text.IsEmpty() ? String(NO_MESSAGE) : text;
                saved = UpdatePrivateDb(DB_EMER_MSG);
            }
            HideMsgInputPopup();
            if (!saved) ShowTimedMessage(MESSAGE_NOT_SAVED_TEXT, NOT_SAVED_TIMEOUT);
            break;
        }
        case ID_MSG_CANCEL:
            HideMsgInputPopup();
            break;
        case ID_CONTACT_ADD:
            HideEmerContactListPopup();
            // Removes and terminates this screen, this popup with it.
            RequestScreen(REQUEST_EMER_CONTACT_LIST_FORM, L"MyInfoForm");
            return;
        case ID_CONTACT_CANCEL:
            HideEmerContactListPopup();
            break;
        default:
            // Unticking a radio button: only a newly ticked one plays.
            break;
    }
}

// The contact list only shows names.
void MyInfoForm::OnItemStateChanged(const Control& source, int index, int itemId, ItemStatus status) {}

void MyInfoForm::OnTextValueChanged(const Control& source) {
    SetFocus();
    // The field may have been emptied: the hint shows then.
    if (pMsgInputPopup_ != nullptr) {
        auto* edit = dynamic_cast<EditArea*>(pMsgInputPopup_->GetControl(L"MsgEdit", false));
        if (edit != nullptr) edit->SetGuideText(MESSAGE_GUIDE_TEXT);
    }
    RequestRedraw(true);
}

void MyInfoForm::OnTextValueChangeCanceled(const Control& source) { SetFocus(); }

// Volume keys: every player with a clip open takes one step, so a press moves
// the volume once per sound previewed so far.
void MyInfoForm::OnKeyPressed(const Control& source, KeyCode keyCode) {
    if (keyCode != KEY_SIDE_UP && keyCode != KEY_SIDE_DOWN) return;
    for (Player* player : pPrePlayers_) {
        if (!HasClipOpen(player)) continue;
        if (keyCode == KEY_SIDE_UP) {
            if (previewVolume_ <= PREVIEW_VOLUME_MAX - PREVIEW_VOLUME_STEP) previewVolume_ += PREVIEW_VOLUME_STEP;
        } else {
            if (previewVolume_ >= PREVIEW_VOLUME_STEP) previewVolume_ -= PREVIEW_VOLUME_STEP;
        }
        player->SetVolume(previewVolume_);
    }
}

void MyInfoForm::OnKeyReleased(const Control& source, KeyCode keyCode) {}

void MyInfoForm::OnKeyLongPressed(const Control& source, KeyCode keyCode) {}

bool MyInfoForm::CheckDb() {
    SettingsStore::Settings settings;
    if (store_.ReadSettings(settings) == SettingsStore::Found::NOT_OPENED) return false;
    // The same contacts as the home screen's Start check asks for.
    const bool pinSet = IsPinSet(settings.password);
    const bool contactsSet = store_.CheckContacts().Ready();
    if (!pinSet && !contactsSet) {
        ShowTimedMessage(MISSING_BOTH_TEXT, CHECK_MESSAGE_TIMEOUT);
        return false;
    }
    if (!pinSet) {
        ShowTimedMessage(MISSING_PIN_TEXT, CHECK_MESSAGE_TIMEOUT);
        return false;
    }
    if (!contactsSet) {
        ShowTimedMessage(MISSING_CONTACTS_TEXT, CHECK_MESSAGE_TIMEOUT);
        return false;
    }
    return true;
}

void MyInfoForm::ShowSoundSelPopup() {
    // The popup shows what is stored, which guard mode will play.
    QueryPrivateDb(DB_SOUND_IDX);

    DeleteAndClear(pSoundSelPopup_);
    pSoundSelPopup_ = new Popup();
    pSoundSelPopup_->Construct(true, Dimension(140, 220));
    pSoundSelPopup_->SetTitleText(L"Alert Sounds");

    CheckButton* buttons[3] = {};
    for (int i = 0; i < 3; ++i) {
        const SoundChoice& choice = SOUND_CHOICES[i];
        CheckButton* button = new CheckButton();
        button->Construct(Rectangle(12, choice.y, 170, 35), CHECK_BUTTON_STYLE_RADIO, BACKGROUND_STYLE_DEFAULT,
                          false, choice.label, GROUP_STYLE_NONE);
        button->SetName(choice.name);
        button->SetActionId(choice.checkedId, choice.uncheckedId, -1);
        button->SetShowState(true);
        button->AddActionEventListener(*this);
        pSoundSelPopup_->AddControl(*button);
        buttons[i] = button;
    }

    RadioGroup* group = new RadioGroup();
    group->Construct();
    group->SetName(L"RadioGroup");
    for (CheckButton* button : buttons) group->Add(*button);
    if (soundIdx_ >= 1 && soundIdx_ <= 3) group->SetSelectedItem(*buttons[soundIdx_ - 1]);
    pSoundSelPopup_->AddControl(*group);

    pSoundSelPopup_->AddControl(*MakeButton(Rectangle(25, 125, 60, 35), L"OK", ID_SOUND_OK, *this));
    pSoundSelPopup_->AddControl(*MakeButton(Rectangle(105, 125, 60, 35), L"Cancel", ID_SOUND_CANCEL, *this));

    pSoundSelPopup_->SetShowState(true);
    pSoundSelPopup_->Show();
}

void MyInfoForm::HideSoundSelPopup() {
    if (pSoundSelPopup_ == nullptr) return;
    pSoundSelPopup_->SetShowState(false);
    RequestRedraw(true);
}

void MyInfoForm::ShowMsgInputPopup() {
    QueryPrivateDb(DB_EMER_MSG);

    DeleteAndClear(pMsgInputPopup_);
    pMsgInputPopup_ = new Popup();
    pMsgInputPopup_->Construct(true, Dimension(235, 223));
    pMsgInputPopup_->SetTitleText(L"Emergency message");

    EditArea* edit = new EditArea();
    edit->Construct(Rectangle(7, 12, 213, 102), EDIT_AREA_INPUT_STYLE_FULLSCREEN, MESSAGE_MAX_LENGTH);
    edit->SetName(L"MsgEdit");
    edit->AddTextEventListener(*this);
    if (message_ != String(NO_MESSAGE)) edit->SetText(message_);
    else edit->SetGuideText(MESSAGE_GUIDE_TEXT);
    pMsgInputPopup_->AddControl(*edit);

    pMsgInputPopup_->AddControl(*MakeButton(Rectangle(30, 130, 70, 35), L"OK", ID_MSG_OK, *this));
    pMsgInputPopup_->AddControl(*MakeButton(Rectangle(130, 130, 70, 35), L"Cancel", ID_MSG_CANCEL, *this));

    pMsgInputPopup_->SetShowState(true);
    pMsgInputPopup_->Show();
}

void MyInfoForm::HideMsgInputPopup() {
    if (pMsgInputPopup_ == nullptr) return;
    pMsgInputPopup_->SetShowState(false);
    RequestRedraw(true);
}

void MyInfoForm::ShowEmerContactListPopup() {
    // The list goes with the popup that owns it.
    pContactList_ = nullptr;
    DeleteAndClear(pEmerContactListPopup_);
    pEmerContactListPopup_ = new Popup();
    pEmerContactListPopup_->Construct(true, Dimension(220, 345));
    pEmerContactListPopup_->SetTitleText(L"Emergency contact list");

    pContactList_ = new List();
    pContactList_->Construct(Rectangle(0, 0, 220, 240), LIST_STYLE_NORMAL, LIST_ITEM_SINGLE_TEXT, 40, 0, 220, 0);
    pContactList_->SetTextOfEmptyList(L"Empty");
    pContactList_->AddItemEventListener(*this);

    // Any failure leaves the list empty, which then says so.
    std::vector<SettingsStore::Contact> contacts;
    store_.ReadContacts(contacts);
    for (const SettingsStore::Contact& contact : contacts)
        pContactList_->AddItem(&contact.name, nullptr, nullptr, nullptr, -1);

    pEmerContactListPopup_->AddControl(*pContactList_);
    pEmerContactListPopup_->AddControl(*MakeButton(Rectangle(27, 255, 65, 35), L"Add", ID_CONTACT_ADD, *this));
    pEmerContactListPopup_->AddControl(
        *MakeButton(Rectangle(120, 255, 65, 35), L"Cancel", ID_CONTACT_CANCEL, *this));

    pEmerContactListPopup_->SetShowState(true);
    pEmerContactListPopup_->Show();
}

void MyInfoForm::HideEmerContactListPopup() {
    if (pEmerContactListPopup_ == nullptr) return;
    pEmerContactListPopup_->SetShowState(false);
    RequestRedraw(true);
}

void MyInfoForm::StopPrePlay() {
    for (Player* player : pPrePlayers_)
        if (player != nullptr && player->GetState() == PLAYER_STATE_PLAYING) player->Stop();
}

void MyInfoForm::PreviewSound(int soundIdx) {
    StopPrePlay();
    // A fresh player per preview: the previous clip goes with the old one.
    Player*& player = pPrePlayers_[soundIdx - 1];
    DeleteAndClear(player);
    player = new Player();
    player->Construct(*pPlayerListener_, nullptr);
    player->OpenFile(AlarmSoundPath(soundIdx), false);
    player->SetVolume(previewVolume_);
    player->SetLooping(true);
    player->Play();
}

bool MyInfoForm::QueryPrivateDb(int which) {
    SettingsStore::Settings settings;
    if (!ReadGaveRows(store_.ReadSettings(settings), *this)) return false;
    if (which == DB_EMER_MSG) message_ = settings.message;
    // Text that is not a number leaves the index as it was.
    else if (which == DB_SOUND_IDX) Integer::Parse(settings.soundIdx, soundIdx_);
    return true;
}

bool MyInfoForm::UpdatePrivateDb(int which) {
    // The user's text goes in only as a bound value.
    if (which == DB_SOUND_IDX) return store_.WriteSetting(SettingsStore::EMER_SOUND_IDX, Integer::ToString(soundIdx_));
    if (which == DB_EMER_MSG) return store_.WriteSetting(SettingsStore::EMER_MSG, message_);
    return false;
}

void MyInfoForm::ReleaseAll() {
    DeleteAndClear(pBgBitmap_);
    DeleteAndClear(pTitleBarBitmap_);
    back_.ReleaseBitmaps();
    save_.ReleaseBitmaps();

    // Players go before the listener they report to; deleting one ends its
    // preview.
    for (Player*& player : pPrePlayers_) DeleteAndClear(player);
    DeleteAndClear(pPlayerListener_);

    DeleteAndClear(pSoundSelPopup_);
    DeleteAndClear(pMsgInputPopup_);
    pContactList_ = nullptr;
    DeleteAndClear(pEmerContactListPopup_);
}

result MyInfoForm::OnTerminating() {
    ReleaseAll();
    return E_SUCCESS;
}
