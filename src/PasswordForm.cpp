#include "PasswordForm.h"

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
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace {

constexpr int PIN_LENGTH = 4;
constexpr int PROMPT_DELAY_MS = 10;
constexpr int LEAVE_DELAY_MS = 10;
constexpr unsigned long NOT_SAVED_TIMEOUT_MS = 2000;
const Osp::Graphics::Rectangle CLOSE_RECT(182, 24, 53, 27);

}  // namespace

PasswordForm::PasswordForm()
    : pBgBitmap(nullptr),
      pTitleBarBitmap(nullptr),
      closeButton(CLOSE_RECT),
      attempts(store),
      pPromptTimer(nullptr),
      pLeaveTimer(nullptr),
      prompted(false),
      storeRead(false) {
}

PasswordForm::~PasswordForm() {
    // Normally OnTerminating has released everything already.
    ReleaseAll();
}

bool PasswordForm::Initialize() {
    Construct(FORM_STYLE_INDICATOR);
    SetName(L"PasswordForm");
    return true;
}

result PasswordForm::OnInitializing() {
    AddTouchEventListener(*this);
    SetOrientation(ORIENTATION_PORTRAIT);

    Osp::Media::Image image;
    image.Construct();
    pBgBitmap = DecodeImage(image, ImagePath(L"bg_password.png"));
    pTitleBarBitmap = DecodeImage(image, ImagePath(L"bg_title_bar.png"));
    closeButton.DecodeBitmaps(image, L"btn_Close");
    keypad.DecodeBitmaps(image);

    // The first prompt is a modal box, shown once the screen is up.
    pPromptTimer = new Timer();
    pPromptTimer->Construct(*this);
    pPromptTimer->Start(PROMPT_DELAY_MS);
    return E_SUCCESS;
}

result PasswordForm::OnDraw() {
    std::unique_ptr<Canvas> canvas(GetCanvasN());
    if (canvas == nullptr) return E_SUCCESS;

    Rectangle clientArea = GetClientAreaBounds();
    if (IsPortrait(*this)) {
        DrawScaledBitmap(*canvas, clientArea, pBgBitmap);
        DrawScaledBitmap(*canvas, Rectangle(0, clientArea.y, 240, 40), pTitleBarBitmap);
        SetTextFont(*canvas, 20);
        DrawTextAt(*canvas, Point(85, 27), L"Password", Color(0, 0, 0, 255));
        closeButton.Draw(*canvas);
        // Counts the first entry while it is typed, the re-entry from zero after.
        int count = displayDigits.GetLength() >= 1 ? displayDigits.GetLength() : secondEntry.GetLength();
        keypad.Draw(*canvas, count);
        if (!storedPin.IsEmpty()) attempts.Draw(*canvas);
    }
    return E_SUCCESS;
}

void PasswordForm::OnActionPerformed(const Control& source, int actionId) {}

void PasswordForm::OnTouchPressed(const Control& source, const Point& currentPosition,
                                  const TouchEventInfo& touchInfo) {
    if (closeButton.Press(currentPosition)) RequestRedraw(true);
    if (keypad.Press(currentPosition)) RequestRedraw(true);
}

void PasswordForm::OnTouchReleased(const Control& source, const Point& currentPosition,
                                   const TouchEventInfo& touchInfo) {
    if (closeButton.Release(currentPosition)) {
        // Leaves without storing; this screen is gone when the call returns.
        RequestScreen(REQUEST_MY_INFO_FORM, L"PasswordForm");
        return;
    }
    RequestRedraw(true);

    int action = keypad.Release(currentPosition);
    if (action == PinKeypad::RELEASE_BACK) {
        ClearPassword();
    } else if (action != PinKeypad::RELEASE_NONE) {
        InputPassword(action);
    }
    RequestRedraw(true);
}

void PasswordForm::OnTimerExpired(Timer& timer) {
    if (attempts.OnTimer(timer)) return;
    if (pPromptTimer != nullptr && timer.Equals(*pPromptTimer)) {
        if (!QueryPrivateDb() && !storeRead) {
            // Unread is not "no PIN set": asking for a new PIN now would let
            // anyone replace the one that may be stored.
            ShowMessage(STORE_UNREADABLE_TEXT, STORE_UNREADABLE_TIMEOUT);
            RequestScreen(REQUEST_MY_INFO_FORM, L"PasswordForm");
            return;
        }
        // Read with the PIN it counts against, so that a wait kept holds.
        attempts.Load(*this, *this);
        prompted = true;
        ShowMessage(storedPin.IsEmpty() ? L"New Password" : L"Enter current password");
        return;
    }
    if (pLeaveTimer != nullptr && timer.Equals(*pLeaveTimer)) {
        RequestScreen(REQUEST_MY_INFO_FORM, L"PasswordForm");
    }
}

