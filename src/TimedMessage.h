// The application's one kind of informational message: a modal box without
// title or buttons that closes by itself.
#pragma once

#include <osp/base.h>

// Returns when the box has closed, after `timeoutMs` (1000, 2000 or 4000).
void ShowTimedMessage(const Osp::Base::String& text, unsigned long timeoutMs);
