// The screen on which the PIN is created or changed: the current PIN first
// when one is set, then the new PIN twice; it stores a digest of it.
#pragma once

#include <osp/base.h>
#include <osp/controls.h>
#include <osp/graphics.h>
#include <osp/ui.h>

#include "ImageButton.h"
#include "ListenerAdaptors.h"
#include "PinAttempts.h"
#include "SettingsStore.h"
#include "PinKeypad.h"

class PasswordForm : public Osp::Ui::Controls::Form,
                     public Osp::Ui::IActionEventListener,
                     public TouchEventListenerAdaptor,
                     public TimerEventListenerAdaptor {
public:
    PasswordForm();
    ~PasswordForm() override;

    bool Initialize();

    Osp::Base::result OnInitializing() override;
    Osp::Base::result OnTerminating() override;
    Osp::Base::result OnDraw() override;
    void OnActionPerformed(const Osp::Ui::Control& source, int actionId) override;
    void OnTouchPressed(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                        const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchReleased(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                         const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnTimerExpired(Osp::Base::Runtime::Timer& timer) override;

    void InputPassword(int digit);
    void ClearPassword();
    bool QueryPrivateDb();
    bool UpdatePrivateDb();

private:
    void ShowMessage(const Osp::Base::String& text, unsigned long timeoutMs = 1000);
    void ReleaseAll();

    Osp::Graphics::Bitmap* pBgBitmap;
    Osp::Graphics::Bitmap* pTitleBarBitmap;
    ImageButton closeButton;
    PinKeypad keypad;
    Osp::Base::String secondEntry;
    Osp::Base::String firstEntry;
    Osp::Base::String displayDigits;
    SettingsStore store;
    Osp::Base::String storedPin;
    PinAttempts attempts;
    Osp::Base::Runtime::Timer* pPromptTimer;
    Osp::Base::Runtime::Timer* pLeaveTimer;
    // Set once the prompt timer has read the stored PIN.
    bool prompted;
    // The last read gave the settings (a PIN or none).
    bool storeRead;
};
