#include "EmerContactListForm.h"

#include <osp/media.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "RequestCodes.h"
#include "ScreenDrawing.h"
#include "ScreenParts.h"
#include "ScreenRequest.h"
#include "TimedMessage.h"

using namespace Osp::Base;
using namespace Osp::Base::Collection;
using namespace Osp::Base::Runtime;
using namespace Osp::Graphics;
using namespace Osp::Io;
using namespace Osp::Social;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace {

const wchar_t* const FORM_NAME = L"EmerContactListForm";

constexpr int LOAD_DELAY_MS = 10;
constexpr int SEARCH_DELAY_MS = 10;
constexpr int KEYPAD_LIMIT = 100;
constexpr int MIN_SEARCH_LENGTH = 2;
constexpr int LIST_CAPACITY = 10;
constexpr int TITLE_BAR_HEIGHT = 40;
constexpr int TITLE_GAP = 8;  // the least room between the title and the screen edge or the Close button

// The list starts 18 pixels above the search field's bottom edge.
constexpr int LIST_TOP = 79;
constexpr int LIST_OVERLAP = 18;
const Rectangle SEARCH_EDIT_RECT(0, 59, 198, 38);

const Color TEXT_BLACK(0, 0, 0, 255);
const Color HINT_GREY(120, 120, 120, 255);
const Color LIST_BACKGROUND(60, 60, 60, 255);

// Under a stored contact the address book no longer lists (deleted there, or
// its number changed), so that it can be recognised and unticked.
const wchar_t* const NOT_IN_BOOK_TEXT = L"Not in address book";

// Deletes the list together with its elements.
void DeleteList(IList*& pList) {
    if (pList == nullptr) return;
    pList->RemoveAll(true);
    DeleteAndClear(pList);
}

void DeleteList(ArrayList*& pList) {
    if (pList == nullptr) return;
    pList->RemoveAll(true);
    DeleteAndClear(pList);
}

ArrayList* NewContactList() {
    ArrayList* pList = new ArrayList();
    pList->Construct(LIST_CAPACITY);
    return pList;
}

// Whether `name` holds `text` in any case, as a name search finds names.
bool NameHolds(const String& name, const String& text) {
    const int length = text.GetLength();
    for (int start = 0; start + length <= name.GetLength(); ++start) {
        String part;
        name.SubString(start, length, part);
        if (part.Equals(text, false)) return true;
    }
    return false;
}

const EmerContactListForm::ContactItem& ItemAt(const ArrayList& list, int i) {
    return *static_cast<const EmerContactListForm::ContactItem*>(list.GetAt(i));
}

// The first phone number of an address-book contact (the others are never
// used), or empty.
String FirstPhone(const Contact& contact) {
    String phone;
    IList* pPhones = contact.GetValuesN(CONTACT_MPROPERTY_ID_PHONE_NUMBERS);
    if (pPhones != nullptr) {
        if (pPhones->GetCount() > 0) {
            const PhoneNumber* pFirst = dynamic_cast<const PhoneNumber*>(pPhones->GetAt(0));
            if (pFirst != nullptr) phone = pFirst->GetPhoneNumber();
        }
        DeleteList(pPhones);
    }
    return phone;
}

String NameOf(const Contact& contact) {
    String name;
    contact.GetValue(CONTACT_PROPERTY_ID_DISPLAY_NAME, name);
    return name;
}

const Contact* ContactIn(const IList* pList, int i) {
    return pList != nullptr ? dynamic_cast<const Contact*>(pList->GetAt(i)) : nullptr;
}

}  // namespace

EmerContactListForm::EmerContactListForm()
    : pBgBitmap(nullptr),
      pTitleBarBitmap(nullptr),
      closeButton(Rectangle(182, 24, 53, 27)),
      searchEdit(SEARCH_EDIT_RECT),
      searchButton(Rectangle(SEARCH_EDIT_RECT.x + SEARCH_EDIT_RECT.width, 59, 40, 38)),
      pKeypad(nullptr),
      pLoadTimer(nullptr),
      pSearchTimer(nullptr),
      pCheckList(nullptr),
      itemCount(0),
      pAddressbook(nullptr),
      mode(0),
      pStoredList(nullptr),
      pSearchResult(nullptr),
      wholeBookRead(false),
      storedRead(false),
      pBookPage(nullptr),
      rowTexts(*this) {
    pStoredList = NewContactList();
}

