// The screen requests the root form understands. The numbers are what is
// posted with SendUserEvent; every screen uses these names.
#pragma once

enum RequestCode : long {
    REQUEST_MAIN_FORM = 101,
    REQUEST_MY_INFO_FORM = 102,
    REQUEST_PASSWORD_FORM = 103,
    REQUEST_EMER_CONTACT_LIST_FORM = 104,
    REQUEST_GUARD_START_FORM = 105,
    REQUEST_CONFIRM_PASSWORD_FORM = 106,
    REQUEST_INFO_FORM = 107,
    REQUEST_BLACK_SCREEN_FORM = 108,
};

// The display mode every sender of REQUEST_CONFIRM_PASSWORD_FORM passes.
constexpr int CONFIRM_PASSWORD_DISPLAY_MODE = 1;
