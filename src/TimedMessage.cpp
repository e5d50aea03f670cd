#include "TimedMessage.h"

#include <osp/controls.h>

using namespace Osp::Ui::Controls;

void ShowTimedMessage(const Osp::Base::String& text, unsigned long timeoutMs) {
    MessageBox box;
    if (box.Construct(L"", text, MSGBOX_STYLE_NONE, timeoutMs) != Osp::Base::E_SUCCESS) return;
    int modalResult = 0;
    box.ShowAndWait(modalResult);
}

Osp::Base::String SmsSentText(int sent, int total) {
    Osp::Base::String text;
    if (sent <= 0) return text;
    if (sent >= total) return L"Emergency message sent.";
    text = L"Emergency message sent to ";
    text.Append(sent);
    text.Append(L" of ");
    text.Append(total);
    text.Append(L" contacts.");
    return text;
}
