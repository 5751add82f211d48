#pragma once

// Logins and user activity: a login session with its logged-in user, a user
// with failed login attempts, and an event about a user.

#include "base/DomainEngine.h"
#include "model/device/UserPrivilege.h"

// One login session. The session id is 16 bits wide (written 0 to 65535,
// read as its low 16 bits); the privilege texts travel as "PrivilegesList"
// with one "Privileges" item each, kept when the list holds no such item; the
// time is written with six decimals; the logged-in user is a whole privilege
// user under "LoginUser", kept when that child is missing. Silent: only the
// user's own read reports what it misses.
#define LoginSession_FIELDS(F)               \
    F(U16, SessionId, "SessionId")           \
    F(StrList, PrivilegesList, "Privileges") \
    F(Double, Time, "Time")                  \
    F(Obj<PrivilegeUser>, LoginUser, "LoginUser")
class LoginSession : public BaseDomain {
    DOMAIN_MEMBERS(LoginSession, BaseDomain)
};
DOMAIN_XML_CLASS(LoginSession)

// A user with the number of failed login attempts and a login time.
#define LoginFailedUser_FIELDS(F)                \
    F(String, UserName, "UserName")              \
    F(Int, LoginFailedCount, "LoginFailedCount") \
    F(Int, LoginTime, "LoginTime")
class LoginFailedUser : public BaseDomain {
    DOMAIN_MEMBERS(LoginFailedUser, BaseDomain)
};
DOMAIN_XML_CLASS(LoginFailedUser)

// An event about a user. A missing attribute is reported and read as empty
// or 0; the items of its lists are named "CloseVideo", as devices expect.
#define UserParamEvent_FIELDS(F)    \
    F(String, UserName, "UserName") \
    F(Int, EventId, "EventId")
class UserParamEvent : public BaseDomain {
    DOMAIN_MEMBERS(UserParamEvent, BaseDomain, .msg(dom::Msg::Property).listItem("CloseVideo"))
};
DOMAIN_XML_CLASS(UserParamEvent)

// clang-format off
#define DEVICE_LOGIN_SESSION_CLASSES(X) X(LoginSession) X(LoginFailedUser) X(UserParamEvent)
// clang-format on
