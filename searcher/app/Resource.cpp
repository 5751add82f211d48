#include "searcher/app/Resource.h"

namespace {

DialogTemplate makeScoutdemo()
{
    DialogTemplate t;
    t.id = IDD_SCOUTDEMO_DIALOG;
    t.cx = 667;
    t.cy = 413;
    t.caption = "Lanscout";
    t.fontName = "SimSun";
    t.fontPoints = 9;
    t.items = {
        {IDC_TAB, ControlKind::TabControl, "", 4, 7, 426, 141, StyleNone},
        {IDC_NOTE, ControlKind::Static, "Note:Double click to open device's webserver", 7, 156, 177, 8, StyleNone},
        {IDC_DEVICE_LIST, ControlKind::ListView, "", 4, 167, 428, 220, StyleNone},
        {IDC_CLEAN_ALL, ControlKind::PushButton, "Clean All", 4, 390, 50, 14, StyleNone},
        {IDC_LABEL_IP_PROTO_VER, ControlKind::Static, "IP Proto Ver:", 205, 14, 53, 8, StyleHidden},
        {IDC_IP_PROTO_VER, ControlKind::ComboBox, "", 261, 10, 79, 37, StyleHidden},
        {-1, ControlKind::GroupBox, "", 444, 53, 194, 295, StyleNone},
        {IDC_LABEL_DEVICE_ID, ControlKind::Static, "Device ID:", 456, 69, 85, 8, StyleNone},
        {IDC_DEVICE_ID, ControlKind::Edit, "", 542, 66, 84, 14, StyleDisabled},
        {IDC_AUTO_GET_IP, ControlKind::RadioButton, "Device obtain an IP address automatically", 452, 90, 180, 10,
         StyleGroup},
        {IDC_USE_IP, ControlKind::RadioButton, "Device user the following IP address", 452, 102, 160, 10, StyleNone},
        {-1, ControlKind::GroupBox, "", 451, 123, 182, 71, StyleNone},
        {IDC_LABEL_DEVICE_IP, ControlKind::Static, "Device IP:", 456, 138, 85, 8, StyleNone},
        {IDC_DEVICE_IP, ControlKind::Edit, "", 542, 135, 84, 14, StyleNone},
        {IDC_LABEL_SUBNET_MASK, ControlKind::Static, "Subnet Mask:", 456, 158, 85, 8, StyleNone},
        {IDC_SUBNET_MASK, ControlKind::Edit, "", 543, 155, 84, 14, StyleNone},
        {IDC_LABEL_GATEWAY, ControlKind::Static, "Default Gateway:", 456, 180, 85, 8, StyleNone},
        {IDC_GATEWAY, ControlKind::Edit, "", 542, 177, 84, 14, StyleNone},
        {IDC_GROUP_DNS, ControlKind::GroupBox, "DNS", 452, 206, 182, 53, StyleNone},
        {IDC_LABEL_PRIMARY_DNS, ControlKind::Static, "Preferred DNS Server:", 456, 222, 85, 8, StyleNone},
        {IDC_PRIMARY_DNS, ControlKind::Edit, "", 542, 219, 84, 14, StyleNone},
        {IDC_LABEL_SPARE_DNS, ControlKind::Static, "Alternate DNS Server:", 456, 241, 85, 8, StyleNone},
        {IDC_SPARE_DNS, ControlKind::Edit, "", 542, 238, 84, 14, StyleNone},
        {IDC_LABEL_USER_NAME, ControlKind::Static, "User Name:", 456, 280, 85, 8, StyleNone},
        {IDC_USER_NAME, ControlKind::Edit, "", 542, 277, 84, 14, StyleNone},
        {IDC_LABEL_PASSWORD, ControlKind::Static, "Password:", 456, 302, 85, 8, StyleNone},
        {IDC_PASSWORD, ControlKind::Edit, "", 542, 299, 84, 14, StylePassword},
        {IDC_MOTIFY, ControlKind::PushButton, "Motify", 542, 318, 50, 14, StyleNone},
    };
    return t;
}

DialogTemplate makeMuticastSearch()
{
    DialogTemplate t;
    t.id = IDD_MUTICAST_SEARCH;
    t.cx = 186;
    t.cy = 93;
    t.fontName = "MS Shell Dlg";
    t.fontPoints = 8;
    t.child = true;
    t.items = {
        {IDC_MC_START, ControlKind::PushButton, "Button1", 8, 52, 50, 14, StyleNone},
        {IDC_MC_STOP, ControlKind::PushButton, "Button2", 76, 52, 50, 14, StyleNone},
    };
    return t;
}

DialogTemplate makeActiveSearch()
{
    DialogTemplate t;
    t.id = IDD_ACTIVE_SEARCH;
    t.cx = 315;
    t.cy = 149;
    t.fontName = "MS Shell Dlg";
    t.fontPoints = 8;
    t.child = true;
    t.items = {
        {IDC_AS_LABEL_BEGIN, ControlKind::Static, "BeginIP", 16, 7, 28, 9, StyleNone},
        {IDC_AS_BEGIN_IP, ControlKind::Edit, "", 44, 7, 61, 14, StyleNone},
        {IDC_AS_LABEL_END, ControlKind::Static, "EndIP", 131, 7, 28, 8, StyleNone},
        {IDC_AS_END_IP, ControlKind::Edit, "", 163, 7, 64, 14, StyleNone},
        {IDC_AS_LABEL_PORT, ControlKind::Static, "Port", 15, 25, 17, 8, StyleNone},
        {IDC_AS_PORT, ControlKind::Edit, "", 43, 25, 61, 14, StyleNumber},
        {IDC_AS_ADD, ControlKind::PushButton, "Button1", 117, 26, 50, 14, StyleNone},
        {IDC_AS_DELETE, ControlKind::PushButton, "Button2", 174, 25, 50, 14, StyleNone},
        {IDC_AS_CLEAR, ControlKind::PushButton, "Button3", 229, 26, 50, 14, StyleNone},
        {IDC_AS_RANGE_LIST, ControlKind::ListView, "", 14, 46, 233, 50, StyleNone},
        {IDC_AS_START, ControlKind::PushButton, "Button1", 15, 102, 50, 14, StyleNone},
        {IDC_AS_STOP, ControlKind::PushButton, "Button2", 73, 102, 50, 14, StyleNone},
    };
    return t;
}

DialogTemplate makeUserInfo()
{
    DialogTemplate t;
    t.id = IDD_USER_INFO;
    t.cx = 198;
    t.cy = 113;
    t.caption = "Dialog";
    t.fontName = "MS Shell Dlg";
    t.fontPoints = 8;
    t.items = {
        {IDC_UI_LABEL_USER, ControlKind::Static, "UserName:", 31, 21, 36, 8, StyleNone},
        {IDC_UI_USER_NAME, ControlKind::Edit, "", 67, 17, 62, 16, StyleNone},
        {IDC_UI_LABEL_PASSWORD, ControlKind::Static, "Password:", 32, 48, 34, 8, StyleNone},
        {IDC_UI_PASSWORD, ControlKind::Edit, "", 69, 44, 60, 16, StylePassword},
        {IDC_UI_OK, ControlKind::PushButton, "OK", 68, 72, 63, 14, StyleNone},
    };
    return t;
}

}  // namespace

const DialogTemplate& scoutdemoTemplate()
{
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