EmerContactListForm::~EmerContactListForm() {
    // Normally OnTerminating has released everything already. A list still
    // held is a child control, which the form's own destructor deletes.
    pCheckList = nullptr;
    ReleaseAll();
}

bool EmerContactListForm::Initialize() {
    Construct(FORM_STYLE_INDICATOR);
    SetName(FORM_NAME);
    return true;
}

result EmerContactListForm::OnInitializing() {
    AddTouchEventListener(*this);
    SetOrientation(ORIENTATION_PORTRAIT);

    Osp::Media::Image image;
    image.Construct();
    pBgBitmap = DecodeImage(image, ImagePath(L"bg_default.png"));
    pTitleBarBitmap = DecodeImage(image, ImagePath(L"bg_title_bar.png"));
    closeButton.DecodeBitmaps(image, L"btn_Close");
    searchEdit.DecodeBitmaps(image, L"search_edit");
    searchButton.DecodeBitmaps(image, L"btn_ctrl_search");

    // Unreadable stored contacts only mean that nothing is pre-checked.
    QueryEmerContactDb();
    InitCheckListCtrl();
    AddKeyEventListener(*this);

    // The screen shows "Loading..." first; the address book is read after.
    pLoadTimer = new Timer();
    pLoadTimer->Construct(*this);
    pLoadTimer->Start(LOAD_DELAY_MS);
    return E_SUCCESS;
}

result EmerContactListForm::OnDraw() {
    std::unique_ptr<Canvas> canvas(GetCanvasN());
    if (canvas == nullptr) return E_SUCCESS;

    Rectangle clientArea = GetClientAreaBounds();
    if (IsPortrait(*this)) {
        DrawScaledBitmap(*canvas, clientArea, pBgBitmap);
        DrawScaledBitmap(*canvas, Rectangle(0, clientArea.y, 240, TITLE_BAR_HEIGHT), pTitleBarBitmap);
        // The title keeps clear of the Close button, whatever the font's widths.
        const String title(L"Emergency Contacts");
        const int titleRoom = closeButton.Bounds().x - TITLE_GAP;
        const int titleX = std::max(TITLE_GAP, std::min(30, titleRoom - TextBounds(Point(0, 0), title, 20).width));
        SetTextFont(*canvas, 20);
        DrawTextAt(*canvas, Point(titleX, 27), title, TEXT_BLACK);
        closeButton.Draw(*canvas);
        searchEdit.Draw(*canvas);
        searchButton.Draw(*canvas);

        // An empty text from the keypad leaves the last search on show.
        if (!searchText.IsEmpty()) shownText = searchText;
        Point textPos(SEARCH_EDIT_RECT.x + 10, SEARCH_EDIT_RECT.y + 9);
        if (!shownText.IsEmpty()) {
            DrawTextAt(*canvas, textPos, shownText, TEXT_BLACK);
        } else {
            DrawTextAt(*canvas, textPos, L"Input search name.", HINT_GREY);
        }
    }
    return E_SUCCESS;
}

void EmerContactListForm::OnActionPerformed(const Control& source, int actionId) {}

void EmerContactListForm::OnTouchPressed(const Control& source, const Point& currentPosition,
                                         const TouchEventInfo& touchInfo) {
    // Each target is tested on its own.
    if (closeButton.Press(currentPosition)) RequestRedraw(true);
    if (searchEdit.Press(currentPosition)) RequestRedraw(true);
    if (searchButton.Press(currentPosition)) RequestRedraw(true);
}

