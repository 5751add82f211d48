#pragma once

// The login of Tallyset through the network SDK.

#include <string>

#include "platform/netsdk/NetSdk.h"

// Transforms the user name and logs in with the password as given. The
// network SDK's login handle, or 0 on failure (also for a user name longer
// than 31 characters, which the transform cannot hold). info gets the
// device's information when not null; error, when not null, the cause of a
// failure (a NetSdkError, or kUserNameTooLong).
int32_t LoginToDevice(const std::string& address, int port, const std::string& user,
                      const std::string& password, NetSdkDeviceInfo* info = nullptr,
                      int32_t* error = nullptr);

// The cause of a failed login that is not one of the network SDK's codes:
// the user name does not fit the transform.
constexpr int32_t kUserNameTooLong = -1;

// The cause of a failed login in words, for standard error: the dialog's
// message stays "Fail to login!!", and this says why.
const char* LoginFailureCause(int32_t error);
