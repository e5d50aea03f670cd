/*
 * Paints one picture over the client area and turns a press into a request for the PIN screen.
 * Initialize builds the form; OnInitializing then registers for touches, decodes the picture and
 * holds the display on. OnTerminating gives the picture and the hold back. The destructor frees
 * nothing, so the cleanup depends on OnTerminating being called.
 */
#include "BlackScreenForm.h"

#include "RequestCodes.h"
#include "ScreenDrawing.h"
#include "ScreenParts.h"
#include "ScreenRequest.h"

#include <osp/media.h>
#include <osp/system.h>

#include <memory>

using namespace Osp::Base;
using namespace Osp::Graphics;
using namespace Osp::Media;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

BlackScreenForm::BlackScreenForm() : pBgBitmap(nullptr) {}

BlackScreenForm::~BlackScreenForm() = default;

bool BlackScreenForm::Initialize() {
    Construct(FORM_STYLE_NORMAL);
    SetName(L"BlackScreenForm");
    return true;
}

result BlackScreenForm::OnInitializing() {
    AddTouchEventListener(*this);
    SetOrientation(ORIENTATION_PORTRAIT);

    Image image;
    image.Construct();
    pBgBitmap = DecodeImage(image, ImagePath(L"bg_black.png"));

    // The guard screen goes on watching underneath: the display must not
    // switch off meanwhile.
    Osp::System::PowerManager::KeepScreenOnState(true, false);
    return E_SUCCESS;
}

result BlackScreenForm::OnDraw() {
    // The caller owns the canvas it gets here, and the unique_ptr frees it on every return.
    std::unique_ptr<Canvas> canvas(GetCanvasN());
    if (canvas == nullptr) return E_SUCCESS;
    if (IsPortrait(*this)) DrawScaledBitmap(*canvas, GetClientAreaBounds(), pBgBitmap);
    return E_SUCCESS;
}

void BlackScreenForm::OnActionPerformed(const Control& source, int actionId) {}

void BlackScreenForm::OnTouchPressed(const Control& source, const Point& currentPosition,
                                     const TouchEventInfo& touchInfo) {
    // Anywhere on the screen: ask for the PIN and leave.
    RequestScreen(REQUEST_CONFIRM_PASSWORD_FORM, L"BlackScreenForm", CONFIRM_PASSWORD_DISPLAY_MODE);
}

void BlackScreenForm::OnTouchReleased(const Control& source, const Point& currentPosition,
                                      const TouchEventInfo& touchInfo) {}

result BlackScreenForm::OnTerminating() {
    DeleteAndClear(pBgBitmap);
    // Ends the hold taken in OnInitializing; without this the display would stay on after the form
    // has gone.
    Osp::System::PowerManager::KeepScreenOnState(false, false);
    return E_SUCCESS;
}
