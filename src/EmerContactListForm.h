// The screen on which the emergency contacts are picked from the address
// book, optionally narrowed by a name search; closing it stores the choice.
#pragma once

#include <osp/base.h>
#include <osp/controls.h>
#include <osp/graphics.h>
#include <osp/io.h>
#include <osp/social.h>
#include <osp/ui.h>

#include "CheckListControl.h"
#include "ImageButton.h"
#include "ListenerAdaptors.h"
#include "SettingsStore.h"

#include <utility>
#include <vector>

class EmerContactListForm : public Osp::Ui::Controls::Form,
                            public Osp::Ui::IActionEventListener,
                            public TouchEventListenerAdaptor,
                            public Osp::Ui::ICustomItemEventListener,
                            public Osp::Social::IRecordEventListener,
                            public TimerEventListenerAdaptor,
                            public Osp::Ui::IAnimationEventListener,
                            public TextEventListenerAdaptor,
                            public Osp::Ui::IKeyEventListener {
public:
    // One contact as listed and stored.
    class ContactItem : public Osp::Base::Object {
    public:
        ContactItem(long long id, const Osp::Base::String& name, const Osp::Base::String& phone)
            : id(id), name(name), phone(phone) {}
        long long id;
        Osp::Base::String name;
        Osp::Base::String phone;
    };

    EmerContactListForm();
    ~EmerContactListForm() override;

    bool Initialize();

    Osp::Base::result OnInitializing() override;
    Osp::Base::result OnTerminating() override;
    Osp::Base::result OnDraw() override;
    void OnActionPerformed(const Osp::Ui::Control& source, int actionId) override;
    void OnTouchPressed(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                        const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchReleased(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                         const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnItemStateChanged(const Osp::Ui::Control& source, int index, int itemId,
                            Osp::Ui::ItemStatus status) override;
    void OnItemStateChanged(const Osp::Ui::Control& source, int index, int itemId, int elementId,
                            Osp::Ui::ItemStatus status) override;
    void OnRecordChangedN(Osp::Social::RecordEventType eventType, Osp::Social::RecordType recordType,
                          Osp::Social::Record& record, Osp::Base::Collection::IList* changedProperties) override;
    void OnTimerExpired(Osp::Base::Runtime::Timer& timer) override;
    void OnAnimationStopped(const Osp::Ui::Control& source) override;
    void OnTextValueChangeCanceled(const Osp::Ui::Control& source) override;
    void OnTextValueChanged(const Osp::Ui::Control& source) override;
    void OnKeyPressed(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;
    void OnKeyReleased(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;
    void OnKeyLongPressed(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;

    bool QueryEmerContactDb();
    void InitCheckListCtrl();
    int LoadContacts();
    void UpdateForm();
    // Stores the choice made in the whole address book, whether the list
    // shows all of it or a search result: the stored rows the user unticked
    // go, the contacts newly ticked are added, every other row stays as it
    // was. Nothing changed, nothing written.
    bool InsertEmerContactDb();

private:
    // What each row of the check list shows, read when the row comes into
    // view: a million contacts are a million rows, not a million copies.
    class RowTexts : public ICheckListRows {
    public:
        explicit RowTexts(const EmerContactListForm& form) : form(form) {}
        void GetCheckListRow(int index, Osp::Base::String& name, Osp::Base::String& phone,
                             Osp::Base::String& note) const override;

    private:
        const EmerContactListForm& form;
    };
    int BookCount() const;
    // Contact i of the book as read (null for an element that is none).
    const Osp::Social::Contact* BookContact(int i) const;
    void FillCheckList();
    void MarkStoredContacts();
    void TakeShownTicks();
    // The stored contacts the book does not list whose names hold the search
    // text.
    std::vector<int> UnlistedMatches() const;
    void ShowMessage(const Osp::Base::String& text, unsigned long timeoutMs);
    void ReleaseAll();
    Osp::Graphics::Bitmap* pBgBitmap;
    Osp::Graphics::Bitmap* pTitleBarBitmap;
    ImageButton closeButton;
    ImageButton searchEdit;
    ImageButton searchButton;
    Osp::Ui::Controls::Keypad* pKeypad;
    Osp::Base::String searchText;
    Osp::Base::String shownText;
    Osp::Base::Runtime::Timer* pLoadTimer;
    Osp::Base::Runtime::Timer* pSearchTimer;
    CheckListControl* pCheckList;
    int itemCount;
    SettingsStore store;
    Osp::Social::Addressbook* pAddressbook;
    unsigned char mode;
    Osp::Base::Collection::ArrayList* pStoredList;
    Osp::Base::Collection::IList* pSearchResult;
    // Set once every contact of the address book has been read and listed:
    // only then is there a choice to store.
    bool wholeBookRead;
    // False when the stored contacts could not be read: a save would drop them.
    bool storedRead;
    // The whole address book as read (the page of its contacts, kept: they
    // are the book's own and cost little), and the user's choice for each of
    // its contacts. A search shows part of it; every tick lands here.
    Osp::Base::Collection::IList* pBookPage;
    std::vector<bool> bookTicks;
    // (record id, book index), by id: where a search result's contact is.
    std::vector<std::pair<long long, int>> bookIndexById;
    // What each row of the check list shows: a contact of the book, a stored
    // contact the book no longer lists, or a contact of the search result the
    // book as read does not hold.
    struct ShownRow {
        enum Source : unsigned char { BOOK, STORED, FOUND };
        Source source;
        int index;  // in the book, the stored list or the search result
    };
    std::vector<ShownRow> shownRows;
    RowTexts rowTexts;
    // For each stored contact, the book's contact it is (-1: the book does not
    // list it); a second row stored for one contact belongs to it as well.
    std::vector<int> storedInBook;
    // The ticks of the stored contacts the book does not list.
    std::vector<bool> storedTicks;
};