void EmerContactListForm::OnTouchReleased(const Control& source, const Point& currentPosition,
                                          const TouchEventInfo& touchInfo) {
    if (closeButton.Release(currentPosition)) {
        // Leaving always saves; there is no cancel. Only a failed write is told.
        // Before the whole address book was read there is no choice to store.
        if (pCheckList != nullptr && wholeBookRead && !InsertEmerContactDb())
            ShowMessage(L"Emergency contacts not saved", 2000);
        // This screen is gone when the call returns.
        RequestScreen(REQUEST_MY_INFO_FORM, FORM_NAME);
        return;
    }
    RequestRedraw(true);

    if (searchEdit.Release(currentPosition)) {
        RequestRedraw(true);
        delete pKeypad;
        pKeypad = new Keypad();
        pKeypad->Construct(KEYPAD_STYLE_NORMAL, KEYPAD_MODE_ALPHA, KEYPAD_LIMIT);
        pKeypad->AddTextEventListener(*this);
        pKeypad->SetShowState(true);
        pKeypad->Show();
    } else {
        RequestRedraw(true);
    }

    if (searchButton.Release(currentPosition)) {
        if (searchText.GetLength() < MIN_SEARCH_LENGTH) {
            ShowMessage(L"The name must be longer than 1 character.", 2000);
            return;
        }
        // Every search looks through the whole address book again.
        IList* pFound = pAddressbook != nullptr ? pAddressbook->SearchContactsByNameN(searchText) : nullptr;
        if ((pFound == nullptr || pFound->GetCount() == 0) && UnlistedMatches().empty()) {
            DeleteList(pFound);
            ShowMessage(L"Can't find name.", 1000);
            RequestRedraw(true);
            return;
        }
        // The rows on show read the previous result: they go before it does.
        TakeShownTicks();
        if (pCheckList != nullptr) pCheckList->RemoveAllItems();
        DeleteList(pSearchResult);
        pSearchResult = pFound;
        UpdateForm();
    } else {
        RequestRedraw(true);
    }
}

void EmerContactListForm::OnItemStateChanged(const Control& source, int index, int itemId, ItemStatus status) {}

void EmerContactListForm::OnItemStateChanged(const Control& source, int index, int itemId, int elementId,
                                             ItemStatus status) {}

void EmerContactListForm::OnRecordChangedN(RecordEventType eventType, RecordType recordType, Record& record,
                                           IList* changedProperties) {
    // The list is not refreshed while the screen is open. The changed
    // properties come to the listener to release, as any ...N result does.
    DeleteList(changedProperties);
}

void EmerContactListForm::OnTimerExpired(Timer& timer) {
    if (pLoadTimer != nullptr && timer.Equals(*pLoadTimer)) {
        mode = 0;
        int taken = LoadContacts();
        if (pCheckList == nullptr) return;
        pCheckList->SetTextOfEmptyList(itemCount > 0 ? L"Loading..." : L"Empty");
        pCheckList->Draw();
        pCheckList->Show();
        FillCheckList();
        // An address book that failed to open, or gave fewer contacts than it
        // holds, is not the whole book.
        wholeBookRead = pAddressbook != nullptr && taken == pAddressbook->GetContactCount() &&
                        pCheckList->GetItemCount() == itemCount;
        return;
    }
    if (pSearchTimer != nullptr && timer.Equals(*pSearchTimer)) {
        mode = 1;
        itemCount = static_cast<int>(shownRows.size());
        FillCheckList();
    }
}

void EmerContactListForm::OnAnimationStopped(const Control& source) {}

void EmerContactListForm::OnTextValueChangeCanceled(const Control& source) {}

void EmerContactListForm::OnTextValueChanged(const Control& source) {
    if (pKeypad != nullptr) searchText = pKeypad->GetText();
    RequestRedraw(true);
}

void EmerContactListForm::OnKeyPressed(const Control& source, KeyCode keyCode) {}

void EmerContactListForm::OnKeyReleased(const Control& source, KeyCode keyCode) {}

void EmerContactListForm::OnKeyLongPressed(const Control& source, KeyCode keyCode) {}

