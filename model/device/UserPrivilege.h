#pragma once

// User accounts, passwords and privileges. Messages of the privilege classes
// are printed on the console.

#include "base/DomainEngine.h"

// The user name and password of a login (the protocol fills them scrambled).
#define UserParam_FIELDS(F)         \
    F(String, UserName, "UserName") \
    F(String, Password, "Password") \
    F(String, Desc, "Desc")
class UserParam : public BaseDomain {
    DOMAIN_MEMBERS(UserParam, BaseDomain)
};
DOMAIN_XML_CLASS(UserParam)

// A user name with its password.
#define SystemUser_FIELDS(F)        \
    F(String, UserName, "UserName") \
    F(String, Password, "Password")
class SystemUser : public BaseDomain {
    DOMAIN_MEMBERS(SystemUser, BaseDomain)
};
DOMAIN_XML_CLASS(SystemUser)

// One user together with a new password; the user is the child "SystemUser",
// read only when present.
#define SystemUserParam_FIELDS(F)                \
    F(Obj<SystemUser>, SystemUser, "SystemUser") \
    F(String, NewPassword, "NewPassword")
class SystemUserParam : public BaseDomain {
    DOMAIN_MEMBERS(SystemUserParam, BaseDomain)
};
DOMAIN_XML_CLASS(SystemUserParam)

// One password level.
#define UserPasswordLevel_FIELDS(F) F(Int, Level, "UserPasswordLevel")
class UserPasswordLevel : public BaseDomain {
    DOMAIN_MEMBERS(UserPasswordLevel, BaseDomain)
};
DOMAIN_XML_CLASS(UserPasswordLevel)

// One privilege item and the devices it applies to ("DeviceList" with one
// "Device" per text; kept when it holds no "Device").
#define Privilege_FIELDS(F)                 \
    F(String, PrivilegeName, "Privilege")   \
    F(String, Desc, "Desc")                 \
    F(Bool, HasDeviceFlag, "HasDeviceFlag") \
    F(Bool, AllDeviceFlag, "AllDeviceFlag") \
    F(StrList, DeviceList, "Device", .wrapper("DeviceList"))
class Privilege : public BaseDomain {
    DOMAIN_MEMBERS(Privilege, BaseDomain, .msg(dom::Msg::Property))
};
DOMAIN_XML_CLASS(Privilege)

// A module name with a privilege identifier.
#define PrivilegeModule_FIELDS(F)       \
    F(String, ModuleName, "ModuleName") \
    F(String, PrivilegeID, "PrivilegeID")
class PrivilegeModule : public BaseDomain {
    DOMAIN_MEMBERS(PrivilegeModule, BaseDomain)
};
DOMAIN_XML_CLASS(PrivilegeModule)

// A privilege group and its privileges.
#define PrivilegeGroup_FIELDS(F)            \
    F(String, GroupName, "GroupName")       \
    F(String, Desc, "Desc")                 \
    F(String, SupGroupName, "SupGroupName") \
    F(List<Privilege>, PrivilegeList, "PrivilegeList", .listMessages())
class PrivilegeGroup : public BaseDomain {
    DOMAIN_MEMBERS(PrivilegeGroup, BaseDomain, .msg(dom::Msg::Property))
};
DOMAIN_XML_CLASS(PrivilegeGroup)

// A user account and its privileges. A missing "LockTime" is reported in the
// mapping's own form.
#define PrivilegeUser_FIELDS(F)                         \
    F(String, UserName, "UserName")                     \
    F(String, Password, "Password")                     \
    F(String, GroupName, "GroupName")                   \
    F(Bool, LockFlag, "LockFlag")                       \
    F(Int, LockTime, "LockTime", .msg(dom::Msg::Class)) \
    F(Bool, MultiLoginFlag, "MultiLoginFlag")           \
    F(String, Desc, "Desc")                             \
    F(List<Privilege>, PrivilegeList, "PrivilegeList", .listMessages())
class PrivilegeUser : public BaseDomain {
    DOMAIN_MEMBERS(PrivilegeUser, BaseDomain, .msg(dom::Msg::Property))
};
DOMAIN_XML_CLASS(PrivilegeUser)

// clang-format off
#define USER_PRIVILEGE_CLASSES(X)                                                           \
    X(UserParam) X(SystemUser) X(SystemUserParam) X(UserPasswordLevel) X(Privilege)         \
    X(PrivilegeModule) X(PrivilegeGroup) X(PrivilegeUser)
// clang-format on
