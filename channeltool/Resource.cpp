/*
 * Describes the layouts of the three dialogs in code, each built by a DialogBuilder chain. A
 * template is a function-local static: the first call builds it, and later calls return a
 * reference to the same object. Rectangles are x, y, width and height.
 */
#include "channeltool/Resource.h"

#include "channeltool/EncodingModel.h"
#include "platform/mfc/DialogBuilder.h"

// Control numbers repeat between dialogs: 1001 is the user name here and the stream type in the
// main dialog, and 3 is both "Login" and "Save". An id therefore has meaning only together with
// its dialog.
const DialogTemplate& loginTemplate()
{
    static const DialogTemplate t = DialogBuilder(IDD_LOGIN, 190, 112)
                                        .caption("Login")
                                        .font("MS Shell Dlg", 8)
                                        .label(-1, "IP Address:", {12, 14, 54, 8})
                                        .edit(IDC_LOGIN_ADDRESS, {70, 12, 108, 14})
                                        .label(-1, "User Name:", {12, 32, 54, 8})
                                        .edit(IDC_LOGIN_USER, {70, 30, 108, 14})
                                        .label(-1, "Password:", {12, 50, 54, 8})
                                        .edit(IDC_LOGIN_PASSWORD, {70, 48, 108, 14}, StylePassword)
                                        .label(-1, "Port:", {12, 68, 54, 8})
                                        .edit(IDC_LOGIN_PORT, {70, 66, 108, 14}, StyleNumber)
                                        .button(IDC_LOGIN_BUTTON, "Login", {36, 90, 50, 14})
                                        .button(IDCANCEL, "Cancel", {104, 90, 50, 14})
                                        .build();
    return t;
}

// Labels that no code looks up take the id -1; the icon and the button have ids of their own.
const DialogTemplate& aboutTemplate()
{
    static const DialogTemplate t = DialogBuilder(IDD_ABOUTBOX, 170, 62)
                                        .caption("About Tallyset")
                                        .font("MS Shell Dlg", 8)
                                        .icon(IDC_ABOUT_ICON, {14, 14, 21, 20})
                                        .label(-1, "Tallyset, Version 1.0", {42, 14, 114, 8})
                                        .label(-1, "Copyright (C) 2026", {42, 26, 114, 8})
                                        .button(IDOK, "OK", {113, 41, 50, 14})
                                        .build();
    return t;
}

// The combo boxes stand 20 units apart but are 60 to 120 high, because a combo box's height
// includes its dropped list. The range label has an id because each bit-rate fill replaces its
// initial text. The custom edit starts disabled and is enabled while "Customized" is the chosen
// rate.
const DialogTemplate& tallysetTemplate()
{
    static const DialogTemplate t =
        DialogBuilder(IDD_TALLYSET_DIALOG, 232, 152)
            .caption("Tallyset")
            .font("MS Shell Dlg", 8)
            .groupBox("", {7, 7, 218, 116})
            .label(-1, "Code-Stream Type", {16, 23, 74, 8})
            .comboBox(IDC_STREAM_TYPE, {95, 20, 120, 60})
            .label(-1, "Resolution", {16, 43, 74, 8})
            .comboBox(IDC_RESOLUTION, {95, 40, 120, 60})
            .label(-1, "Frame rate (FPS)", {16, 63, 74, 8})
            .comboBox(IDC_FRAME_RATE, {95, 60, 120, 120})
            .label(-1, "Bit Rate Type", {16, 83, 74, 8})
            .comboBox(IDC_BIT_RATE, {95, 80, 62, 100})
            .edit(IDC_CUSTOM_BIT_RATE, {162, 80, 53, 14}, StyleNumber | StyleDisabled)
            .label(IDC_BIT_RATE_RANGE, EncodingModel::kInitialRangeText, {95, 102, 120, 8})
            .button(IDC_SAVE, "Save", {56, 130, 50, 14})
            .button(IDCANCEL, "Close", {126, 130, 50, 14})
            .build();
    return t;
}
