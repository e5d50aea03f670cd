#include "MyInfoForm.h"

#include "AlarmSounds.h"
#include "PinDigest.h"
#include "RequestCodes.h"
#include "ScreenDrawing.h"
#include "ScreenParts.h"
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
// Given to the edit field as its limit, so the length is bounded while typing and not checked
// again on OK.
constexpr int MESSAGE_MAX_LENGTH = 1000;

// One text for each way CheckDb can find something missing: both, the PIN alone, the contacts
// alone.
const wchar_t* const MISSING_BOTH_TEXT = L"You must choose a password and select emergency contacts.";
const wchar_t* const MISSING_PIN_TEXT = L"You must choose a password.";
const wchar_t* const MISSING_CONTACTS_TEXT = L"You must select emergency contacts.";
// In milliseconds, so the text stays for two seconds.
constexpr unsigned long CHECK_MESSAGE_TIMEOUT = 2000;

// A confirmed choice that could not be written (storage full, read-only) is
// not passed off as stored.
const wchar_t* const SOUND_NOT_SAVED_TEXT = L"Alert sound not saved";
const wchar_t* const MESSAGE_NOT_SAVED_TEXT = L"Emergency message not saved";
constexpr unsigned long NOT_SAVED_TIMEOUT = 2000;

// The preview volume moves in steps of 5 between 0 and 95. It belongs to the screen and is never
// stored, so each new MyInfoForm starts at 10 again.
constexpr int PREVIEW_VOLUME_START = 10;
constexpr int PREVIEW_VOLUME_STEP = 5;
constexpr int PREVIEW_VOLUME_MAX = 95;

// The three sound choices, in the order of the players and the radio buttons.
struct SoundChoice {
    const wchar_t* label;
    // The control name the OK handler looks the button up by, so it must be unique within the
    // popup.
    const wchar_t* name;
    // Top edge inside the popup. The rows are 35 apart, the same as the button height, so 5, 40
    // and 75 stack without a gap.
    int y;
    int checkedId;
    // Sent when the button is unticked. OnActionPerformed lets it fall to its default case.
    int uncheckedId;
};
// Entry i is sound i + 1: the stored number counts from 1, and PreviewSound and the OK handler
// convert with the same offset. Reordering the entries would change what an already stored number
// means.
const SoundChoice SOUND_CHOICES[3] = {
    {L"Alert sound", L"Check1", 5, MyInfoForm::ID_SOUND1_CHECKED, MyInfoForm::ID_SOUND1_UNCHECKED},
    {L"Fire alarm", L"Check2", 40, MyInfoForm::ID_SOUND2_CHECKED, MyInfoForm::ID_SOUND2_UNCHECKED},
    {L"Police siren", L"Check3", 75, MyInfoForm::ID_SOUND3_CHECKED, MyInfoForm::ID_SOUND3_UNCHECKED},
};

// A clip is open: the player's volume can be set.
bool HasClipOpen(const Player* player) {
    // A slot is empty before OnInitializing and after ReleaseAll.
    if (player == nullptr) return false;
    PlayerState state = player->GetState();
    // A range test on the enum's order: states from opening through paused count as open, and
    // those outside the range do not.
    return state >= PLAYER_STATE_OPENING && state <= PLAYER_STATE_PAUSED;
}

}  // namespace

const Rectangle MyInfoForm::PASSWORD_LABEL_RECT(85, 117, 200, 20);
const Rectangle MyInfoForm::CONTACTS_LABEL_RECT(48, 163, 200, 20);
const Rectangle MyInfoForm::SOUNDS_LABEL_RECT(75, 209, 200, 20);
const Rectangle MyInfoForm::MESSAGE_LABEL_RECT(47, 255, 200, 20);

Rectangle MyInfoForm::RowOf(const Rectangle& label) { return Rectangle(8, label.y - 10, 224, 40); }

MyInfoForm::MyInfoForm()
    : pBgBitmap(nullptr),
      pTitleBarBitmap(nullptr),
      backButton(Rectangle(5, 24, 53, 27)),
      passwordPressed(false),
      passwordArea{PASSWORD_LABEL_RECT, RowOf(PASSWORD_LABEL_RECT)},
      emerContactsPressed(false),
      emerContactsArea{CONTACTS_LABEL_RECT, RowOf(CONTACTS_LABEL_RECT)},
      alertSoundsPressed(false),
      alertSoundsArea{SOUNDS_LABEL_RECT, RowOf(SOUNDS_LABEL_RECT)},
      emerMessagePressed(false),
      emerMessageArea{MESSAGE_LABEL_RECT, RowOf(MESSAGE_LABEL_RECT)},
      saveButton(Rectangle(75, 335, 95, 48)),
      pSoundSelPopup(nullptr),
      pMsgInputPopup(nullptr),
      pEmerContactListPopup(nullptr),
      soundIdx(0),
      pContactList(nullptr),
      pPlayerListener(nullptr),
      pPrePlayers{nullptr, nullptr, nullptr},
      previewVolume(PREVIEW_VOLUME_START) {}

