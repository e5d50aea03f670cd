/*
 * Lists the files of the recordings folder in a popup and plays or deletes the marked one. Showing
 * the popup reads the folder into two parallel sequences, the visible list and the record items,
 * so the index of the mark leads to the whole file name. Buttons arrive through OnActionPerformed
 * and volume keys through OnKeyPressed; both work on one shared player, which is null after a
 * delete request until the next Play. Begin and End bracket the use, while popup, items and player
 * are rebuilt in between.
 */
#include "RecordListPopup.h"

#include <osp/io.h>

#include "ScreenParts.h"
#include "TimedMessage.h"

using namespace Osp::Base;
using namespace Osp::Base::Collection;
using namespace Osp::Graphics;
using namespace Osp::Io;
using namespace Osp::Media;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace {

const wchar_t* const RECORD_FOLDER = L"/Home/Record";
const int RECORD_NAME_SHOWN_MAX = 50;
const int RECORD_VOLUME_START = 30;

const int ID_RECORD_PLAY = 520;
const int ID_RECORD_DELETE = 521;
const int ID_RECORD_CLOSE = 522;

// Items hold bare names, so play and delete both build the path here: "a.wav" becomes
// "/Home/Record/a.wav".
String RecordFilePath(const String& name) {
    String path(RECORD_FOLDER);
    path.Append(L"/");
    path.Append(name);
    return path;
}

}  // namespace

RecordListPopup::RecordFileItem::RecordFileItem() {}

RecordListPopup::RecordFileItem::~RecordFileItem() {}

RecordListPopup::RecordListPopup(Control& screen) : screen(screen), playbackVolume(RECORD_VOLUME_START) {}

// The destructor body runs before the members go, so the player is deleted while the audioListener
// it was constructed with still exists.
RecordListPopup::~RecordListPopup() { End(); }

void RecordListPopup::Begin() {
    pPlaybackPlayer = new Player();
    pPlaybackPlayer->Construct(audioListener, nullptr);
}

// Each pointer is null afterwards, so a second End, such as the destructor's after an explicit
// one, finds nothing to release.
void RecordListPopup::End() {
    DeleteAndClear(pPlaybackPlayer);
    ReleaseItems();
    DeleteAndClear(pPopup);
    pList = nullptr;  // went with its popup
}

void RecordListPopup::ReleaseItems() {
    if (pItems != nullptr) {
        // The true argument deletes the RecordFileItem objects too; deleting the array alone would
        // leave them allocated.
        pItems->RemoveAll(true);
        DeleteAndClear(pItems);
    }
    itemCount = 0;
}

// Built afresh from the folder every time, so a recording made since the last
// look is there and a removed one is gone.
void RecordListPopup::ShowRecordListPopup() {
    DeleteAndClear(pPopup);  // its list goes with it
    pList = nullptr;

    pPopup = new Popup();
    pPopup->Construct(true, Dimension(231, 345));
    pPopup->SetTitleText(L"Record list");

    pList = new List();
    pList->Construct(Rectangle(0, 0, 230, 240), LIST_STYLE_RADIO, LIST_ITEM_SINGLE_TEXT, 40, 0, 220, 0);
    pList->AddItemEventListener(*this);
    // While the popup is up the volume keys reach the list, not the screen.
    pList->AddKeyEventListener(*this);
    pList->SetTextOfEmptyList(L"Empty");

    ReleaseItems();
    pItems = new ArrayList();
    pItems->Construct(10);

    Directory folder;
    // A folder that cannot be opened or read gives null here, and the popup then comes up with no
    // rows and the "Empty" text.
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
            if (pList->AddItem(&shown, nullptr, nullptr, nullptr, -1) != E_SUCCESS) continue;
            RecordFileItem* item = new RecordFileItem();
            item->name = name;
            pItems->Add(*item);
            ++itemCount;
        }
        delete entries;
    }

    pPopup->AddControl(*pList);
    pPopup->AddControl(*MakeButton(Rectangle(8, 255, 65, 35), L"Play", ID_RECORD_PLAY, *this));
    pPopup->AddControl(*MakeButton(Rectangle(79, 255, 65, 35), L"Delete", ID_RECORD_DELETE, *this));
    pPopup->AddControl(*MakeButton(Rectangle(150, 255, 65, 35), L"Close", ID_RECORD_CLOSE, *this));
    pPopup->SetShowState(true);
    pPopup->Show();
}

void RecordListPopup::HideRecordListPopup() {
    if (pPopup == nullptr) return;
    // Only hidden, not deleted: the Close button whose event leads here is a child of this popup.
    // The next ShowRecordListPopup or End deletes it.
    pPopup->SetShowState(false);
    screen.RequestRedraw(true);
}