void PasswordForm::InputPassword(int digit) {
    RequestRedraw(true);
    // Before the stored PIN is known a digit could skip the current-PIN check;
    // after saving the screen is about to leave.
    if (!prompted || pLeaveTimer != nullptr) return;

    if (!storedPin.IsEmpty()) {
        // Asking for the current PIN; resting after wrong ones, nothing typed
        // is checked.
        if (attempts.Waiting()) return;
        if (firstEntry.GetLength() < PIN_LENGTH) {
            firstEntry.Append(digit);
            displayDigits.Append(digit);
        }
        if (firstEntry.GetLength() != PIN_LENGTH) return;

        if (PinMatches(storedPin, firstEntry)) {
            attempts.Right();
            KeepPinAsDigest(store, storedPin, firstEntry);
            ShowMessage(L"Enter a new password");
            WipeDigits(storedPin);
        } else {
            // The stored PIN stays: the next four digits are another attempt.
            attempts.Wrong();
            ShowMessage(L"Passwords do not match");
        }
        WipeDigits(firstEntry);
        WipeDigits(displayDigits);
        return;
    }

    // Entering the new PIN, then typing it again.
    if (firstEntry.GetLength() < PIN_LENGTH) {
        firstEntry.Append(digit);
        displayDigits.Append(digit);
    } else if (secondEntry.GetLength() < PIN_LENGTH) {
        secondEntry.Append(digit);
    }

    if (secondEntry.IsEmpty() && firstEntry.GetLength() == PIN_LENGTH) {
        ShowMessage(L"Re-enter the new password");
        WipeDigits(displayDigits);
        return;
    }
    if (secondEntry.GetLength() != PIN_LENGTH) return;

    if (secondEntry == firstEntry) {
        bool saved = UpdatePrivateDb();
        ClearPassword();
        if (saved) {
            ShowMessage(L"New password saved");
            pLeaveTimer = new Timer();
            pLeaveTimer->Construct(*this);
            pLeaveTimer->Start(LEAVE_DELAY_MS);
        } else {
            // Not claimed as saved: the user may type the new PIN again or close.
            ShowMessage(L"Password not saved", NOT_SAVED_TIMEOUT_MS);
        }
    } else {
        ShowMessage(L"Passwords do not match");
        ClearPassword();
    }
}

void PasswordForm::ShowMessage(const String& text, unsigned long timeoutMs) {
    // Drawn now so what was just typed shows under the box: a requested redraw
    // waits until the box has closed.
    Draw();
    Show();
    ShowTimedMessage(text, timeoutMs);
}

void PasswordForm::ClearPassword() {
    WipeDigits(secondEntry);
    WipeDigits(firstEntry);
    WipeDigits(displayDigits);
}

bool PasswordForm::QueryPrivateDb() {
    const SettingsStore::Found found = ReadStoredPin(store, storedPin);
    // A store without a settings row holds no PIN.
    storeRead = SettingsStore::Answered(found);
    return ReadGaveRows(found, *this);
}

bool PasswordForm::UpdatePrivateDb() {
    String digest = MakePinDigest(secondEntry);
    if (digest.IsEmpty()) return false;

    // A statement reports no failure of its own: the row must now hold the digest.
    return store.WriteSetting(SettingsStore::PASSWORD, digest) && store.SettingIs(SettingsStore::PASSWORD, digest);
}

result PasswordForm::OnTerminating() {
    ReleaseAll();
    return E_SUCCESS;
}

void PasswordForm::ReleaseAll() {
    DeleteAndClear(pBgBitmap);
    DeleteAndClear(pTitleBarBitmap);
    closeButton.ReleaseBitmaps();
    keypad.ReleaseBitmaps();
    attempts.Release();

    DeleteAndClear(pPromptTimer);
    DeleteAndClear(pLeaveTimer);

    ClearPassword();
    WipeDigits(storedPin);
}