bool EmerContactListForm::QueryEmerContactDb() {
    std::vector<SettingsStore::Contact> contacts;
    const SettingsStore::Found found = store.ReadContacts(contacts);
    // A query without a row still tells that nothing is stored.
    if (found == SettingsStore::Found::NO_ROWS || found == SettingsStore::Found::FAILED)
        storedRead = found == SettingsStore::Found::NO_ROWS;
    if (!ReadGaveRows(found, *this)) return false;
    ArrayList* pRows = NewContactList();
    for (const SettingsStore::Contact& contact : contacts)
        pRows->Add(*new ContactItem(contact.id, contact.name, contact.phone));
    DeleteList(pStoredList);
    pStoredList = pRows;
    storedRead = true;
    return true;
}

void EmerContactListForm::InitCheckListCtrl() {
    if (pCheckList == nullptr) {
        CheckListControl* pList = new CheckListControl();
        Rectangle clientArea = GetClientAreaBounds();
        int titleBarHeight = pTitleBarBitmap != nullptr ? pTitleBarBitmap->GetHeight() : TITLE_BAR_HEIGHT;
        // Reaches below the display: the list is shown, and scrolls, within the
        // form's client area.
        int height = clientArea.height + LIST_OVERLAP - SEARCH_EDIT_RECT.height - titleBarHeight;
        if (pList->Construct(Rectangle(0, LIST_TOP, clientArea.width, height), CUSTOM_LIST_STYLE_MARK, true) !=
            E_SUCCESS) {
            // Without a list nothing can be chosen, and nothing is saved.
            delete pList;
            return;
        }
        pList->SetBackgroundColor(LIST_BACKGROUND);
        pList->AddCustomItemEventListener(*this);
        pList->RemoveAllItems();
        AddControl(*pList);
        pCheckList = pList;
    }
    pCheckList->RemoveAllItems();
    pCheckList->SetTextOfEmptyList(L"Loading...");
    pCheckList->Draw();
    pCheckList->Show();
}

int EmerContactListForm::LoadContacts() {
    delete pAddressbook;
    pAddressbook = new Addressbook();
    result r = pAddressbook->Construct(this);
    if (r != E_SUCCESS) {
        // Searches then find nothing.
        DeleteAndClear(pAddressbook);
        return static_cast<int>(r);
    }

    // The rows on show read the book: they go before it does.
    if (pCheckList != nullptr) pCheckList->RemoveAllItems();
    DeleteList(pBookPage);
    bookIndexById.clear();
    shownRows.clear();

    int count = pAddressbook->GetContactCount();
    itemCount = 0;
    // One page holding every contact, kept as the book.
    pBookPage = count > 0 ? pAddressbook->GetContactsN(1, count) : nullptr;
    int taken = 0;
    bool byId = true;
    bookIndexById.reserve(BookCount());
    shownRows.reserve(BookCount() + pStoredList->GetCount());
    for (int i = 0; i < BookCount(); ++i) {
        const Contact* pContact = BookContact(i);
        if (pContact == nullptr) continue;
        ++taken;
        byId = byId && (bookIndexById.empty() || bookIndexById.back().first < pContact->GetRecordId());
        bookIndexById.emplace_back(pContact->GetRecordId(), i);
        shownRows.push_back({ShownRow::BOOK, i});
    }
    // A book lists its contacts by id; should one not, the first of an id is its contact.
    if (!byId) std::sort(bookIndexById.begin(), bookIndexById.end());
    MarkStoredContacts();
    // After the book's contacts, ticked, the stored ones it does not list,
    // so that they can be unticked. Only the whole book tells which those are.
    if (taken == count)
        for (int j = 0; j < pStoredList->GetCount(); ++j)
            if (storedInBook[j] < 0) shownRows.push_back({ShownRow::STORED, j});
    // The rows shown and saved are the contacts actually taken.
    itemCount = static_cast<int>(shownRows.size());
    return taken;
}

int EmerContactListForm::BookCount() const { return pBookPage != nullptr ? pBookPage->GetCount() : 0; }

const Contact* EmerContactListForm::BookContact(int i) const { return ContactIn(pBookPage, i); }

