// The home screen: Start (guard mode, once a PIN and a contact exist),
// Emergency (the alarm sound on demand), Personal Info and Tutorial.
#pragma once

#include "ImageButton.h"
#include "ListenerAdaptors.h"
#include "ScreenDrawing.h"
#include "SettingsStore.h"

#include <osp/controls.h>
#include <osp/media.h>
#include <osp/ui.h>

class MainForm : public Osp::Ui::Controls::Form,
                 public Osp::Ui::IActionEventListener,
                 public TouchEventListenerAdaptor {
public:
    MainForm();
    ~MainForm() override;

    bool Initialize();

    // Set by the root form before Initialize when the settings store could
    // not be read and a fresh one was made: this screen tells the user.
    bool storeResetNotice = false;

    Osp::Base::result OnInitializing() override;
    Osp::Base::result OnTerminating() override;
    Osp::Base::result OnDraw() override;

    void OnActionPerformed(const Osp::Ui::Control& source, int actionId) override;

    void OnTouchPressed(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                        const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchReleased(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                         const Osp::Ui::TouchEventInfo& touchInfo) override;

    // The store-reset notice, once this screen is current.
    void OnUserEventReceivedN(Osp::Ui::RequestId requestId, Osp::Base::Collection::IList* args) override;

    // The Start check: a PIN is set and the first emergency contact has a name.
    bool QueryPrivateDb();
    // Reads the alarm sound number (0, not chosen yet, means sound 1).
    bool QueryEmerSoundIdxDb();

    // Where the buttons are. The two text links also answer over their text
    // as drawn, which may reach past their rectangles.
    static const Osp::Graphics::Rectangle START_RECT;
    static const Osp::Graphics::Rectangle EMERGENCY_RECT;
    static const Osp::Graphics::Rectangle PERSONAL_INFO_RECT;
    static const Osp::Graphics::Rectangle TUTORIAL_RECT;

private:
    // How the Start check ended, for what the user is told.
    enum class StartCheck { READY, NOT_SET_UP, NO_NUMBER, UNREADABLE };
    StartCheck CheckStart();
    void ToggleEmergencySound();

    Osp::Graphics::Bitmap* pBgBitmap;
    Osp::Graphics::Bitmap* pTitleBarBitmap;
    ImageButton startButton;
    ImageButton emergencyButton;

    bool personalInfoPressed;
    bool tutorialPressed;
    // The two text links answer inside their rectangles and over their drawn
    // text, which is wider than "Personal Info"'s rectangle.
    TouchArea personalInfoArea;
    TouchArea tutorialArea;

    Osp::Media::Player* pPlayer;
    AudioListenerAdaptor* pPlayerListener;
    int volume;
    int soundIdx;

    SettingsStore store;
};