MyInfoForm::~MyInfoForm() {
    // Normally OnTerminating has released everything already.
    ReleaseAll();
}

bool MyInfoForm::Initialize() {
    Construct(FORM_STYLE_INDICATOR);
    // The same name is handed to RequestScreen when this screen is to be removed; keep the two
    // equal.
    SetName(L"MyInfoForm");
    return true;
}

result MyInfoForm::OnInitializing() {
    AddTouchEventListener(*this);
    SetOrientation(ORIENTATION_PORTRAIT);

    Image image;
    image.Construct();
    pBgBitmap = DecodeImage(image, ImagePath(L"bg_myinfo.png"));
    pTitleBarBitmap = DecodeImage(image, ImagePath(L"bg_title_bar.png"));
    backButton.DecodeBitmaps(image, L"btn_back");
    saveButton.DecodeBitmaps(image, L"btn_info_save");

    // No clip yet: each preview opens its own file when it starts.
    pPlayerListener = new AudioListenerAdaptor();
    // Taken by reference so that the new pointer lands in the array. The listener has to exist
    // first, because Construct takes it.
    for (Player*& player : pPrePlayers) {
        player = new Player();
        player->Construct(*pPlayerListener, nullptr);
    }

    // Brings the side volume keys to OnKeyPressed.
    AddKeyEventListener(*this);
    return E_SUCCESS;
}

result MyInfoForm::OnDraw() {
    std::unique_ptr<Canvas> canvas(GetCanvasN());
    if (canvas == nullptr) return E_SUCCESS;
    Rectangle client = GetClientAreaBounds();
    if (IsPortrait(*this)) {
        DrawScaledBitmap(*canvas, client, pBgBitmap);
        DrawScaledBitmap(*canvas, Rectangle(0, client.y, 240, 40), pTitleBarBitmap);
        backButton.Draw(*canvas);
        saveButton.Draw(*canvas);
        SetTextFont(*canvas, 20);
        DrawTextAt(*canvas, Point(73, 27), L"Personal Info", Color(0, 0, 0, 255));
        DrawTextButton(*canvas, PASSWORD_LABEL_RECT, L"Password", passwordPressed);
        DrawTextButton(*canvas, CONTACTS_LABEL_RECT, L"Emergency Contacts", emerContactsPressed);
        DrawTextButton(*canvas, SOUNDS_LABEL_RECT, L"Alert Sounds", alertSoundsPressed);
        DrawTextButton(*canvas, MESSAGE_LABEL_RECT, L"Emergency Message", emerMessagePressed);
    }
    return E_SUCCESS;
}

void MyInfoForm::OnTouchPressed(const Control& source, const Point& currentPosition,
                                const TouchEventInfo& touchInfo) {
    bool hit = true;
    if (backButton.Contains(currentPosition)) backButton.Press(currentPosition);
    else if (passwordArea.Contains(currentPosition)) passwordPressed = true;
    else if (emerContactsArea.Contains(currentPosition)) emerContactsPressed = true;
    else if (alertSoundsArea.Contains(currentPosition)) alertSoundsPressed = true;
    else if (emerMessageArea.Contains(currentPosition)) emerMessagePressed = true;
    else hit = false;
    if (hit) RequestRedraw(true);

    // Save is tested on its own, outside the chain above.
    if (saveButton.Press(currentPosition)) RequestRedraw(true);
}

