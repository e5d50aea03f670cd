#include "PasswordForm.h"

#include <osp/io.h>
#include <osp/media.h>

#include "PinDigest.h"
#include "RequestCodes.h"
#include "ScreenDrawing.h"
#include "ScreenRequest.h"
#include "TimedMessage.h"

using namespace Osp::Base;
using namespace Osp::Base::Runtime;
using namespace Osp::Graphics;
using namespace Osp::Io;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace {

constexpr int PIN_LENGTH = 4;
constexpr int PROMPT_DELAY_MS = 10;
constexpr int LEAVE_DELAY_MS = 10;
constexpr unsigned long MESSAGE_TIMEOUT_MS = 1000;

}  // namespace

PasswordForm::PasswordForm()
    : pBgBitmap(nullptr),
      pTitleBarBitmap(nullptr),
      pCloseNormalBitmap(nullptr),
      pClosePressedBitmap(nullptr),
      closePressed(false),
      dbPath(L"/Home/kelvora.db"),
      pPromptTimer(nullptr),
      pLeaveTimer(nullptr),
      prompted(false) {
    closeRect.SetBounds(182, 24, 53, 27);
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
    pBgBitmap = DecodeImage(image, L"/res/image240/bg_password.png");
    pTitleBarBitmap = DecodeImage(image, L"/res/image240/bg_title_bar.png");
    pCloseNormalBitmap = DecodeImage(image, L"/res/image240/btn_Close_normal.png");
    pClosePressedBitmap = DecodeImage(image, L"/res/image240/btn_Close_pressed.png");
    keypad.DecodeBitmaps(image);

    // The first prompt is a modal box, shown once the screen is up.
    pPromptTimer = new Timer();
    pPromptTimer->Construct(*this);
    pPromptTimer->Start(PROMPT_DELAY_MS);
    return E_SUCCESS;
}

result PasswordForm::OnDraw() {
    Canvas* pCanvas = GetCanvasN();
    if (pCanvas == nullptr) return E_SUCCESS;

    Rectangle clientArea = GetClientAreaBounds();
    if (IsPortrait(*this)) {
        DrawScaledBitmap(*pCanvas, clientArea, pBgBitmap);
        DrawScaledBitmap(*pCanvas, Rectangle(0, clientArea.y, 240, 40), pTitleBarBitmap);
        SetTextFont(*pCanvas, 20);
        DrawTextAt(*pCanvas, Point(85, 27), L"Password", Color(0, 0, 0, 255));
        DrawImageButton(*pCanvas, closeRect, pCloseNormalBitmap, pClosePressedBitmap, closePressed);
        // Counts the first entry while it is typed, the re-entry from zero after.
        int count = displayDigits.GetLength() >= 1 ? displayDigits.GetLength() : secondEntry.GetLength();
        keypad.Draw(*pCanvas, count);
    }

    delete pCanvas;
    return E_SUCCESS;
}

void PasswordForm::OnActionPerformed(const Control& source, int actionId) {}

void PasswordForm::OnTouchPressed(const Control& source, const Point& currentPosition,
                                  const TouchEventInfo& touchInfo) {
    if (closeRect.Contains(currentPosition)) {
        closePressed = true;
        RequestRedraw(true);
    }
    if (keypad.Press(currentPosition)) RequestRedraw(true);
}

void PasswordForm::OnTouchReleased(const Control& source, const Point& currentPosition,
                                   const TouchEventInfo& touchInfo) {
    if (closePressed && closeRect.Contains(currentPosition)) {
        closePressed = false;
        // Leaves without storing; this screen is gone when the call returns.
        RequestScreen(REQUEST_MY_INFO_FORM, L"PasswordForm");
        return;
    }
    closePressed = false;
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
    if (pPromptTimer != nullptr && timer.Equals(*pPromptTimer)) {
        // A store that cannot be read counts as no PIN set.
        QueryPrivateDb();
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
        // Asking for the current PIN.
        if (firstEntry.GetLength() < PIN_LENGTH) {
            firstEntry.Append(digit);
            displayDigits.Append(digit);
        }
        if (firstEntry.GetLength() != PIN_LENGTH) return;

        if (PinMatches(storedPin, firstEntry)) {
            ShowMessage(L"Enter a new password");
            WipeDigits(storedPin);
        } else {
            // The stored PIN stays: the next four digits are another attempt.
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
            ShowMessage(L"Password not saved");
        }
    } else {
        ShowMessage(L"Passwords do not match");
        ClearPassword();
    }
}

void PasswordForm::ShowMessage(const String& text) {
    // Drawn now so what was just typed shows under the box: a requested redraw
    // waits until the box has closed.
    Draw();
    Show();
    ShowTimedMessage(text, MESSAGE_TIMEOUT_MS);
}

void PasswordForm::ClearPassword() {
    WipeDigits(secondEntry);
    WipeDigits(firstEntry);
    WipeDigits(displayDigits);
}

bool PasswordForm::QueryPrivateDb() {
    Database db;
    if (IsFailed(db.Construct(dbPath, false))) return false;

    DbEnumerator* pEnum = db.QueryN(L"select * from PrivateInfo");
    if (pEnum == nullptr) {
        RequestRedraw(true);
        return false;
    }
    while (pEnum->MoveNext() == E_SUCCESS) {
        readBuffer.Clear();
        pEnum->GetStringAt(1, readBuffer);
        // The table holds one row; should there be more, the last one wins.
        WipeDigits(storedPin);
        if (IsPinSet(readBuffer)) storedPin = readBuffer;
        WipeDigits(readBuffer);
    }
    delete pEnum;
    return true;
}

bool PasswordForm::UpdatePrivateDb() {
    String digest = MakePinDigest(secondEntry);
    if (digest.IsEmpty()) return false;

    Database db;
    if (IsFailed(db.Construct(dbPath, false))) return false;
    if (IsFailed(db.BeginTransaction())) return false;

    DbStatement* pStatement = db.CreateStatementN(L"UPDATE PrivateInfo SET PASSWORD = ? WHERE _ID = '1'");
    if (pStatement == nullptr) return false;
    bool bound = !IsFailed(pStatement->BindString(0, digest));
    if (bound) delete db.ExecuteStatementN(*pStatement);
    delete pStatement;
    if (!bound || IsFailed(db.CommitTransaction())) return false;

    // A statement reports no failure of its own: the row must now hold the digest.
    bool stored = false;
    DbEnumerator* pEnum = db.QueryN(L"select PASSWORD from PrivateInfo where _ID = '1'");
    if (pEnum != nullptr) {
        String value;
        if (pEnum->MoveNext() == E_SUCCESS && !IsFailed(pEnum->GetStringAt(0, value))) stored = (value == digest);
        delete pEnum;
    }
    return stored;
}

result PasswordForm::OnTerminating() {
    ReleaseAll();
    return E_SUCCESS;
}

void PasswordForm::ReleaseAll() {
    delete pBgBitmap;
    pBgBitmap = nullptr;
    delete pTitleBarBitmap;
    pTitleBarBitmap = nullptr;
    delete pCloseNormalBitmap;
    pCloseNormalBitmap = nullptr;
    delete pClosePressedBitmap;
    pClosePressedBitmap = nullptr;
    keypad.ReleaseBitmaps();

    delete pPromptTimer;
    pPromptTimer = nullptr;
    delete pLeaveTimer;
    pLeaveTimer = nullptr;

    ClearPassword();
    WipeDigits(storedPin);
    WipeDigits(readBuffer);
}
