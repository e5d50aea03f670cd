/*
 * Shows a tall tutorial picture in a scroll panel, under a title bar with a back button.
 * OnInitializing decodes the bitmaps before it builds the panel, because the panel's label is
 * painted from one of them. OnDraw then paints only the background, bar, button and title, while
 * the panel displays its own content. A click on back requests REQUEST_MAIN_FORM, and
 * OnTerminating frees what OnInitializing made.
 */
#include "InfoForm.h"

#include "RequestCodes.h"
#include "ScreenDrawing.h"
#include "ScreenParts.h"
#include "ScreenRequest.h"

#include <osp/media.h>

#include <memory>

using namespace Osp::Base;
using namespace Osp::Graphics;
using namespace Osp::Media;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace {

// The picture is always shown at this size, whatever its own.
const Rectangle TUTORIAL_RECT(0, 0, 240, 1450);
// Serves both for drawing and for the touch test, so moving it moves the two together.
const Rectangle BACK_RECT(5, 24, 53, 27);

}  // namespace

InfoForm::InfoForm()
    : pBgBitmap(nullptr),
      pTitleBarBitmap(nullptr),
      pTutorialBitmap(nullptr),
      backButton(BACK_RECT),
      pScrollPanel(nullptr) {}

InfoForm::~InfoForm() = default;

bool InfoForm::Initialize() {
    Construct(FORM_STYLE_INDICATOR);
    SetName(L"InfoForm");
    return true;
}

result InfoForm::OnInitializing() {
    AddTouchEventListener(*this);
    SetOrientation(ORIENTATION_PORTRAIT);

    Image image;
    image.Construct();
    pBgBitmap = DecodeImage(image, ImagePath(L"bg_default.png"));
    pTitleBarBitmap = DecodeImage(image, ImagePath(L"bg_title_bar.png"));
    pTutorialBitmap = DecodeImage(image, ImagePath(L"img_tuto.png"));
    backButton.DecodeBitmaps(image, L"btn_back");

    // A panel left from an earlier call is removed first, otherwise two would lie on top of each
    // other.
    if (pScrollPanel != nullptr) {
        RemoveControl(*pScrollPanel);
        pScrollPanel = nullptr;
    }
    pScrollPanel = new ScrollPanel();
    // The panel shows 360 of the picture's 1450 pixels, which leaves 1090 to scroll.
    pScrollPanel->Construct(Rectangle(0, 40, 240, 360));
    // Needs the constructed panel and the decoded tutorial bitmap, so it cannot move further up.
    DrawScrollPanel();
    AddControl(*pScrollPanel);
    pScrollPanel->RequestRedraw(true);
    return E_SUCCESS;
}

result InfoForm::OnDraw() {
    // The canvas belongs to the caller, so the unique_ptr deletes it on each way out.
    std::unique_ptr<Canvas> canvas(GetCanvasN());
    if (canvas == nullptr) return E_SUCCESS;
    Rectangle client = GetClientAreaBounds();
    if (IsPortrait(*this)) {
        DrawScaledBitmap(*canvas, client, pBgBitmap);
        DrawScaledBitmap(*canvas, Rectangle(0, client.y, 240, 40), pTitleBarBitmap);
        backButton.Draw(*canvas);
        SetTextFont(*canvas, 20);
        DrawTextAt(*canvas, Point(92, 27), L"Tutorial", Color(0, 0, 0, 255));
    }
    return E_SUCCESS;
}

void InfoForm::OnActionPerformed(const Control& source, int actionId) {}

void InfoForm::OnTouchPressed(const Control& source, const Point& currentPosition, const TouchEventInfo& touchInfo) {
    if (backButton.Press(currentPosition)) RequestRedraw(true);
}

void InfoForm::OnTouchReleased(const Control& source, const Point& currentPosition,
                               const TouchEventInfo& touchInfo) {
    // Release ends the hold even when it reports no click, so the redraw below shows the normal
    // picture again after a finger slides off.
    if (backButton.Release(currentPosition)) {
        RequestScreen(REQUEST_MAIN_FORM, L"InfoForm");
        return;
    }
    RequestRedraw(true);
}

void InfoForm::DrawScrollPanel() {
    // The label keeps its own copy of the background, so the canvas and the
    // bitmap made from it are only needed here.
    Canvas canvas;
    // A failure here or at the bitmap leaves the panel empty; the title bar and back button still
    // work.
    if (canvas.Construct(TUTORIAL_RECT) != E_SUCCESS) return;
    canvas.Clear();
    DrawScaledBitmap(canvas, TUTORIAL_RECT, pTutorialBitmap);

    Bitmap picture;
    if (picture.Construct(canvas, TUTORIAL_RECT) != E_SUCCESS) return;

    Label* label = new Label();
    label->Construct(TUTORIAL_RECT, L"");
    label->SetBackgroundBitmap(picture);
    // From here the panel owns the label, which is why it is not deleted here.
    pScrollPanel->AddControl(*label);
}

result InfoForm::OnTerminating() {
    DeleteAndClear(pBgBitmap);
    DeleteAndClear(pTitleBarBitmap);
    DeleteAndClear(pTutorialBitmap);
    backButton.ReleaseBitmaps();

    // Removing the panel destroys it together with its label.
    if (pScrollPanel != nullptr) {
        RemoveControl(*pScrollPanel);
        pScrollPanel = nullptr;
    }
    return E_SUCCESS;
}