void EmerContactListForm::MarkStoredContacts() {
    const int books = BookCount(), stored = pStoredList->GetCount();
    bookTicks.assign(books, false);
    storedInBook.assign(stored, -1);
    storedTicks.assign(stored, true);
    if (stored == 0) return;
    // A stored contact is the address-book contact of the same name and
    // number: two cards of one name are two different people. One pass over
    // the book finds each stored row's cards, in book order; a row needs no
    // more of them than the rows before it could have taken, plus one.
    std::unordered_map<std::u16string, std::vector<int>> storedByName;
    for (int j = 0; j < stored; ++j) storedByName[ItemAt(*pStoredList, j).name.Utf16()].push_back(j);
    std::vector<std::vector<int>> cards(stored);
    for (int i = 0; i < books; ++i) {
        const Contact* pContact = BookContact(i);
        if (pContact == nullptr) continue;
        const auto named = storedByName.find(NameOf(*pContact).Utf16());
        if (named == storedByName.end()) continue;
        const String phone = FirstPhone(*pContact);
        for (int j : named->second)
            if (ItemAt(*pStoredList, j).phone == phone && static_cast<int>(cards[j].size()) <= j) cards[j].push_back(i);
    }
    for (int j = 0; j < stored; ++j) {
        // Each stored row ticks one card: of two identical cards stored once,
        // one comes ticked. A row stored twice for one card stays with it.
        int card = -1;
        for (int i : cards[j]) {
            if (card < 0) card = i;
            if (!bookTicks[i]) {
                card = i;
                break;
            }
        }
        storedInBook[j] = card;
        if (card >= 0) bookTicks[card] = true;
    }
}

void EmerContactListForm::TakeShownTicks() {
    if (pCheckList == nullptr) return;
    int rows = std::min(pCheckList->GetItemCount(), static_cast<int>(shownRows.size()));
    for (int i = 0; i < rows; ++i) {
        const bool ticked = pCheckList->IsItemChecked(i);
        if (shownRows[i].source == ShownRow::BOOK) bookTicks[shownRows[i].index] = ticked;
        else if (shownRows[i].source == ShownRow::STORED) storedTicks[shownRows[i].index] = ticked;
    }
}

std::vector<int> EmerContactListForm::UnlistedMatches() const {
    std::vector<int> found;
    // Only against the whole book is a stored contact known to be unlisted.
    if (!wholeBookRead) return found;
    for (int j = 0; j < pStoredList->GetCount() && j < static_cast<int>(storedInBook.size()); ++j)
        if (storedInBook[j] < 0 && NameHolds(ItemAt(*pStoredList, j).name, searchText)) found.push_back(j);
    return found;
}

void EmerContactListForm::UpdateForm() {
    // What the user ticked and unticked so far stays theirs, shown or not.
    TakeShownTicks();
    shownRows.clear();
    for (int i = 0; pSearchResult != nullptr && i < pSearchResult->GetCount(); ++i) {
        const Contact* pContact = ContactIn(pSearchResult, i);
        if (pContact == nullptr) continue;
        const auto inBook = std::lower_bound(bookIndexById.begin(), bookIndexById.end(),
                                             std::make_pair(pContact->GetRecordId(), -1));
        if (inBook != bookIndexById.end() && inBook->first == pContact->GetRecordId())
            shownRows.push_back({ShownRow::BOOK, inBook->second});
        else
            shownRows.push_back({ShownRow::FOUND, i});
    }
    // After them, as in the whole list, the stored contacts of that name the
    // book no longer lists.
    for (int j : UnlistedMatches()) shownRows.push_back({ShownRow::STORED, j});
    InitCheckListCtrl();

    delete pSearchTimer;
    pSearchTimer = new Timer();
    pSearchTimer->Construct(*this);
    pSearchTimer->Start(SEARCH_DELAY_MS);
}

