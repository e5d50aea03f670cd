// The application's one kind of informational message: a modal box without
// title or buttons that closes by itself.
#pragma once

#include <osp/base.h>

// Returns when the box has closed, after `timeoutMs` (1000, 2000 or 4000).
void ShowTimedMessage(const Osp::Base::String& text, unsigned long timeoutMs);

// What a screen says when the settings store cannot be read (another program
// holds it, or it cannot be opened): nothing is decided on what was not read.
inline constexpr const wchar_t* STORE_UNREADABLE_TEXT = L"Settings could not be read. Try again.";
inline constexpr unsigned long STORE_UNREADABLE_TIMEOUT = 2000;

// Contacts are stored, but none of them has a number a text could go to.
inline constexpr const wchar_t* NO_NUMBER_TEXT = L"Your emergency contacts have no phone number.";

// What a text to the emergency contacts reached, as the user is told it:
// "Emergency message sent." when every one was sent it, "... to N of M
// contacts." when only some were, empty (nothing to show) when none was.
Osp::Base::String SmsSentText(int sent, int total);
// How long a sender waits for the texts' outcomes before it says how far
// they went: a modem that keeps one unanswered holds nothing back longer.
inline constexpr int SMS_COUNT_WAIT_MS = 10000;
