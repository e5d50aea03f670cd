// The personal-information screen: where the user prepares guard mode (PIN,
// emergency contacts, alert sound, emergency message) and checks on Save that
// nothing guard mode needs is missing.
#pragma once

#include "ImageButton.h"
#include "ListenerAdaptors.h"
#include "ScreenDrawing.h"
#include "SettingsStore.h"

#include <osp/base.h>
#include <osp/controls.h>
#include <osp/graphics.h>
#include <osp/media.h>
#include <osp/ui.h>

class MyInfoForm : public Osp::Ui::Controls::Form,
                   public Osp::Ui::IActionEventListener,
                   public TouchEventListenerAdaptor,
                   public Osp::Ui::IItemEventListener,
                   public Osp::Ui::ITextEventListener,
                   public Osp::Ui::IKeyEventListener {
public:
    // Action ids of the popups' controls.
    enum : int {
        ID_SOUND1_CHECKED = 509,
        ID_SOUND1_UNCHECKED = 510,
        ID_SOUND2_CHECKED = 511,
        ID_SOUND2_UNCHECKED = 512,
        ID_SOUND3_CHECKED = 513,
        ID_SOUND3_UNCHECKED = 514,
        ID_SOUND_OK = 519,
        ID_SOUND_CANCEL = 520,
        ID_MSG_OK = 521,
        ID_MSG_CANCEL = 522,
        ID_CONTACT_ADD = 523,
        ID_CONTACT_CANCEL = 524,
    };

    // What QueryPrivateDb and UpdatePrivateDb read or write.
    enum : int {
        DB_SOUND_IDX = 0,
        DB_EMER_MSG = 1,
    };

    // The labels' rectangles, 46 pixels apart.
    static const Osp::Graphics::Rectangle PASSWORD_LABEL_RECT;
    static const Osp::Graphics::Rectangle CONTACTS_LABEL_RECT;
    static const Osp::Graphics::Rectangle SOUNDS_LABEL_RECT;
    static const Osp::Graphics::Rectangle MESSAGE_LABEL_RECT;
    // The row of the background a label sits in: a card 224 x 40, 8 pixels
    // in from either side of the display, its label 10 below its top.
    static Osp::Graphics::Rectangle RowOf(const Osp::Graphics::Rectangle& label);

    MyInfoForm();
    ~MyInfoForm() override;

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
    void OnTextValueChanged(const Osp::Ui::Control& source) override;
    void OnTextValueChangeCanceled(const Osp::Ui::Control& source) override;
    void OnKeyPressed(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;
    void OnKeyReleased(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;
    void OnKeyLongPressed(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;

    // Save's check: a PIN is set and the first emergency contact has a name;
    // tells the user what is missing otherwise.
    bool CheckDb();

    void ShowSoundSelPopup();
    void HideSoundSelPopup();
    void ShowMsgInputPopup();
    void HideMsgInputPopup();
    void ShowEmerContactListPopup();
    void HideEmerContactListPopup();
    // Silences every preview that is playing.
    void StopPrePlay();

    // `which` is DB_SOUND_IDX or DB_EMER_MSG.
    bool QueryPrivateDb(int which);
    bool UpdatePrivateDb(int which);

private:
    // Starts the looping preview of sound 1, 2 or 3 on that sound's player.
    void PreviewSound(int sound);
    void ReleaseAll();

    Osp::Graphics::Bitmap* pBgBitmap;
    Osp::Graphics::Bitmap* pTitleBarBitmap;

    ImageButton backButton;
    // Each label answers inside its own rectangle and anywhere on its row.
    bool passwordPressed;
    TouchArea passwordArea;
    bool emerContactsPressed;
    TouchArea emerContactsArea;
    bool alertSoundsPressed;
    TouchArea alertSoundsArea;
    bool emerMessagePressed;
    TouchArea emerMessageArea;

    ImageButton saveButton;

    Osp::Ui::Controls::Popup* pSoundSelPopup;
    Osp::Ui::Controls::Popup* pMsgInputPopup;
    Osp::Ui::Controls::Popup* pEmerContactListPopup;

    SettingsStore store;
    int soundIdx;
    Osp::Base::String message;

    // Inside the contact-list popup, which owns it.
    Osp::Ui::Controls::List* pContactList;

    AudioListenerAdaptor* pPlayerListener;
    // Alert sound, fire alarm, police siren.
    Osp::Media::Player* pPrePlayers[3];
    int previewVolume;
};
