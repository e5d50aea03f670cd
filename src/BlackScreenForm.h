// Covers the display with black while guard mode watches, and keeps the
// display on meanwhile. Any touch asks for the PIN.
#pragma once

#include "ListenerAdaptors.h"

#include <osp/controls.h>
#include <osp/ui.h>

class BlackScreenForm : public Osp::Ui::Controls::Form,
                        public Osp::Ui::IActionEventListener,
                        public TouchEventListenerAdaptor {
public:
    BlackScreenForm();
    ~BlackScreenForm() override;

    bool Initialize();

    Osp::Base::result OnInitializing() override;
    Osp::Base::result OnTerminating() override;
    Osp::Base::result OnDraw() override;

    void OnActionPerformed(const Osp::Ui::Control& source, int actionId) override;

    void OnTouchPressed(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                        const Osp::Ui::TouchEventInfo& touchInfo) override;
    void OnTouchReleased(const Osp::Ui::Control& source, const Osp::Graphics::Point& currentPosition,
                         const Osp::Ui::TouchEventInfo& touchInfo) override;

private:
    Osp::Graphics::Bitmap* pBgBitmap;
};
