#include "ConfirmPasswordForm.h"

#include <osp/app.h>
#include <osp/media.h>

#include <memory>

#include "PinDigest.h"
#include "RequestCodes.h"
#include "ScreenDrawing.h"
#include "ScreenParts.h"
#include "ScreenRequest.h"
#include "TimedMessage.h"

using namespace Osp::Base;
using namespace Osp::Base::Runtime;
using namespace Osp::Graphics;
using namespace Osp::Messaging;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace {

constexpr int PIN_LENGTH = 4;
constexpr int LEAVE_DELAY_MS = 20;
constexpr int EMERGENCY_DELAY_MS = 40000;
constexpr unsigned long MESSAGE_TIMEOUT_MS = 1000;

}  // namespace

ConfirmPasswordForm::ConfirmPasswordForm()
    : displayMode(CONFIRM_PASSWORD_DISPLAY_MODE),
      pBgBitmap(nullptr),
      pinRead(false),
      attempts(store),
      pLeaveTimer(nullptr),
      pEmergencyTimer(nullptr),
      pSmsManager(nullptr) {}

ConfirmPasswordForm::~ConfirmPasswordForm() {
    // Normally OnTerminating has released everything already.
    ReleaseAll();
}

bool ConfirmPasswordForm::Initialize() {
    Construct(FORM_STYLE_INDICATOR);
    SetName(L"ConfirmPasswordForm");
    return true;
}

result ConfirmPasswordForm::OnInitializing() {
    AddTouchEventListener(*this);
    SetOrientation(ORIENTATION_PORTRAIT);

    Osp::Media::Image image;
    image.Construct();
    pBgBitmap = DecodeImage(image, ImagePath(L"bg_password.png"));
    keypad.DecodeBitmaps(image);

    // The emergency timer runs whether or not the store could be read.
    QueryPrivateDb();
    // A store too busy to give the PIN is not asked again at once.
    if (pinRead) store.ReadPhoneNumbers(recipients);
    attempts.Load(*this, *this);

    pEmergencyTimer = new Timer();
    pEmergencyTimer->Construct(*this);
    pEmergencyTimer->Start(EMERGENCY_DELAY_MS);
    // A fix found meanwhile goes with the help SMS.
    location.Watch();
    return E_SUCCESS;
}

result ConfirmPasswordForm::OnDraw() {
    std::unique_ptr<Canvas> canvas(GetCanvasN());
    if (canvas == nullptr) return E_SUCCESS;

    Rectangle clientArea = GetClientAreaBounds();
    if (IsPortrait(*this)) {
        DrawScaledBitmap(*canvas, clientArea, pBgBitmap);
        keypad.Draw(*canvas, displayDigits.GetLength());
        attempts.Draw(*canvas);
    }
    return E_SUCCESS;
}

void ConfirmPasswordForm::OnActionPerformed(const Control& source, int actionId) {}

void ConfirmPasswordForm::OnTouchPressed(const Control& source, const Point& currentPosition,
                                         const TouchEventInfo& touchInfo) {
    if (keypad.Press(currentPosition)) RequestRedraw(true);
}

void ConfirmPasswordForm::OnTouchReleased(const Control& source, const Point& currentPosition,
                                          const TouchEventInfo& touchInfo) {
    int action = keypad.Release(currentPosition);
    if (action == PinKeypad::RELEASE_BACK) {
        ClearPassword();
    } else if (action != PinKeypad::RELEASE_NONE) {
        InputPassword(action);
    }
    RequestRedraw(true);
}

void ConfirmPasswordForm::OnTimerExpired(Timer& timer) {
    if (attempts.OnTimer(timer)) return;
    if (pLeaveTimer != nullptr && timer.Equals(*pLeaveTimer)) {
        Frame* pFrame = Osp::App::Application::GetInstance()->GetAppFrame()->GetFrame();
        Control* pSelf = pFrame->GetControl(L"ConfirmPasswordForm", false);
        // Removal terminates this screen: nothing of it is touched afterwards.
        if (pSelf != nullptr) pFrame->RemoveControl(*pSelf);
        return;
    }
    if (pEmergencyTimer != nullptr && timer.Equals(*pEmergencyTimer)) {
        SendSMS();
    }
}

// The count says it; OnSmsRecipientsCounted follows.
void ConfirmPasswordForm::OnSmsMessageSent(result r) {}

