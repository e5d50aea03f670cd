/*
 * Turns a screen change into a user event for the root form, then optionally removes the asking
 * screen.
 */
#include "ScreenRequest.h"

#include "RequestCodes.h"

#include <osp/app.h>
#include <osp/controls.h>

using namespace Osp::Base;
using namespace Osp::Base::Collection;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

void RequestScreen(long code, const String& senderName, int displayMode) {
    Frame* frame = Osp::App::Application::GetInstance()->GetAppFrame()->GetFrame();

    Control* formMgr = frame->GetControl(L"FormMgr", false);
    if (formMgr != nullptr) {
        ArrayList* args = nullptr;
        if (code == REQUEST_CONFIRM_PASSWORD_FORM) {
            args = new ArrayList();
            args->Construct();
            // Any negative mode selects the default, so -1 is sent as 1 while 0 is sent unchanged.
            args->Add(*new Integer(displayMode < 0 ? CONFIRM_PASSWORD_DISPLAY_MODE : displayMode));
        }
        // The root form owns the list from here on.
        formMgr->SendUserEvent(code, args);
    }

    // Reached even when no root form was found, so the sender is removed then too.
    if (senderName.IsEmpty()) return;
    Control* sender = frame->GetControl(senderName, false);
    if (sender != nullptr) frame->RemoveControl(*sender);
}
