#include "ScreenParts.h"

using namespace Osp::Ui::Controls;

Button* MakeButton(const Osp::Graphics::Rectangle& rect, const wchar_t* text, int actionId,
                   const Osp::Ui::IActionEventListener& listener) {
    Button* button = new Button();
    button->Construct(rect, text);
    button->SetActionId(actionId);
    button->AddActionEventListener(listener);
    return button;
}

// Takes the pointer by reference so the caller's own variable becomes null and a repeated call
// returns early.
void CancelAndDelete(Osp::Base::Runtime::Timer*& timer) {
    if (timer == nullptr) return;
    timer->Cancel();
    delete timer;
    timer = nullptr;
}

void Restart(Osp::Base::Runtime::Timer*& timer, Osp::Base::Runtime::ITimerEventListener& listener, int ms) {
    CancelAndDelete(timer);
    timer = new Osp::Base::Runtime::Timer();
    timer->Construct(listener);
    timer->Start(ms);
}
