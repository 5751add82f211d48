/*
 * Numbers by which the dialogs and their controls are addressed, with the functions that return
 * the dialog templates. A dialog class passes its template to the CDialog base and then reaches a
 * control through its id, so template and code have to use the same number for it.
 */
#pragma once

// Control and dialog ids of Lanscout's dialogs, and their templates.

#include "platform/mfc/Dialog.h"

enum : int {
    IDD_SCOUTDEMO_DIALOG = 102,
    IDD_MUTICAST_SEARCH = 134,
    IDD_ACTIVE_SEARCH = 135,
    IDD_USER_INFO = 136,

    // Main dialog.
    IDC_CLEAN_ALL = 1006,
    IDC_DEVICE_LIST = 1010,
    IDC_DEVICE_IP = 1011,
    IDC_SUBNET_MASK = 1012,
    IDC_GATEWAY = 1013,
    IDC_DEVICE_ID = 1015,
    IDC_MOTIFY = 1016,
    IDC_PASSWORD = 1018,
    IDC_PRIMARY_DNS = 1023,
    IDC_SPARE_DNS = 1024,
    IDC_IP_PROTO_VER = 1025,
    IDC_USER_NAME = 1027,
    IDC_LABEL_IP_PROTO_VER = 1030,
    IDC_LABEL_DEVICE_ID = 1031,
    IDC_LABEL_DEVICE_IP = 1033,
    IDC_LABEL_SUBNET_MASK = 1034,
    IDC_LABEL_GATEWAY = 1035,
    IDC_LABEL_PRIMARY_DNS = 1036,
    IDC_LABEL_SPARE_DNS = 1037,
    IDC_LABEL_USER_NAME = 1038,
    IDC_LABEL_PASSWORD = 1039,
    IDC_AUTO_GET_IP = 1040,
    IDC_USE_IP = 1041,
    IDC_GROUP_DNS = 1042,
    IDC_TAB = 1043,
    IDC_GROUP_SETTINGS = 1044,  // the frame around the settings form
    IDC_NOTE = 1071,

    // Multicast page.
    IDC_MC_START = 1047,
    IDC_MC_STOP = 1050,

    // Active page.
    IDC_AS_START = 1001,
    IDC_AS_STOP = 1002,
    // An id is looked up inside one dialog, so it has to be unique only there. 1018 is the
    // password in the main dialog, the end address on this page and the password in the user
    // dialog; 1027 is the user name there and the begin address here.
    IDC_AS_END_IP = 1018,
    IDC_AS_BEGIN_IP = 1027,
    IDC_AS_PORT = 1051,
    IDC_AS_RANGE_LIST = 1060,
    IDC_AS_CLEAR = 1061,
    IDC_AS_LABEL_BEGIN = 1062,
    IDC_AS_LABEL_END = 1063,
    IDC_AS_LABEL_PORT = 1064,
    IDC_AS_ADD = 1065,
    IDC_AS_DELETE = 1066,

    // User dialog.
    IDC_UI_OK = 1067,
    IDC_UI_LABEL_USER = 1068,
    IDC_UI_LABEL_PASSWORD = 1069,
    IDC_UI_USER_NAME = 1070,
    IDC_UI_PASSWORD = 1018,
};

const DialogTemplate& scoutdemoTemplate();
const DialogTemplate& muticastSearchTemplate();
const DialogTemplate& activeSearchTemplate();
const DialogTemplate& userInfoTemplate();
