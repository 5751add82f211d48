#pragma once

// Upload of alarm pictures to an FTP server: an alarm action (kind 7, id 1
// when constructed) whose base part is written and read as every action's.

#include "base/DomainEngine.h"
#include "model/alarm/AlarmActions.h"

#define FTPParam_FIELDS(F)                            \
    F(Bool, FTPEnableFlag, "FTPEnableFlag")           \
    F(String, FTPServerAddr, "FTPServerAddr")         \
    F(U16, FTPServerPort, "FTPServerPort")            \
    F(String, FTPUserName, "FTPUserName")             \
    F(String, FTPPassword, "FTPPassword")             \
    F(String, FTPServerWorkPath, "FTPServerWorkPath") \
    F(Int, IPProtoVer, "IPProtoVer", .def(1))         \
    F(Int, ImageQuality, "ImageQuality", .def(2))     \
    F(Int, ImageNum, "ImageNum", .def(1))             \
    F(Int, ImageInterval, "ImageInterval", .def(1))

class FTPParam : public AlarmActionParam {
    DOMAIN_MEMBERS(FTPParam, AlarmActionParam, .baseDef("ActionType", 7).baseDef("ActionID", 1))
};
DOMAIN_XML_CLASS(FTPParam)

// clang-format off
#define FTP_UPLOAD_CLASSES(X) X(FTPParam)
// clang-format on
