// The screen that asks for the PIN before guard mode starts and to end it. The
// right PIN asks for the guard screen; left unanswered for 40 seconds it sends
// a help SMS to every emergency contact.
#pragma once

#include <vector>

#include <osp/base.h>
#include <osp/controls.h>
#include <osp/graphics.h>
#include <osp/messaging.h>
#include <osp/ui.h>

#include "ListenerAdaptors.h"
#include "LocationAlert.h"
#include "PinAttempts.h"
#include "SettingsStore.h"
#include "PinKeypad.h"

class ConfirmPasswordForm : public Osp::Ui::Controls::Form,
                            public Osp::Ui::IActionEventListener,
                            public TouchEventListenerAdaptor,
                            public TimerEventListenerAdaptor,
                            public Osp::Messaging::ISmsListener {
public:
    ConfirmPasswordForm();
    ~ConfirmPasswordForm() override;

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
    void OnSmsMessageSent(Osp::Base::result r) override;
    void OnSmsRecipientsCounted(int sent, int total) override;

    void InputPassword(int digit);
    void ClearPassword();
    bool QueryPrivateDb();
    void SendSMS();

    // Set by the root form from request 106 before Initialize(); every sender
    // passes 1, the keypad display.
    int displayMode;

private:
    // A box over this screen as it is now.
    void ShowOver(const Osp::Base::String& text, unsigned long timeoutMs);
    void ReleaseAll();

    Osp::Graphics::Bitmap* pBgBitmap;
    PinKeypad keypad;
    Osp::Base::String typedDigits;
    Osp::Base::String displayDigits;
    SettingsStore store;
    Osp::Base::String storedPin;
    // The store gave its settings (a PIN or none); until then four digits
    // are held and the store asked again.
    bool pinRead;
    // Whom the help SMS goes to, as last read: a store that cannot be read
    // when it goes out still reaches them.
    std::vector<Osp::Base::String> recipients;
    PinAttempts attempts;
    Osp::Base::Runtime::Timer* pLeaveTimer;
    Osp::Base::Runtime::Timer* pEmergencyTimer;
    // The manager of the help SMS, kept until the screen goes so that its
    // completion never reaches a deleted listener.
    Osp::Messaging::SmsManager* pSmsManager;
    // Where the phone is, looked for while the screen is open and sent after
    // the help SMS.
    LocationAlert location;
};
