#pragma once

// Control and dialog ids of Tallyset's dialogs, and their templates.

#include "platform/mfc/Dialog.h"

enum : int {
    IDD_ABOUTBOX = 100,
    IDD_TALLYSET_DIALOG = 102,
    IDD_LOGIN = 129,

    // Login dialog.
    IDC_LOGIN_ADDRESS = 1000,
    IDC_LOGIN_USER = 1001,
    IDC_LOGIN_PASSWORD = 1004,
    IDC_LOGIN_PORT = 1005,
    IDC_LOGIN_BUTTON = 3,

    // Main dialog.
    IDC_STREAM_TYPE = 1001,
    IDC_RESOLUTION = 1002,
    IDC_FRAME_RATE = 1003,
    IDC_BIT_RATE = 1004,
    IDC_CUSTOM_BIT_RATE = 1005,
    IDC_BIT_RATE_RANGE = 1006,
    IDC_SAVE = 3,

    // About box.
    IDC_ABOUT_ICON = 1010,
};

// The system menu's about item: command 16 (system commands 16 to 31 open
// the about box) and its text, string 101.
constexpr UINT IDM_ABOUTBOX = 0x0010;
constexpr const char* IDS_ABOUTBOX = "&About Tallyset...";

const DialogTemplate& loginTemplate();
const DialogTemplate& aboutTemplate();
const DialogTemplate& tallysetTemplate();
