// How a screen asks the root form for another screen.
#pragma once

#include <osp/base.h>

// Posts `code` to the root form "FormMgr" (REQUEST_CONFIRM_PASSWORD_FORM
// carries `displayMode`, 1 when left at -1), then removes the sender named
// `senderName` from the frame. An empty `senderName` keeps the sender in the
// frame. When the sender is removed it is terminated: the caller must return
// at once and touch nothing of itself afterwards.
void RequestScreen(long code, const Osp::Base::String& senderName, int displayMode = -1);