// Only a help SMS that went out is claimed, and only as far as it went; the
// platform logs a failure.
void ConfirmPasswordForm::OnSmsRecipientsCounted(int sent, int total) {
    const String text = SmsSentText(sent, total);
    if (!text.IsEmpty()) ShowTimedMessage(text, MESSAGE_TIMEOUT_MS);
}

void ConfirmPasswordForm::InputPassword(int digit) {
    RequestRedraw(true);
    // No PIN set: the digit is dropped.
    if (pinRead && storedPin.IsEmpty()) return;
    // Accepted already and about to leave: a second 105 would be posted.
    if (pLeaveTimer != nullptr) return;
    // Resting after wrong PINs: nothing typed now is checked.
    if (attempts.Waiting()) return;

    if (typedDigits.GetLength() < PIN_LENGTH) {
        typedDigits.Append(digit);
        displayDigits.Append(digit);
    }
    if (typedDigits.GetLength() < PIN_LENGTH) return;

    if (!pinRead) {
        if (!QueryPrivateDb() && !pinRead) {
            ShowOver(STORE_UNREADABLE_TEXT, STORE_UNREADABLE_TIMEOUT);
            ClearPassword();
            return;
        }
        // Read at last: so is the count of wrong PINs, which may say to wait.
        attempts.Load(*this, *this);
    }
    if (storedPin.IsEmpty() || attempts.Waiting()) {
        ClearPassword();
        return;
    }
    if (PinMatches(storedPin, typedDigits)) {
        attempts.Right();
        KeepPinAsDigest(store, storedPin, typedDigits);
        // Stays in the frame until the leave timer, so the guard screen is
        // current before this one goes.
        RequestScreen(REQUEST_GUARD_START_FORM, L"");
        pLeaveTimer = new Timer();
        pLeaveTimer->Construct(*this);
        pLeaveTimer->Start(LEAVE_DELAY_MS);
    } else {
        attempts.Wrong();
        ShowOver(L"Passwords do not match", MESSAGE_TIMEOUT_MS);
        ClearPassword();
    }
}

void ConfirmPasswordForm::ShowOver(const String& text, unsigned long timeoutMs) {
    // Drawn now so the fourth asterisk shows under the box: a requested
    // redraw waits until the box has closed.
    Draw();
    Show();
    ShowTimedMessage(text, timeoutMs);
}

void ConfirmPasswordForm::ClearPassword() {
    WipeDigits(typedDigits);
    WipeDigits(displayDigits);
}

bool ConfirmPasswordForm::QueryPrivateDb() {
    const SettingsStore::Found found = ReadStoredPin(store, storedPin);
    // A store without a settings row holds no PIN.
    pinRead = SettingsStore::Answered(found);
    return ReadGaveRows(found, *this);
}

void ConfirmPasswordForm::SendSMS() {
    // A manager from an earlier send is no longer needed: the platform finishes
    // its send without it.
    delete pSmsManager;
    pSmsManager = new SmsManager();
    pSmsManager->Construct(*this);
    // A modem that keeps one text unanswered does not keep the others untold.
    pSmsManager->SetCountWait(SMS_COUNT_WAIT_MS);

    // Read again now, with what the screen read when it opened to fall back on.
    store.ReadPhoneNumbers(recipients);
    RecipientList list;
    for (const String& phone : recipients) list.Add(RECIPIENT_TYPE_TO, phone);

    SmsMessage message;
    message.SetText(L"HELP! I'm in danger. Please contact me ASAP.");
    // Accepted is not sent: OnSmsRecipientsCounted tells how far it went.
    pSmsManager->Send(message, list, true);
    // One location text follows; the guard screen's watch, if it is on,
    // keeps the contacts told of later moves.
    location.Alerted(recipients, false);
}

result ConfirmPasswordForm::OnTerminating() {
    ReleaseAll();
    return E_SUCCESS;
}

void ConfirmPasswordForm::ReleaseAll() {
    DeleteAndClear(pBgBitmap);
    keypad.ReleaseBitmaps();
    attempts.Release();

    DeleteAndClear(pLeaveTimer);
    if (pEmergencyTimer != nullptr) {
        pEmergencyTimer->Cancel();
        DeleteAndClear(pEmergencyTimer);
    }
    // A send still in flight completes without us; we only stop hearing of it.
    DeleteAndClear(pSmsManager);
    location.Stop();

    WipeDigits(typedDigits);
    WipeDigits(displayDigits);
    WipeDigits(storedPin);
}
