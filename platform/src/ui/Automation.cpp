/*
 * Lets an automation driver find buttons and list items by their text, send user events and save
 * screenshots. Finding and shots go straight to the input functions, while Request posts to the
 * first control of the frame and fails when there is none.
 */
#include "core/Runtime.h"
#include "ui/Input.h"
#include "ui/Seam.h"
#include "ui/UiState.h"

#include <osp/controls.h>

namespace kv::ui {

namespace {

class Automation : public IAutomation {
public:
    bool FindButton(const std::string& text, int& x, int& y) override { return input::FindTextTarget(text, x, y); }
    bool FindItem(const std::string& text, int& x, int& y) override { return input::FindItemTarget(text, x, y); }

    bool Request(long code, std::optional<int> arg) override {
        Osp::Ui::Controls::Frame* frame = kv::ui::State().frame;
        Osp::Ui::Control* root = frame && frame->GetControlCount() > 0 ? frame->GetControl(0) : nullptr;
        if (!root) return false;
        // Stays null without an argument; an argument of 7 travels as a list holding one Integer
        // of 7.
        Osp::Base::Collection::ArrayList* list = nullptr;
        if (arg) {
            list = new Osp::Base::Collection::ArrayList();
            list->Construct(1);
            list->Add(*new Osp::Base::Integer(*arg));
        }
        root->SendUserEvent(code, list);
        return true;
    }

    bool WriteShot(const std::string& realPath) override { return input::WriteShot(realPath); }
};

}  // namespace

IAutomation& AutomationService() {
    static Automation service;
    return service;
}

}  // namespace kv::ui
