#include "InfoForm.h"

#include "RequestCodes.h"
#include "ScreenDrawing.h"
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
const Rectangle BACK_RECT(5, 24, 53, 27);

}  // namespace

InfoForm::InfoForm()
    : pBgBitmap_(nullptr),
      pTitleBarBitmap_(nullptr),
      pTutorialBitmap_(nullptr),
      back_(BACK_RECT),
      pScrollPanel_(nullptr) {}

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
    pBgBitmap_ = DecodeImage(image, ImagePath(L"bg_default.png"));
    pTitleBarBitmap_ = DecodeImage(image, ImagePath(L"bg_title_bar.png"));
    pTutorialBitmap_ = DecodeImage(image, ImagePath(L"img_tuto.png"));
    back_.DecodeBitmaps(image, L"btn_back");

    if (pScrollPanel_ != nullptr) {
        RemoveControl(*pScrollPanel_);
        pScrollPanel_ = nullptr;
    }
    pScrollPanel_ = new ScrollPanel();
    pScrollPanel_->Construct(Rectangle(0, 40, 240, 360));
    DrawScrollPanel();
    AddControl(*pScrollPanel_);
    pScrollPanel_->RequestRedraw(true);
    return E_SUCCESS;
}

result InfoForm::OnDraw() {
    std::unique_ptr<Canvas> canvas(GetCanvasN());
    if (canvas == nullptr) return E_SUCCESS;
    Rectangle client = GetClientAreaBounds();
    if (IsPortrait(*this)) {
        DrawScaledBitmap(*canvas, client, pBgBitmap_);
        DrawScaledBitmap(*canvas, Rectangle(0, client.y, 240, 40), pTitleBarBitmap_);
        back_.Draw(*canvas);
        SetTextFont(*canvas, 20);
        DrawTextAt(*canvas, Point(92, 27), L"Tutorial", Color(0, 0, 0, 255));
    }
    return E_SUCCESS;
}

void InfoForm::OnActionPerformed(const Control& source, int actionId) {}

void InfoForm::OnTouchPressed(const Control& source, const Point& currentPosition, const TouchEventInfo& touchInfo) {
    if (back_.Press(currentPosition)) RequestRedraw(true);
}

void InfoForm::OnTouchReleased(const Control& source, const Point& currentPosition,
                               const TouchEventInfo& touchInfo) {
    if (back_.Release(currentPosition)) {
        RequestScreen(REQUEST_MAIN_FORM, L"InfoForm");
        return;
    }
    RequestRedraw(true);
}

void InfoForm::DrawScrollPanel() {
    // The label keeps its own copy of the background, so the canvas and the
    // bitmap made from it are only needed here.
    Canvas canvas;
    if (canvas.Construct(TUTORIAL_RECT) != E_SUCCESS) return;
    canvas.Clear();
    DrawScaledBitmap(canvas, TUTORIAL_RECT, pTutorialBitmap_);

    Bitmap picture;
    if (picture.Construct(canvas, TUTORIAL_RECT) != E_SUCCESS) return;

    Label* label = new Label();
    label->Construct(TUTORIAL_RECT, L"");
    label->SetBackgroundBitmap(picture);
    pScrollPanel_->AddControl(*label);
}

result InfoForm::OnTerminating() {
    delete pBgBitmap_;
    pBgBitmap_ = nullptr;
    delete pTitleBarBitmap_;
    pTitleBarBitmap_ = nullptr;
    delete pTutorialBitmap_;
    pTutorialBitmap_ = nullptr;
    back_.ReleaseBitmaps();

    // Removing the panel destroys it together with its label.
    if (pScrollPanel_ != nullptr) {
        RemoveControl(*pScrollPanel_);
        pScrollPanel_ = nullptr;
    }
    return E_SUCCESS;
}
