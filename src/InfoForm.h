// The tutorial: one tall picture in a scroll panel, and a back button.
#pragma once

#include "ImageButton.h"
#include "ListenerAdaptors.h"

#include <osp/controls.h>
#include <osp/ui.h>

// Back is handled through touch events, since it is a drawn picture and not a control.
class InfoForm : public Osp::Ui::Controls::Form,
                 public Osp::Ui::IActionEventListener,
                 public TouchEventListenerAdaptor {
public:
    InfoForm();
    ~InfoForm() override;

    // Constructs and names the form only; pictures and panel wait for OnInitializing.
    bool Initialize();

    Osp::Base::result OnInitializing() override;
    Osp::Base::result OnTerminating() override;
    Osp::Base::result OnDraw() override;

    // Empty: nothing on this form registers an action.
    void OnActionPerformed(const Osp::Ui::Control& source, int actionId) override;

    void OnTouchPressed(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                        const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchReleased(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                         const Osp::Ui::TouchEventInfo& touchInfo) override;

    // Puts the tutorial picture, at 240 by 1450, into the scroll panel.
    void DrawScrollPanel();

private:
    // Owned by the form: decoded in OnInitializing, deleted and cleared in OnTerminating.
    Osp::Graphics::Bitmap* pBgBitmap;
    Osp::Graphics::Bitmap* pTitleBarBitmap;
    Osp::Graphics::Bitmap* pTutorialBitmap;

    ImageButton backButton;

    // Destroyed by removing it from the form, so it must not be deleted as well.
    Osp::Ui::Controls::ScrollPanel* pScrollPanel;
};
