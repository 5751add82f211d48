/*
 * Describes the program's four dialogs as data: control identifiers, initial texts, rectangles and
 * styles. Each private function chains builder calls into one template, and a matching public
 * accessor builds it on first use and returns the same constant object from then on. Two of the
 * templates are marked as child dialogs; the other two carry captions. Rectangles are given as
 * left, top, width and height.
 */
#include "searcher/app/Resource.h"

#include "platform/mfc/DialogBuilder.h"

namespace {

// Keep the rectangles consistent when moving controls. On the left, the list starts at 167 and is
// 220 high, so it ends at 387, just above the button at 390. On the right, the settings frame runs
// from 53 to 348 and encloses the DNS frame (206 to 259), the account fields and the last button,
// which ends at 332.
DialogTemplate makeScoutdemo()
{
    // The first radio button carries StyleGroup and the second does not, so the two form one
    // either-or choice. The hidden label and combo box lie inside the tab control's rectangle and
    // would cover part of it if shown.
    return DialogBuilder(IDD_SCOUTDEMO_DIALOG, 667, 413)
        .caption("Lanscout")
        .font("SimSun", 9)
        .tabControl(IDC_TAB, {4, 7, 426, 141})
        .label(IDC_NOTE, "Note:Double click to open device's webserver", {7, 156, 177, 8})
        .listView(IDC_DEVICE_LIST, {4, 167, 428, 220}, StyleSingleSelection)
        .button(IDC_CLEAN_ALL, "Clean All", {4, 390, 50, 14})
        .label(IDC_LABEL_IP_PROTO_VER, "IP Proto Ver:", {205, 14, 53, 8}, StyleHidden)
        .comboBox(IDC_IP_PROTO_VER, {261, 10, 79, 37}, StyleHidden)
        .groupBox("", {444, 53, 194, 295}, IDC_GROUP_SETTINGS)
        .label(IDC_LABEL_DEVICE_ID, "Device ID:", {456, 69, 85, 8})
        .edit(IDC_DEVICE_ID, {542, 66, 84, 14}, StyleDisabled)
        .radio(IDC_AUTO_GET_IP, "Device obtain an IP address automatically", {452, 90, 180, 10}, StyleGroup)
        .radio(IDC_USE_IP, "Device user the following IP address", {452, 102, 160, 10})
        .groupBox("", {451, 123, 182, 71})
        .label(IDC_LABEL_DEVICE_IP, "Device IP:", {456, 138, 85, 8})
        .edit(IDC_DEVICE_IP, {542, 135, 84, 14})
        .label(IDC_LABEL_SUBNET_MASK, "Subnet Mask:", {456, 158, 85, 8})
        .edit(IDC_SUBNET_MASK, {543, 155, 84, 14})
        .label(IDC_LABEL_GATEWAY, "Default Gateway:", {456, 180, 85, 8})
        .edit(IDC_GATEWAY, {542, 177, 84, 14})
        .groupBox("DNS", {452, 206, 182, 53}, IDC_GROUP_DNS)
        .label(IDC_LABEL_PRIMARY_DNS, "Preferred DNS Server:", {456, 222, 85, 8})
        .edit(IDC_PRIMARY_DNS, {542, 219, 84, 14})
        .label(IDC_LABEL_SPARE_DNS, "Alternate DNS Server:", {456, 241, 85, 8})
        .edit(IDC_SPARE_DNS, {542, 238, 84, 14})
        .label(IDC_LABEL_USER_NAME, "User Name:", {456, 280, 85, 8})
        .edit(IDC_USER_NAME, {542, 277, 84, 14})
        .label(IDC_LABEL_PASSWORD, "Password:", {456, 302, 85, 8})
        .edit(IDC_PASSWORD, {542, 299, 84, 14}, StylePassword)
        .button(IDC_MOTIFY, "Motify", {542, 318, 50, 14});
}

DialogTemplate makeMuticastSearch()
{
    return DialogBuilder(IDD_MUTICAST_SEARCH, 186, 93)
        .font("MS Shell Dlg", 8)
        .child()
        .button(IDC_MC_START, "Button1", {8, 52, 50, 14})
        .button(IDC_MC_STOP, "Button2", {76, 52, 50, 14});
}

// Stacked in rows: the address fields at 7, the port and three buttons at 25 to 26, the list from
// 46 to 96, and the last two buttons at 102.
DialogTemplate makeActiveSearch()
{
    // "Button1" and "Button2" each occur twice here, so controls must be told apart by identifier,
    // not by caption. Only the port field has StyleNumber; the address fields take free text, and
    // no range is set for either.
    return DialogBuilder(IDD_ACTIVE_SEARCH, 315, 149)
        .font("MS Shell Dlg", 8)
        .child()
        .label(IDC_AS_LABEL_BEGIN, "BeginIP", {16, 7, 28, 9})
        .edit(IDC_AS_BEGIN_IP, {44, 7, 61, 14})
        .label(IDC_AS_LABEL_END, "EndIP", {131, 7, 28, 8})
        .edit(IDC_AS_END_IP, {163, 7, 64, 14})
        .label(IDC_AS_LABEL_PORT, "Port", {15, 25, 17, 8})
        .edit(IDC_AS_PORT, {43, 25, 61, 14}, StyleNumber)
        .button(IDC_AS_ADD, "Button1", {117, 26, 50, 14})
        .button(IDC_AS_DELETE, "Button2", {174, 25, 50, 14})
        .button(IDC_AS_CLEAR, "Button3", {229, 26, 50, 14})
        .listView(IDC_AS_RANGE_LIST, {14, 46, 233, 50})
        .button(IDC_AS_START, "Button1", {15, 102, 50, 14})
        .button(IDC_AS_STOP, "Button2", {73, 102, 50, 14});
}

// The password field has StylePassword, as in the main dialog, so the typed text is masked. There
// is one button and no separate cancel button.
DialogTemplate makeUserInfo()
{
    return DialogBuilder(IDD_USER_INFO, 198, 113)
        .caption("Dialog")
        .font("MS Shell Dlg", 8)
        .label(IDC_UI_LABEL_USER, "UserName:", {31, 21, 36, 8})
        .edit(IDC_UI_USER_NAME, {67, 17, 62, 16})
        .label(IDC_UI_LABEL_PASSWORD, "Password:", {32, 48, 34, 8})
        .edit(IDC_UI_PASSWORD, {69, 44, 60, 16}, StylePassword)
        .button(IDC_UI_OK, "OK", {68, 72, 63, 14});
}

}  // namespace

const DialogTemplate& scoutdemoTemplate()
{
    // A function-local static is built once, on the first call, even if several threads arrive
    // together. The returned reference stays valid until the program's statics are destroyed, so
    // callers need no copy.
    static const DialogTemplate t = makeScoutdemo();
    return t;
}

const DialogTemplate& muticastSearchTemplate()
{
    static const DialogTemplate t = makeMuticastSearch();
    return t;
}

const DialogTemplate& activeSearchTemplate()
{
    static const DialogTemplate t = makeActiveSearch();
    return t;
}

const DialogTemplate& userInfoTemplate()
{
    static const DialogTemplate t = makeUserInfo();
    return t;
}
