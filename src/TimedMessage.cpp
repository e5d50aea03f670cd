/*
 * Blocks its caller on a modal box; a box that cannot be constructed is skipped without a report.
 */
#include "TimedMessage.h"

#include <osp/controls.h>

using namespace Osp::Ui::Controls;

void ShowTimedMessage(const Osp::Base::String& text, unsigned long timeoutMs) {
    MessageBox box;
    if (box.Construct(L"", text, MSGBOX_STYLE_NONE, timeoutMs) != Osp::Base::E_SUCCESS) return;
    int modalResult = 0;
    box.ShowAndWait(modalResult);
}