// Play and Delete leave the popup open; Close stops the playback before hiding it, since a looping
// recording would otherwise go on.
void RecordListPopup::OnActionPerformed(const Control& source, int actionId) {
    switch (actionId) {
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
        default:
            break;
    }
}

// Nothing to do when the mark moves: Play and Delete ask the list for it at the moment they are
// pressed.
void RecordListPopup::OnItemStateChanged(const Control& source, int index, int itemId, ItemStatus status) {}

// Every call replaces the player, so it makes no difference whether one exists, is playing or was
// deleted by DeleteRecordFile.
void RecordListPopup::PlayRecordFile(const String& name) {
    if (pPlaybackPlayer != nullptr) {
        if (pPlaybackPlayer->GetState() == PLAYER_STATE_PLAYING) pPlaybackPlayer->Stop();
        DeleteAndClear(pPlaybackPlayer);
    }
    pPlaybackPlayer = new Player();
    pPlaybackPlayer->Construct(audioListener, nullptr);
    pPlaybackPlayer->OpenFile(RecordFilePath(name), false);
    // The level lives in playbackVolume, not in the player, so a new player starts at the volume
    // last chosen with the keys.
    pPlaybackPlayer->SetVolume(playbackVolume);
    pPlaybackPlayer->SetLooping(true);
    pPlaybackPlayer->Play();
}

void RecordListPopup::StopRecordFile() {
    if (pPlaybackPlayer != nullptr && pPlaybackPlayer->GetState() == PLAYER_STATE_PLAYING) pPlaybackPlayer->Stop();
}

// A file being played is never removed under its player: playback ends
// before the question, whatever the answer.
void RecordListPopup::DeleteRecordFile() {
    StopRecordFile();
    DeleteAndClear(pPlaybackPlayer);  // the next Play makes a new one

    int marked = GetMarkedRecordIndex();
    if (marked < 0) {
        ShowTimedMessage(L"Please select to delete file.", 1000);
        return;
    }

    MessageBox question;
    question.Construct(L"", L"Do you want to delete this file?", MSGBOX_STYLE_YESNO, 0);
    // Starts as a value other than YES, so the file is kept unless the box really reports YES.
    int answer = MSGBOX_RESULT_CLOSE;
    question.ShowAndWait(answer);
    if (answer != MSGBOX_RESULT_YES) return;

    // The file goes first; if that fails, list and items stay untouched and still match the
    // folder.
    if (File::Remove(RecordFilePath(GetRecordName(marked))) != E_SUCCESS) {
        ShowTimedMessage(L"Can't delete file.", 1000);
        return;
    }
    // Row, item and count must change together. With 5 recordings and index 2 marked, old row 3
    // becomes row 2 in both sequences and itemCount drops to 4.
    pList->RemoveItemAt(marked);
    pItems->RemoveAt(marked, true);
    --itemCount;
    pList->Draw();
    pList->Show();
}

int RecordListPopup::GetMarkedRecordIndex() const {
    if (pList == nullptr) return -1;
    for (int i = 0; i < itemCount; ++i)
        if (pList->IsItemChecked(i)) return i;
    return -1;
}

// The index must lie in 0 to itemCount - 1, as GetMarkedRecordIndex returns when it is not -1. The
// reference points into the item and ends with it.
const String& RecordListPopup::GetRecordName(int index) const {
    return static_cast<const RecordFileItem*>(pItems->GetAt(index))->name;
}

// Volume keys act on the playback of a recording, never on the alarm.
void RecordListPopup::OnKeyPressed(const Control& source, KeyCode keyCode) {
    if (pPlaybackPlayer == nullptr) return;
    PlayerState state = pPlaybackPlayer->GetState();
    // The range test relies on the order of the PlayerState values; outside it the keys change
    // nothing.
    if (state < PLAYER_STATE_OPENING || state > PLAYER_STATE_PLAYING) return;
    if (keyCode == KEY_SIDE_UP) {
        // From 30 in steps of 5 the volume stays within 0 to 95: 90 still rises to 95, where the
        // test fails, and 5 still falls to 0.
        if (playbackVolume <= 90) playbackVolume += 5;
    } else if (keyCode == KEY_SIDE_DOWN) {
        if (playbackVolume > 4) playbackVolume -= 5;
    } else {
        return;
    }
    pPlaybackPlayer->SetVolume(playbackVolume);
}

void RecordListPopup::OnKeyReleased(const Control& source, KeyCode keyCode) {}

void RecordListPopup::OnKeyLongPressed(const Control& source, KeyCode keyCode) {}