void MyInfoForm::OnTouchReleased(const Control& source, const Point& currentPosition,
                                 const TouchEventInfo& touchInfo) {
    if (backButton.Release(currentPosition)) {
        // Removes and terminates this screen; nothing of it may be touched after.
        RequestScreen(REQUEST_MAIN_FORM, L"MyInfoForm");
        return;
    }
    if (passwordPressed && passwordArea.Contains(currentPosition)) {
        passwordPressed = false;
        // This screen waits in the frame; the PIN set-up comes back to it.
        RequestScreen(REQUEST_PASSWORD_FORM, String());
        return;
    }
    if (emerContactsPressed && emerContactsArea.Contains(currentPosition)) {
        emerContactsPressed = false;
        ShowEmerContactListPopup();
        RequestRedraw(true);
        return;
    }
    if (alertSoundsPressed && alertSoundsArea.Contains(currentPosition)) {
        alertSoundsPressed = false;
        ShowSoundSelPopup();
        RequestRedraw(true);
        return;
    }
    if (emerMessagePressed && emerMessageArea.Contains(currentPosition)) {
        emerMessagePressed = false;
        ShowMsgInputPopup();
        RequestRedraw(true);
        return;
    }
    if (saveButton.Release(currentPosition)) {
        if (CheckDb()) {
            RequestScreen(REQUEST_MAIN_FORM, L"MyInfoForm");
            return;
        }
        RequestRedraw(true);
        return;
    }
    backButton.Cancel();
    passwordPressed = false;
    emerContactsPressed = false;
    alertSoundsPressed = false;
    emerMessagePressed = false;
    saveButton.Cancel();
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
            if (pSoundSelPopup != nullptr) {
                auto* group = dynamic_cast<RadioGroup*>(pSoundSelPopup->GetControl(L"RadioGroup", false));
                const Control* selected = group != nullptr ? group->GetSelectedItem() : nullptr;
                int chosen = 0;
                for (int i = 0; i < 3 && selected != nullptr; ++i)
                    if (selected == pSoundSelPopup->GetControl(SOUND_CHOICES[i].name, false)) chosen = i + 1;
                // With nothing selected the stored choice stays as it was.
                if (chosen != 0) {
                    soundIdx = chosen;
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
            if (pMsgInputPopup != nullptr) {
                auto* edit = dynamic_cast<EditArea*>(pMsgInputPopup->GetControl(L"MsgEdit", false));
                String text = edit != nullptr ? edit->GetText() : String();
                message = text.IsEmpty() ? String(NO_MESSAGE) : text;
                if (!UpdatePrivateDb(DB_EMER_MSG)) {
                    // The popup stays open with what was typed, so the text
                    // is not lost and OK can be tried again.
                    ShowTimedMessage(MESSAGE_NOT_SAVED_TEXT, NOT_SAVED_TIMEOUT);
                    break;
                }
            }
            HideMsgInputPopup();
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
    if (pMsgInputPopup != nullptr) {
        auto* edit = dynamic_cast<EditArea*>(pMsgInputPopup->GetControl(L"MsgEdit", false));
        if (edit != nullptr) edit->SetGuideText(MESSAGE_GUIDE_TEXT);
    }
    RequestRedraw(true);
}

void MyInfoForm::OnTextValueChangeCanceled(const Control& source) { SetFocus(); }

// Volume keys: every player with a clip open takes one step, so a press moves
// the volume once per sound previewed so far.
void MyInfoForm::OnKeyPressed(const Control& source, KeyCode keyCode) {
    // Other keys are left alone.
    if (keyCode != KEY_SIDE_UP && keyCode != KEY_SIDE_DOWN) return;
    for (Player* player : pPrePlayers) {
        if (!HasClipOpen(player)) continue;
        if (keyCode == KEY_SIDE_UP) {
            // Tested before adding, so the volume never passes the maximum: 90 becomes 95, and 95
            // stays. With two clips open, one press up from 10 sets the first player to 15 and the
            // second to 20.
            if (previewVolume <= PREVIEW_VOLUME_MAX - PREVIEW_VOLUME_STEP) previewVolume += PREVIEW_VOLUME_STEP;
        } else {
            // The lower end works the same way: 5 becomes 0, and 0 stays.
            if (previewVolume >= PREVIEW_VOLUME_STEP) previewVolume -= PREVIEW_VOLUME_STEP;
        }
        player->SetVolume(previewVolume);
    }
}

void MyInfoForm::OnKeyReleased(const Control& source, KeyCode keyCode) {}

void MyInfoForm::OnKeyLongPressed(const Control& source, KeyCode keyCode) {}

bool MyInfoForm::CheckDb() {
    SettingsStore::Settings settings;
    const SettingsStore::Found found = store.ReadSettings(settings);
    // Unread is neither "no PIN" nor "no contacts"; and a save that does
    // nothing must say why.
    if (!SettingsStore::Answered(found)) {
        ShowTimedMessage(STORE_UNREADABLE_TEXT, STORE_UNREADABLE_TIMEOUT);
        return false;
    }
    // The same contacts as the home screen's Start check asks for.
    const bool pinSet = IsPinSet(settings.password);
    const SettingsStore::ContactsCheck contacts = store.CheckContacts();
    if (contacts.failed) {
        ShowTimedMessage(STORE_UNREADABLE_TEXT, STORE_UNREADABLE_TIMEOUT);
        return false;
    }
    const bool contactsSet = contacts.Ready();
    if (!pinSet && !contactsSet) {
        ShowTimedMessage(MISSING_BOTH_TEXT, CHECK_MESSAGE_TIMEOUT);
        return false;
    }
    if (!pinSet) {
        ShowTimedMessage(MISSING_PIN_TEXT, CHECK_MESSAGE_TIMEOUT);
        return false;
    }
    if (!contactsSet) {
        // Contacts were chosen; what they lack is a number to text.
        const bool noNumber = contacts.firstNamed && !contacts.anyNumber;
        ShowTimedMessage(noNumber ? NO_NUMBER_TEXT : MISSING_CONTACTS_TEXT, CHECK_MESSAGE_TIMEOUT);
        return false;
    }
    return true;
}

void MyInfoForm::ShowSoundSelPopup() {
    // The popup shows what is stored, which guard mode will play.
    QueryPrivateDb(DB_SOUND_IDX);

    // The hidden popup of the last visit still exists and is deleted here, together with its
    // controls.
    DeleteAndClear(pSoundSelPopup);
    pSoundSelPopup = new Popup();
    pSoundSelPopup->Construct(true, Dimension(140, 220));
    pSoundSelPopup->SetTitleText(L"Alert Sounds");

    // Kept until the group exists, which needs all three buttons to join them and to preselect
    // one.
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
        pSoundSelPopup->AddControl(*button);
        buttons[i] = button;
    }

    RadioGroup* group = new RadioGroup();
    group->Construct();
    group->SetName(L"RadioGroup");
    for (CheckButton* button : buttons) group->Add(*button);
    // A stored 2 selects buttons[1]. With 0 or a number out of range no button is ticked, and OK
    // then writes nothing.
    if (soundIdx >= 1 && soundIdx <= 3) group->SetSelectedItem(*buttons[soundIdx - 1]);
    // Added to the popup like a visible control so that the OK handler can find it by name.
    pSoundSelPopup->AddControl(*group);

    pSoundSelPopup->AddControl(*MakeButton(Rectangle(25, 125, 60, 35), L"OK", ID_SOUND_OK, *this));
    pSoundSelPopup->AddControl(*MakeButton(Rectangle(105, 125, 60, 35), L"Cancel", ID_SOUND_CANCEL, *this));

    pSoundSelPopup->SetShowState(true);
    pSoundSelPopup->Show();
}

// Only hides. The call comes from one of the popup's own buttons, so deleting it here would
// destroy the control whose event is still being handled.
void MyInfoForm::HideSoundSelPopup() {
    if (pSoundSelPopup == nullptr) return;
    pSoundSelPopup->SetShowState(false);
    RequestRedraw(true);
}

void MyInfoForm::ShowMsgInputPopup() {
    QueryPrivateDb(DB_EMER_MSG);

    DeleteAndClear(pMsgInputPopup);
    pMsgInputPopup = new Popup();
    pMsgInputPopup->Construct(true, Dimension(235, 223));
    pMsgInputPopup->SetTitleText(L"Emergency message");

    EditArea* edit = new EditArea();
    edit->Construct(Rectangle(7, 12, 213, 102), EDIT_AREA_INPUT_STYLE_FULLSCREEN, MESSAGE_MAX_LENGTH);
    edit->SetName(L"MsgEdit");
    edit->AddTextEventListener(*this);
    // The marker is never shown as text; the user sees the hint in its place.
    if (message != String(NO_MESSAGE)) edit->SetText(message);
    else edit->SetGuideText(MESSAGE_GUIDE_TEXT);
    pMsgInputPopup->AddControl(*edit);

    pMsgInputPopup->AddControl(*MakeButton(Rectangle(30, 130, 70, 35), L"OK", ID_MSG_OK, *this));
    pMsgInputPopup->AddControl(*MakeButton(Rectangle(130, 130, 70, 35), L"Cancel", ID_MSG_CANCEL, *this));

    pMsgInputPopup->SetShowState(true);
    pMsgInputPopup->Show();
}

void MyInfoForm::HideMsgInputPopup() {
    if (pMsgInputPopup == nullptr) return;
    pMsgInputPopup->SetShowState(false);
    RequestRedraw(true);
}

void MyInfoForm::ShowEmerContactListPopup() {
    // The list goes with the popup that owns it.
    pContactList = nullptr;
    DeleteAndClear(pEmerContactListPopup);
    pEmerContactListPopup = new Popup();
    pEmerContactListPopup->Construct(true, Dimension(220, 345));
    pEmerContactListPopup->SetTitleText(L"Emergency contact list");

    pContactList = new List();
    pContactList->Construct(Rectangle(0, 0, 220, 240), LIST_STYLE_NORMAL, LIST_ITEM_SINGLE_TEXT, 40, 0, 220, 0);
    pContactList->SetTextOfEmptyList(L"Empty");
    pContactList->AddItemEventListener(*this);

    // Any failure leaves the list empty, which then says so.
    std::vector<SettingsStore::Contact> contacts;
    store.ReadContacts(contacts);
    for (const SettingsStore::Contact& contact : contacts)
        pContactList->AddItem(&contact.name, nullptr, nullptr, nullptr, -1);

    // From here the popup owns the list, and pContactList is only a second pointer to it that must
    // not be deleted.
    pEmerContactListPopup->AddControl(*pContactList);
    pEmerContactListPopup->AddControl(*MakeButton(Rectangle(27, 255, 65, 35), L"Add", ID_CONTACT_ADD, *this));
    pEmerContactListPopup->AddControl(
        *MakeButton(Rectangle(120, 255, 65, 35), L"Cancel", ID_CONTACT_CANCEL, *this));

    pEmerContactListPopup->SetShowState(true);
    pEmerContactListPopup->Show();
}

void MyInfoForm::HideEmerContactListPopup() {
    if (pEmerContactListPopup == nullptr) return;
    pEmerContactListPopup->SetShowState(false);
    RequestRedraw(true);
}

void MyInfoForm::StopPrePlay() {
    // Stops playback but keeps the players; PreviewSound replaces them and ReleaseAll deletes
    // them.
    for (Player* player : pPrePlayers)
        if (player != nullptr && player->GetState() == PLAYER_STATE_PLAYING) player->Stop();
}

void MyInfoForm::PreviewSound(int sound) {
    // Silences the other sounds first, so two previews are never heard together.
    StopPrePlay();
    // A fresh player per preview: the previous clip goes with the old one.
    Player*& player = pPrePlayers[sound - 1];
    // The slot is sound - 1 with no range check, so callers must pass 1, 2 or 3.
    DeleteAndClear(player);
    player = new Player();
    player->Construct(*pPlayerListener, nullptr);
    player->OpenFile(AlarmSoundPath(sound), false);
    // A new player knows nothing of earlier key presses, so it is given the current volume once
    // its clip is open.
    player->SetVolume(previewVolume);
    // Repeats until StopPrePlay, another preview or ReleaseAll ends it.
    player->SetLooping(true);
    player->Play();
}

bool MyInfoForm::QueryPrivateDb(int which) {
    SettingsStore::Settings settings;
    // When no row was read, soundIdx and message keep their former values, and the popups show
    // those.
    if (!ReadGaveRows(store.ReadSettings(settings), *this)) return false;
    if (which == DB_EMER_MSG) message = settings.message;
    // Text that is not a number leaves the index as it was.
    else if (which == DB_SOUND_IDX) Integer::Parse(settings.soundIdx, soundIdx);
    return true;
}

bool MyInfoForm::UpdatePrivateDb(int which) {
    // The user's text goes in only as a bound value.
    if (which == DB_SOUND_IDX) return store.WriteSetting(SettingsStore::EMER_SOUND_IDX, Integer::ToString(soundIdx));
    // Writes the member as it stands, so the caller must set message first. Any other value of
    // which writes nothing and returns false.
    if (which == DB_EMER_MSG) return store.WriteSetting(SettingsStore::EMER_MSG, message);
    return false;
}

// Runs from OnTerminating and again from the destructor, so every pointer has to be null after its
// delete.
void MyInfoForm::ReleaseAll() {
    DeleteAndClear(pBgBitmap);
    DeleteAndClear(pTitleBarBitmap);
    backButton.ReleaseBitmaps();
    saveButton.ReleaseBitmaps();

    // Players go before the listener they report to; deleting one ends its
    // preview.
    for (Player*& player : pPrePlayers) DeleteAndClear(player);
    DeleteAndClear(pPlayerListener);

    DeleteAndClear(pSoundSelPopup);
    DeleteAndClear(pMsgInputPopup);
    // Cleared without a delete, because deleting the popup on the next line takes the list with
    // it.
    pContactList = nullptr;
    DeleteAndClear(pEmerContactListPopup);
}

result MyInfoForm::OnTerminating() {
    ReleaseAll();
    return E_SUCCESS;
}