void EmerContactListForm::FillCheckList() {
    if (pCheckList == nullptr) return;
    // Rows are made as they come into view; only the ticks are set now.
    pCheckList->AddCheckListRows(static_cast<int>(shownRows.size()), rowTexts);
    for (int i = 0; i < static_cast<int>(shownRows.size()); ++i) {
        const ShownRow row = shownRows[i];
        const bool ticked = (row.source == ShownRow::STORED && storedTicks[row.index]) ||
                            (row.source == ShownRow::BOOK && bookTicks[row.index]);
        if (ticked) pCheckList->SetItemChecked(i, true);
    }
    pCheckList->Draw();
    pCheckList->Show();
}

void EmerContactListForm::RowTexts::GetCheckListRow(int index, String& name, String& phone, String& note) const {
    if (index < 0 || index >= static_cast<int>(form.shownRows.size())) return;
    const ShownRow row = form.shownRows[index];
    if (row.source == ShownRow::STORED) {
        const ContactItem& item = ItemAt(*form.pStoredList, row.index);
        name = item.name;
        phone = item.phone;
        note = NOT_IN_BOOK_TEXT;
        return;
    }
    const Contact* pContact =
        row.source == ShownRow::BOOK ? form.BookContact(row.index) : ContactIn(form.pSearchResult, row.index);
    if (pContact == nullptr) return;
    name = NameOf(*pContact);
    phone = FirstPhone(*pContact);
}

bool EmerContactListForm::InsertEmerContactDb() {
    // Without the stored list, the contacts the book does not show could not
    // be kept.
    if (!storedRead || !store.Exists()) return false;
    TakeShownTicks();
    // A stored row stays, with its place and id, while its contact is ticked.
    std::vector<long long> unticked;
    std::vector<bool> stored(bookTicks.size(), false);
    for (int j = 0; j < pStoredList->GetCount(); ++j) {
        const int card = j < static_cast<int>(storedInBook.size()) ? storedInBook[j] : -1;
        const bool ticked = card >= 0 ? bookTicks[card] : j >= static_cast<int>(storedTicks.size()) || storedTicks[j];
        if (card >= 0) stored[card] = true;
        if (!ticked) unticked.push_back(ItemAt(*pStoredList, j).id);
    }
    // Contacts newly ticked follow the stored ones, in book order.
    std::vector<int> added;
    for (int i = 0; i < BookCount() && i < static_cast<int>(bookTicks.size()); ++i)
        if (bookTicks[i] && !stored[i] && BookContact(i) != nullptr) added.push_back(i);
    if (unticked.empty() && added.empty()) return true;

    // One transaction: a failed statement keeps the stored contacts as they
    // were, rather than fewer than were ticked.
    SettingsStore::ContactsEdit edit(store);
    bool ok = edit.Ready();
    for (std::size_t k = 0; ok && k < unticked.size(); ++k) ok = edit.Delete(unticked[k]);
    for (std::size_t k = 0; ok && k < added.size(); ++k)
        ok = edit.Insert(NameOf(*BookContact(added[k])), FirstPhone(*BookContact(added[k])));
    return ok && edit.Commit();
}

void EmerContactListForm::ShowMessage(const String& text, unsigned long timeoutMs) {
    // Drawn now so the button shows released under the box: a requested
    // redraw waits until the box has closed.
    Draw();
    Show();
    ShowTimedMessage(text, timeoutMs);
}

result EmerContactListForm::OnTerminating() {
    ReleaseAll();
    return E_SUCCESS;
}

void EmerContactListForm::ReleaseAll() {
    DeleteAndClear(pBgBitmap);
    DeleteAndClear(pTitleBarBitmap);
    closeButton.ReleaseBitmaps();
    searchEdit.ReleaseBitmaps();
    searchButton.ReleaseBitmaps();
    DeleteAndClear(pKeypad);
    DeleteAndClear(pLoadTimer);
    DeleteAndClear(pSearchTimer);
    if (pCheckList != nullptr) {
        // The form owns the list: removing it releases it.
        RemoveControl(*pCheckList);
        pCheckList = nullptr;
    }
    DeleteAndClear(pAddressbook);
    DeleteList(pStoredList);
    DeleteList(pSearchResult);
    DeleteList(pBookPage);
}
